/* Vendor SDK stand-in: MI_PANEL (panel timing, MIPI DSI link, panel lines
 * and commands). The panel and MIPI records are the board's exported
 * parameter records; their layout is fixed (little-endian, offsets in the
 * comments, reserved bytes zero). */
#ifndef ZEL_MI_PANEL_H
#define ZEL_MI_PANEL_H

#include "mi_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Panel record, 188 bytes. */
typedef struct {
    /* Room for 47 characters and the terminating zero. */
    char m_pPanelName[48];        /* 0: zero-terminated */
    MI_U8 u8Dither;               /* 48 */
    /* The reserved bytes fill the gaps that alignment would otherwise leave: one byte at 48 plus
       these three brings the next 4-byte field to 52. As named fields they can be set to zero,
       which unnamed padding does not guarantee. */
    MI_U8 u8Reserved0[3];         /* 49 */
    /* Codes are held as MI_U32 rather than as C enums, so each takes four bytes whatever size a
       compiler gives an enum. */
    MI_U32 eLinkType;             /* 52: 0 TTL, 11 MIPI DSI */
    MI_U8 u8DualPort;             /* 56 */
    MI_U8 u8SwapPort;             /* 57 */
    MI_U8 u8SwapOdd_ML;           /* 58 */
    MI_U8 u8SwapEven_ML;          /* 59: no key */
    MI_U8 u8SwapOdd_RB;           /* 60 */
    MI_U8 u8SwapEven_RB;          /* 61 */
    MI_U8 u8SwapLVDS_POL;         /* 62 */
    MI_U8 u8SwapLVDS_CH;          /* 63 */
    MI_U8 u8PDP10BIT;             /* 64 */
    MI_U8 u8LVDS_TI_MODE;         /* 65 */
    MI_U8 u8DCLKDelay;            /* 66 */
    MI_U8 u8InvDCLK;              /* 67 */
    MI_U8 u8InvDE;                /* 68 */
    MI_U8 u8InvHSync;             /* 69 */
    MI_U8 u8InvVSync;             /* 70 */
    MI_U8 u8DCKLCurrent;          /* 71 */
    MI_U8 u8DECurrent;            /* 72 */
    MI_U8 u8ODDDataCurrent;       /* 73 */
    MI_U8 u8EvenDataCurrent;      /* 74 */
    /* Makes the run of single bytes from 56 end at 76, an even offset for the 16-bit fields that
       follow. */
    MI_U8 u8Reserved1;            /* 75 */
    /* From here to offset 120 there are 23 fields of two bytes each; adding, removing or widening
       one moves everything after it. */
    MI_U16 u16OnTiming1;          /* 76 */
    MI_U16 u16OnTiming2;          /* 78 */
    MI_U16 u16OffTiming1;         /* 80 */
    MI_U16 u16OffTiming2;         /* 82 */
    MI_U16 u16HSyncWidth;         /* 84 */
    MI_U16 u16HSyncBackPorch;     /* 86 */
    MI_U16 u16VSyncWidth;         /* 88 */
    MI_U16 u16VSyncBackPorch;     /* 90 */
    MI_U16 u16HStart;             /* 92 */
    MI_U16 u16VStart;             /* 94 */
    MI_U16 u16Width;              /* 96 */
    MI_U16 u16Height;             /* 98 */
    /* The three groups of limits run maximum, normal value, minimum, which matters to an
       initialiser that goes by position. */
    MI_U16 u16MaxHTotal;          /* 100 */
    /* The record has no front porch field; it is what the total leaves over. With a sync width of
       48, a back porch of 46, a width of 800 and a total of 1000, it is 106. */
    MI_U16 u16HTotal;             /* 102 */
    MI_U16 u16MinHTotal;          /* 104 */
    MI_U16 u16MaxVTotal;          /* 106 */
    MI_U16 u16VTotal;             /* 108 */
    MI_U16 u16MinVTotal;          /* 110 */
    /* A whole number, so a fraction of a megahertz cannot be stored. */
    MI_U16 u16MaxDCLK;            /* 112: MHz */
    MI_U16 u16DCLK;               /* 114 */
    MI_U16 u16MinDCLK;            /* 116 */
    MI_U16 u16SpreadSpectrumStep; /* 118 */
    MI_U16 u16SpreadSpectrumSpan; /* 120 */
    MI_U8 u8PwmPeriodL;           /* 122 */
    MI_U8 u8PwmPeriodH;           /* 123 */
    MI_U8 u8PwmDuty;              /* 124 */
    MI_U8 u8DeinterMode;          /* 125 */
    MI_U8 u8Reserved2[2];         /* 126 */
    MI_U32 ePanelAspectRatio;     /* 128 */
    MI_U16 u16LVDSTxSwapValue;    /* 132 */
    MI_U8 u8Reserved3[2];         /* 134 */
    MI_U32 eTiBitMode;            /* 136 */
    MI_U32 eOutputFormatBitMode;  /* 140 */
    MI_U8 u8SwapOdd_RG;           /* 144 */
    MI_U8 u8SwapEven_RG;          /* 145 */
    MI_U8 u8SwapOdd_GB;           /* 146 */
    MI_U8 u8SwapEven_GB;          /* 147 */
    MI_U8 u8DoubleClk;            /* 148 */
    MI_U8 u8Reserved4[3];         /* 149 */
    MI_U32 u32MaxSET;             /* 152 */
    MI_U32 u32MinSET;             /* 156 */
    MI_U32 eOutTimingMode;        /* 160 */
    MI_U8 u8NoiseDith;            /* 164 */
    MI_U8 u8Reserved5[3];         /* 165 */
    /* Five four-byte codes end the record at 188. The MIPI record also has five channel fields,
       m_ucPolCh0 to m_ucPolCh4, but of one byte each. */
    MI_U32 eCh0;                  /* 168 */
    MI_U32 eCh1;                  /* 172 */
    MI_U32 eCh2;                  /* 176 */
    MI_U32 eCh3;                  /* 180 */
    MI_U32 eCh4;                  /* 184 */
} MI_PANEL_ParamConfig_t;

/* MIPI DSI record: 76 bytes where pointers are 4 bytes (the device), 80
 * where they are 8 (the command-buffer pointer at 48 widens). */
typedef struct {
    MI_U8 m_wHsTrail;      /* 0 */
    MI_U8 m_wHsPrpr;       /* 1 */
    MI_U8 m_wHsZero;       /* 2 */
    MI_U8 m_wClkHsPrpr;    /* 3 */
    MI_U8 m_wClkHsExit;    /* 4 */
    MI_U8 m_wClkTrail;     /* 5 */
    MI_U8 m_wClkZero;      /* 6 */
    MI_U8 m_wClkHsPost;    /* 7 */
    MI_U8 m_wDaHsExit;     /* 8 */
    MI_U8 m_wContDet;      /* 9 */
    MI_U8 m_wLpx;          /* 10 */
    MI_U8 m_wTaGet;        /* 11 */
    MI_U8 m_wTaSure;       /* 12 */
    MI_U8 m_wTaGo;         /* 13 */
    MI_U16 m_wHactive;     /* 14 */
    MI_U16 m_wHpw;         /* 16 */
    MI_U16 m_wHbp;         /* 18 */
    MI_U16 m_wHfp;         /* 20 */
    MI_U16 m_wVactive;     /* 22 */
    MI_U16 m_wVpw;         /* 24 */
    MI_U16 m_wVbp;         /* 26 */
    MI_U16 m_wVfp;         /* 28 */
    MI_U16 m_wBllp;        /* 30 */
    MI_U16 m_wFps;         /* 32 */
    /* Brings the 4-byte fields to offset 36. */
    MI_U8 m_u8Reserved0[2]; /* 34 */
    MI_U32 m_eLaneNum;     /* 36 */
    MI_U32 m_eFormat;      /* 40 */
    MI_U32 m_eCtrlMode;    /* 44 */
    /* Offset 48 is a multiple of 8, so no gap appears before the pointer at either pointer size.
       The record holds only the address: copying it does not copy the command bytes, and their
       owner must keep them in place while the record is in use. */
    MI_U8* m_pCmdBuff;     /* 48: the panel's command bytes */
    MI_U32 m_u32CmdBufSize; /* 52 (56 with 8-byte pointers) */
    /* From here on, offsets depend on the pointer size: this field is at 56 on the device and at
       60 with 8-byte pointers, and the later ones shift by the same four bytes. Only the first 48
       bytes of a device record can be copied unchanged into the wider one. */
    MI_U8 m_SyncCalibrate;
    MI_U8 m_u8Reserved1;
    MI_U16 m_VirHsyncSt;
    MI_U16 m_VirHsyncEnd;
    MI_U16 m_VsyncRef;
    MI_U16 m_DataClkSkew;
    MI_U8 m_ucPolCh0;
    MI_U8 m_ucPolCh1;
    MI_U8 m_ucPolCh2;
    MI_U8 m_ucPolCh3;
    MI_U8 m_ucPolCh4;
    MI_U8 m_u8Reserved2;
    /* At 72, or 76 with 8-byte pointers, which gives the totals of 76 and 80. */
    MI_U32 m_enPacketType;
} MI_PANEL_MipiDsiConfig_t;

/* The panel's control lines by GPIO number; 0xFFFF: not used. */
typedef struct {
    /* Zero does not mean unused, so clearing the record is not enough: set each line that is not
       wired to 0xFFFF. */
    MI_U16 u16GpioBL;
    MI_U16 u16GpioRST;
    MI_U16 u16GpioSCK;
    MI_U16 u16GpioSDA;
    MI_U16 u16GpioCS;
    MI_U16 u16GpioEN;
} MI_PANEL_GpioConfig_t;

MI_S32 MI_PANEL_Init(MI_U32 linkType);
MI_S32 MI_PANEL_DeInit(void);
/* In tests, mi_fake_panel_param returns a copy of the record set here, or -1 if there is none. */
MI_S32 MI_PANEL_SetPanelParam(const MI_PANEL_ParamConfig_t* param);
MI_S32 MI_PANEL_SetMipiDsiConfig(const MI_PANEL_MipiDsiConfig_t* cfg);
MI_S32 MI_PANEL_GPIO_Init(const MI_PANEL_GpioConfig_t* cfg);
MI_S32 MI_PANEL_SetGpioStatus(MI_U16 gpio, MI_BOOL high);
/* The data travels by value in one 32-bit word, unlike the MIPI command bytes, which are passed
   through m_pCmdBuff. */
MI_S32 MI_PANEL_SetCmd(MI_U32 word, MI_U32 bits);

#ifdef __cplusplus
}
#endif

#endif
