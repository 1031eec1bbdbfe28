/* Vendor SDK stand-in: MI_DIVP (scaler channels). */
#ifndef ZEL_MI_DIVP_H
#define ZEL_MI_DIVP_H

#include "mi_common.h"
#include "mi_sys.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef MI_U32 MI_DIVP_CHN;

typedef struct {
    MI_U32 u32MaxWidth;
    MI_U32 u32MaxHeight;
    MI_U32 eTnrLevel;
    MI_U32 eDiType;
    MI_U32 eRotateType;
    /* The window type comes from mi_sys.h, which is why this header includes it. */
    MI_SYS_WindowRect_t stCropRect;
    MI_BOOL bHorMirror;
    MI_BOOL bVerMirror;
} MI_DIVP_ChnAttr_t;

/* Output size and pixel format are kept apart from the channel attributes and have their own
   setter, so MI_DIVP_SetChnAttr cannot change them. */
typedef struct {
    MI_U32 eCompMode;
    MI_U32 ePixelFormat;
    MI_U32 u32Width;
    MI_U32 u32Height;
} MI_DIVP_OutputPortAttr_t;

/* The record is only read; MI_DIVP_GetOutputPortAttr is the one call here that fills the caller's
   record. */
MI_S32 MI_DIVP_CreateChn(MI_DIVP_CHN chn, const MI_DIVP_ChnAttr_t* attr);
MI_S32 MI_DIVP_SetChnAttr(MI_DIVP_CHN chn, const MI_DIVP_ChnAttr_t* attr);
MI_S32 MI_DIVP_StartChn(MI_DIVP_CHN chn);
MI_S32 MI_DIVP_StopChn(MI_DIVP_CHN chn);
MI_S32 MI_DIVP_DestroyChn(MI_DIVP_CHN chn);
MI_S32 MI_DIVP_SetOutputPortAttr(MI_DIVP_CHN chn, const MI_DIVP_OutputPortAttr_t* attr);
MI_S32 MI_DIVP_GetOutputPortAttr(MI_DIVP_CHN chn, MI_DIVP_OutputPortAttr_t* attr);

#ifdef __cplusplus
}
#endif

#endif
