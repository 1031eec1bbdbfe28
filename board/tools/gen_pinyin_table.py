#!/usr/bin/env python3
"""Generates board/src/input/pinyin_data.c, the data behind ZelPinyinByCode.

Level 1 of GB2312 (rows 16-55) is ordered by reading, so it is kept as the
first code of each syllable's run (the list below).  Level 2 (rows 56-87) is
ordered by radical and needs one entry per character; those entries come from
the Unihan database of Debian's unicode-data package:

  * Unihan_OtherMappings, field kGB0: the character's GB2312 row/position code;
  * Unihan_Readings, field kMandarin: its first Mandarin reading, written with
    tone marks; the marks are dropped, u-umlaut becomes U, and the result is
    upper-cased.

A reading outside the 400-syllable vocabulary is left empty, and a few rows
are pinned to fixed values that win over the data.

Run it only when the data should be regenerated; the build uses the committed
output.  Usage: gen_pinyin_table.py [UNIHAN_DIR] [OUTPUT]
(defaults: /usr/share/unicode and ../src/input/pinyin_data.c next to this script).
"""
import bz2
import os
import sys
import unicodedata

# Level 1: (syllable, first code of its run), ascending by code.
LEVEL1 = [
    ("A", 1601), ("AI", 1603), ("AN", 1616), ("ANG", 1625), ("AO", 1628), ("BA", 1637),
    ("BAI", 1655), ("BAN", 1663), ("BANG", 1678), ("BAO", 1690), ("BEI", 1713),
    ("BEN", 1728), ("BENG", 1732), ("BI", 1739), ("BIAN", 1762), ("BIAO", 1774),
    ("BIE", 1778), ("BIN", 1782), ("BING", 1788), ("BO", 1803), ("BU", 1822),
    ("CA", 1833), ("CAI", 1834), ("CAN", 1845), ("CANG", 1852), ("CAO", 1857),
    ("CE", 1862), ("CENG", 1867), ("CHA", 1869), ("CHAI", 1880), ("CHAN", 1883),
    ("CHANG", 1893), ("CHAO", 1912), ("CHE", 1921), ("CHEN", 1927), ("CHENG", 1937),
    ("CHI", 1952), ("CHONG", 1968), ("CHOU", 1973), ("CHU", 1985), ("CHUAI", 2007),
    ("CHUAN", 2008), ("CHUANG", 2015), ("CHUI", 2021), ("CHUN", 2026), ("CHUO", 2033),
    ("CI", 2035), ("CONG", 2047), ("CU", 2054), ("CUAN", 2058), ("CUI", 2061),
    ("CUN", 2069), ("CUO", 2072), ("DA", 2078), ("DAI", 2084), ("DAN", 2102),
    ("DANG", 2117), ("DAO", 2122), ("DE", 2134), ("DENG", 2137), ("DI", 2144),
    ("DIAN", 2163), ("DIAO", 2179), ("DIE", 2188), ("DING", 2201), ("DIU", 2210),
    ("DONG", 2211), ("DOU", 2221), ("DU", 2228), ("DUAN", 2243), ("DUI", 2249),
    ("DUN", 2253), ("DUO", 2262), ("E", 2274), ("EN", 2287), ("ER", 2288),
    ("FA", 2302), ("FAN", 2310), ("FANG", 2327), ("FEI", 2338), ("FEN", 2350),
    ("FENG", 2365), ("FO", 2380), ("FOU", 2381), ("FU", 2382), ("GAI", 2435),
    ("GAN", 2441), ("GANG", 2452), ("GAO", 2461), ("GE", 2471), ("GEI", 2488),
    ("GEN", 2489), ("GENG", 2491), ("GONG", 2504), ("GOU", 2519), ("GU", 2528),
    ("GUA", 2546), ("GUAI", 2552), ("GUAN", 2555), ("GUANG", 2566), ("GUI", 2569),
    ("GUN", 2585), ("GUO", 2588), ("HA", 2594), ("HAI", 2601), ("HAN", 2608),
    ("HANG", 2627), ("HAO", 2630), ("HE", 2639), ("HEI", 2657), ("HEN", 2659),
    ("HENG", 2663), ("HONG", 2668), ("HOU", 2677), ("HU", 2684), ("HUA", 2708),
    ("HUAI", 2717), ("HUAN", 2722), ("HUANG", 2736), ("HUI", 2750), ("HUN", 2771),
    ("HUO", 2777), ("JI", 2787), ("JIA", 2846), ("JIAN", 2863), ("JIANG", 2909),
    ("JIAO", 2922), ("JIE", 2950), ("JIN", 2977), ("JING", 3003), ("JIONG", 3028),
    ("JIU", 3030), ("JU", 3047), ("JUAN", 3072), ("JUE", 3079), ("JUN", 3089),
    ("KA", 3106), ("KAI", 3110), ("KAN", 3115), ("KANG", 3121), ("KAO", 3128),
    ("KE", 3132), ("KEN", 3147), ("KENG", 3151), ("KONG", 3153), ("KOU", 3157),
    ("KU", 3161), ("KUA", 3168), ("KUAI", 3173), ("KUAN", 3177), ("KUANG", 3179),
    ("KUI", 3187), ("KUN", 3204), ("KUO", 3208), ("LA", 3212), ("LAI", 3219),
    ("LAN", 3222), ("LANG", 3237), ("LAO", 3244), ("LE", 3253), ("LEI", 3255),
    ("LENG", 3266), ("LI", 3269), ("LIA", 3309), ("LIAN", 3310), ("LIANG", 3324),
    ("LIAO", 3335), ("LIE", 3348), ("LIN", 3353), ("LING", 3364), ("LIU", 3379),
    ("LONG", 3390), ("LOU", 3405), ("LU", 3411), ("LUAN", 3445), ("LUE", 3451),
    ("LUN", 3453), ("LUO", 3460), ("MA", 3472), ("MAI", 3481), ("MAN", 3487),
    ("MANG", 3502), ("MAO", 3508), ("ME", 3520), ("MEI", 3521), ("MEN", 3537),
    ("MENG", 3540), ("MI", 3548), ("MIAN", 3562), ("MIAO", 3571), ("MIE", 3579),
    ("MIN", 3581), ("MING", 3587), ("MIU", 3593), ("MO", 3594), ("MOU", 3617),
    ("MU", 3620), ("NA", 3635), ("NAI", 3642), ("NAN", 3647), ("NANG", 3650),
    ("NAO", 3651), ("NE", 3656), ("NEI", 3657), ("NEN", 3659), ("NENG", 3660),
    ("NI", 3661), ("NIAN", 3672), ("NIANG", 3679), ("NIAO", 3681), ("NIE", 3683),
    ("NIN", 3690), ("NING", 3691), ("NIU", 3703), ("NONG", 3707), ("NU", 3711),
    ("NUAN", 3715), ("NUE", 3716), ("NUO", 3718), ("O", 3722), ("OU", 3723),
    ("PA", 3730), ("PAI", 3736), ("PAN", 3742), ("PANG", 3750), ("PAO", 3755),
    ("PEI", 3762), ("PEN", 3771), ("PENG", 3773), ("PI", 3787), ("PIAN", 3810),
    ("PIAO", 3814), ("PIE", 3818), ("PIN", 3820), ("PING", 3825), ("PO", 3834),
    ("POU", 3842), ("PU", 3843), ("QI", 3858), ("QIA", 3894), ("QIAN", 3903),
    ("QIANG", 3925), ("QIAO", 3933), ("QIE", 3948), ("QIN", 3953), ("QING", 3964),
    ("QIONG", 3977), ("QIU", 3979), ("QU", 3987), ("QUAN", 4006), ("QUE", 4017),
    ("QUN", 4025), ("RAN", 4027), ("RANG", 4031), ("RAO", 4036), ("RE", 4039),
    ("REN", 4041), ("RENG", 4051), ("RI", 4053), ("RONG", 4054), ("ROU", 4064),
    ("RU", 4067), ("RUAN", 4077), ("RUI", 4079), ("RUN", 4082), ("RUO", 4084),
    ("SA", 4086), ("SAI", 4089), ("SAN", 4093), ("SANG", 4103), ("SAO", 4106),
    ("SE", 4110), ("SEN", 4113), ("SENG", 4114), ("SHA", 4115), ("SHAI", 4124),
    ("SHAN", 4126), ("SHANG", 4142), ("SHAO", 4150), ("SHE", 4161), ("SHEN", 4173),
    ("SHENG", 4189), ("SHI", 4206), ("SHOU", 4253), ("SHU", 4263), ("SHUA", 4302),
    ("SHUAI", 4304), ("SHUAN", 4308), ("SHUANG", 4310), ("SHUI", 4313), ("SHUN", 4317),
    ("SHUO", 4321), ("SI", 4325), ("SONG", 4341), ("SOU", 4349), ("SU", 4353),
    ("SUAN", 4365), ("SUI", 4368), ("SUN", 4379), ("SUO", 4382), ("TA", 4390),
    ("TAI", 4405), ("TAN", 4414), ("TANG", 4432), ("TAO", 4445), ("TE", 4456),
    ("TENG", 4457), ("TI", 4461), ("TIAN", 4476), ("TIAO", 4484), ("TIE", 4489),
    ("TING", 4492), ("TONG", 4508), ("TOU", 4521), ("TU", 4525), ("TUAN", 4536),
    ("TUI", 4538), ("TUN", 4544), ("TUO", 4547), ("WA", 4558), ("WAI", 4565),
    ("WAN", 4567), ("WANG", 4584), ("WEI", 4594), ("WEN", 4633), ("WENG", 4643),
    ("WO", 4646), ("WU", 4655), ("XI", 4684), ("XIA", 4725), ("XIAN", 4738),
    ("XIANG", 4764), ("XIAO", 4784), ("XIE", 4809), ("XIN", 4829), ("XING", 4839),
    ("XIONG", 4854), ("XIU", 4861), ("XU", 4870), ("XUAN", 4889), ("XUE", 4905),
    ("XUN", 4911), ("YA", 4925), ("YAN", 4941), ("YANG", 4974), ("YAO", 4991),
    ("YE", 5012), ("YI", 5027), ("YIN", 5080), ("YING", 5102), ("YO", 5120),
    ("YONG", 5121), ("YOU", 5136), ("YU", 5156), ("YUAN", 5207), ("YUE", 5227),
    ("YUN", 5237), ("ZA", 5249), ("ZAI", 5252), ("ZAN", 5259), ("ZANG", 5263),
    ("ZAO", 5266), ("ZE", 5280), ("ZEI", 5284), ("ZEN", 5285), ("ZENG", 5286),
    ("ZHA", 5290), ("ZHAI", 5310), ("ZHAN", 5316), ("ZHANG", 5333), ("ZHAO", 5348),
    ("ZHE", 5358), ("ZHEN", 5368), ("ZHENG", 5384), ("ZHI", 5405), ("ZHONG", 5448),
    ("ZHOU", 5459), ("ZHU", 5473), ("ZHUA", 5505), ("ZHUAI", 5507), ("ZHUAN", 5508),
    ("ZHUANG", 5514), ("ZHUI", 5521), ("ZHUN", 5527), ("ZHUO", 5529), ("ZI", 5540),
    ("ZONG", 5555), ("ZOU", 5562), ("ZU", 5566), ("ZUAN", 5574), ("ZUI", 5576),
    ("ZUN", 5580), ("ZUO", 5582),
]

# Syllables that occur only in level 2.
LEVEL2_ONLY = ["CEN", "COU", "DIA", "GA", "M", "N", "NOU"]

LEVEL2_FIRST = 5601
LEVEL2_LAST = 8794

# Rows whose value is fixed whatever the data says (None: no syllable).
PINNED = {
    5601: "CHU",
    5602: None,
    5603: "WU",
    5604: "GAI",
    5605: "NIAN",
    5606: "SA",
    8793: "HAN",
    8794: "ZHA",
}

MAX_SYLLABLE = 6  # CHUANG, SHUANG, ZHUANG


def open_text(directory, name):
    plain = os.path.join(directory, name)
    if os.path.exists(plain):
        return open(plain, encoding="utf-8")
    return bz2.open(plain + ".bz2", "rt", encoding="utf-8")


def read_field(directory, name, field):
    values = {}
    with open_text(directory, name) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            parts = line.rstrip("\n").split("\t")
            if len(parts) >= 3 and parts[1] == field:
                values[int(parts[0][2:], 16)] = parts[2]
    return values


def plain_syllable(reading):
    """'lǘ' -> 'LU', 'zhōng' -> 'ZHONG', 'ń' -> 'N'."""
    decomposed = unicodedata.normalize("NFD", reading)
    letters = "".join(c for c in decomposed if not unicodedata.combining(c))
    return letters.upper()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    unihan = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"
    out_path = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "src", "input", "pinyin_data.c")

    vocabulary = [s for s, _ in LEVEL1] + LEVEL2_ONLY
    assert len(vocabulary) == 400 and len(set(vocabulary)) == 400
    assert all(len(s) <= MAX_SYLLABLE and s.isalpha() and s.isupper() for s in vocabulary)
    firsts = [c for _, c in LEVEL1]
    assert firsts == sorted(firsts) and firsts[0] == 1601
    index = {s: i for i, s in enumerate(vocabulary)}

    gb0 = read_field(unihan, "Unihan_OtherMappings.txt", "kGB0")
    mandarin = read_field(unihan, "Unihan_Readings.txt", "kMandarin")

    size = LEVEL2_LAST - LEVEL2_FIRST + 1
    level2 = [0] * size  # 0: no syllable, else vocabulary index + 1
    outside = []
    for cp, code_text in sorted(gb0.items()):
        code = int(code_text)
        if not LEVEL2_FIRST <= code <= LEVEL2_LAST or cp not in mandarin:
            continue
        syllable = plain_syllable(mandarin[cp].split()[0])
        if syllable in index:
            level2[code - LEVEL2_FIRST] = index[syllable] + 1
        else:
            outside.append((code, chr(cp), syllable))
    for code, syllable in PINNED.items():
        level2[code - LEVEL2_FIRST] = 0 if syllable is None else index[syllable] + 1

    for code, ch, syllable in outside:
        print(f"note: {code} {ch} reads {syllable}, not in the vocabulary: left empty",
              file=sys.stderr)
    filled = sum(1 for v in level2 if v)
    print(f"level 2: {filled} of {size} entries hold a syllable", file=sys.stderr)

    lines = [
        "/* Generated by board/tools/gen_pinyin_table.py from the Unihan database",
        " * (kGB0, first kMandarin reading). Do not edit; regenerate instead. */",
        '#include "pinyin_data.h"',
        "",
        "const char zel_pinyin_syllables[ZEL_PINYIN_SYLLABLES][ZEL_PINYIN_SYLLABLE_SIZE] = {",
    ]
    for i in range(0, len(vocabulary), 10):
        lines.append("    " + " ".join(f'"{s}",' for s in vocabulary[i:i + 10]))
    lines += ["};", "",
              "const unsigned short zel_pinyin_level1_first[ZEL_PINYIN_LEVEL1_RUNS] = {"]
    for i in range(0, len(firsts), 12):
        lines.append("    " + " ".join(f"{c}," for c in firsts[i:i + 12]))
    lines += ["};", "",
              "/* Indexed by code - ZEL_PINYIN_LEVEL2_FIRST; 0: no syllable, else syllable index + 1. */",
              "const unsigned short zel_pinyin_level2[ZEL_PINYIN_LEVEL2_SIZE] = {"]
    for i in range(0, size, 16):
        lines.append("    " + " ".join(f"{v}," for v in level2[i:i + 16]))
    lines += ["};", ""]

    with open(out_path, "w", encoding="ascii") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
