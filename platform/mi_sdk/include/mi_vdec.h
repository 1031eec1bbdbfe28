/* Vendor SDK stand-in: MI_VDEC (hardware video decoder). */
#ifndef ZEL_MI_VDEC_H
#define ZEL_MI_VDEC_H

#include "mi_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the C interface of the video decoder: one device-wide init, then numbered channels that
   are created, started, given an output size and fed with stream data. Records go in by const
   pointer and results come back as MI_S32 codes. */
typedef MI_U32 MI_VDEC_CHN;

typedef struct {
    MI_BOOL bDisableLowLatency;
} MI_VDEC_InitParam_t;

/* Channel attributes (36 bytes on the device). */
typedef struct {
    /* Nine four-byte fields from here make up the 36 bytes, so adding or removing one changes the
       record's size. */
    MI_U32 eCodecType; /* 0 or 1 */
    MI_U32 u32BufSize;
    MI_U32 u32Priority;
    MI_U32 u32PicWidth;
    MI_U32 u32PicHeight;
    MI_U32 eVideoMode;
    MI_U32 eDpbBufMode;
    MI_U32 u32RefFrameNum;
    MI_U32 u32Reserved;
} MI_VDEC_ChnAttr_t;

typedef struct {
    MI_U16 u16Width;
    MI_U16 u16Height;
} MI_VDEC_OutputPortAttr_t;

/* One piece of stream for MI_VDEC_SendStream. It carries a pointer and a length, not the bytes
   themselves. */
typedef struct {
    void* pu8Addr;
    MI_U32 u32Len;
    MI_U64 u64PTS;
    MI_BOOL bEndOfFrame;
    MI_BOOL bEndOfStream;
} MI_VDEC_VideoStream_t;

MI_S32 MI_VDEC_InitDev(const MI_VDEC_InitParam_t* param);
MI_S32 MI_VDEC_DeInitDev(void);
MI_S32 MI_VDEC_CreateChn(MI_VDEC_CHN chn, const MI_VDEC_ChnAttr_t* attr);
MI_S32 MI_VDEC_StartChn(MI_VDEC_CHN chn);
MI_S32 MI_VDEC_StopChn(MI_VDEC_CHN chn);
MI_S32 MI_VDEC_DestroyChn(MI_VDEC_CHN chn);
MI_S32 MI_VDEC_SetOutputPortAttr(MI_VDEC_CHN chn, const MI_VDEC_OutputPortAttr_t* attr);
MI_S32 MI_VDEC_SendStream(MI_VDEC_CHN chn, const MI_VDEC_VideoStream_t* stream, MI_S32 timeoutMs);

#ifdef __cplusplus
}
#endif

#endif
