/*
 * Graphics layer: fonts, the FreeType extension, text measurement and the
 * symbol texts. Included by lvgl.h before the style declarations; valid C99
 * and C++. User-interface thread only.
 */
/* Included alone, it takes lvgl.h first, which brings this file in at its
 * own place. */
#include "lvgl.h"

#ifndef ZEL_LV_FONT_H
#define ZEL_LV_FONT_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- fonts */

struct _lv_font_t;

/* One glyph: its advance and the box of its A8 bitmap (8 bits a pixel, rows
 * of box_w bytes), placed from the pen position by ofs_x and from the
 * baseline up to the box's bottom by ofs_y. */
typedef struct {
    const struct _lv_font_t * resolved_font; /* the font (or fallback) that has it */
    uint16_t adv_w;                          /* whole pixels */
    uint16_t box_w;
    uint16_t box_h;
    int16_t ofs_x;
    int16_t ofs_y;
    uint8_t bpp;
    uint8_t is_placeholder;
} lv_font_glyph_dsc_t;

typedef uint8_t lv_font_subpx_t;
enum {
    LV_FONT_SUBPX_NONE = 0,
    LV_FONT_SUBPX_HOR = 1,
    LV_FONT_SUBPX_VER = 2,
    LV_FONT_SUBPX_BOTH = 3
};

typedef struct _lv_font_t {
    /* False when the font has no glyph for `letter`. */
    bool (*get_glyph_dsc)(const struct _lv_font_t * font, lv_font_glyph_dsc_t * dsc, uint32_t letter,
                          uint32_t letter_next);
    /* The A8 bitmap of `letter`, valid until the next glyph query. */
    const uint8_t * (*get_glyph_bitmap)(const struct _lv_font_t * font, uint32_t letter);
    lv_coord_t line_height; /* ascender - descender, whole pixels */
    lv_coord_t base_line;   /* from the bottom of a line up to the baseline */
    uint8_t subpx;          /* lv_font_subpx_t */
    int8_t underline_position;
    int8_t underline_thickness;
    const void * dsc;       /* the font's own data */
    const struct _lv_font_t * fallback; /* asked for glyphs this font lacks */
    void * user_data;
} lv_font_t;

/* Walks the fallback chain; resolved_font tells which font answered. A
 * letter that no font of the chain has is 0 wide (and logged once a font). */
bool lv_font_get_glyph_dsc(const lv_font_t * font, lv_font_glyph_dsc_t * dsc_out, uint32_t letter,
                           uint32_t letter_next);
/* Ask the resolved font of lv_font_get_glyph_dsc. */
const uint8_t * lv_font_get_glyph_bitmap(const lv_font_t * font, uint32_t letter);
lv_coord_t lv_font_get_line_height(const lv_font_t * font);

/* Built-in fonts, loaded on first use, with fallbacks for the symbol glyphs
 * and for Chinese text. Writable objects: user_data is the caller's. */
extern lv_font_t lv_font_montserrat_14;
extern lv_font_t lv_font_montserrat_18;
extern lv_font_t lv_font_montserrat_26;
extern lv_font_t lv_font_montserrat_36;
extern lv_font_t lv_font_montserrat_48;
#define LV_FONT_DEFAULT (&lv_font_montserrat_14)

/* ---------------------------------------------------------------- FreeType */

typedef enum {
    FT_FONT_STYLE_NORMAL = 0,
    FT_FONT_STYLE_ITALIC = 1 << 0,
    FT_FONT_STYLE_BOLD = 1 << 1
} LV_FT_FONT_STYLE;

typedef struct {
    const char * name;  /* font file path; read only during lv_ft_font_init */
    const void * mem;   /* or the font file in memory (kept by the caller) */
    size_t mem_size;
    lv_font_t * font;   /* set by lv_ft_font_init */
    uint16_t weight;    /* size in pixels */
    uint16_t style;     /* LV_FT_FONT_STYLE bits */
} lv_ft_info_t;

/* Arguments of 0 take the defaults. Optional: the first font starts
 * FreeType with the defaults. max_bytes bounds the glyph cache. */
bool lv_freetype_init(uint16_t max_faces, uint16_t max_sizes, uint32_t max_bytes);
/* Frees every FreeType font still alive; none may be used afterwards. */
void lv_freetype_destroy(void);
/* False (font NULL, one warning) when the file cannot be read or the size
 * is bad. */
bool lv_ft_font_init(lv_ft_info_t * info);
void lv_ft_font_destroy(lv_font_t * font);

/* ---------------------------------------------------------------- text */

typedef uint8_t lv_text_flag_t;
enum {
    LV_TEXT_FLAG_NONE = 0x00,
    LV_TEXT_FLAG_RECOLOR = 0x01, /* "#RRGGBB text#" colours text; "##" is one "#" */
    LV_TEXT_FLAG_EXPAND = 0x02,  /* no wrapping */
    LV_TEXT_FLAG_FIT = 0x04      /* max_width is already the longest line */
};

/* Size of UTF-8 `text` laid out in lines no wider than max_width (<= 0: no
 * limit): lines end at "\n" or "\r\n" and where the next word would not
 * fit. Width: the widest line, letter_space between letters; height: n
 * lines and n - 1 line spaces. (0, 0) for a NULL text or font. */
void lv_txt_get_size(lv_point_t * size_res, const char * text, const lv_font_t * font, lv_coord_t letter_space,
                     lv_coord_t line_space, lv_coord_t max_width, lv_text_flag_t flag);

/* ---------------------------------------------------------------- symbols */

#define LV_SYMBOL_AUDIO "\xEF\x80\x81"         /* U+F001 */
#define LV_SYMBOL_VIDEO "\xEF\x80\x88"         /* U+F008 */
#define LV_SYMBOL_LIST "\xEF\x80\x8B"          /* U+F00B */
#define LV_SYMBOL_OK "\xEF\x80\x8C"            /* U+F00C */
#define LV_SYMBOL_CLOSE "\xEF\x80\x8D"         /* U+F00D */
#define LV_SYMBOL_POWER "\xEF\x80\x91"         /* U+F011 */
#define LV_SYMBOL_SETTINGS "\xEF\x80\x93"      /* U+F013 */
#define LV_SYMBOL_HOME "\xEF\x80\x95"          /* U+F015 */
#define LV_SYMBOL_DOWNLOAD "\xEF\x80\x99"      /* U+F019 */
#define LV_SYMBOL_DRIVE "\xEF\x80\x9C"         /* U+F01C */
#define LV_SYMBOL_REFRESH "\xEF\x80\xA1"       /* U+F021 */
#define LV_SYMBOL_MUTE "\xEF\x80\xA6"          /* U+F026 */
#define LV_SYMBOL_VOLUME_MID "\xEF\x80\xA7"    /* U+F027 */
#define LV_SYMBOL_VOLUME_MAX "\xEF\x80\xA8"    /* U+F028 */
#define LV_SYMBOL_IMAGE "\xEF\x80\xBE"         /* U+F03E */
#define LV_SYMBOL_TINT "\xEF\x81\x83"          /* U+F043 */
#define LV_SYMBOL_PREV "\xEF\x81\x88"          /* U+F048 */
#define LV_SYMBOL_PLAY "\xEF\x81\x8B"          /* U+F04B */
#define LV_SYMBOL_PAUSE "\xEF\x81\x8C"         /* U+F04C */
#define LV_SYMBOL_STOP "\xEF\x81\x8D"          /* U+F04D */
#define LV_SYMBOL_NEXT "\xEF\x81\x91"          /* U+F051 */
#define LV_SYMBOL_EJECT "\xEF\x81\x92"         /* U+F052 */
#define LV_SYMBOL_LEFT "\xEF\x81\x93"          /* U+F053 */
#define LV_SYMBOL_RIGHT "\xEF\x81\x94"         /* U+F054 */
#define LV_SYMBOL_PLUS "\xEF\x81\xA7"          /* U+F067 */
#define LV_SYMBOL_MINUS "\xEF\x81\xA8"         /* U+F068 */
#define LV_SYMBOL_EYE_OPEN "\xEF\x81\xAE"      /* U+F06E */
#define LV_SYMBOL_EYE_CLOSE "\xEF\x81\xB0"     /* U+F070 */
#define LV_SYMBOL_WARNING "\xEF\x81\xB1"       /* U+F071 */
#define LV_SYMBOL_SHUFFLE "\xEF\x81\xB4"       /* U+F074 */
#define LV_SYMBOL_UP "\xEF\x81\xB7"            /* U+F077 */
#define LV_SYMBOL_DOWN "\xEF\x81\xB8"          /* U+F078 */
#define LV_SYMBOL_LOOP "\xEF\x81\xB9"          /* U+F079 */
#define LV_SYMBOL_DIRECTORY "\xEF\x81\xBB"     /* U+F07B */
#define LV_SYMBOL_UPLOAD "\xEF\x82\x93"        /* U+F093 */
#define LV_SYMBOL_CALL "\xEF\x82\x95"          /* U+F095 */
#define LV_SYMBOL_CUT "\xEF\x83\x84"           /* U+F0C4 */
#define LV_SYMBOL_COPY "\xEF\x83\x85"          /* U+F0C5 */
#define LV_SYMBOL_SAVE "\xEF\x83\x87"          /* U+F0C7 */
#define LV_SYMBOL_BARS "\xEF\x83\x89"          /* U+F0C9 */
#define LV_SYMBOL_ENVELOPE "\xEF\x83\xA0"      /* U+F0E0 */
#define LV_SYMBOL_CHARGE "\xEF\x83\xA7"        /* U+F0E7 */
#define LV_SYMBOL_PASTE "\xEF\x83\xAA"         /* U+F0EA */
#define LV_SYMBOL_BELL "\xEF\x83\xB3"          /* U+F0F3 */
#define LV_SYMBOL_KEYBOARD "\xEF\x84\x9C"      /* U+F11C */
#define LV_SYMBOL_GPS "\xEF\x84\xA4"           /* U+F124 */
#define LV_SYMBOL_FILE "\xEF\x85\x9B"          /* U+F15B */
#define LV_SYMBOL_WIFI "\xEF\x87\xAB"          /* U+F1EB */
#define LV_SYMBOL_BATTERY_FULL "\xEF\x89\x80"  /* U+F240 */
#define LV_SYMBOL_BATTERY_3 "\xEF\x89\x81"     /* U+F241 */
#define LV_SYMBOL_BATTERY_2 "\xEF\x89\x82"     /* U+F242 */
#define LV_SYMBOL_BATTERY_1 "\xEF\x89\x83"     /* U+F243 */
#define LV_SYMBOL_BATTERY_EMPTY "\xEF\x89\x84" /* U+F244 */
#define LV_SYMBOL_USB "\xEF\x8A\x87"           /* U+F287 */
#define LV_SYMBOL_BLUETOOTH "\xEF\x8A\x93"     /* U+F293 */
#define LV_SYMBOL_TRASH "\xEF\x8B\xAD"         /* U+F2ED */
#define LV_SYMBOL_EDIT "\xEF\x8C\x84"          /* U+F304 */
#define LV_SYMBOL_BACKSPACE "\xEF\x95\x9A"     /* U+F55A */
#define LV_SYMBOL_SD_CARD "\xEF\x9F\x82"       /* U+F7C2 */
#define LV_SYMBOL_NEW_LINE "\xEF\xA2\xA2"      /* U+F8A2 */
#define LV_SYMBOL_DUMMY "\xEF\xA3\xBF"         /* U+F8FF: a placeholder without a glyph */
#define LV_SYMBOL_BULLET "\xE2\x80\xA2"        /* U+2022 */

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZEL_LV_FONT_H */
