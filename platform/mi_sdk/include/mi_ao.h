/* Vendor SDK stand-in: MI_AO (audio out). */
#ifndef ZEL_MI_AO_H
#define ZEL_MI_AO_H

#include "mi_common.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef MI_S32 MI_AUDIO_DEV;
typedef MI_S32 MI_AO_CHN;

/* The device's buffer is full: try again. */
#define MI_AO_ERR_BUSY ((MI_S32)0xA005200D)
/* The channel (or device) is not enabled. */
#define MI_AO_ERR_NOT_ENABLED ((MI_S32)0xA0052010)
#define MI_AO_ERR_ILLEGAL_PARAM ((MI_S32)0xA0052003)

/* Bit width code 0: 16-bit samples. Sound mode 0 mono, 1 stereo. */
typedef struct {
    MI_U32 eSamplerate;
    MI_U32 eBitwidth;
    MI_U32 eWorkmode;
    MI_U32 eSoundmode;
    MI_U32 u32FrmNum;
    MI_U32 u32PtNumPerFrm;
    MI_U32 u32CodecChnCnt;
    MI_U32 u32ChnCnt;
    MI_U32 au32IfSettings[3];
} MI_AUDIO_Attr_t;

typedef struct {
    MI_U32 eBitwidth;
    MI_U32 eSoundmode;
    void* apVirAddr[2];
    MI_U64 u64TimeStamp;
    MI_U32 u32Seq;
    MI_U32 u32Len;
    MI_U32 au32PoolId[2];
    void* apSrcPcmVirAddr[2];
    MI_U32 u32SrcPcmLen;
} MI_AUDIO_Frame_t;

typedef struct {
    MI_U32 u32ChnTotalNum;
    MI_U32 u32ChnFreeNum;
    MI_U32 u32ChnBusyNum;
} MI_AO_ChnState_t;

/* Records of the unit's echo, resampling and decoding stages; declared for
 * completeness, nothing in the board library uses them. */
typedef struct {
    MI_BOOL bHpfOpen;
    MI_BOOL bAnrOpen;
    MI_BOOL bAgcOpen;
    MI_BOOL bEqOpen;
    MI_U32 u32WorkSampleRate;
} MI_AO_VqeConfig_t;

typedef struct {
    MI_U32 eAdecType;
} MI_AO_AdecConfig_t;

MI_S32 MI_AO_SetPubAttr(MI_AUDIO_DEV dev, const MI_AUDIO_Attr_t* attr);
MI_S32 MI_AO_GetPubAttr(MI_AUDIO_DEV dev, MI_AUDIO_Attr_t* attr);
MI_S32 MI_AO_Enable(MI_AUDIO_DEV dev);
MI_S32 MI_AO_Disable(MI_AUDIO_DEV dev);
MI_S32 MI_AO_EnableChn(MI_AUDIO_DEV dev, MI_AO_CHN chn);
MI_S32 MI_AO_DisableChn(MI_AUDIO_DEV dev, MI_AO_CHN chn);
/* MI_AO_ERR_BUSY while the device's buffer is full; callers retry. */
MI_S32 MI_AO_SendFrame(MI_AUDIO_DEV dev, MI_AO_CHN chn, const MI_AUDIO_Frame_t* frame, MI_S32 timeoutMs);
MI_S32 MI_AO_PauseChn(MI_AUDIO_DEV dev, MI_AO_CHN chn);
MI_S32 MI_AO_ResumeChn(MI_AUDIO_DEV dev, MI_AO_CHN chn);
MI_S32 MI_AO_ClearChnBuf(MI_AUDIO_DEV dev, MI_AO_CHN chn);
MI_S32 MI_AO_SetVolume(MI_AUDIO_DEV dev, MI_S32 volumeDb);
MI_S32 MI_AO_GetVolume(MI_AUDIO_DEV dev, MI_S32* volumeDb);
MI_S32 MI_AO_SetMute(MI_AUDIO_DEV dev, MI_BOOL mute);
MI_S32 MI_AO_QueryChnStat(MI_AUDIO_DEV dev, MI_AO_CHN chn, MI_AO_ChnState_t* state);
MI_S32 MI_AO_EnableVqe(MI_AUDIO_DEV dev, MI_AO_CHN chn);
MI_S32 MI_AO_DisableVqe(MI_AUDIO_DEV dev, MI_AO_CHN chn);
MI_S32 MI_AO_SetVqeAttr(MI_AUDIO_DEV dev, MI_AO_CHN chn, const MI_AO_VqeConfig_t* cfg);
MI_S32 MI_AO_GetVqeAttr(MI_AUDIO_DEV dev, MI_AO_CHN chn, MI_AO_VqeConfig_t* cfg);
MI_S32 MI_AO_EnableReSmp(MI_AUDIO_DEV dev, MI_AO_CHN chn, MI_U32 inRate);
MI_S32 MI_AO_DisableReSmp(MI_AUDIO_DEV dev, MI_AO_CHN chn);
MI_S32 MI_AO_EnableAdec(MI_AUDIO_DEV dev, MI_AO_CHN chn);
MI_S32 MI_AO_DisableAdec(MI_AUDIO_DEV dev, MI_AO_CHN chn);
MI_S32 MI_AO_SetAdecAttr(MI_AUDIO_DEV dev, MI_AO_CHN chn, const MI_AO_AdecConfig_t* cfg);
MI_S32 MI_AO_GetAdecAttr(MI_AUDIO_DEV dev, MI_AO_CHN chn, MI_AO_AdecConfig_t* cfg);

#ifdef __cplusplus
}
#endif

#endif
