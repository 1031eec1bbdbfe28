/* The display layer's framebuffer utilities: colour key, alpha, screen size
 * and screen capture through "/dev/fb0" and the framebuffer driver's own
 * requests. Each call opens the device, does its job and closes it. */
#include <fcntl.h>
#include <linux/fb.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>

#include "board_seams.h"
#include "zel_board_display.h"

#define FB_DEVICE "/dev/fb0"

/* The driver's private records and requests. */
typedef struct {
    uint8_t enable;
    uint8_t red, green, blue;
} FbColorKey;
typedef struct {
    uint8_t bAlphaEnable;
    uint8_t bAlphaChannel;
    uint8_t u8Alpha0;
    uint8_t u8Alpha1;
    uint8_t u8GlobalAlpha;
    uint8_t reserved;
} FbGlobalAlpha;
/* Kept as raw bytes, since the code needs the record's size and just one 32-bit word of it. */
typedef struct {
    uint8_t bytes[52];
} FbLayerAttr;
/* The size of a record is part of its request number through _IOR and _IOW. A change in size would
   therefore alter the request itself as well as the data. */
_Static_assert(sizeof(FbColorKey) == 4, "colour key record");
_Static_assert(sizeof(FbGlobalAlpha) == 6, "alpha record");
_Static_assert(sizeof(FbLayerAttr) == 52, "layer attributes");

#define FBIOGET_GLOBAL_ALPHA _IOR('F', 0x64, FbGlobalAlpha)
#define FBIOSET_GLOBAL_ALPHA _IOW('F', 0x65, FbGlobalAlpha)
#define FBIOSET_COLOR_KEY _IOW('F', 0x67, FbColorKey)
#define FBIOGET_DISPLAYLAYER_ATTRIBUTES _IOR('F', 0x68, FbLayerAttr)

/* Failures of the open and of the request are not passed on. A caller that reads a record has to
   preset it, because it may come back unchanged. */
static void fb_request(unsigned long request, void* record)
{
    const int fd = zel_dev_open(FB_DEVICE, O_RDWR, 0);
    if (fd < 0)
        return;
    zel_dev_ioctl(fd, request, record);
    zel_dev_close(fd);
}

void fb_enable_transparent(uint8_t r, uint8_t g, uint8_t b)
{
    FbColorKey key = {1, r, g, b};
    fb_request(FBIOSET_COLOR_KEY, &key);
}

void fb_disable_transparent(void)
{
    FbColorKey key = {0, 0, 0, 0};
    fb_request(FBIOSET_COLOR_KEY, &key);
}

void fb_set_global_alpha(uint8_t alphaEnable, uint8_t alphaChannel, uint8_t alpha0, uint8_t alpha1,
                         uint8_t globalAlpha)
{
    FbGlobalAlpha a = {alphaEnable, alphaChannel, alpha0, alpha1, globalAlpha, 0};
    fb_request(FBIOSET_GLOBAL_ALPHA, &a);
}

void fb_print_global_alpha(void)
{
    FbGlobalAlpha a;
    /* If the request fails, the lines below print zeros instead of whatever was on the stack. */
    memset(&a, 0, sizeof a);
    fb_request(FBIOGET_GLOBAL_ALPHA, &a);
    printf("++++++++++++++++++++++++++bAlphaEnable = %d\n", a.bAlphaEnable);
    printf("++++++++++++++++++++++++++bAlphaChannel = %d\n", a.bAlphaChannel);
    printf("++++++++++++++++++++++++++u8Alpha0 = %d\n", a.u8Alpha0);
    printf("++++++++++++++++++++++++++u8Alpha1 = %d\n", a.u8Alpha1);
    printf("++++++++++++++++++++++++++u8GlobalAlpha = %d\n", a.u8GlobalAlpha);
}

/* Either pointer may be NULL. When the device cannot be opened or asked, nothing is written, so
   the caller should set both values beforehand. */
void fb_get_fb_size(int* width, int* height)
{
    struct fb_var_screeninfo var;
    memset(&var, 0, sizeof var);
    const int fd = zel_dev_open(FB_DEVICE, O_RDWR, 0);
    if (fd < 0)
        return;
    if (zel_dev_ioctl(fd, FBIOGET_VSCREENINFO, &var) == 0) {
        if (width)
            *width = (int)var.xres;
        if (height)
            *height = (int)var.yres;
    }
    zel_dev_close(fd);
}

/* The destination must have room for w x h pixels at the screen's depth, packed without gaps
   between rows. Parts of the rectangle off the screen are left unwritten there, not cleared. */
void fb_capture_region(void* destination, int x, int y, int w, int h)
{
    const int fd = zel_dev_open(FB_DEVICE, O_RDWR, 0);
    if (fd < 0)
        return;
    struct fb_var_screeninfo var;
    struct fb_fix_screeninfo fix;
    FbLayerAttr attr;
    /* The requests below are not checked one by one. Zeroed records turn a failed one into a zero
       size, depth or line length, which the later steps treat as nothing to copy. */
    memset(&var, 0, sizeof var);
    memset(&fix, 0, sizeof fix);
    memset(&attr, 0, sizeof attr);
    zel_dev_ioctl(fd, FBIOGET_VSCREENINFO, &var);
    zel_dev_ioctl(fd, FBIOGET_FSCREENINFO, &fix);
    zel_dev_ioctl(fd, FBIOGET_DISPLAYLAYER_ATTRIBUTES, &attr);
    uint32_t word;
    /* Copied out because a byte array promises no alignment for a 32-bit read. */
    memcpy(&word, attr.bytes + 36, sizeof word);
    printf("MI_FB_DisplayLayerAttr_s = %d\n", (int)word);
    const size_t line = fix.line_length;
    /* The mapping starts at offset 0 and covers yres lines, so rows clipped to yres stay inside
       it. */
    const size_t size = (size_t)var.yres * line;
    printf("fb_capture_region size = %d\n", (int)size);
    uint8_t* map = zel_dev_mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED || !map) {
        perror("mmap");
        zel_dev_close(fd);
        return;
    }
    /* Bytes per pixel from the pixel depth: a padded line is longer than
     * width x bytes per pixel. */
    const size_t bpp = var.bits_per_pixel / 8;
    /* The row distance in the destination comes from the requested width, not the clipped one, so
       clipping does not shift the rows. A negative width counts as 0. */
    const size_t pitch = (size_t)(w > 0 ? w : 0) * bpp;
    /* Only the part of the rectangle on the visible screen (and inside the
     * mapping) is read; the destination keeps its packed pitch. */
    long x0 = x, y0 = y, x1 = (long)x + w, y1 = (long)y + h;
    if (x0 < 0)
        x0 = 0;
    if (y0 < 0)
        y0 = 0;
    if (x1 > (long)var.xres)
        x1 = (long)var.xres;
    if (y1 > (long)var.yres)
        y1 = (long)var.yres;
    /* Also keeps a row within its own line in memory. With a line of 3200 bytes and 4 bytes per
       pixel, x1 is limited to 800. */
    if (bpp && line && x1 > x0 && (size_t)x1 * bpp > line)
        x1 = (long)(line / bpp);
    printf("copy data\n");
    if (bpp && x1 > x0 && y1 > y0) {
        const size_t bytes = (size_t)(x1 - x0) * bpp;
        for (long row = y0; row < y1; row++) {
            const uint8_t* src = map + (size_t)row * line + (size_t)x0 * bpp;
            /* Clipped pixels still keep their place: with x = -10 the copy starts at screen column
               0 but 10 pixels into the destination row. */
            uint8_t* dst = (uint8_t*)destination + (size_t)(row - y) * pitch + (size_t)(x0 - x) * bpp;
            memcpy(dst, src, bytes);
        }
    }
    printf("munmap\n");
    if (zel_dev_munmap(map, size) != 0)
        perror("munmap");
    zel_dev_close(fd);
}
