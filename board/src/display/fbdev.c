/* The display bring-up and the framebuffer: the first flush sets the
 * display controller and the panel up, opens and maps "/dev/fb0" and applies
 * the stored backlight; every flush copies its area into the mapping.
 *
 * User-interface thread only (the graphics layer's timer handler). */
#include <errno.h>
#include <fcntl.h>
#include <linux/fb.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>

#include "board_display_internal.h"
#include "board_seams.h"
#include "mi_sys.h"
#include "zel_board_launcher.h"
#include "zel_board_panel.h"
#include "zel_board_pwm.h"

#define FB_DEVICE "/dev/fb0"

#ifndef FBIO_WAITFORVSYNC
#define FBIO_WAITFORVSYNC _IOW('F', 0x20, __u32)
#endif

/* The vendor's records are a shared format: their layout must not move. */
_Static_assert(sizeof(MI_DISP_PubAttr_t) == 48, "display attribute record");
_Static_assert(offsetof(MI_DISP_PubAttr_t, u16Vact) == 16, "display attribute record");
_Static_assert(offsetof(MI_DISP_PubAttr_t, u16Vfb) == 20, "display attribute record");
_Static_assert(offsetof(MI_DISP_PubAttr_t, u16Hfb) == 26, "display attribute record");
_Static_assert(offsetof(MI_DISP_PubAttr_t, u16Bvact) == 30, "display attribute record");
_Static_assert(offsetof(MI_DISP_PubAttr_t, u16Hpw) == 36, "display attribute record");
_Static_assert(offsetof(MI_DISP_PubAttr_t, u16Vpw) == 38, "display attribute record");
_Static_assert(offsetof(MI_DISP_PubAttr_t, u32FrameRate) == 44, "display attribute record");
_Static_assert(sizeof(MI_DISP_InputPortAttr_t) == 12, "input port record");
_Static_assert(offsetof(MI_DISP_InputPortAttr_t, u16SrcWidth) == 8, "input port record");
_Static_assert(offsetof(MI_DISP_InputPortAttr_t, u16SrcHeight) == 10, "input port record");

#define INTF_PANEL 6
#define SYNC_USER 32

/* Set at the end of the first flush's bring-up and cleared only by zel_board_display_reset. */
static uint8_t hwInitFlag;
/* Here 0 means closed, as the static starts at 0 and the closing code tests for a value above 0. */
static int fbfd;
static uint8_t * fbp;
/* The length of the mapping in bytes. It is needed again to unmap, and fit() uses it as the limit
   for each row. */
static size_t screensize;
static struct fb_var_screeninfo vinfo;
static struct fb_fix_screeninfo finfo;

/* Tells that the bring-up has run, not that it succeeded: the flush sets the flag without looking
   at the results. */
uint8_t fb_getini_sta(void)
{
    return hwInitFlag;
}

/* ------------------------------------------------------------ display controller */

/* Keeps the first failure of a series of vendor calls. */
static void keep_first(MI_S32 * first, MI_S32 rc)
{
    if(*first == 0 && rc != 0) *first = rc;
}

/* Every vendor call is made even if an earlier one failed; the result is the first non-zero code,
   or 0. attr is filled in for the caller, and mipi may be NULL when the panel is not a MIPI one. */
int sstar_disp_init(MI_DISP_PubAttr_t * attr, MI_PANEL_ParamConfig_t * panel, MI_PANEL_MipiDsiConfig_t * mipi)
{
    if(attr == NULL || panel == NULL) return -1;
    const MI_PANEL_ParamConfig_t * p = panel;
    attr->u32BgColor = 0x7F007F;
    attr->eIntfType = INTF_PANEL;
    attr->eIntfSync = SYNC_USER;
    attr->u16Vact = p->u16Height;
    attr->u16Vbb = p->u16VSyncBackPorch;
    /* The front porch is what remains of the total. The built-in panel gives 525 - (4 + 480 + 19)
       = 22 lines and, further down, 1056 - (10 + 800 + 36) = 210 pixels. The totals must not be
       smaller than these sums, or the 16-bit result wraps to a large number. */
    attr->u16Vfb = (MI_U16)(p->u16VTotal - (p->u16VSyncWidth + p->u16Height + p->u16VSyncBackPorch));
    attr->u16Hact = p->u16Width;
    attr->u16Hbb = p->u16HSyncBackPorch;
    attr->u16Hfb = (MI_U16)(p->u16HTotal - (p->u16HSyncWidth + p->u16Width + p->u16HSyncBackPorch));
    attr->u16Bvact = attr->u16Bvbb = attr->u16Bvfb = 0;
    attr->u16Hpw = p->u16HSyncWidth;
    attr->u16Vpw = p->u16VSyncWidth;
    const uint64_t total = (uint64_t)p->u16HTotal * p->u16VTotal;
    /* The built-in values give 34000000 / (1056 x 525) = 61 frames per second, rounded down. The
       product is formed in 64 bits because a clock above 4294 MHz would not fit in 32, and a zero
       total gives 0 instead of a division by zero. */
    attr->u32FrameRate = total ? (MI_U32)((uint64_t)p->u16DCLK * 1000000u / total) : 0;

    MI_DISP_InputPortAttr_t port;
    memset(&port, 0, sizeof port);
    port.stDispWin.u16X = 0;
    port.stDispWin.u16Y = 0;
    port.stDispWin.u16Width = p->u16Width;
    port.stDispWin.u16Height = p->u16Height;
    /* The source has the size of the window, so the picture is shown unscaled. */
    port.u16SrcWidth = p->u16Width;
    port.u16SrcHeight = p->u16Height;

    const MI_DISP_DEV dev = 0;
    const MI_DISP_LAYER layer = 0;
    const MI_DISP_INPUTPORT in = 0;
    MI_S32 first = 0;
    MI_S32 rc;
    /* The order matters: the device gets its attributes before it is enabled, and the layer is
       bound to the device before the layer and then its input port are configured and enabled.
       sstar_disp_Deinit goes back through the same steps in reverse. */
    keep_first(&first, MI_DISP_SetPubAttr(dev, attr));
    keep_first(&first, MI_DISP_Enable(dev));
    keep_first(&first, MI_DISP_BindVideoLayer(layer, dev));
    keep_first(&first, MI_DISP_EnableVideoLayer(layer));
    if((rc = MI_DISP_SetInputPortAttr(layer, in, &port)) != 0)
        printf("[zel] MI_DISP_SetInputPortAttr %d,%d error 0x%X\n", (int)layer, (int)in, (unsigned)rc);
    keep_first(&first, rc);
    if((rc = MI_DISP_EnableInputPort(layer, in)) != 0)
        printf("[zel] MI_DISP_EnableInputPort %d,%d error 0x%X\n", (int)layer, (int)in, (unsigned)rc);
    keep_first(&first, rc);
    if((rc = MI_DISP_SetInputPortSyncMode(layer, in, 2)) != 0)
        printf("[zel] MI_DISP_SetInputPortSyncMode %d,%d error 0x%X\n", (int)layer, (int)in, (unsigned)rc);
    keep_first(&first, rc);

    if(attr->eIntfType == INTF_PANEL) {
        keep_first(&first, MI_PANEL_Init(0));
        keep_first(&first, MI_PANEL_SetPanelParam(panel));
        /* The panel's name doubles as a switch: with link type 0, a name containing "SPI_INIT"
           also runs the command sequence for the panel. Link type 11 gets the MIPI record instead,
           if there is one. */
        if(p->eLinkType == 0 && strstr(p->m_pPanelName, "SPI_INIT") != NULL)
            init_panel_ST7701S_BH();
        else if(p->eLinkType == 11 && mipi != NULL)
            keep_first(&first, MI_PANEL_SetMipiDsiConfig(mipi));
    }
    return first;
}

/* Results of the single steps are ignored so that the shutdown runs to its end. Without attributes
   the output is taken to be a panel, which matches what sstar_disp_init sets up. */
int sstar_disp_Deinit(MI_DISP_PubAttr_t * attr)
{
    MI_DISP_DisableInputPort(0, 0);
    MI_DISP_DisableVideoLayer(0);
    MI_DISP_UnBindVideoLayer(0, 0);
    MI_DISP_Disable(0);
    if(attr == NULL || (attr->eIntfType != 2 && attr->eIntfType != 5)) MI_PANEL_DeInit();
    MI_SYS_Exit();
    return 0;
}

/* For callers that don't need the computed timings: the attribute record lives on the stack and is
   gone after the call. */
int sstarinit(MI_PANEL_ParamConfig_t * panel, MI_PANEL_MipiDsiConfig_t * mipi)
{
    MI_DISP_PubAttr_t attr;
    memset(&attr, 0, sizeof attr);
    attr.eIntfType = INTF_PANEL;
    attr.eIntfSync = SYNC_USER;
    return sstar_disp_init(&attr, panel, mipi);
}

/* ------------------------------------------------------------ framebuffer */

void fbdev_init(void)
{
    printf("[zel] execute fbdev_init\n");
    /* After a failure below, the descriptor may stay open until fbdev_exit, while fbp stays unset.
       The flush checks fbp and then copies nothing. */
    fbfd = zel_dev_open(FB_DEVICE, O_RDWR, 0);
    if(fbfd < 0) {
        perror("Error: cannot open framebuffer device");
        return;
    }
    printf("[zel] The framebuffer device was opened successfully.\n");
    if(zel_dev_ioctl(fbfd, FBIOGET_FSCREENINFO, &finfo) < 0) {
        perror("Error reading fixed information");
        return;
    }
    if(zel_dev_ioctl(fbfd, FBIOGET_VSCREENINFO, &vinfo) < 0) {
        perror("Error reading variable information");
        return;
    }
    /* All of the framebuffer memory is mapped, not just one screen, so rows moved by yoffset can
       be reached too. */
    screensize = finfo.smem_len;
    void * p = zel_dev_mmap(NULL, screensize, PROT_READ | PROT_WRITE, MAP_SHARED, fbfd, 0);
    if(p == MAP_FAILED) {
        perror("Error: failed to map framebuffer device to memory");
        fbp = NULL;
        return;
    }
    fbp = p;
}

/* Clearing the pointer and the descriptor makes a second call harmless. hwInitFlag stays set, so a
   later flush does not open the device again and only reports itself done. */
void fbdev_exit(void)
{
    if(fbp != NULL) zel_dev_munmap(fbp, screensize);
    fbp = NULL;
    if(fbfd > 0) zel_dev_close(fbfd);
    fbfd = 0;
    printf("framebuffer exit");
}

/* Unlike fbdev_exit, this also forgets the screen data and the flag, so the next flush repeats the
   whole bring-up. */
void zel_board_display_reset(void)
{
    if(fbp != NULL) zel_dev_munmap(fbp, screensize);
    fbp = NULL;
    if(fbfd > 0) zel_dev_close(fbfd);
    fbfd = 0;
    screensize = 0;
    memset(&vinfo, 0, sizeof vinfo);
    memset(&finfo, 0, sizeof finfo);
    hwInitFlag = 0;
}

/* Bytes of row `y` from pixel `x` that fit in the mapping, at most `want`. */
static size_t fit(size_t off, size_t want)
{
    /* This test must come first, as the subtraction below is unsigned and would wrap. With 1000
       bytes mapped, offset 996 and 8 wanted, the result is 4. */
    if(off >= screensize) return 0;
    return want < screensize - off ? want : screensize - off;
}

static void copy_row32(size_t off, const lv_color_t * src, int32_t w)
{
    /* Rounded down to whole pixels, so a row cut off by the end of the mapping does not end in
       half a pixel. */
    const size_t n = fit(off, (size_t)w * 4u) / 4u * 4u;
    if(n > 0) memcpy(fbp + off, src, n);
}

/* 3-byte pixels: blue, green, red (the colour's three low bytes). */
static void copy_row24(size_t off, const lv_color_t * src, int32_t w)
{
    const size_t n = fit(off, (size_t)w * 3u) / 3u;
    uint8_t * dst = fbp + off;
    for(size_t i = 0; i < n; i++) {
        /* A colour of 0x00112233 is written as the bytes 33, 22, 11; the top byte is dropped. */
        const uint32_t c = src[i].full;
        dst[3 * i] = (uint8_t)c;
        dst[3 * i + 1] = (uint8_t)(c >> 8);
        dst[3 * i + 2] = (uint8_t)(c >> 16);
    }
}

void fbdev_flush(lv_disp_drv_t * drv, const lv_area_t * area, lv_color_t * color_p)
{
    if(!hwInitFlag) {
        /* The controller and the panel come first, then the mapping, then the backlight. The flag
           is set whatever the outcome, so a failed bring-up is not repeated on each flush. */
        hwInit();
        fbdev_init();
        getBackLight();
        hwInitFlag = 1;
    }
    /* If the screen data could not be read, both sizes are 0 and the test below turns every area
       away. */
    const int32_t xres = (int32_t)vinfo.xres;
    const int32_t yres = (int32_t)vinfo.yres;
    if(fbp == NULL || area == NULL || color_p == NULL || area->x2 < 0 || area->y2 < 0 || area->x1 > xres - 1 ||
       area->y1 > yres - 1) {
        /* The graphics library waits for this call before it reuses the buffer, so the early way
           out has to make it as well. */
        lv_disp_flush_ready(drv);
        return;
    }
    /* Area coordinates are inclusive at both ends, hence the limits of xres - 1 and yres - 1 and
       the + 1 in the width. */
    const int32_t x1 = area->x1 < 0 ? 0 : area->x1;
    const int32_t y1 = area->y1 < 0 ? 0 : area->y1;
    const int32_t x2 = area->x2 > xres - 1 ? xres - 1 : area->x2;
    const int32_t y2 = area->y2 > yres - 1 ? yres - 1 : area->y2;
    const int32_t w = x2 - x1 + 1;

    /* The rotated picture is copied as soon as it is drawn. */
    if(drv->rotated == 0) {
        /* A failed wait is only reported; the copy goes ahead and may then show tearing. */
        if(zel_dev_ioctl(fbfd, FBIO_WAITFORVSYNC, NULL) != 0) printf("VSync failed.\n");
    }

    const uint32_t bpp = vinfo.bits_per_pixel;
    /* At any other depth nothing is copied, but the flush is still reported as done. */
    if(bpp == 32 || bpp == 24) {
        const size_t bytes = bpp / 8u;
        /* The area's rows are its full width apart in the source, clipped
         * or not. */
        const size_t stride = (size_t)(area->x2 - area->x1 + 1);
        /* Skips the clipped part of the source: with area->y1 = -2 and area->x1 = -10 it starts
           two full rows and 10 pixels in. */
        const lv_color_t * src = color_p + (size_t)(y1 - area->y1) * stride + (size_t)(x1 - area->x1);
        for(int32_t y = y1; y <= y2; y++, src += stride) {
            const size_t off =
                (size_t)(y + (int32_t)vinfo.yoffset) * finfo.line_length + (size_t)(x1 + (int32_t)vinfo.xoffset) * bytes;
            if(bytes == 4)
                copy_row32(off, src, w);
            else
                copy_row24(off, src, w);
        }
    }
    /* From here on the library may draw into color_p again, so this has to stay behind the copy
       loop. */
    lv_disp_flush_ready(drv);
}
