/* The board's pointer devices: classification of the event nodes, the I2C
 * touch screen through tslib, USB touch screens and USB mice read as Linux
 * input events, and the table of their descriptors.
 *
 * User-interface thread only: the graphics layer polls the readers inside
 * lv_timer_handler. */
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tslib.h>
#include <unistd.h>

#include "board_input_internal.h"
#include "board_seams.h"
#include "display/board_launcher_internal.h"
#include "zel_board_launcher.h"
#include "zel_board_path.h"

/* ------------------------------------------------------------ tslib seam */

static const zel_tslib_ops kTslib = {.setup = ts_setup, .read = zel_tslib_read, .close = ts_close};
static _Atomic(const zel_tslib_ops *) g_tslib = &kTslib;

const zel_tslib_ops * zel_tslib_install(const zel_tslib_ops * ops)
{
    return atomic_exchange(&g_tslib, ops ? ops : &kTslib);
}

static const zel_tslib_ops * tslib(void)
{
    return atomic_load(&g_tslib);
}

/* ------------------------------------------------------------ state */

#define MAPPING_MAX 4
#define MAPPING_PATH 20

/* The kernel's event record: with a 64-bit time_t on a 32-bit target the
 * headers keep its time in two longs, as the kernel writes it. */
_Static_assert(sizeof(struct input_event) == 2 * sizeof(long) + 8, "input events as the kernel writes them");

/* One opened USB device. The axis ranges are kept per device: touch screens
 * of different ranges each map fully. A kernel node hands out whole events;
 * a FIFO standing in for one may not, so the bytes of an event begun are
 * kept until the rest comes. */
typedef struct {
    char path[MAPPING_PATH];
    int fd;
    int32_t x_min, x_max, y_min, y_max;
    unsigned char partial[sizeof(struct input_event)];
    size_t partial_len;
} evdev_mapping_t;

static evdev_mapping_t evdev_fd_mapping[MAPPING_MAX];
static int mapping_count;

static struct tsdev * ts;

/* Shared by the I2C touch screen and the mice: a mouse goes on from the
 * last touch point. */
static int32_t evdev_root_x;
static int32_t evdev_root_y;
static uint8_t evdev_button;
static uint8_t input_evdev_button;

static int32_t evdev_root_x_touch;
static int32_t evdev_root_y_touch;
static uint8_t input_evdev_touch;

/* The rotation's cosine and sine: 0 or +-1 only. */
static int cos_theta = 1;
static int sin_theta = 0;
static uint8_t mouse_speed = 1;

void zel_evdev_reset(void)
{
    for(int i = 0; i < mapping_count; i++)
        if(evdev_fd_mapping[i].fd >= 0) zel_dev_close(evdev_fd_mapping[i].fd);
    memset(evdev_fd_mapping, 0, sizeof evdev_fd_mapping);
    mapping_count = 0;
    evdev_deinit();
    evdev_root_x = evdev_root_y = 0;
    evdev_button = input_evdev_button = 0;
    evdev_root_x_touch = evdev_root_y_touch = 0;
    input_evdev_touch = 0;
    cos_theta = 1;
    sin_theta = 0;
    mouse_speed = 1;
}

static evdev_mapping_t * mapping_of(const char * path)
{
    if(path == NULL) return NULL;
    for(int i = 0; i < mapping_count; i++)
        if(strcmp(evdev_fd_mapping[i].path, path) == 0) return &evdev_fd_mapping[i];
    return NULL;
}

int evdev_get_fd(const char * path)
{
    const evdev_mapping_t * m = mapping_of(path);
    return m ? m->fd : -1;
}

int evdev_mapping_count(void)
{
    return mapping_count;
}

/* Adds an opened device; a full table or a path longer than the entry's
 * field refuses it (the caller closes the descriptor). */
static evdev_mapping_t * mapping_add(const char * path, int fd)
{
    if(strlen(path) >= MAPPING_PATH) {
        printf("[zel] evdev: device path too long for the table: %s\n", path);
        return NULL;
    }
    if(mapping_count >= MAPPING_MAX) {
        printf("[zel] evdev: no room for %s, %d devices open\n", path, MAPPING_MAX);
        return NULL;
    }
    evdev_mapping_t * m = &evdev_fd_mapping[mapping_count++];
    memset(m, 0, sizeof *m);
    memcpy(m->path, path, strlen(path) + 1);
    m->fd = fd;
    return m;
}

/* ------------------------------------------------------------ classification */

#define BIT_SET(bits, n) (((bits)[(n) / 8] >> ((n) % 8)) & 1u)

void get_device_full_info(const char * name, char * text)
{
    char dev[64];
    char target[128];
    char full[4096];
    text[0] = '\0';

    snprintf(dev, sizeof dev, "/sys/class/input/%s", name);
    zel_board_path(dev, full, sizeof full);
    ssize_t n = readlink(full, target, sizeof target - 1);
    if(n < 0 || (size_t)n >= sizeof target - 1) {
        /* A target that fills the buffer may have been cut: unreadable. */
        if(n >= 0) errno = ENAMETOOLONG;
        perror("can't read sysfs link");
        return;
    }
    target[n] = '\0';
    const char * bus = strstr(target, "/usb") ? "USB" : strstr(target, "/i2c") ? "I2C" : "Other";

    snprintf(dev, sizeof dev, "/dev/input/%s", name);
    int fd = zel_dev_open(dev, O_RDONLY, 0);
    if(fd < 0) {
        perror("can't open device path");
        return;
    }
    const char * kind = "Other";
    uint8_t types[4] = {0};
    uint8_t keys[96] = {0};
    uint8_t axes[8] = {0};
    zel_dev_ioctl(fd, EVIOCGBIT(0, sizeof types), types);
    if(BIT_SET(types, EV_KEY)) {
        zel_dev_ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys);
        if(BIT_SET(keys, KEY_A))
            kind = "Key";
        else if(BIT_SET(keys, BTN_LEFT))
            kind = "Mouse";
    }
    if(BIT_SET(types, EV_ABS)) {
        zel_dev_ioctl(fd, EVIOCGBIT(EV_ABS, sizeof axes), axes);
        if(BIT_SET(axes, ABS_X) && BIT_SET(axes, ABS_Y)) kind = "Touch";
    }
    zel_dev_close(fd);
    snprintf(text, 20, "%s%s", bus, kind);
}

/* ------------------------------------------------------------ opening */

static int open_event_node(const char * path)
{
    int fd = zel_dev_open(path, O_RDWR | O_NOCTTY | O_NONBLOCK, 0);
    if(fd < 0) {
        perror("unable open evdev interface:");
        return -1;
    }
    fcntl(fd, F_SETFL, O_ASYNC | O_NONBLOCK);
    return fd;
}

static void open_usb_touch(const char * path)
{
    int fd = open_event_node(path);
    if(fd < 0) return;
    struct input_absinfo x, y;
    memset(&x, 0, sizeof x);
    memset(&y, 0, sizeof y);
    if(zel_dev_ioctl(fd, EVIOCGABS(ABS_X), &x) < 0) {
        perror("ioctl X axis");
        zel_dev_close(fd);
        return;
    }
    if(zel_dev_ioctl(fd, EVIOCGABS(ABS_Y), &y) < 0) {
        perror("ioctl Y axis");
        zel_dev_close(fd);
        return;
    }
    evdev_mapping_t * m = mapping_add(path, fd);
    if(m == NULL) {
        zel_dev_close(fd);
        return;
    }
    m->x_min = x.minimum;
    m->x_max = x.maximum;
    m->y_min = y.minimum;
    m->y_max = y.maximum;
}

static void open_usb_mouse(const char * path)
{
    switch(zel_board_disp_drv()->rotated) {
        case 1: cos_theta = 0; sin_theta = 1; break;
        case 2: cos_theta = -1; sin_theta = 0; break;
        case 3: cos_theta = 0; sin_theta = -1; break;
        default: cos_theta = 1; sin_theta = 0; break;
    }
    int fd = open_event_node(path);
    if(fd < 0) return;
    if(mapping_add(path, fd) == NULL) zel_dev_close(fd);
}

void evdev_init(int kind, char * path)
{
    switch(kind) {
        case 1:
            ts = tslib()->setup(NULL, 1);
            if(ts == NULL) printf("%s [%d] ts_setup call fail\n", "evdev_init", 78);
            break;
        case 2:
            if(path) open_usb_touch(path);
            break;
        case 3:
            if(path) open_usb_mouse(path);
            break;
        default:
            break;
    }
}

void evdev_deinit(void)
{
    if(ts != NULL) {
        tslib()->close(ts);
        ts = NULL;
    }
}

/* ------------------------------------------------------------ readers */

/* The panel's unrotated resolution: readers report unrotated points. */
static void panel_res(int32_t * w, int32_t * h)
{
    const lv_disp_drv_t * drv = zel_board_disp_drv();
    *w = drv->hor_res;
    *h = drv->ver_res;
}

static int32_t clamp_to(int64_t v, int32_t size)
{
    if(v > (int64_t)size - 1) v = (int64_t)size - 1;
    if(v < 0) v = 0;
    return (int32_t)v;
}

/* The device's next whole event; 0 when none is complete yet. */
static int next_event(evdev_mapping_t * m, struct input_event * ev)
{
    while(m->partial_len < sizeof *ev) {
        const ssize_t n = zel_dev_read(m->fd, m->partial + m->partial_len, sizeof *ev - m->partial_len);
        if(n <= 0) return 0;
        m->partial_len += (size_t)n;
    }
    memcpy(ev, m->partial, sizeof *ev);
    m->partial_len = 0;
    return 1;
}

/* What a reader hands the graphics layer: the point, first kept on a
 * panel of `w` x `h` when `clamp`, and the button state. */
static void evdev_report(lv_indev_data_t * data, int32_t * x, int32_t * y, bool clamp, int32_t w, int32_t h,
                         uint8_t pressed)
{
    if(clamp) {
        *x = clamp_to(*x, w);
        *y = clamp_to(*y, h);
    }
    data->point.x = *x;
    data->point.y = *y;
    data->state = pressed ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
}

static void cursor_visible(bool visible)
{
    if(cursor_obj == NULL) return;
    if(visible)
        lv_obj_clear_flag(cursor_obj, LV_OBJ_FLAG_HIDDEN);
    else
        lv_obj_add_flag(cursor_obj, LV_OBJ_FLAG_HIDDEN);
}

void evdev_read_iic_touch(lv_indev_drv_t * drv, lv_indev_data_t * data)
{
    (void)drv;
    if(ts != NULL) {
        zel_ts_point samp;
        memset(&samp, 0, sizeof samp);
        while(tslib()->read(ts, &samp, 1) == 1) {
            evdev_root_x = samp.x;
            evdev_root_y = samp.y;
            evdev_button = samp.pressure != 0;
            cursor_visible(false);
        }
    }
    evdev_report(data, &evdev_root_x, &evdev_root_y, false, 0, 0, evdev_button);
}

/* c + (v - a) * (d - c) / (b - a), truncating; c when the range is empty. */
static int32_t map_range(int32_t v, int32_t a, int32_t b, int32_t c, int32_t d)
{
    if(b == a) return c;
    return (int32_t)(c + (int64_t)(v - (int64_t)a) * (d - c) / ((int64_t)b - a));
}

static int in_range(int32_t v, int32_t lo, int32_t hi)
{
    return (uint32_t)v >= (uint32_t)lo && (uint32_t)v <= (uint32_t)hi;
}

static void apply_button(const struct input_event * ev, uint8_t * state)
{
    if(ev->code != BTN_LEFT && ev->code != BTN_TOUCH) return;
    if(ev->value == 0)
        *state = 0;
    else if(ev->value == 1)
        *state = 1;
}

void evdev_read_usb_touch(lv_indev_drv_t * drv, lv_indev_data_t * data)
{
    int32_t w, h;
    panel_res(&w, &h);
    evdev_mapping_t * m = mapping_of((const char *)drv->user_data);
    if(m != NULL && m->fd >= 0) {
        struct input_event ev;
        while(next_event(m, &ev)) {
            if(ev.type == EV_ABS && ev.code == ABS_X) {
                if(in_range(ev.value, m->x_min, m->x_max))
                    evdev_root_x_touch = map_range(ev.value, m->x_min, m->x_max, 0, w);
            }
            else if(ev.type == EV_ABS && ev.code == ABS_Y) {
                if(in_range(ev.value, m->y_min, m->y_max))
                    evdev_root_y_touch = map_range(ev.value, m->y_min, m->y_max, 0, h);
            }
            else if(ev.type == EV_KEY) {
                apply_button(&ev, &input_evdev_touch);
            }
            cursor_visible(false);
        }
    }
    evdev_report(data, &evdev_root_x_touch, &evdev_root_y_touch, true, w, h, input_evdev_touch);
}

/* A mouse unplugged closes its descriptor; plugged back, it is opened again. */
static void mouse_hotplug(evdev_mapping_t * m)
{
    char full[4096];
    zel_board_path(m->path, full, sizeof full);
    if(access(full, F_OK) != 0) {
        if(m->fd >= 0) zel_dev_close(m->fd);
        m->fd = -1;
        m->partial_len = 0;
    }
    else if(m->fd < 0) {
        m->fd = zel_dev_open(m->path, O_RDWR | O_NOCTTY | O_NONBLOCK, 0);
    }
}

void evdev_read_usb_mouse(lv_indev_drv_t * drv, lv_indev_data_t * data)
{
    int32_t w, h;
    panel_res(&w, &h);
    evdev_mapping_t * m = mapping_of((const char *)drv->user_data);
    if(m != NULL) mouse_hotplug(m);
    if(m != NULL && m->fd >= 0) {
        struct input_event ev;
        while(next_event(m, &ev)) {
            if(ev.type == EV_REL && (ev.code == REL_X || ev.code == REL_Y)) {
                /* Any 32-bit step times the top speed fits 64 bits; the
                 * point stops at the panel's edge before it narrows. */
                const int64_t d = (int64_t)ev.value * mouse_speed;
                const int64_t dx = ev.code == REL_X ? cos_theta * d : sin_theta * d;
                const int64_t dy = ev.code == REL_X ? -sin_theta * d : cos_theta * d;
                evdev_root_x = clamp_to(evdev_root_x + dx, w);
                evdev_root_y = clamp_to(evdev_root_y + dy, h);
            }
            else if(ev.type == EV_KEY && ev.code == BTN_MIDDLE) {
                /* Every edge steps the speed: a click (press and release)
                 * steps it twice. */
                mouse_speed = (uint8_t)(mouse_speed % 10 + 1);
            }
            else if(ev.type == EV_KEY) {
                apply_button(&ev, &input_evdev_button);
            }
            cursor_visible(true);
        }
    }
    evdev_report(data, &evdev_root_x, &evdev_root_y, true, w, h, input_evdev_button);
}
