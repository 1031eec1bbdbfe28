/* The media player's video output: the picture's size and place in the
 * window, the display port and scaler channel of a channel, and each
 * picture's way to the screen through the blitter. */
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mi_disp.h"
#include "mi_divp.h"
#include "mi_gfx.h"
#include "mi_sys.h"
#include "player_internal.h"
#include "zel_mm_blit.h"

#define DISP_LAYER 0

/* Callers add 1 first, which turns this into rounding up to even: 607 becomes 608, and 608 stays
   608. */
static int even_down(int64_t v) { return (int)(v & ~(int64_t)1); }
static int min_int(int a, int b) { return a < b ? a : b; }

/* ------------------------------------------------------------ sizing */

int set_video_size(MmPlayer* r, const AVCodecParameters* par)
{
    const int vw = par->width, vh = par->height;
    const int W = r->out_width, H = r->out_height;
    const double ratio = H > 0 ? (double)W / H : 0;
    int w169, h169, w43, h43, ow = 0, oh = 0;
    /* The limits lie just above 16/9 and 4/3, so a window of exactly that shape takes the else
       branch and keeps its full width. A 1024x600 window (1.707) gives 1024x576 for 16:9 and,
       being wider than 1.34, 800x600 for 4:3. */
    if (ratio > 1.78) {
        w169 = even_down((int64_t)16 * H / 9 + 1);
        h169 = H;
    } else {
        w169 = W;
        h169 = even_down((int64_t)9 * W / 16 + 1);
    }
    if (ratio > 1.34) {
        w43 = even_down((int64_t)4 * H / 3 + 1);
        h43 = H;
    } else {
        w43 = W;
        h43 = even_down((int64_t)3 * W / 4 + 1);
    }
    if (vw > 0 && vh > 0) {
        /* The video's own shape is shrunk to fit but not enlarged. In a 1024x600 window a
           1920x1080 video is the wider one, so the width leads: 1024, then 1080 * 1024 / 1920 =
           576. A 640x480 video keeps its size. */
        if (ratio / ((double)vw / vh) > 1) {
            oh = min_int(H, vh);
            ow = min_int(W, even_down((int64_t)vw * oh / vh + 1));
        } else {
            ow = min_int(W, vw);
            oh = min_int(H, even_down((int64_t)vh * ow / vw + 1));
        }
    }
    r->origin_width = ow;
    r->origin_height = oh;
    /* A channel outside the option table is treated like an unlisted ratio and fills the whole
       window. */
    switch (r->channel >= 0 && r->channel < MM_PLAYER_CHANNELS ? g_opts_arr[r->channel].video_ratio : 1) {
    case 2:
        r->disp_width = w43;
        r->disp_height = h43;
        break;
    case 3:
        r->disp_width = w169;
        r->disp_height = h169;
        break;
    case 0:
        r->disp_width = ow;
        r->disp_height = oh;
        break;
    default:
        r->disp_width = W;
        r->disp_height = H;
        break;
    }
    /* Pictures are scaled down to the display size before output but not up; a smaller video keeps
       its size here and is enlarged later, on the way to the display window. */
    r->scaler_width = min_int(vw, r->disp_width);
    r->scaler_height = min_int(vh, r->disp_height);
    printf("origin w/h=[%d %d], screen w/h=[%d %d], sar4:3 w/h=[%d %d], sar16:9 w/h=[%d %d]\n", ow, oh, W, H, w43,
           h43, w169, h169);
    if (r->disp_width > 0 && r->disp_height > 0)
        return 0;
    printf("set video sar width and height error!\n");
    return -1;
}

/* Offset that centres b in a. It is never negative, which matters because the offsets are later
   cast to unsigned 16-bit fields: 1024 and 800 give 112, a b larger than a gives 0. */
static int centre(int a, int b) { return a - b >= -1 ? (a - b) / 2 : 0; }

/* Turns the sizes from set_video_size into the source size and window place for mm_video_init. Run
   it once per set_video_size: a quarter turn swaps disp_width and disp_height in place, and a
   second run would swap them back. */
void set_video_geometry(MmPlayer* r, AVCodecContext* dec)
{
    if (r->scaler_width > 1920)
        r->scaler_width = 1920;
    if (r->scaler_height > 1080)
        r->scaler_height = 1080;
    if (r->hw_decode && dec) {
        /* The device's decoder reads the output size it should produce from
         * these two words. */
        int w = r->scaler_width, h = r->scaler_height;
        /* If a side rounded up to 16 equals the matching head_info word, the decoder is told the
           rounded side: 1080 becomes 1088 when head_info[5] is 1088. The scaler size in r is left
           as it was. */
        const int w16 = (w + 15) & ~15, h16 = (h + 15) & ~15;
        if (r->head_info && w16 == r->head_info[4])
            w = w16;
        if (r->head_info && h16 == r->head_info[5])
            h = h16;
        /* Plain assignments, so flag bits set on the context earlier are lost; others have to be
           added after this call. */
        dec->flags = w;
        dec->flags2 = h;
        printf("set vdec out w/h = [%d %d]\n", (uint16_t)w, (uint16_t)h);
    }
    /* On a quarter turn everything is in the turned screen's coordinates, so x is centred in
       out_height and y in out_width. An 800x600 picture in a 1024x600 window becomes 600x800 at x
       0, y (1024 - 800) / 2 = 112. */
    if (r->rotate == 1 || r->rotate == 3) {
        r->src_width = r->scaler_height;
        r->src_height = r->scaler_width;
        const int t = r->disp_width;
        r->disp_width = r->disp_height;
        r->disp_height = t;
        r->pos_x = centre(r->out_height, r->disp_width);
        r->pos_y = centre(r->out_width, r->disp_height);
    } else {
        r->src_width = r->scaler_width;
        r->src_height = r->scaler_height;
        r->pos_x = centre(r->out_width, r->disp_width);
        r->pos_y = centre(r->out_height, r->disp_height);
    }
    printf("scaler src w/h = [%d %d], dst x/y/w/h = [%d %d %d %d]\n", r->scaler_width, r->scaler_height, r->pos_x,
           r->pos_y, r->disp_width, r->disp_height);
}

/* ------------------------------------------------------------ opening */

int open_video_playing(MmPlayer* r)
{
    printf("[zel functions.video_init]\n");
    if (!r->ops.video_init) {
        printf("mm_video_init isn't set!\n");
        return -1;
    }
    int rc = r->ops.video_init(r);
    if (rc != 0) {
        printf("mm_video_init failed!\n");
        return rc;
    }
    printf("[zel functions.video_init]\n");
    atomic_store(&r->video_out_ready, 1);
    /* Pictures of the device's decoder arrive as buffer descriptors and need no conversion. */
    if (r->hw_decode)
        return 0;
    AVCodecContext* dec = r->video_decoder;
    r->nv12_frame = dl_av_frame_alloc();
    if (!r->nv12_frame) {
        printf("av_frame_alloc() for p_frm_raw failed\n");
        return -1;
    }
    int w = dec->width, h = dec->height;
    /* The limit follows the picture's orientation, and each side is capped on its own: 3840x2160
       becomes 1920x1080, 2160x3840 becomes 1080x1920. A square picture takes the portrait limits. */
    const int max_w = h < w ? 1920 : 1080, max_h = h < w ? 1080 : 1920;
    if (w > max_w)
        w = max_w;
    if (h > max_h)
        h = max_h;
    const int size = dl_av_image_get_buffer_size(AV_PIX_FMT_NV12, w, h, 1);
    printf("alloc size: %d,width: %d,height: %d\n", size, w, h);
    if (size <= 0)
        return -1;
    if (r->ops.sys_malloc) {
        /* The blitter works on physical addresses, so this allocator returns one next to the CPU's
           pointer to the same memory. */
        if (r->ops.sys_malloc("#yuv420p", &r->nv12_buffer.virt, &r->nv12_buffer.phys, size) != 0) {
            printf("mm_sys_malloc failed!\n");
            return -1;
        }
    } else {
        r->nv12_buffer.virt = dl_av_malloc((size_t)size);
        r->nv12_buffer.phys = 0;
        if (!r->nv12_buffer.virt) {
            printf("av_malloc() for buffer failed\n");
            return -1;
        }
    }
    r->nv12_buffer.size = size;
    r->nv12_frame->width = w;
    r->nv12_frame->height = h;
    r->nv12_frame->format = AV_PIX_FMT_NV12;
    /* Alignment 1 makes the Y line size equal the width and puts UV straight behind Y.
       mm_video_play computes its stride and UV address from that layout. */
    rc = dl_av_image_fill_arrays(r->nv12_frame->data, r->nv12_frame->linesize, r->nv12_buffer.virt,
                                 AV_PIX_FMT_NV12, w, h, 1);
    if (rc < 0) {
        printf("av_image_fill_arrays() failed %d\n", rc);
        return -1;
    }
    const char* name = dl_av_get_pix_fmt_name(dec->pix_fmt);
    printf("video prefix format : %s.\n", name ? name : "none");
    /* Converts the pixel format and, for an oversized video, shrinks it in the same pass.
       SWS_POINT takes the nearest pixel, the cheapest choice for the CPU. */
    r->scaler = dl_sws_getContext(dec->width, dec->height, dec->pix_fmt, w, h, AV_PIX_FMT_NV12, SWS_POINT, NULL,
                                  NULL, NULL);
    if (!r->scaler) {
        printf("sws_getContext() failed\n");
        return -1;
    }
    return 0;
}

/* ------------------------------------------------------------ back end */

static MI_SYS_ChnPort_t chn_port(MI_ModuleId_e mod, int channel)
{
    MI_SYS_ChnPort_t p = {mod, 0, (MI_U32)channel, 0};
    return p;
}

/* Sets the channel's display window and, where needed, puts a DIVP channel in front of it. The
   sizes and offsets must be final, so set_video_geometry has to run first. */
int mm_video_init(MmPlayer* r)
{
    if (!r) {
        printf("sstar_display_set failed!\n");
        return -1;
    }
    printf("display w/h = [%d %d], src w/h = [%d %d]!\n", r->disp_width, r->disp_height, r->src_width,
           r->src_height);
    MI_GFX_Open();
    const MI_U32 port = (MI_U32)r->channel;
    MI_DISP_InputPortAttr_t attr;
    memset(&attr, 0, sizeof attr);
    /* The current attributes are read first, so the fields not set below keep their values. */
    MI_DISP_GetInputPortAttr(DISP_LAYER, port, &attr);
    attr.u16SrcWidth = (MI_U16)r->src_width;
    attr.u16SrcHeight = (MI_U16)r->src_height;
    attr.stDispWin.u16X = (MI_U16)r->pos_x;
    attr.stDispWin.u16Y = (MI_U16)r->pos_y;
    attr.stDispWin.u16Width = (MI_U16)r->disp_width;
    attr.stDispWin.u16Height = (MI_U16)r->disp_height;
    MI_DISP_SetInputPortAttr(DISP_LAYER, port, &attr);
    MI_DISP_EnableInputPort(DISP_LAYER, port);
    MI_DISP_SetInputPortSyncMode(DISP_LAYER, port, 2);
    /* Software pictures enter through DIVP in any case, those of the device's decoder only with
       the scaler option on. The answer is kept because the option may change before
       mm_video_deinit, which must undo what was really made. */
    r->divp_made = !r->hw_decode || mm_opt_load(&g_opts_arr[r->channel].enable_scaler);
    if (r->divp_made) {
        MI_DIVP_ChnAttr_t ca;
        memset(&ca, 0, sizeof ca);
        ca.u32MaxWidth = 1920;
        ca.u32MaxHeight = 1080;
        ca.bHorMirror = g_rtsp_opts_arr[r->channel].flip_image_hor != 0;
        printf(ca.bHorMirror ? "enable flip hor.\n" : "disable flip hor.\n");
        ca.bVerMirror = 0;
        MI_S32 rc = MI_DIVP_CreateChn(port, &ca);
        if (rc != MI_SUCCESS)
            printf("[-]: MI_DIVP_CreateChn %d fail:%d.\n", r->channel, rc);
        else
            printf("[-]: MI_DIVP_CreateChn %d ok.\n", r->channel);
        MI_DIVP_SetChnAttr(port, &ca);
        MI_DIVP_OutputPortAttr_t oa;
        memset(&oa, 0, sizeof oa);
        /* The source size is already swapped for a quarter turn, because the blitter turns the
           picture before it enters DIVP. It also equals the source size given to the display port
           above. */
        oa.u32Width = (MI_U32)r->src_width;
        oa.u32Height = (MI_U32)r->src_height;
        oa.ePixelFormat = E_MI_SYS_PIXEL_FRAME_YUV_SEMIPLANAR_420;
        MI_DIVP_SetOutputPortAttr(port, &oa);
        MI_DIVP_StartChn(port);
        printf("[=]disp2 channel is %d\n", r->channel);
        MI_SYS_ChnPort_t divp = chn_port(E_MI_MODULE_ID_DIVP, r->channel);
        MI_SYS_ChnPort_t disp = chn_port(E_MI_MODULE_ID_DISP, r->channel);
        MI_SYS_SetChnOutputPortDepth(&divp, 0, 2);
        if (MI_SYS_BindChnPort(&divp, &disp, 30, 30) == MI_SUCCESS)
            printf("[=]MI_SYS_BindChnPort Divp&Disp ok.\n");
        else
            printf("[=]MI_SYS_BindChnPort Divp&Disp failed.\n");
    }
    /* The layer's own rotation stays at its zeroed setting; mm_video_rotate does the turning, and
       both together would turn a picture twice. */
    MI_DISP_RotateConfig_t rot = {0};
    MI_DISP_SetVideoLayerRotateMode(DISP_LAYER, &rot);
    return 0;
}

int mm_video_deinit(MmPlayer* r)
{
    if (!r)
        return -1;
    MI_DISP_RotateConfig_t rot = {0};
    MI_DISP_SetVideoLayerRotateMode(DISP_LAYER, &rot);
    const MI_U32 port = (MI_U32)r->channel;
    if (r->divp_made) {
        printf("[=]disp3 channel is %d\n", r->channel);
        MI_SYS_ChnPort_t divp = chn_port(E_MI_MODULE_ID_DIVP, r->channel);
        MI_SYS_ChnPort_t disp = chn_port(E_MI_MODULE_ID_DISP, r->channel);
        /* Taken down in the reverse order of the setup: the link to the display goes first, then
           the channel is stopped and destroyed. */
        MI_SYS_UnBindChnPort(&divp, &disp);
        MI_DIVP_StopChn(port);
        MI_DIVP_DestroyChn(port);
        /* Keeps a second call from destroying the channel again. */
        r->divp_made = 0;
    } else {
        /* The port is emptied and switched off only after a fatal status; otherwise it is left
           enabled as it is. */
        if (mm_status_fatal(r)) {
            MI_DISP_ClearInputPortBuffer(DISP_LAYER, port, 1);
            MI_DISP_HideInputPort(DISP_LAYER, port);
            MI_DISP_DisableInputPort(DISP_LAYER, port);
        }
        zel_board_sleep_ms(20);
    }
    MI_GFX_Close();
    return 0;
}

/* Blits an NV12 picture turned by job->rotate: 1 clockwise, 3 counter-clockwise, 2 by a half turn,
   anything else unturned. Luma and chroma go in two passes with the same blitter function. */
void mm_video_rotate(const MmRotateJob* job, uint64_t dst_y, uint64_t dst_uv)
{
    const int quarter = job->rotate == 1 || job->rotate == 3;
    const uint32_t dw = (uint32_t)(quarter ? job->height : job->width);
    const uint32_t dh = (uint32_t)(quarter ? job->width : job->height);
    /* Must match the 16-byte row alignment port_buffer asks for. A 1920x1080 picture on a quarter
       turn is 1080 wide and gets a stride of 1088. */
    const uint32_t dstride = (dw + 15) & ~15u;
    void (*blit)(const MmBlitSurface*, const MmBlitSurface*, const MmRect*) = job->rotate == 1   ? SstarBlitCW
                                                                             : job->rotate == 3 ? SstarBlitCCW
                                                                             : job->rotate == 2 ? SstarBlitHVFlip
                                                                                                : SstarBlitNormal;
    MmBlitSurface sy = {(uint32_t)job->width, (uint32_t)job->height, (uint32_t)job->stride, 1, E_MI_GFX_FMT_I8,
                        job->phy_y};
    MmBlitSurface dy = {dw, dh, dstride, 1, E_MI_GFX_FMT_I8, dst_y};
    blit(&sy, &dy, &job->crop);
    /* Chroma goes as 16-bit pixels, so each U and V pair moves as one unit and keeps its order
       when turned. There are half as many pixels per row at twice the bytes, hence the unchanged
       stride. */
    MmBlitSurface suv = {(uint32_t)job->width / 2, (uint32_t)job->height / 2, (uint32_t)job->stride, 2,
                         E_MI_GFX_FMT_ARGB1555, job->phy_uv};
    MmBlitSurface duv = {dw / 2, dh / 2, dstride, 2, E_MI_GFX_FMT_ARGB1555, dst_uv};
    /* The crop holds edges, not sizes, and chroma has half the resolution both ways. Odd edges are
       rounded down. */
    MmRect half = {job->crop.top / 2, job->crop.bottom / 2, job->crop.left / 2, job->crop.right / 2};
    blit(&suv, &duv, &half);
}

/* An input buffer of the port for a w x h picture turned by `rotate`; 0
 * when the port had one. */
static int port_buffer(const MI_SYS_ChnPort_t* port, int w, int h, int rotate, MI_SYS_BufInfo_t* info,
                       MI_SYS_BUF_HANDLE* handle)
{
    MI_SYS_BufConf_t conf;
    memset(&conf, 0, sizeof conf);
    memset(info, 0, sizeof *info);
    conf.eBufType = E_MI_SYS_BUFDATA_FRAME;
    conf.u32Flags = 0x80000000u;
    conf.stFrameCfg.eFormat = E_MI_SYS_PIXEL_FRAME_YUV_SEMIPLANAR_420;
    /* The buffer takes the turned picture, so a quarter turn swaps its sides just as
       mm_video_rotate does. */
    const int quarter = rotate == 1 || rotate == 3;
    conf.stFrameCfg.u16Width = (MI_U16)(quarter ? h : w);
    conf.stFrameCfg.u16Height = (MI_U16)(quarter ? w : h);
    conf.stFrameCfg.stFrameBufExtraConf.u16BufHAlignment = 16;
    return MI_SYS_ChnInputPortGetBuf(port, &conf, info, handle, 0) == MI_SUCCESS ? 0 : -1;
}

/* Finds where the crop rectangle of a W x H picture lies once the picture is turned, so that the
   padding stays outside the visible part. */
void mm_vdec_out_crop(int rotate, int W, int H, const MI_SYS_WindowRect_t* in, MI_SYS_WindowRect_t* out)
{
    const int x = in->u16X, y = in->u16Y, w = in->u16Width, h = in->u16Height;
    int ox = x, oy = y, ow = w, oh = h;
    switch (rotate) {
    case 1:
        /* On a clockwise turn the bottom edge becomes the left one, so padding below the picture
           moves to the left. A 1920x1080 crop at 0,0 of a 1920x1088 picture gives x = 1088 - 0 -
           1080 = 8, y = 0, size 1080x1920. */
        ox = H - y - h;
        oy = x;
        ow = h;
        oh = w;
        break;
    case 3:
        /* Counter-clockwise the top edge becomes the left one, so y turns into x, and the space
           right of the crop ends up above it. */
        ox = y;
        oy = W - x - w;
        ow = h;
        oh = w;
        break;
    case 2:
        ox = W - w;
        oy = H - h;
        break;
    default:
        break;
    }
    out->u16X = (MI_U16)ox;
    out->u16Y = (MI_U16)oy;
    out->u16Width = (MI_U16)ow;
    out->u16Height = (MI_U16)oh;
}

/* True when the decoder's buffer can be given to the display as it is. A turn or the scaler needs
   a blit, and so does drain_mode 1; on that way the descriptor keeps its buffer handle. */
int mm_vdec_direct(const MmPlayer* r)
{
    return r->rotate == 0 && !mm_opt_load(&g_opts_arr[r->channel].enable_scaler) && atomic_load(&r->drain_mode) != 1;
}

void mm_vdec_rotate_job(const MmPlayer* r, const MmVdecDesc* d, MmRotateJob* job)
{
    memset(job, 0, sizeof *job);
    job->width = d->width;
    job->height = d->height;
    job->stride = d->stride;
    job->phy_y = d->phy_y;
    job->phy_uv = d->phy_uv;
    job->rotate = r->rotate;
    /* The descriptor has position and size, the blitter wants edges: crop_y 8 with crop_h 1072
       gives top 8 and bottom 1080. */
    job->crop.top = d->crop_y;
    job->crop.bottom = d->crop_y + d->crop_h;
    job->crop.left = d->crop_x;
    job->crop.right = d->crop_x + d->crop_w;
}

/* Only limits a log line to the first picture of the process, whichever
 * channel's thread shows it. */
static ZEL_ATOMIC(int) g_crop_printed;

/* Shows one picture of the device's decoder, by handing over its buffer or by blitting it into a
   buffer of the port. A picture without a descriptor, or one the port has no buffer for, is
   skipped with 0 and play goes on. */
static int play_hardware(MmPlayer* r, AVFrame* frame)
{
    MmVdecDesc* d = frame->opaque;
    if (!d)
        return 0;
    const int scaler = mm_opt_load(&g_opts_arr[r->channel].enable_scaler);
    MI_SYS_ChnPort_t port = chn_port(scaler ? E_MI_MODULE_ID_DIVP : E_MI_MODULE_ID_DISP, r->channel);
    if (!scaler)
        printf("[=]disp1 channel is %d\n", r->channel);
    /* Has to come before the hand-over, after which the buffer belongs to the display. */
    mm_vdec_save_jpg(d, r);
    if (mm_vdec_direct(r)) {
        MI_S32 rc = MI_SYS_ChnPortInjectBuf(d->handle, &port);
        /* On failure the handle stays in the descriptor, which then still holds the buffer. */
        if (rc == MI_SUCCESS)
            d->handle = 0; /* the display owns the buffer now */
        else
            printf("MI_SYS_ChnPortInjectBuf Failed! 0x%X\n", (unsigned)rc);
        return 0;
    }
    MI_SYS_BufInfo_t info;
    MI_SYS_BUF_HANDLE h = 0;
    if (port_buffer(&port, d->width, d->height, r->rotate, &info, &h) != 0)
        return 0;
    MmRotateJob job;
    mm_vdec_rotate_job(r, d, &job);
    MI_SYS_WindowRect_t crop = {(MI_U16)d->crop_x, (MI_U16)d->crop_y, (MI_U16)d->crop_w, (MI_U16)d->crop_h};
    mm_vdec_out_crop(r->rotate, d->width, d->height, &crop, &info.stFrameData.stContentCropWindow);
    if (atomic_exchange(&g_crop_printed, 1) == 0)
        printf(d->layout ? "[zel info]vdec output crop info: [%d %d %d %d]\n"
                         : "vdec output crop info: [%d %d %d %d]\n",
               d->crop_x, d->crop_y, d->crop_w, d->crop_h);
    mm_video_rotate(&job, info.stFrameData.phyAddr[0], info.stFrameData.phyAddr[1]);
    MI_SYS_FrameData_t fd = info.stFrameData;
    /* Catches a snapshot request the first call could not serve, for instance without valid frame
       data; this file then shows the turned picture. If the first call saved one, the request is
       cleared and nothing happens. It must run before the buffer is given back to the port. */
    mm_vdec_save_jpg2(&fd, r);
    MI_SYS_ChnInputPortPutBuf(h, &info, 0);
    return 0;
}

/* Software pictures are converted to NV12, written back from the cache and blitted into a DIVP
   buffer. Returns -1 when the player, the frame or the conversion set-up is missing, and 0 when
   the port has no buffer and the picture is dropped. */
int mm_video_play(MmPlayer* r, AVFrame* frame)
{
    if (!r || !frame)
        return -1;
    if (r->hw_decode)
        return play_hardware(r, frame);
    MI_SYS_ChnPort_t port = chn_port(E_MI_MODULE_ID_DIVP, r->channel);
    AVFrame* nv12 = r->nv12_frame;
    if (!nv12 || !r->scaler)
        return -1;
    dl_sws_scale(r->scaler, (const uint8_t* const*)frame->data, frame->linesize, 0, frame->height, nv12->data,
                 nv12->linesize);
    /* Saves the decoded frame itself, so the snapshot has the video's full size and is not turned.
       A missing port buffer does not hold it up. */
    mm_frame_save_jpg(frame, r);
    MI_SYS_BufInfo_t info;
    MI_SYS_BUF_HANDLE h = 0;
    if (port_buffer(&port, nv12->width, nv12->height, r->rotate, &info, &h) != 0)
        return 0;
    /* The CPU wrote the buffer the blitter reads next: always write back
     * the cache, whatever the picture's size or codec. */
    MI_SYS_FlushInvCache(r->nv12_buffer.virt, (MI_U32)r->nv12_buffer.size);
    MmRotateJob job;
    memset(&job, 0, sizeof job);
    job.width = nv12->width;
    job.height = nv12->height;
    job.stride = nv12->width;
    /* The whole picture is the crop; top and left are 0 from the memset. */
    job.crop.bottom = nv12->height;
    job.crop.right = nv12->width;
    job.phy_y = r->nv12_buffer.phys;
    /* UV follows Y without a gap: at 1920x1080 it begins 1920 * 1080 = 2073600 bytes in. */
    job.phy_uv = r->nv12_buffer.phys + (uint64_t)nv12->width * (uint64_t)nv12->height;
    job.rotate = r->rotate;
    mm_video_rotate(&job, info.stFrameData.phyAddr[0], info.stFrameData.phyAddr[1]);
    MI_SYS_ChnInputPortPutBuf(h, &info, 0);
    return 0;
}

/* ------------------------------------------------------------ snapshots */

static void snapshot_done(MmPlayer* r)
{
    /* Cleared after the writer has run, so one request gives one file and snapshot_path is no
       longer read for writing once the flag is 0. */
    atomic_store(&r->snapshot_request, 0);
    printf("save picture -> %s\n", r->snapshot_path);
}

void mm_frame_save_jpg(AVFrame* frame, MmPlayer* r)
{
    if (!atomic_load(&r->snapshot_request))
        return;
    dl_frame_to_jpg_file(frame, r->snapshot_path);
    snapshot_done(r);
}

void mm_vdec_save_jpg(const MmVdecDesc* d, MmPlayer* r)
{
    if (d->frame_data_valid != 1)
        return;
    /* Works on a copy of the frame data; the descriptor is left untouched. */
    MI_SYS_FrameData_t fd = d->frame_data;
    mm_vdec_save_jpg2(&fd, r);
}

/* Copies an NV12 device buffer into an FFmpeg frame and writes it as a JPEG. If the frame cannot
   be allocated or a plane has no CPU address, the request stays set and a later picture can serve
   it. */
void mm_vdec_save_jpg2(const MI_SYS_FrameData_t* fd, MmPlayer* r)
{
    if (!atomic_load(&r->snapshot_request))
        return;
    AVFrame* f = dl_av_frame_alloc();
    if (!f)
        return;
    f->format = AV_PIX_FMT_NV12;
    f->width = fd->u16Width;
    f->height = fd->u16Height;
    if (fd->pVirAddr[0] && fd->pVirAddr[1] && dl_av_frame_get_buffer(f, 16) == 0) {
        /* Row by row: the frame's line size need not be the buffer's stride. */
        const int rows[2] = {f->height, f->height / 2};
        for (int p = 0; p < 2; p++) {
            /* The smaller stride limits the copy, so neither row is overrun: a buffer stride of
               1024 and a line size of 1008 copy 1008 bytes. */
            const size_t n = (size_t)(fd->u32Stride[p] < (MI_U32)f->linesize[p] ? fd->u32Stride[p] : (MI_U32)f->linesize[p]);
            for (int y = 0; y < rows[p]; y++)
                memcpy(f->data[p] + (size_t)y * f->linesize[p], (const uint8_t*)fd->pVirAddr[p] + (size_t)y * fd->u32Stride[p], n);
        }
        dl_frame_to_jpg_file(f, r->snapshot_path);
        snapshot_done(r);
    }
    dl_av_frame_free(&f);
}
