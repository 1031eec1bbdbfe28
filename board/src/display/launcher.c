/* The device start-up of the program that hosts the user interface:
 * logging, backlight and beeper, parameters, the graphics layer, its
 * display driver and input devices, the vendor system layer; the log hook
 * and the tick the graphics layer reads.
 *
 * User-interface thread only. */
#include <glob.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "board_display_internal.h"
#include "board_launcher_internal.h"
#include "board_params_internal.h"
#include "board_seams.h"
#include "input/board_input_internal.h"
#include "mi_sys.h"
#include "zel_board_input.h"
#include "zel_board_launcher.h"
#include "zel_board_path.h"
#include "zel_board_pwm.h"
#include "zel_lvgl_ext.h"
#include "zlog.h"

/* Brings the board up in one pass and takes it down again. launcherInit opens the log, loads the
   panel parameters, starts LVGL with its tick source and default font, then hands over to
   hal_init, which allocates the draw buffer, registers the display and only then looks for input
   devices. LVGL keeps pointers to the driver records here, so they are static or on the heap and
   must outlive their registration. launcherDeInit undoes this in an order that matters: the font
   before FreeType, the draw buffer before lv_deinit, the USB pointer records after it. */
#define ZLOG_CONF "/customer/zlog.conf"
#define DEFAULT_FONT "/customer/prm/fnt/wenquanyiweimihei.ttf"

/* ------------------------------------------------------------ state */

static zlog_category_t * zlog_category;

lv_ft_info_t fnt_app_default;
/* Static because fnt_app_default.name points into it for as long as the font is in use. */
static char fnt_app_default_path[PATH_MAX];
lv_obj_t * cursor_obj;

static zel_rotation_t rotation_rec;

/* The one draw buffer, a whole screen in size; buf1_2 stays NULL, which tells LVGL to work with a
   single buffer. */
static void * buf1_1;
static void * buf1_2;
static lv_disp_draw_buf_t disp_buf;
static lv_disp_drv_t disp_drv;

static lv_indev_drv_t iic_touch_drv;
/* The USB pointer records and their path copies, freed by launcherDeInit. */
static lv_indev_drv_t ** heap_drvs;
/* Number of filled entries in heap_drvs. It rises only once a record and its path copy both exist,
   so free_usb_pointers can release every entry without checks. */
static size_t heap_drv_count;

/* Meaningful only while tick_started is set; a separate flag is used because 0 is itself a
   possible clock reading. */
static uint64_t tick_origin;
static int tick_started;

lv_disp_drv_t * zel_board_disp_drv(void)
{
    return &disp_drv;
}

lv_disp_draw_buf_t * zel_board_draw_buf(void)
{
    return &disp_buf;
}

/* ------------------------------------------------------------ logging */

/* A line through the category; without one (zlog refused the set-up) it
 * goes to standard output rather than being lost. */
static void log_line(int level, const char * file, long line, const char * func, const char * text)
{
    if(zlog_category == NULL) {
        printf("%s\n", text);
        return;
    }
    /* The text goes in as an argument to "%s", so percent signs inside an LVGL message are not
       taken as conversions. */
    zlog(zlog_category, file, strlen(file), func, strlen(func), line, level, "%s", text);
}

/* LVGL's log hook: translates its levels to zlog's numeric ones, where a higher number is more
   severe. Levels without a case, such as LVGL's user level, are dropped. */
void lv_zlog_cb(int8_t level, const char * file, uint32_t line, const char * func, const char * text)
{
    int zlevel;
    switch(level) {
        case LV_LOG_LEVEL_ERROR: zlevel = 100; break;
        case LV_LOG_LEVEL_WARN: zlevel = 80; break;
        case LV_LOG_LEVEL_INFO: zlevel = 40; break;
        case LV_LOG_LEVEL_TRACE: zlevel = 20; break;
        default: return;
    }
    /* log_line takes strlen of file and func, so null pointers become empty strings first. */
    log_line(zlevel, file ? file : "", (long)line, func ? func : "", text ? text : "");
}

static void init_log(void)
{
    char conf[PATH_MAX];
    zel_board_path(ZLOG_CONF, conf, sizeof conf);
    if(zlog_init(conf) != 0) printf("zlog init failed\n");
    fflush(stdout);
    zlog_category = zlog_get_category("my_cat");
    /* This result, not that of zlog_init, decides where lines go: with NULL, log_line prints to
       standard output. zlog is closed at once here because launcherDeInit calls zlog_fini only
       when a category exists. */
    if(zlog_category == NULL) {
        printf("zlog get cat fail\n");
        fflush(stdout);
        zlog_fini();
    }
    lv_log_register_print_cb(lv_zlog_cb);
    log_line(100, "", 0, "", "ZEL POWERUP");
}

/* ------------------------------------------------------------ tick */

uint32_t custom_tick_get(void)
{
    /* The monotonic clock: setting the date must not make the tick jump. */
    const uint64_t now = zel_board_now_ms();
    /* The first call fixes the origin and returns 0. If it comes at 5000 ms, a call at 5016 ms
       returns 16. The 32-bit result wraps after about 49.7 days; LVGL's elapsed-time arithmetic
       allows for that. */
    if(!tick_started) {
        tick_origin = now;
        tick_started = 1;
    }
    return (uint32_t)(now - tick_origin);
}

void zel_board_tick_reset(void)
{
    tick_origin = 0;
    tick_started = 0;
}

/* ------------------------------------------------------------ devices */

static lv_indev_t * register_pointer(lv_indev_drv_t * drv, void (*read_cb)(lv_indev_drv_t *, lv_indev_data_t *))
{
    drv->type = LV_INDEV_TYPE_POINTER;
    drv->read_cb = read_cb;
    /* LVGL stores the pointer to drv, not a copy, so the record must stay valid until the device
       is gone. */
    return lv_indev_drv_register(drv);
}

/* A USB pointer's own record; its user data is its path. */
static lv_indev_t * register_usb_pointer(const char * path, void (*read_cb)(lv_indev_drv_t *, lv_indev_data_t *))
{
    /* The array grows before the record is allocated. If a later allocation fails, the count is
       unchanged and the spare slot is simply reused by the next call. */
    lv_indev_drv_t ** grown = realloc(heap_drvs, (heap_drv_count + 1) * sizeof *heap_drvs);
    if(grown == NULL) return NULL;
    heap_drvs = grown;
    lv_indev_drv_t * drv = malloc(sizeof *drv);
    /* Holds 19 characters and the terminator, which is exactly enough for "/dev/input/event999";
       snprintf cuts anything longer. */
    char * copy = calloc(1, 20);
    if(drv == NULL || copy == NULL) {
        free(drv);
        free(copy);
        return NULL;
    }
    snprintf(copy, 20, "%s", path);
    lv_indev_drv_init(drv);
    drv->user_data = copy;
    /* Entered in the list before registration, so the record is freed at shutdown even if LVGL
       refuses the device. */
    heap_drvs[heap_drv_count++] = drv;
    return register_pointer(drv, read_cb);
}

/* Call only after lv_deinit, since the registered devices point at these records. Clearing the
   pointer and the count lets a later start-up begin with an empty list and makes a repeated call
   harmless. */
static void free_usb_pointers(void)
{
    for(size_t i = 0; i < heap_drv_count; i++) {
        free(heap_drvs[i]->user_data);
        free(heap_drvs[i]);
    }
    free(heap_drvs);
    heap_drvs = NULL;
    heap_drv_count = 0;
}

static void discover_inputs(void)
{
    char root[PATH_MAX];
    char pattern[PATH_MAX];
    const size_t rootLen = zel_board_get_root(root, sizeof root);
    zel_board_path("/dev/input/event*", pattern, sizeof pattern);
    glob_t found;
    memset(&found, 0, sizeof found);
    /* glob also returns non-zero when nothing matches, so a board without event nodes leaves here
       with no devices registered. The zeroed structure makes globfree valid on this path. */
    if(glob(pattern, GLOB_ERR, NULL, &found) != 0) {
        globfree(&found);
        return;
    }
    for(size_t i = 0; i < found.gl_pathc; i++) {
        /* The device path as the board names it: the root is applied only
         * when a device is opened. */
        const char * path = found.gl_pathv[i];
        /* With a root of "/tmp/b", "/tmp/b/dev/input/event3" becomes "/dev/input/event3". A root
           length that does not fit the buffer is not used for stripping. */
        if(rootLen > 0 && rootLen < sizeof root && strncmp(path, root, rootLen) == 0) path += rootLen;
        const char * slash = strrchr(path, '/');
        const char * name = slash ? slash + 1 : path;
        char kind[20];
        memset(kind, 0, sizeof kind);
        /* Leaves kind empty for a node that cannot be classified; no branch below then matches and
           the node is skipped. */
        get_device_full_info(name, kind);
        if(strcmp(kind, "I2CTouch") == 0) {
            evdev_init(1, (char *)path);
            lv_indev_drv_init(&iic_touch_drv);
            register_pointer(&iic_touch_drv, evdev_read_iic_touch);
        }
        else if(strcmp(kind, "USBTouch") == 0) {
            evdev_init(2, (char *)path);
            register_usb_pointer(path, evdev_read_usb_touch);
        }
        else if(strcmp(kind, "USBMouse") == 0) {
            evdev_init(3, (char *)path);
            lv_indev_t * mouse = register_usb_pointer(path, evdev_read_usb_mouse);
            /* The cursor image goes on the default display's active screen, which is why discovery
               must run after the display is registered. */
            cursor_obj = lv_img_create(lv_disp_get_scr_act(lv_disp_get_default()));
            lv_img_set_src(cursor_obj, &mouse_cursor_icon);
            if(mouse != NULL) lv_indev_set_cursor(mouse, cursor_obj);
        }
    }
    globfree(&found);
}

/* launcherDeInit releases the buffer with lv_mem_free, so an installed allocator must return
   memory that lv_mem_free accepts, or NULL. */
static zel_draw_buf_alloc_fn draw_buf_alloc = lv_mem_alloc;

/* Passing NULL restores lv_mem_alloc. The previous allocator is returned so that the caller can
   put it back. */
zel_draw_buf_alloc_fn zel_board_draw_buf_alloc_install(zel_draw_buf_alloc_fn alloc)
{
    const zel_draw_buf_alloc_fn old = draw_buf_alloc;
    draw_buf_alloc = alloc ? alloc : lv_mem_alloc;
    return old;
}

/* Returns -1 only when the draw buffer cannot be allocated; a display that LVGL refuses still
   gives 0, with input set-up skipped. */
int hal_init(MI_PANEL_ParamConfig_t * panel, const zel_rotation_t * rotation, zel_ts_parameter_t * touch)
{
    (void)touch;
    beep_setup();

    /* The buffer's size comes from a parameter file: a damaged one must not
     * ask for gigabytes, nor for nothing. */
    if(panel->u16Width == 0 || panel->u16Height == 0 || panel->u16Width > ZEL_PANEL_MAX_SIDE ||
       panel->u16Height > ZEL_PANEL_MAX_SIDE) {
        printf("[zel] hal_init: a %ux%u panel is beyond what the board drives (1 to %d pixels a side), "
               "the default panel is used\n",
               (unsigned)panel->u16Width, (unsigned)panel->u16Height, ZEL_PANEL_MAX_SIDE);
        /* Rewrites the caller's record in place, so later readers of it see the size actually
           used. */
        zel_board_panel_defaults(panel);
    }
    const uint32_t w = panel->u16Width;
    const uint32_t h = panel->u16Height;
    /* Four bytes a pixel: a 1024x600 panel takes 2,457,600 bytes. */
    buf1_1 = draw_buf_alloc((size_t)w * h * 4u);
    buf1_2 = NULL;
    if(buf1_1 == NULL) {
        printf("[zel] hal_init: no memory for the %ux%u draw buffer, start-up failed: "
               "no display, no input devices\n",
               (unsigned)w, (unsigned)h);
        return -1;
    }
    /* LVGL counts this size in pixels, not bytes: 614,400 for 1024x600. */
    lv_disp_draw_buf_init(&disp_buf, buf1_1, buf1_2, w * h);

    lv_disp_drv_init(&disp_drv);
    disp_drv.hor_res = (lv_coord_t)w;
    disp_drv.ver_res = (lv_coord_t)h;
    disp_drv.draw_buf = &disp_buf;
    disp_drv.flush_cb = fbdev_flush;
    /* The masks keep the values within LVGL's fields: one bit for software rotation, two for the
       quarter turns 0 to 3. */
    disp_drv.sw_rotate = rotation->sw_rotate & 1u;
    disp_drv.rotated = rotation->rotated & 3u;
    disp_drv.full_refresh = 0;
    lv_disp_t * disp = lv_disp_drv_register(&disp_drv);
    if(disp == NULL) {
        /* A panel record of 0 pixels: nothing can be shown or pointed at. */
        printf("[zel] hal_init: no display for a %ux%u panel, no input devices\n", (unsigned)w, (unsigned)h);
        return 0;
    }

    /* Both steps need the display registered above. */
    discover_inputs();
    zel_board_input_setup(disp);
    return 0;
}

/* ------------------------------------------------------------ start-up */

int hwInit(void)
{
    /* Hands over the same global panel records that launcherInit fills, without loading them
       itself. */
    return sstarinit(&stPanelParam, &mipiDsiConfig);
}

void launcherInit(int unused1, int unused2, int rotation)
{
    (void)unused1;
    (void)unused2;
    init_log();
    backlight_setup();
    /* Must come before hal_init, which takes the screen size from stPanelParam. */
    korvi_get_disp_rts_para(&stPanelParam, &mipiDsiConfig, &ts_parameter);
    rotation_rec.sw_rotate = 1;
    rotation_rec.rotated = zel_board_rotation_code(rotation);

    /* The host may already have started LVGL; a second lv_init is avoided. */
    if(!lv_is_initialized()) lv_init();
    /* Every timer made from here on counts on this tick. */
    zel_lv_tick_set_source(custom_tick_get);
    zel_board_input_reset();
    cursor_obj = NULL;
    /* Up to 50 open faces; the zeros select FreeType's own limits for sizes and cache bytes. It
       has to precede lv_ft_font_init. */
    lv_freetype_init(50, 0, 0);

    zel_board_path(DEFAULT_FONT, fnt_app_default_path, sizeof fnt_app_default_path);
    /* Zeroed so that font is NULL unless the load sets it; launcherDeInit tests that before
       destroying the font. */
    memset(&fnt_app_default, 0, sizeof fnt_app_default);
    fnt_app_default.name = fnt_app_default_path;
    /* The weight field is the font size in pixels, not its boldness. */
    fnt_app_default.weight = 14;
    fnt_app_default.style = FT_FONT_STYLE_NORMAL;
    lv_ft_font_init(&fnt_app_default);

    hal_init(&stPanelParam, &rotation_rec, &ts_parameter);
    MI_SYS_Init();
}

void launcherDeInit(void)
{
    printf("launcherDeInit()\n");
    fbdev_exit();
    evdev_deinit();
    if(fnt_app_default.font != NULL) lv_ft_font_destroy(fnt_app_default.font);
    fnt_app_default.font = NULL;
    lv_freetype_destroy();
    /* Released before lv_deinit because the memory belongs to LVGL's heap, which lv_deinit may
       tear down. */
    lv_mem_free(buf1_1);
    buf1_1 = NULL;
    if(buf1_2 != NULL) lv_mem_free(buf1_2);
    buf1_2 = NULL;
    lv_deinit();
    /* The devices went with the graphics layer; their records go now. */
    free_usb_pointers();
    zel_board_input_reset();
    cursor_obj = NULL;
    if(zlog_category != NULL) zlog_fini();
    /* From here until the hook is removed, a late LVGL message would go to standard output instead
       of the closed zlog. */
    zlog_category = NULL;
    lv_log_register_print_cb(NULL);
}
