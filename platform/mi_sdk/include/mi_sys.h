/* Vendor SDK stand-in: MI_SYS (system, physically contiguous memory, channel
 * ports and their buffers, chip id). */
#ifndef ZEL_MI_SYS_H
#define ZEL_MI_SYS_H

#include "mi_common.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    MI_ModuleId_e eModId;
    MI_U32 u32DevId;
    MI_U32 u32ChnId;
    MI_U32 u32PortId;
} MI_SYS_ChnPort_t;

typedef MI_S32 MI_SYS_BUF_HANDLE; /* 0: no buffer */

typedef enum {
    E_MI_SYS_BUFDATA_RAW = 0,
    E_MI_SYS_BUFDATA_FRAME = 1,
} MI_SYS_BufDataType_e;

/* Pixel format 11: semi-planar YUV 4:2:0 (NV12). */
#define E_MI_SYS_PIXEL_FRAME_YUV_SEMIPLANAR_420 11

typedef struct {
    MI_U16 u16X;
    MI_U16 u16Y;
    MI_U16 u16Width;
    MI_U16 u16Height;
} MI_SYS_WindowRect_t;

typedef struct {
    MI_U16 u16BufHAlignment;
    MI_U16 u16BufVAlignment;
} MI_SYS_FrameBufExtraConfig_t;

typedef struct {
    MI_U32 eFormat; /* pixel format */
    MI_U32 eFrameScanMode;
    MI_U16 u16Width;
    MI_U16 u16Height;
    MI_SYS_FrameBufExtraConfig_t stFrameBufExtraConf;
} MI_SYS_FrameBufConf_t;

/* What a caller asks of an input port's buffer. */
typedef struct {
    MI_SYS_BufDataType_e eBufType;
    MI_U32 u32Flags; /* 0x80000000: frame buffer */
    MI_U64 u64TargetPts;
    MI_SYS_FrameBufConf_t stFrameCfg;
} MI_SYS_BufConf_t;

/* One picture in physically contiguous memory: up to three planes. */
typedef struct {
    MI_U32 ePixelFormat;
    MI_U32 eCompressMode;
    MI_U32 eFrameScanMode;
    MI_U16 u16Width;
    MI_U16 u16Height;
    void* pVirAddr[3];
    MI_PHY phyAddr[3];
    MI_U32 u32Stride[3];
    MI_U32 u32BufSize;
    MI_SYS_WindowRect_t stContentCropWindow;
} MI_SYS_FrameData_t;

typedef struct {
    MI_U64 u64Pts;
    MI_SYS_BufDataType_e eBufType;
    MI_BOOL bEndOfStream;
    MI_BOOL bUsrBuf;
    MI_SYS_FrameData_t stFrameData;
} MI_SYS_BufInfo_t;

/* Private memory pool of a device (configuration kind 2: per device). */
typedef struct {
    MI_U32 eConfigType;
    MI_BOOL bCreate;
    struct {
        MI_ModuleId_e eModule;
        MI_U32 u32Devid;
        MI_U32 u32PrivateHeapSize;
    } stPreDevPrivPoolConfig;
} MI_SYS_GlobalPrivPoolConfig_t;

MI_S32 MI_SYS_Init(void);
MI_S32 MI_SYS_Exit(void);
MI_S32 MI_SYS_ReadUuid(MI_U64* uuid);
MI_S32 MI_SYS_ConfigPrivateMMAPool(const MI_SYS_GlobalPrivPoolConfig_t* conf);

/* `name` names the heap; the block is zeroed. */
MI_S32 MI_SYS_MMA_Alloc(const MI_U8* name, MI_U32 size, MI_PHY* phys);
MI_S32 MI_SYS_MMA_Free(MI_PHY phys);
MI_S32 MI_SYS_Mmap(MI_PHY phys, MI_U32 size, void** virt, MI_BOOL cached);
MI_S32 MI_SYS_Munmap(void* virt, MI_U32 size);
MI_S32 MI_SYS_FlushInvCache(void* virt, MI_U32 size);

MI_S32 MI_SYS_SetChnOutputPortDepth(const MI_SYS_ChnPort_t* port, MI_U32 userDepth, MI_U32 bufDepth);
MI_S32 MI_SYS_BindChnPort(const MI_SYS_ChnPort_t* src, const MI_SYS_ChnPort_t* dst, MI_U32 srcFps, MI_U32 dstFps);
MI_S32 MI_SYS_UnBindChnPort(const MI_SYS_ChnPort_t* src, const MI_SYS_ChnPort_t* dst);
/* An input buffer of the port, without waiting when `timeoutMs` is 0. */
MI_S32 MI_SYS_ChnInputPortGetBuf(const MI_SYS_ChnPort_t* port, const MI_SYS_BufConf_t* conf,
                                 MI_SYS_BufInfo_t* info, MI_SYS_BUF_HANDLE* handle, MI_S32 timeoutMs);
/* Gives the buffer back: shown, or dropped when `drop` is set. */
MI_S32 MI_SYS_ChnInputPortPutBuf(MI_SYS_BUF_HANDLE handle, const MI_SYS_BufInfo_t* info, MI_BOOL drop);
MI_S32 MI_SYS_ChnOutputPortPutBuf(MI_SYS_BUF_HANDLE handle);
MI_S32 MI_SYS_ChnPortInjectBuf(MI_SYS_BUF_HANDLE handle, const MI_SYS_ChnPort_t* port);

#ifdef __cplusplus
}
#endif

#endif
