/* Board support library: the display and touch parameters. Start-up fills
 * three exported records with the board's parameters: built-in defaults (an
 * 800 x 480 TTL panel "AT070TN92", a touch screen "ns2009"), overridden
 * field by field from "/misc/config.ini" (the section the environment value
 * "dispout" names), else from "/customer/cfginfo.ini" section [display]; the
 * touch record from cfginfo.ini section [touch_screen]. The panel and MIPI
 * records go to the vendor's panel API unchanged (mi_panel.h). */
#ifndef ZEL_BOARD_PARAMS_H
#define ZEL_BOARD_PARAMS_H

#include <stdint.h>

#include "mi_panel.h"
#include "zel_assets_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Touch record, 72 bytes. */
typedef struct {
    char rts_name[48]; /* 0: zero-terminated */
    int32_t rts_rmin;  /* 48: no key */
    int32_t rts_rmax;  /* 52 */
    int32_t rts_rx;    /* 56 */
    int32_t rts_ry;    /* 60 */
    int32_t ts_resx;   /* 64 */
    int32_t ts_resy;   /* 68 */
} zel_ts_parameter_t;

ZEL_ASSETS_API extern MI_PANEL_ParamConfig_t stPanelParam;
ZEL_ASSETS_API extern MI_PANEL_MipiDsiConfig_t mipiDsiConfig;
ZEL_ASSETS_API extern zel_ts_parameter_t ts_parameter;

/* Loads the display, then the touch parameters; prints a line for each that
 * keeps its defaults. Always 0. */
ZEL_ASSETS_API int korvi_get_disp_rts_para(MI_PANEL_ParamConfig_t* panel, MI_PANEL_MipiDsiConfig_t* mipi,
                                           zel_ts_parameter_t* ts);
/* 0 when a parameter file was applied, non-zero when the records keep what
 * they held. */
ZEL_ASSETS_API int korvi_get_disp_para(MI_PANEL_ParamConfig_t* panel, MI_PANEL_MipiDsiConfig_t* mipi);
/* "/misc/config.ini" with the "dispout" section: 0 when the file and the
 * value were usable (even when the section holds no key), -1 otherwise. With
 * link type 11 the MIPI keys and the command list are read too; the command
 * bytes belong to the library. */
ZEL_ASSETS_API int getLcdPara(MI_PANEL_ParamConfig_t* panel, MI_PANEL_MipiDsiConfig_t* mipi);
/* 0 when "/customer/cfginfo.ini" was read, non-zero otherwise. */
ZEL_ASSETS_API int korvi_get_rts_para(zel_ts_parameter_t* ts);

/* Splits "{a, b c}" into its elements: returns a private copy of the text
 * (null on failure, with a printed reason) and sets *elements to an array of
 * pointers into the copy and *count to their number. The caller frees the
 * copy and the array. */
ZEL_ASSETS_API char* iniparser_parser_string_to_array(const char* text, char*** elements, int* count);
/* An unsigned number: base 0 takes "0x" followed by a hex digit as base 16,
 * a leading "0" as base 8, else base 10. No sign; wraps at 32 bits. *end
 * (when given) receives the first character not used. */
ZEL_ASSETS_API uint32_t simple_strtoul(const char* text, char** end, unsigned int base);

#ifdef __cplusplus
}
#endif

#endif
