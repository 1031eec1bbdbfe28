/* Display and touch parameters: built-in defaults, "/misc/config.ini" (the
 * section the environment value "dispout" names), "/customer/cfginfo.ini". */
#include <fcntl.h>
#include <iniparser/iniparser.h>
#include <limits.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "board_params_internal.h"
#include "board_seams.h"
#include "zel_board_path.h"
#include "zel_envstore.h"

/* ------------------------------------------------------------ layout */

#define OFF(t, f, o) _Static_assert(offsetof(t, f) == (o), #t "." #f " at " #o)

/* The offsets include padding: u8Dither sits at 48 and the 4-byte eLinkType at 52, so bytes 49 to
   51 stay unused. A field that is moved, resized or inserted stops the build here instead of
   quietly shifting the values behind it. */
OFF(MI_PANEL_ParamConfig_t, m_pPanelName, 0);
OFF(MI_PANEL_ParamConfig_t, u8Dither, 48);
OFF(MI_PANEL_ParamConfig_t, eLinkType, 52);
OFF(MI_PANEL_ParamConfig_t, u8DualPort, 56);
OFF(MI_PANEL_ParamConfig_t, u8SwapPort, 57);
OFF(MI_PANEL_ParamConfig_t, u8SwapOdd_ML, 58);
OFF(MI_PANEL_ParamConfig_t, u8SwapEven_ML, 59);
OFF(MI_PANEL_ParamConfig_t, u8SwapOdd_RB, 60);
OFF(MI_PANEL_ParamConfig_t, u8SwapEven_RB, 61);
OFF(MI_PANEL_ParamConfig_t, u8SwapLVDS_POL, 62);
OFF(MI_PANEL_ParamConfig_t, u8SwapLVDS_CH, 63);
OFF(MI_PANEL_ParamConfig_t, u8PDP10BIT, 64);
OFF(MI_PANEL_ParamConfig_t, u8LVDS_TI_MODE, 65);
OFF(MI_PANEL_ParamConfig_t, u8DCLKDelay, 66);
OFF(MI_PANEL_ParamConfig_t, u8InvDCLK, 67);
OFF(MI_PANEL_ParamConfig_t, u8InvDE, 68);
OFF(MI_PANEL_ParamConfig_t, u8InvHSync, 69);
OFF(MI_PANEL_ParamConfig_t, u8InvVSync, 70);
OFF(MI_PANEL_ParamConfig_t, u8DCKLCurrent, 71);
OFF(MI_PANEL_ParamConfig_t, u8DECurrent, 72);
OFF(MI_PANEL_ParamConfig_t, u8ODDDataCurrent, 73);
OFF(MI_PANEL_ParamConfig_t, u8EvenDataCurrent, 74);
OFF(MI_PANEL_ParamConfig_t, u16OnTiming1, 76);
OFF(MI_PANEL_ParamConfig_t, u16OnTiming2, 78);
OFF(MI_PANEL_ParamConfig_t, u16OffTiming1, 80);
OFF(MI_PANEL_ParamConfig_t, u16OffTiming2, 82);
OFF(MI_PANEL_ParamConfig_t, u16HSyncWidth, 84);
OFF(MI_PANEL_ParamConfig_t, u16HSyncBackPorch, 86);
OFF(MI_PANEL_ParamConfig_t, u16VSyncWidth, 88);
OFF(MI_PANEL_ParamConfig_t, u16VSyncBackPorch, 90);
OFF(MI_PANEL_ParamConfig_t, u16HStart, 92);
OFF(MI_PANEL_ParamConfig_t, u16VStart, 94);
OFF(MI_PANEL_ParamConfig_t, u16Width, 96);
OFF(MI_PANEL_ParamConfig_t, u16Height, 98);
OFF(MI_PANEL_ParamConfig_t, u16MaxHTotal, 100);
OFF(MI_PANEL_ParamConfig_t, u16HTotal, 102);
OFF(MI_PANEL_ParamConfig_t, u16MinHTotal, 104);
OFF(MI_PANEL_ParamConfig_t, u16MaxVTotal, 106);
OFF(MI_PANEL_ParamConfig_t, u16VTotal, 108);
OFF(MI_PANEL_ParamConfig_t, u16MinVTotal, 110);
OFF(MI_PANEL_ParamConfig_t, u16MaxDCLK, 112);
OFF(MI_PANEL_ParamConfig_t, u16DCLK, 114);
OFF(MI_PANEL_ParamConfig_t, u16MinDCLK, 116);
OFF(MI_PANEL_ParamConfig_t, u16SpreadSpectrumStep, 118);
OFF(MI_PANEL_ParamConfig_t, u16SpreadSpectrumSpan, 120);
OFF(MI_PANEL_ParamConfig_t, u8PwmPeriodL, 122);
OFF(MI_PANEL_ParamConfig_t, u8PwmPeriodH, 123);
OFF(MI_PANEL_ParamConfig_t, u8PwmDuty, 124);
OFF(MI_PANEL_ParamConfig_t, u8DeinterMode, 125);
OFF(MI_PANEL_ParamConfig_t, ePanelAspectRatio, 128);
OFF(MI_PANEL_ParamConfig_t, u16LVDSTxSwapValue, 132);
OFF(MI_PANEL_ParamConfig_t, eTiBitMode, 136);
OFF(MI_PANEL_ParamConfig_t, eOutputFormatBitMode, 140);
OFF(MI_PANEL_ParamConfig_t, u8SwapOdd_RG, 144);
OFF(MI_PANEL_ParamConfig_t, u8SwapEven_RG, 145);
OFF(MI_PANEL_ParamConfig_t, u8SwapOdd_GB, 146);
OFF(MI_PANEL_ParamConfig_t, u8SwapEven_GB, 147);
OFF(MI_PANEL_ParamConfig_t, u8DoubleClk, 148);
OFF(MI_PANEL_ParamConfig_t, u32MaxSET, 152);
OFF(MI_PANEL_ParamConfig_t, u32MinSET, 156);
OFF(MI_PANEL_ParamConfig_t, eOutTimingMode, 160);
OFF(MI_PANEL_ParamConfig_t, u8NoiseDith, 164);
OFF(MI_PANEL_ParamConfig_t, eCh0, 168);
OFF(MI_PANEL_ParamConfig_t, eCh1, 172);
OFF(MI_PANEL_ParamConfig_t, eCh2, 176);
OFF(MI_PANEL_ParamConfig_t, eCh3, 180);
OFF(MI_PANEL_ParamConfig_t, eCh4, 184);
/* The last field starts at 184 and takes 4 bytes, which gives 188. A field appended at the end
   would pass the offset checks above and is caught by this size. */
_Static_assert(sizeof(MI_PANEL_ParamConfig_t) == 188, "panel record is 188 bytes");

/* These offsets hold for 4-byte and 8-byte pointers alike, because m_pCmdBuff starts at 48, a
   multiple of both. What follows the pointer depends on its size and is therefore checked under
   the condition below. */
OFF(MI_PANEL_MipiDsiConfig_t, m_wHsTrail, 0);
OFF(MI_PANEL_MipiDsiConfig_t, m_wHsPrpr, 1);
OFF(MI_PANEL_MipiDsiConfig_t, m_wHsZero, 2);
OFF(MI_PANEL_MipiDsiConfig_t, m_wClkHsPrpr, 3);
OFF(MI_PANEL_MipiDsiConfig_t, m_wClkHsExit, 4);
OFF(MI_PANEL_MipiDsiConfig_t, m_wClkTrail, 5);
OFF(MI_PANEL_MipiDsiConfig_t, m_wClkZero, 6);
OFF(MI_PANEL_MipiDsiConfig_t, m_wClkHsPost, 7);
OFF(MI_PANEL_MipiDsiConfig_t, m_wDaHsExit, 8);
OFF(MI_PANEL_MipiDsiConfig_t, m_wContDet, 9);
OFF(MI_PANEL_MipiDsiConfig_t, m_wLpx, 10);
OFF(MI_PANEL_MipiDsiConfig_t, m_wTaGet, 11);
OFF(MI_PANEL_MipiDsiConfig_t, m_wTaSure, 12);
OFF(MI_PANEL_MipiDsiConfig_t, m_wTaGo, 13);
OFF(MI_PANEL_MipiDsiConfig_t, m_wHactive, 14);
OFF(MI_PANEL_MipiDsiConfig_t, m_wHpw, 16);
OFF(MI_PANEL_MipiDsiConfig_t, m_wHbp, 18);
OFF(MI_PANEL_MipiDsiConfig_t, m_wHfp, 20);
OFF(MI_PANEL_MipiDsiConfig_t, m_wVactive, 22);
OFF(MI_PANEL_MipiDsiConfig_t, m_wVpw, 24);
OFF(MI_PANEL_MipiDsiConfig_t, m_wVbp, 26);
OFF(MI_PANEL_MipiDsiConfig_t, m_wVfp, 28);
OFF(MI_PANEL_MipiDsiConfig_t, m_wBllp, 30);
OFF(MI_PANEL_MipiDsiConfig_t, m_wFps, 32);
OFF(MI_PANEL_MipiDsiConfig_t, m_eLaneNum, 36);
OFF(MI_PANEL_MipiDsiConfig_t, m_eFormat, 40);
OFF(MI_PANEL_MipiDsiConfig_t, m_eCtrlMode, 44);
OFF(MI_PANEL_MipiDsiConfig_t, m_pCmdBuff, 48);
#if UINTPTR_MAX == 0xFFFFFFFFu
/* The device's layout: 4-byte pointers. */
OFF(MI_PANEL_MipiDsiConfig_t, m_u32CmdBufSize, 52);
/* m_SyncCalibrate is a single byte at 56, and the 16-bit field after it has to start at an even
   offset, so byte 57 is padding. */
OFF(MI_PANEL_MipiDsiConfig_t, m_SyncCalibrate, 56);
OFF(MI_PANEL_MipiDsiConfig_t, m_VirHsyncSt, 58);
OFF(MI_PANEL_MipiDsiConfig_t, m_VirHsyncEnd, 60);
OFF(MI_PANEL_MipiDsiConfig_t, m_VsyncRef, 62);
OFF(MI_PANEL_MipiDsiConfig_t, m_DataClkSkew, 64);
/* Checking the first and the last of the five channel bytes is enough: 66 and 70 leave exactly
   three bytes for the ones in between. */
OFF(MI_PANEL_MipiDsiConfig_t, m_ucPolCh0, 66);
OFF(MI_PANEL_MipiDsiConfig_t, m_ucPolCh4, 70);
OFF(MI_PANEL_MipiDsiConfig_t, m_enPacketType, 72);
_Static_assert(sizeof(MI_PANEL_MipiDsiConfig_t) == 76, "MIPI record is 76 bytes with 4-byte pointers");
#endif

/* A 48-byte name and six 4-byte integers make up the 72 bytes, with no padding. */
OFF(zel_ts_parameter_t, rts_name, 0);
OFF(zel_ts_parameter_t, rts_rmin, 48);
OFF(zel_ts_parameter_t, rts_rmax, 52);
OFF(zel_ts_parameter_t, rts_rx, 56);
OFF(zel_ts_parameter_t, rts_ry, 60);
OFF(zel_ts_parameter_t, ts_resx, 64);
OFF(zel_ts_parameter_t, ts_resy, 68);
_Static_assert(sizeof(zel_ts_parameter_t) == 72, "touch record is 72 bytes");

/* ------------------------------------------------------------ defaults */

#define ZEL_PANEL_DEFAULTS { \
    .m_pPanelName = "AT070TN92", \
    .u8Dither = 1, \
    .eLinkType = 0, \
    .u8DualPort = 1, \
    .u8LVDS_TI_MODE = 1, \
    .u8DCKLCurrent = 1, \
    .u8DECurrent = 1, \
    .u8ODDDataCurrent = 1, \
    .u8EvenDataCurrent = 1, \
    .u16OnTiming1 = 30, \
    .u16OnTiming2 = 400, \
    .u16OffTiming1 = 80, \
    .u16OffTiming2 = 30, \
    .u16HSyncWidth = 10, \
    .u16HSyncBackPorch = 36, \
    .u16VSyncWidth = 4, \
    .u16VSyncBackPorch = 19, \
    .u16HStart = 46, \
    .u16VStart = 23, \
    .u16Width = 800, \
    .u16Height = 480, \
    .u16MaxHTotal = 1200, \
    .u16HTotal = 1056, \
    .u16MinHTotal = 862, \
    .u16MaxVTotal = 650, \
    .u16VTotal = 525, \
    .u16MinVTotal = 510, \
    .u16MaxDCLK = 48, \
    .u16DCLK = 34, \
    .u16MinDCLK = 26, \
    .u16SpreadSpectrumStep = 2080, \
    .u16SpreadSpectrumSpan = 165, \
    .u8PwmPeriodL = 160, \
    .u8PwmPeriodH = 255, \
    .u8PwmDuty = 80, \
    .ePanelAspectRatio = 1, \
    .eTiBitMode = 2, \
    .eOutputFormatBitMode = 2, \
    .u8DoubleClk = 1, \
    .u32MaxSET = 1868942, \
    .u32MinSET = 1633113, \
    .eOutTimingMode = 2, \
    .eCh0 = 0, \
    .eCh1 = 1, \
    .eCh2 = 2, \
    .eCh3 = 3, \
    .eCh4 = 4, \
}
/* The untouched copy that resets are made from. Loading an ini file changes the record it is
   given, so stPanelParam cannot serve as the source of its own defaults. */
static const MI_PANEL_ParamConfig_t kPanelDefaults = ZEL_PANEL_DEFAULTS;

/* Fields not named in the list, such as m_ucPolCh0 to m_ucPolCh4, start at zero. There are no
   command bytes until a MIPI section has been read, so the pointer is NULL and the size 0. */
#define ZEL_MIPI_DEFAULTS { \
    .m_wHsTrail = 20, \
    .m_wHsPrpr = 10, \
    .m_wHsZero = 20, \
    .m_wClkHsPrpr = 7, \
    .m_wClkHsExit = 13, \
    .m_wClkTrail = 8, \
    .m_wClkZero = 32, \
    .m_wClkHsPost = 24, \
    .m_wDaHsExit = 10, \
    .m_wContDet = 0, \
    .m_wLpx = 16, \
    .m_wTaGet = 80, \
    .m_wTaSure = 24, \
    .m_wTaGo = 64, \
    .m_wHactive = 800, \
    .m_wHpw = 40, \
    .m_wHbp = 60, \
    .m_wHfp = 60, \
    .m_wVactive = 1280, \
    .m_wVpw = 8, \
    .m_wVbp = 16, \
    .m_wVfp = 16, \
    .m_wBllp = 0, \
    .m_wFps = 60, \
    .m_eLaneNum = 4, \
    .m_eFormat = 3, \
    .m_eCtrlMode = 1, \
    .m_pCmdBuff = NULL, \
    .m_u32CmdBufSize = 0, \
    .m_SyncCalibrate = 1, \
    .m_VirHsyncSt = 431, \
    .m_VirHsyncEnd = 441, \
    .m_VsyncRef = 32978, \
    .m_DataClkSkew = 8, \
    .m_enPacketType = 1, \
}
static const MI_PANEL_MipiDsiConfig_t kMipiDefaults = ZEL_MIPI_DEFAULTS;

#define ZEL_TS_DEFAULTS { \
    .rts_name = "ns2009", \
    .rts_rmin = 650, \
    .rts_rmax = 1600, \
    .rts_rx = 710, \
    .rts_ry = 280, \
    .ts_resx = 4095, \
    .ts_resy = 4095, \
}
static const zel_ts_parameter_t kTsDefaults = ZEL_TS_DEFAULTS;

/* Initialised from the macros: a const object is no constant expression in C. */
MI_PANEL_ParamConfig_t stPanelParam = ZEL_PANEL_DEFAULTS;
/* After a load, m_pCmdBuff in this record can point at heap bytes. The record only borrows them;
   g_cmd_buf keeps track of the ownership. */
MI_PANEL_MipiDsiConfig_t mipiDsiConfig = ZEL_MIPI_DEFAULTS;
zel_ts_parameter_t ts_parameter = ZEL_TS_DEFAULTS;

/* The command bytes this library allocated for a MIPI record; freed before a
 * later load replaces them. */
static MI_U8* g_cmd_buf;

/* Any MIPI record of a caller's own that was filled by a load keeps its old pointer after this, so
   it must not be used for its command bytes any more. */
void zel_board_params_reset(void)
{
    /* Freeing NULL does nothing, so a reset before the first load is fine. Until the record is
       overwritten below, mipiDsiConfig may still point at the freed bytes. */
    free(g_cmd_buf);
    g_cmd_buf = NULL;
    stPanelParam = kPanelDefaults;
    mipiDsiConfig = kMipiDefaults;
    ts_parameter = kTsDefaults;
}

/* The structure assignment copies the whole record, the name array included, so the caller may
   change the result without touching the defaults. The pointer must not be NULL. */
void zel_board_panel_defaults(MI_PANEL_ParamConfig_t* panel) { *panel = kPanelDefaults; }

int zel_board_params_cmd_buffers(void) { return g_cmd_buf != NULL; }

/* ------------------------------------------------------------ ini files */

/* Loads an ini file at a device path. A file that cannot be opened through
 * the device I/O seam (mapped under the root, seen by the tests' fake
 * kernel) is missing, quietly. One that is there is parsed by iniparser
 * under its real path, so the parser's own messages name it; one it refuses
 * (a syntax error, a line of 1024 characters or more) is reported with
 * `instead`, what is used in its place. */
static dictionary* ini_load(const char* device_path, const char* instead)
{
    /* The open only tests whether the file is there. The descriptor is closed again at once, since
       iniparser opens the file itself by its path. */
    int fd = zel_dev_open(device_path, O_RDONLY, 0);
    if (fd < 0)
        return NULL;
    zel_dev_close(fd);
    char path[PATH_MAX];
    zel_board_path(device_path, path, sizeof path); /* it fitted: the open mapped it */
    /* The caller owns the dictionary and releases it with iniparser_freedict. Strings looked up in
       it live inside it and end with it, so they have to be copied first. */
    dictionary* d = iniparser_load(path);
    if (!d)
        printf("[zel] %s refused by the ini parser (a syntax error or a line over 1023 characters); %s\n", path,
               instead);
    return d;
}

/* "section:key" into `buf`; 0 when it does not fit (read as a missing key). */
static int ini_key(char* buf, size_t size, const char* section, const char* key)
{
    /* snprintf returns the length the whole text needs, without the terminator. With a buffer of
       128, a result of 127 still fits, while 128 means the last character was cut off, so equality
       counts as too long. */
    int n = snprintf(buf, size, "%s:%s", section, key);
    return n > 0 && (size_t)n < size;
}

/* The array size in the parameter is no more than a note to the reader: dst is a plain pointer
   here, so sizeof would give the pointer's size and the 48 has to be written out. */
static void set_name(char dst[48], const char* text)
{
    /* Clearing first leaves zeros behind the terminator, so no tail of a longer earlier name stays
       in the record. The text itself is cut to 47 characters. */
    memset(dst, 0, 48);
    snprintf(dst, 48, "%s", text);
}

/* ------------------------------------------------------------ config.ini */

typedef enum { U8, U16, U32 } Width;

/* One row ties an ini key to a place in a record. A single loop can then fill either record
   without knowing its type. */
typedef struct {
    /* This is the field's own C name, made by the macros below, so renaming a field in the record
       also renames its key in the ini files. */
    const char* key;
    size_t offset;
    /* The number of bytes written at the offset. It is not checked against the field's real type,
       so a wrong width in a table would overwrite a neighbour or fill only part of the field. */
    Width width;
} Field;

/* P8(u8Dither) becomes {"u8Dither", 48, U8}: the key text and the offset come from the same word
   and cannot drift apart. */
#define P8(f) {#f, offsetof(MI_PANEL_ParamConfig_t, f), U8}
#define P16(f) {#f, offsetof(MI_PANEL_ParamConfig_t, f), U16}
/* Serves the enum fields as well as the 32-bit numbers; the layout checks above show that the
   enums take 4 bytes each. */
#define P32(f) {#f, offsetof(MI_PANEL_ParamConfig_t, f), U32}

/* The panel keys after the name, in table order. */
static const Field kPanelKeys[] = {
    P8(u8Dither), P32(eLinkType), P8(u8DualPort), P8(u8SwapPort), P8(u8SwapOdd_ML), P8(u8SwapOdd_RB),
    P8(u8SwapEven_RB), P8(u8SwapLVDS_POL), P8(u8SwapLVDS_CH), P8(u8PDP10BIT), P8(u8LVDS_TI_MODE), P8(u8DCLKDelay),
    P8(u8InvDCLK), P8(u8InvDE), P8(u8InvHSync), P8(u8InvVSync), P8(u8DCKLCurrent), P8(u8DECurrent),
    P8(u8ODDDataCurrent), P8(u8EvenDataCurrent), P16(u16OnTiming1), P16(u16OnTiming2), P16(u16OffTiming1),
    P16(u16OffTiming2), P16(u16HSyncWidth), P16(u16HSyncBackPorch), P16(u16VSyncWidth), P16(u16VSyncBackPorch),
    P16(u16HStart), P16(u16VStart), P16(u16Width), P16(u16Height), P16(u16MaxHTotal), P16(u16HTotal),
    P16(u16MinHTotal), P16(u16MaxVTotal), P16(u16VTotal), P16(u16MinVTotal), P16(u16MaxDCLK), P16(u16DCLK),
    P16(u16MinDCLK), P16(u16SpreadSpectrumStep), P16(u16SpreadSpectrumSpan), P8(u8PwmPeriodL), P8(u8PwmPeriodH),
    P8(u8PwmDuty), P8(u8DeinterMode), P32(ePanelAspectRatio), P16(u16LVDSTxSwapValue), P32(eTiBitMode),
    P32(eOutputFormatBitMode), P8(u8SwapOdd_RG), P8(u8SwapEven_RG), P8(u8SwapOdd_GB), P8(u8SwapEven_GB),
    P8(u8DoubleClk), P32(u32MaxSET), P32(u32MinSET), P32(eOutTimingMode), P8(u8NoiseDith), P32(eCh0), P32(eCh1),
    P32(eCh2), P32(eCh3), P32(eCh4),
};

/* Same scheme for the MIPI record. Because offsetof supplies the positions, the rows behind
   m_pCmdBuff stay right with either pointer size. */
#define M8(f) {#f, offsetof(MI_PANEL_MipiDsiConfig_t, f), U8}
#define M16(f) {#f, offsetof(MI_PANEL_MipiDsiConfig_t, f), U16}
#define M32(f) {#f, offsetof(MI_PANEL_MipiDsiConfig_t, f), U32}

/* The MIPI keys in table order; the command list comes after them. */
static const Field kMipiKeys[] = {
    M8(m_wHsTrail), M8(m_wHsPrpr), M8(m_wHsZero), M8(m_wClkHsPrpr), M8(m_wClkHsExit), M8(m_wClkTrail),
    M8(m_wClkZero), M8(m_wClkHsPost), M8(m_wDaHsExit), M8(m_wContDet), M8(m_wLpx), M8(m_wTaGet), M8(m_wTaSure),
    M8(m_wTaGo), M16(m_wHactive), M16(m_wHpw), M16(m_wHbp), M16(m_wHfp), M16(m_wVactive), M16(m_wVpw),
    M16(m_wVbp), M16(m_wVfp), M16(m_wBllp), M16(m_wFps), M32(m_eLaneNum), M32(m_eFormat), M32(m_eCtrlMode),
    M8(m_SyncCalibrate), M16(m_VirHsyncSt), M16(m_VirHsyncEnd), M16(m_VsyncRef), M16(m_DataClkSkew),
    M8(m_ucPolCh0), M8(m_ucPolCh1), M8(m_ucPolCh2), M8(m_ucPolCh3), M8(m_ucPolCh4), M32(m_enPacketType),
};

/* Reads each key as an integer (-1: missing) into its field, truncated to
 * the field's width. */
static void read_fields(dictionary* d, const char* section, const Field* fields, size_t n, void* record)
{
    /* A missing key leaves its field as it was, so the record must hold usable values before the
       call, and a section may list just the keys that differ from them. */
    for (size_t i = 0; i < n; i++) {
        char key[128];
        if (!ini_key(key, sizeof key, section, fields[i].key))
            continue;
        /* Since -1 stands for a missing key, a -1 written in the file is ignored too. To set all
           bits of an 8-bit field the file has to say 255. iniparser also takes hexadecimal and
           octal here, so 0x1F and 31 give the same value. */
        int v = iniparser_getint(d, key, -1);
        if (v == -1)
            continue;
        /* The offset counts bytes, so the record is addressed through a byte pointer before it is
           added. */
        unsigned char* at = (unsigned char*)record + fields[i].offset;
        switch (fields[i].width) {
        case U8: {
            /* Values out of range wrap instead of being refused: 300 is stored as 44. */
            uint8_t x = (uint8_t)v;
            /* Copying the bytes avoids writing through a pointer of a guessed type; the table
               knows the width of the field but not its declared type. */
            memcpy(at, &x, sizeof x);
            break;
        }
        case U16: {
            /* The same wrapping at 16 bits: 70000 is stored as 4464. */
            uint16_t x = (uint16_t)v;
            memcpy(at, &x, sizeof x);
            break;
        }
        case U32: {
            /* A negative number keeps its bit pattern, so -2 ends up as 4294967294 in an unsigned
               field. */
            uint32_t x = (uint32_t)v;
            memcpy(at, &x, sizeof x);
            break;
        }
        }
    }
}

/* The command list of a MIPI panel into bytes the library owns. */
static void read_cmd_list(dictionary* d, const char* section, MI_PANEL_MipiDsiConfig_t* mipi)
{
    char key[128];
    /* NULL as the default keeps a missing key apart from one that is present with an empty value.
       A key too long for the buffer is treated as missing as well. */
    const char* text = ini_key(key, sizeof key, section, "m_pCmdBuff") ? iniparser_getstring(d, key, NULL) : NULL;
    char shown[128];
    /* Used in the messages only. The section is capped at 47 characters so that the key name
       behind it always fits into the 128 bytes. */
    snprintf(shown, sizeof shown, "%.47s:m_pCmdBuff", section);
    /* This and the failures below leave the record alone, so it keeps the command bytes and the
       size it had before the call. */
    if (!text) {
        printf("INI_GET_PNL_ARRAY: Get %s error\n", shown);
        return;
    }
    char** elements = NULL;
    int count = 0;
    /* The elements are pointers into the returned copy, not strings of their own. Both blocks have
       to live until the conversion loop is done and are then freed separately. */
    char* copy = iniparser_parser_string_to_array(text, &elements, &count);
    if (!copy) {
        printf("INI_GET_PNL_ARRAY: Ret %s array error\n", shown);
        return;
    }
    /* The count is at least 1 here, because the parser returns NULL for a list without values. The
       size passed to malloc is therefore not zero. */
    MI_U8* bytes = malloc((size_t)count);
    if (!bytes) {
        printf("INI_GET_PNL_ARRAY: malloc %s error\n", shown);
    } else {
        /* Base 0 lets each element choose its notation: "0x11" gives 17, "17" gives 17 and "010"
           gives 8. Only the low byte is kept, so "256" becomes 0, and a word without digits also
           becomes 0. */
        for (int i = 0; i < count; i++)
            bytes[i] = (MI_U8)simple_strtoul(elements[i], NULL, 0);
        /* A second load (a second start-up in one process) replaces the
         * bytes of the first; the ones this library allocated go. */
        if (g_cmd_buf && mipi->m_pCmdBuff == g_cmd_buf)
            free(g_cmd_buf);
        /* From here on g_cmd_buf owns the bytes. Users of the record must not free m_pCmdBuff
           themselves, as a later load or a reset does that. */
        g_cmd_buf = bytes;
        /* Pointer and size are changed together and only after the bytes are filled in, so the
           record does not pair a new buffer with an old count. */
        mipi->m_pCmdBuff = bytes;
        mipi->m_u32CmdBufSize = (MI_U32)count;
    }
    /* Only the table and the text copy go; the converted bytes no longer refer to either of them. */
    free(elements);
    free(copy);
}

/* Returns 0 once the file is parsed and a section name is known, even if the section has none of
   the keys; -1 means that neither record was touched. korvi_get_disp_para relies on this to decide
   whether to go on to the other file. */
int getLcdPara(MI_PANEL_ParamConfig_t* panel, MI_PANEL_MipiDsiConfig_t* mipi)
{
    dictionary* d =
        ini_load("/misc/config.ini", "the panel parameters come from /customer/cfginfo.ini or the defaults");
    if (!d)
        return -1;
    char section[48] = {0};
    int env = zel_env_read("dispout", section, sizeof section);
    /* Any result but 0 ends the attempt, and a negative one is also reported as a value too long
       for the buffer. The dictionary is already loaded at this point, so it has to be freed on
       this way out too. */
    if (env != 0) {
        if (env < 0)
            printf("[zel] the dispout value does not fit in %zu bytes, ignored\n", sizeof section);
        iniparser_freedict(d);
        return -1;
    }
    char key[128];
    /* The name is text and cannot go through the integer table, so it is read on its own. The
       string belongs to the dictionary, and set_name copies it before that is freed. */
    const char* name = ini_key(key, sizeof key, section, "m_pPanelName") ? iniparser_getstring(d, key, NULL) : NULL;
    if (name)
        set_name(panel->m_pPanelName, name);
    read_fields(d, section, kPanelKeys, sizeof kPanelKeys / sizeof kPanelKeys[0], panel);
    /* This test has to follow the panel keys, because eLinkType may just have been set from the
       same section. If the key is missing, the value the record came with decides. sstar_disp_init
       uses the same 11 to pass the MIPI record on. */
    if (panel->eLinkType == 11) {
        read_fields(d, section, kMipiKeys, sizeof kMipiKeys / sizeof kMipiKeys[0], mipi);
        read_cmd_list(d, section, mipi);
    }
    iniparser_freedict(d);
    return 0;
}

/* ------------------------------------------------------------ cfginfo.ini */

/* A decimal text (atoi) into a 16-bit field; a missing key leaves it. */
static void read_u16(dictionary* d, const char* key, MI_U16* field)
{
    /* Text that is no number gives 0, and atoi reads decimal only, so "0x20" also stores 0. Unlike
       in read_fields, -1 is an ordinary value here and is stored as 65535. */
    const char* s = iniparser_getstring(d, key, NULL);
    if (s)
        *field = (MI_U16)atoi(s);
}

/* The signed 32-bit counterpart of read_u16; negative numbers are kept as they are. */
static void read_i32(dictionary* d, const char* key, int32_t* field)
{
    const char* s = iniparser_getstring(d, key, NULL);
    if (s)
        *field = atoi(s);
}

/* The two files are not merged: if getLcdPara succeeds, cfginfo.ini is not opened at all. A result
   of -1 means neither source was usable and the panel record still holds what the caller put in. */
int korvi_get_disp_para(MI_PANEL_ParamConfig_t* panel, MI_PANEL_MipiDsiConfig_t* mipi)
{
    if (getLcdPara(panel, mipi) == 0)
        return 0;
    dictionary* d = ini_load("/customer/cfginfo.ini", "the default display parameters are used");
    if (!d)
        return -1;
    const char* name = iniparser_getstring(d, "display:disp_name", NULL);
    if (name)
        set_name(panel->m_pPanelName, name);
    /* These two are fixed values rather than keys of this file, and they replace whatever the
       record held. */
    panel->u8Dither = 1;
    /* With link type 0, sstar_disp_init does not send the MIPI record, which this path leaves
       unchanged. */
    panel->eLinkType = 0;
    read_u16(d, "display:disp_HSyncWidth", &panel->u16HSyncWidth);
    read_u16(d, "display:disp_HSyncBackPorch", &panel->u16HSyncBackPorch);
    read_u16(d, "display:disp_VSyncWidth", &panel->u16VSyncWidth);
    read_u16(d, "display:disp_VSyncBackPorch", &panel->u16VSyncBackPorch);
    /* The start positions are derived, not read, so this must come after the four reads above.
       With the built-in values it gives 10 + 36 = 46 across and 4 + 19 = 23 down, the same as the
       defaults. */
    panel->u16HStart = (MI_U16)(panel->u16HSyncWidth + panel->u16HSyncBackPorch);
    panel->u16VStart = (MI_U16)(panel->u16VSyncWidth + panel->u16VSyncBackPorch);
    read_u16(d, "display:disp_Width", &panel->u16Width);
    read_u16(d, "display:disp_Height", &panel->u16Height);
    read_u16(d, "display:disp_MaxHTotal", &panel->u16MaxHTotal);
    read_u16(d, "display:disp_HTotal", &panel->u16HTotal);
    read_u16(d, "display:disp_MinHTotal", &panel->u16MinHTotal);
    read_u16(d, "display:disp_MaxVTotal", &panel->u16MaxVTotal);
    read_u16(d, "display:disp_VTotal", &panel->u16VTotal);
    read_u16(d, "display:disp_MinVTotal", &panel->u16MinVTotal);
    read_u16(d, "display:disp_MaxDCLK", &panel->u16MaxDCLK);
    /* The clock is in whole megahertz, as sstar_disp_init multiplies it by 1000000. atoi drops a
       fraction, so "33.3" is taken as 33. */
    read_u16(d, "display:disp_DCLK", &panel->u16DCLK);
    read_u16(d, "display:disp_MinDCLK", &panel->u16MinDCLK);
    read_u16(d, "display:disp_Step", &panel->u16SpreadSpectrumStep);
    read_u16(d, "display:disp_Span", &panel->u16SpreadSpectrumSpan);
    iniparser_freedict(d);
    return 0;
}

/* Works like the second half of korvi_get_disp_para, on the touch_screen section of the same file.
   The file is parsed again, so this call does not depend on the display load having run. On -1 the
   record is unchanged. */
int korvi_get_rts_para(zel_ts_parameter_t* ts)
{
    dictionary* d = ini_load("/customer/cfginfo.ini", "the default touch screen parameters are used");
    if (!d)
        return -1;
    const char* name = iniparser_getstring(d, "touch_screen:rts_name", NULL);
    if (name)
        set_name(ts->rts_name, name);
    read_i32(d, "touch_screen:rts_rmax", &ts->rts_rmax);
    read_i32(d, "touch_screen:rts_rx", &ts->rts_rx);
    read_i32(d, "touch_screen:rts_ry", &ts->rts_ry);
    read_i32(d, "touch_screen:ts_resx", &ts->ts_resx);
    read_i32(d, "touch_screen:ts_resy", &ts->ts_resy);
    iniparser_freedict(d);
    return 0;
}

/* The two halves fail independently, and a failed one leaves its records as the caller passed
   them. The result is 0 in either case, so the printed lines are the only sign of a fallback. */
int korvi_get_disp_rts_para(MI_PANEL_ParamConfig_t* panel, MI_PANEL_MipiDsiConfig_t* mipi, zel_ts_parameter_t* ts)
{
    if (korvi_get_disp_para(panel, mipi) != 0)
        printf("[zel] load default disp parameters\n");
    if (korvi_get_rts_para(ts) != 0)
        printf("[zel] load default touch screen parameters\n");
    return 0;
}

/* ------------------------------------------------------------ parsers */

static int is_blank(char c) { return c == ' ' || c == '\t'; }

/* Splits a list such as "{0x11, 0x29}" into its words. The result is a private copy of the text,
   and the elements point into it; the caller frees both, the copy last used with the elements. On
   failure the result is NULL, and with valid arguments the outputs are then NULL and 0. */
char* iniparser_parser_string_to_array(const char* text, char*** elements, int* count)
{
    if (!text || !elements || !count)
        return NULL;
    *elements = NULL;
    *count = 0;
    const char* p = text;
    /* Only spaces and tabs may stand before the brace. Any other character there, a line break
       included, makes the text be refused. */
    while (is_blank(*p))
        p++;
    if (*p != '{') {
        printf("Do not detect : '{'\n");
        return NULL;
    }
    p++;
    while (is_blank(*p))
        p++;
    /* The first closing brace ends the list, and text behind it is ignored. */
    const char* close = strchr(p, '}');
    if (!close) {
        printf("Do not detect : '}'\n");
        return NULL;
    }
    /* Blanks behind the opening brace are already skipped, so this catches "{}" as well as "{
       }". */
    if (close == p) {
        printf("No contain!\n");
        return NULL;
    }
    /* The text belongs to the caller and is const, while splitting writes terminators into it.
       Copying all of it, braces included, lets the positions found in the text be used unchanged
       in the copy. */
    char* copy = strdup(text);
    if (!copy)
        return NULL;
    size_t begin = (size_t)(p - text), end = (size_t)(close - text);
    /* Elements need a separator between them, so there can be no more of them than characters
       between the braces. For "a,b" that is 3 characters, 4 slots and 2 elements, and the table
       cannot overflow. */
    char** list = calloc(end - begin + 1, sizeof *list);
    if (!list) {
        free(copy);
        return NULL;
    }
    int n = 0;
    size_t i = begin;
    while (i < end) {
        /* Runs of blanks and commas count as one separator, so "1,,2" gives two elements and no
           empty one in between. */
        while (i < end && (is_blank(copy[i]) || copy[i] == ','))
            i++;
        if (i >= end)
            break;
        /* For "{1, 2}" begin is 1 and end is 5: the first element starts at 1 and is ended at 2,
           the second starts at 4 and is ended at 5, where the brace was. */
        list[n++] = copy + i;
        while (i < end && !is_blank(copy[i]) && copy[i] != ',')
            i++;
        copy[i] = '\0'; /* at `end` this is the "}" */
        /* Steps over the terminator just written. After the last element this can leave i at end +
           1, which is why the loops compare with "less than" and not for equality. */
        i++;
    }
    /* Reached by lists made of separators alone, such as "{ , }", which pass the check for an
       empty pair of braces. */
    if (n == 0) {
        printf("No value.\n");
        free(list);
        free(copy);
        return NULL;
    }
    *elements = list;
    *count = n;
    return copy;
}

/* Every character that is no hexadecimal digit, the terminator included, gives 16. That is not
   below any base up to 16, so the digit loop stops there without a separate test for the end of
   the text. */
static unsigned hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return (unsigned)(c - '0');
    if (c >= 'a' && c <= 'f')
        return (unsigned)(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return (unsigned)(c - 'A' + 10);
    return 16;
}

/* Takes no sign and skips no leading blanks: "-5" gives 0. Bases up to 16 work, since hex_value
   knows no higher digits. */
uint32_t simple_strtoul(const char* text, char** end, unsigned int base)
{
    const char* p = text;
    if (base == 0) {
        /* The prefix counts only if a hexadecimal digit follows. "0x" alone is read as octal 0,
           and the end pointer then stands on the "x". */
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hex_value(p[2]) < 16) {
            base = 16;
            p += 2;
        } else {
            /* A lone "0" also takes the octal way, with the same result of 0. */
            base = p[0] == '0' ? 8 : 10;
        }
    } else if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hex_value(p[2]) < 16) {
        /* With an explicit base of 16 the prefix is optional and is skipped when present. */
        p += 2;
    }
    uint32_t result = 0;
    /* A digit too large for the base ends the number, so "089" with base 0 is octal and stops at
       the 8 with 0. There is no overflow report; the result wraps at 32 bits, so 4294967297 gives
       1. */
    for (unsigned v; (v = hex_value(*p)) < base; p++)
        result = result * base + v;
    /* If no digit was found without a prefix, this is the start of the text, which lets a caller
       tell "no number" from a real 0. */
    if (end)
        *end = (char*)p;
    return result;
}
