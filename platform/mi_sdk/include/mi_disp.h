/* Vendor SDK stand-in: MI_DISP (display controller, video layer, input ports). */
#ifndef ZEL_MI_DISP_H
#define ZEL_MI_DISP_H

#include "mi_common.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef MI_U32 MI_DISP_DEV;
typedef MI_U32 MI_DISP_LAYER;
typedef MI_U32 MI_DISP_INPUTPORT;

/* Public attributes of the display device (48 bytes). */
typedef struct {
    MI_U32 u32BgColor;
    MI_U32 eIntfType;  /* 6: the panel */
    MI_U32 eIntfSync;  /* 32: user timing */
    MI_U32 u32Reserved0;
    MI_U16 u16Vact;    /* vertical active lines */
    MI_U16 u16Vbb;     /* vertical back porch */
    MI_U16 u16Vfb;     /* vertical front porch */
    MI_U16 u16Hact;    /* horizontal active pixels */
    MI_U16 u16Hbb;     /* horizontal back porch */
    MI_U16 u16Hfb;     /* horizontal front porch */
    MI_U16 u16Reserved1;
    MI_U16 u16Bvact;
    MI_U16 u16Bvbb;
    MI_U16 u16Bvfb;
    MI_U16 u16Hpw;     /* horizontal sync width */
    MI_U16 u16Vpw;     /* vertical sync width */
    MI_U32 u32Reserved2;
    MI_U32 u32FrameRate;
} MI_DISP_PubAttr_t;

/* An input port's window on the layer and the size of what it receives. */
typedef struct {
    struct {
        MI_U16 u16X;
        MI_U16 u16Y;
        MI_U16 u16Width;
        MI_U16 u16Height;
    } stDispWin;
    MI_U16 u16SrcWidth;
    MI_U16 u16SrcHeight;
} MI_DISP_InputPortAttr_t;

typedef struct {
    MI_U32 eRotateMode; /* 0 none, 1 90, 2 180, 3 270 */
} MI_DISP_RotateConfig_t;

typedef struct {
    MI_BOOL bEnable;
    MI_U32 eStatus;
} MI_DISP_QueryChannelStatus_t;

MI_S32 MI_DISP_SetPubAttr(MI_DISP_DEV dev, const MI_DISP_PubAttr_t* attr);
MI_S32 MI_DISP_Enable(MI_DISP_DEV dev);
MI_S32 MI_DISP_Disable(MI_DISP_DEV dev);
MI_S32 MI_DISP_BindVideoLayer(MI_DISP_LAYER layer, MI_DISP_DEV dev);
MI_S32 MI_DISP_UnBindVideoLayer(MI_DISP_LAYER layer, MI_DISP_DEV dev);
MI_S32 MI_DISP_EnableVideoLayer(MI_DISP_LAYER layer);
MI_S32 MI_DISP_DisableVideoLayer(MI_DISP_LAYER layer);
MI_S32 MI_DISP_SetVideoLayerRotateMode(MI_DISP_LAYER layer, const MI_DISP_RotateConfig_t* cfg);
MI_S32 MI_DISP_GetInputPortAttr(MI_DISP_LAYER layer, MI_DISP_INPUTPORT port, MI_DISP_InputPortAttr_t* attr);
MI_S32 MI_DISP_SetInputPortAttr(MI_DISP_LAYER layer, MI_DISP_INPUTPORT port, const MI_DISP_InputPortAttr_t* attr);
MI_S32 MI_DISP_EnableInputPort(MI_DISP_LAYER layer, MI_DISP_INPUTPORT port);
MI_S32 MI_DISP_DisableInputPort(MI_DISP_LAYER layer, MI_DISP_INPUTPORT port);
MI_S32 MI_DISP_SetInputPortSyncMode(MI_DISP_LAYER layer, MI_DISP_INPUTPORT port, MI_U32 mode);
MI_S32 MI_DISP_ShowInputPort(MI_DISP_LAYER layer, MI_DISP_INPUTPORT port);
MI_S32 MI_DISP_HideInputPort(MI_DISP_LAYER layer, MI_DISP_INPUTPORT port);
MI_S32 MI_DISP_ClearInputPortBuffer(MI_DISP_LAYER layer, MI_DISP_INPUTPORT port, MI_BOOL clearAll);
MI_S32 MI_DISP_QueryInputPortStat(MI_DISP_LAYER layer, MI_DISP_INPUTPORT port, MI_DISP_QueryChannelStatus_t* status);

#ifdef __cplusplus
}
#endif

#endif
