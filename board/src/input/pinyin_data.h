/* Internal: the generated pinyin data (pinyin_data.c) and its dimensions. */
#ifndef ZEL_BOARD_PINYIN_DATA_H
#define ZEL_BOARD_PINYIN_DATA_H

#define ZEL_PINYIN_SYLLABLES 400
#define ZEL_PINYIN_SYLLABLE_SIZE 7 /* longest syllable (6 letters) + NUL */
#define ZEL_PINYIN_LEVEL1_RUNS 393
#define ZEL_PINYIN_LEVEL1_FIRST 1601
#define ZEL_PINYIN_LEVEL1_LAST 5589
#define ZEL_PINYIN_LEVEL2_FIRST 5601
#define ZEL_PINYIN_LEVEL2_LAST 8794
#define ZEL_PINYIN_LEVEL2_SIZE (ZEL_PINYIN_LEVEL2_LAST - ZEL_PINYIN_LEVEL2_FIRST + 1)

/* Upper-case syllables without tone; level-1 syllables first, in run order,
 * so run i of level 1 reads zel_pinyin_syllables[i]. */
extern const char zel_pinyin_syllables[ZEL_PINYIN_SYLLABLES][ZEL_PINYIN_SYLLABLE_SIZE];
/* First code of each level-1 run, ascending. */
extern const unsigned short zel_pinyin_level1_first[ZEL_PINYIN_LEVEL1_RUNS];
/* Level 2 by code - ZEL_PINYIN_LEVEL2_FIRST: 0 for none, else syllable index + 1. */
extern const unsigned short zel_pinyin_level2[ZEL_PINYIN_LEVEL2_SIZE];

#endif
