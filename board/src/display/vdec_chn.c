/* A hardware video decoder channel bound straight to display input port 1
 * of layer 0: set-up, stream feeding and teardown, each vendor call logged
 * with its step number. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "mi_disp.h"
#include "mi_sys.h"
#include "mi_vdec.h"
#include "zel_board_display.h"

/* Sets up a decoder channel whose pictures reach the screen through a vendor-level binding, so no
   code here touches a decoded frame. vdec_init creates and starts the channel, fixes its output
   size, prepares the display port to match and binds the two; vdec_sendstream then feeds
   compressed data. vdec_deinit breaks the binding before it stops and destroys the channel. Failed
   steps are printed and the following ones still run, and the functions open to callers return no
   status. */
#define VDEC_DISP_LAYER 0
#define VDEC_DISP_PORT 1

/* These records are passed to the vendor library by address, so their layout has to match what it
   expects; a mismatch stops the build. */
_Static_assert(sizeof(MI_VDEC_ChnAttr_t) == 36, "decoder channel attributes are 36 bytes");
_Static_assert(sizeof(MI_DISP_InputPortAttr_t) == 12, "display input-port record is 12 bytes");
#if __SIZEOF_POINTER__ == 4
/* The device's stream record: a 4-byte address first. */
_Static_assert(offsetof(MI_VDEC_VideoStream_t, pu8Addr) == 0, "stream record: address at 0");
/* With 8-byte pointers this offset would be 8, hence the check only where pointers take 4 bytes. */
_Static_assert(offsetof(MI_VDEC_VideoStream_t, u32Len) == 4, "stream record: length at 4");
_Static_assert(offsetof(MI_VDEC_VideoStream_t, u64PTS) == 8, "stream record: time at 8");
_Static_assert(offsetof(MI_VDEC_VideoStream_t, bEndOfFrame) == 16, "stream record: end of frame at 16");
_Static_assert(offsetof(MI_VDEC_VideoStream_t, bEndOfStream) == 17, "stream record: end of stream at 17");
#endif

/* One logged vendor call; 1 when it succeeded. */
static int vdec_log(const char* function, int number, MI_S32 rc)
{
    /* The result is exactly 0 or 1, so callers can gather it with &=, which also makes every later
       call run after a failure. */
    if (rc != 0) {
        printf("[%s %d]exec function failed,error code : 0x%X\n", function, number, (unsigned)rc);
        return 0;
    }
    printf("[%s %d]exec function ok! \n", function, number);
    return 1;
}

static MI_SYS_ChnPort_t vdec_port(MI_ModuleId_e module, int channel, int port)
{
    MI_SYS_ChnPort_t p = {module, 0, (MI_U32)channel, (MI_U32)port};
    return p;
}

/* The display input port for the decoder's pictures; 1 when every call
 * succeeded. */
static int _disp_port_init(int x, int y, int width, int height)
{
    MI_DISP_InputPortAttr_t attr;
    memset(&attr, 0, sizeof attr);
    /* Reads the current attributes first, so that fields not set below keep the driver's values. */
    int ok = vdec_log("_disp_port_init", 48, MI_DISP_GetInputPortAttr(VDEC_DISP_LAYER, VDEC_DISP_PORT, &attr));
    attr.stDispWin.u16X = (MI_U16)x;
    attr.stDispWin.u16Y = (MI_U16)y;
    attr.stDispWin.u16Width = (MI_U16)width;
    attr.stDispWin.u16Height = (MI_U16)height;
    /* Rounds down to a multiple of 32: 1080 becomes 1056. Sizes coming from vdec_init are already
       rounded and pass unchanged. */
    attr.u16SrcWidth = (MI_U16)(width & ~31);
    attr.u16SrcHeight = (MI_U16)(height & ~31);
    ok &= vdec_log("_disp_port_init", 56, MI_DISP_SetInputPortAttr(VDEC_DISP_LAYER, VDEC_DISP_PORT, &attr));
    ok &= vdec_log("_disp_port_init", 57, MI_DISP_GetInputPortAttr(VDEC_DISP_LAYER, VDEC_DISP_PORT, &attr));
    ok &= vdec_log("_disp_port_init", 58, MI_DISP_EnableInputPort(VDEC_DISP_LAYER, VDEC_DISP_PORT));
    ok &= vdec_log("_disp_port_init", 59, MI_DISP_SetInputPortSyncMode(VDEC_DISP_LAYER, VDEC_DISP_PORT, 2));
    return ok;
}

void vdec_init(int channel, uint8_t deviceFlag, int codec, int width, int height, int displayX, int displayY,
               int outWidth, int outHeight, int frameRate)
{
    MI_VDEC_InitParam_t dev;
    memset(&dev, 0, sizeof dev);
    dev.bDisableLowLatency = deviceFlag;
    MI_VDEC_InitDev(&dev);

    MI_VDEC_ChnAttr_t attr;
    memset(&attr, 0, sizeof attr);
    /* Any non-zero codec argument selects type 1. */
    attr.eCodecType = codec ? 1 : 0;
    /* One unit for each pixel of the coded picture: 1920x1080 gives 2,073,600. */
    attr.u32BufSize = (MI_U32)width * (MI_U32)height;
    attr.u32Priority = 0;
    attr.u32PicWidth = (MI_U32)width;
    attr.u32PicHeight = (MI_U32)height;
    attr.eVideoMode = 1;
    attr.eDpbBufMode = 0;
    attr.u32RefFrameNum = 5;
    int ok = vdec_log("vdec_init", 90, MI_VDEC_CreateChn((MI_VDEC_CHN)channel, &attr));
    ok &= vdec_log("vdec_init", 91, MI_VDEC_StartChn((MI_VDEC_CHN)channel));

    MI_VDEC_OutputPortAttr_t out;
    /* The output is never larger than the coded picture, so the decoder is asked to shrink but not
       to enlarge. The comparison is unsigned: a negative outWidth counts as huge and the picture
       width is used. */
    const unsigned w = (unsigned)outWidth < (unsigned)width ? (unsigned)outWidth : (unsigned)width;
    const unsigned h = (unsigned)outHeight < (unsigned)height ? (unsigned)outHeight : (unsigned)height;
    /* Rounds down to a multiple of 32. A 1920x1080 stream with a requested 1024x600 output gets
       1024x576. */
    out.u16Width = (MI_U16)(w & ~31u);
    out.u16Height = (MI_U16)(h & ~31u);
    ok &= vdec_log("vdec_init", 97, MI_VDEC_SetOutputPortAttr((MI_VDEC_CHN)channel, &out));

    /* Uses the rounded output size rather than the requested one, so the display window matches
       the pictures the decoder delivers. */
    ok &= _disp_port_init(displayX, displayY, out.u16Width, out.u16Height);

    const MI_SYS_ChnPort_t src = vdec_port(E_MI_MODULE_ID_VDEC, channel, 0);
    /* vdec_deinit has to build the same two port records to undo this binding; change both places
       together. */
    const MI_SYS_ChnPort_t dst = vdec_port(E_MI_MODULE_ID_DISP, channel, VDEC_DISP_PORT);
    ok &= vdec_log("vdec_init", 114, MI_SYS_SetChnOutputPortDepth(&src, 0, 2));
    /* Equal source and destination rates, so the binding asks for no frame-rate conversion. */
    ok &= vdec_log("vdec_init", 115, MI_SYS_BindChnPort(&src, &dst, (MI_U32)frameRate, (MI_U32)frameRate));
    /* Only a set-up whose every call succeeded counts as complete. */
    if (ok)
        printf("VDEC init complete!\n");
}

/* Hands one piece of compressed data to a channel that vdec_init has started. The outcome is only
   printed, so a caller cannot tell from here whether the piece was accepted within timeoutMs. */
void vdec_sendstream(int channel, void* data, int length, uint64_t pts, uint8_t endOfFrame, uint8_t endOfStream,
                     int timeoutMs)
{
    MI_VDEC_VideoStream_t stream;
    memset(&stream, 0, sizeof stream);
    /* The address is passed on without a copy being made here. */
    stream.pu8Addr = data;
    stream.u32Len = (MI_U32)length;
    stream.u64PTS = pts;
    stream.bEndOfFrame = endOfFrame;
    stream.bEndOfStream = endOfStream;
    const MI_S32 rc = MI_VDEC_SendStream((MI_VDEC_CHN)channel, &stream, timeoutMs);
    if (rc != 0)
        printf("chn[%d]: MI_VDEC_SendStream fail, error code is 0x%X\n", channel, (unsigned)rc);
    else
        printf("MI_VDEC_SendStream ok! len = %d.\n", length);
}

/* Goes backwards through the set-up: the display is detached first, so the channel is not stopped
   while still bound. A failed step does not prevent the next. */
void vdec_deinit(int channel)
{
    const MI_SYS_ChnPort_t src = vdec_port(E_MI_MODULE_ID_VDEC, channel, 0);
    const MI_SYS_ChnPort_t dst = vdec_port(E_MI_MODULE_ID_DISP, channel, VDEC_DISP_PORT);
    vdec_log("vdec_deinit", 161, MI_SYS_UnBindChnPort(&src, &dst));
    vdec_log("vdec_deinit", 163, MI_VDEC_StopChn((MI_VDEC_CHN)channel));
    vdec_log("vdec_deinit", 165, MI_VDEC_DestroyChn((MI_VDEC_CHN)channel));
    /* Takes no channel number: it shuts down the decoder device as a whole, not just this channel. */
    vdec_log("vdec_deinit", 167, MI_VDEC_DeInitDev());
}
