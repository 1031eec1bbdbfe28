/* MI_DISP, MI_DIVP, MI_PANEL and MI_VDEC of the stand-in: logged with their
 * records; the getters answer what the setters stored. */
#include <stdlib.h>
#include <string.h>

#include "mi_fake_internal.h"

/* Logs the MI_DISP, MI_DIVP, MI_PANEL and MI_VDEC calls and copies the records of several setters
   into static storage. fake_begin takes the lock and fake_end releases it, so a record is stored
   or read as a whole; an injected error leaves the stored state unchanged. Calls built on SIMPLE,
   which include all of MI_VDEC, are only logged and check neither their arguments nor the order of
   calls. The mi_fake functions read the stored state without adding to the log. */
#define ERR_ILLEGAL ((MI_S32)0xA00F2003)

#define MAX_LAYERS 2
#define MAX_INPORTS 16
#define MAX_DIVP 16

/* The two flags are independent: showing a port does not enable it, and disabling it does not hide
   it. */
typedef struct {
    MI_DISP_InputPortAttr_t attr;
    int enabled;
    int shown;
} InPort;

static InPort g_inports[MAX_LAYERS][MAX_INPORTS];
static MI_DISP_PubAttr_t g_pub;

static MI_DIVP_ChnAttr_t g_divp_attr[MAX_DIVP];
static MI_DIVP_OutputPortAttr_t g_divp_out[MAX_DIVP];

static MI_PANEL_ParamConfig_t g_panel;
/* Tells a record that was set from one that is still zero; mi_fake_panel_param turns it into its
   result. */
static int g_panel_set;
static MI_PANEL_MipiDsiConfig_t g_mipi;
static int g_mipi_set;
/* Own copy of the command bytes, either null with length 0 or a block of exactly g_mipi_cmd_len
   bytes. */
static unsigned char* g_mipi_cmd;
static size_t g_mipi_cmd_len;

/* Called by mi_fake_reset with the lock held, so it takes none itself. */
void fake_disp_reset(void)
{
    memset(g_inports, 0, sizeof g_inports);
    memset(&g_pub, 0, sizeof g_pub);
    memset(g_divp_attr, 0, sizeof g_divp_attr);
    memset(g_divp_out, 0, sizeof g_divp_out);
    memset(&g_panel, 0, sizeof g_panel);
    memset(&g_mipi, 0, sizeof g_mipi);
    g_panel_set = g_mipi_set = 0;
    free(g_mipi_cmd);
    g_mipi_cmd = NULL;
    g_mipi_cmd_len = 0;
}

/* Gives NULL from layer 2 or port 16 upwards, and callers turn that into ERR_ILLEGAL or a 0. Call
   it with the lock held for as long as the result is used. */
static InPort* inport(MI_DISP_LAYER layer, MI_DISP_INPUTPORT port)
{
    return layer < MAX_LAYERS && port < MAX_INPORTS ? &g_inports[layer][port] : NULL;
}

/* Whole body of a call that keeps nothing: the injected code, or 0, is the answer. It needs at
   least one argument after the format, which is why calls without parameters pass "%s" and an
   empty string. */
#define SIMPLE(name, fmt, ...)                                                                                        \
    do {                                                                                                              \
        MI_S32 rc_ = fake_begin(name, fmt, __VA_ARGS__);                                                              \
        fake_end();                                                                                                   \
        return rc_;                                                                                                   \
    } while (0)

/* ------------------------------------------------------------ DISP */

FAKE_API MI_S32 MI_DISP_SetPubAttr(MI_DISP_DEV dev, const MI_DISP_PubAttr_t* a)
{
    /* The log line is written before the record is checked, so each field is guarded and a null
       record shows up as zeros. */
    MI_S32 rc = fake_begin("MI_DISP_SetPubAttr",
                           "%u, bg=0x%X intf=%u sync=%u vact=%u vbb=%u vfb=%u hact=%u hbb=%u hfb=%u hpw=%u vpw=%u fps=%u",
                           dev, a ? a->u32BgColor : 0u, a ? a->eIntfType : 0u, a ? a->eIntfSync : 0u,
                           a ? a->u16Vact : 0u, a ? a->u16Vbb : 0u, a ? a->u16Vfb : 0u, a ? a->u16Hact : 0u,
                           a ? a->u16Hbb : 0u, a ? a->u16Hfb : 0u, a ? a->u16Hpw : 0u, a ? a->u16Vpw : 0u,
                           a ? a->u32FrameRate : 0u);
    if (rc == 0) {
        /* An injected code is kept as it is; the check for a null record only runs when there is
           none. */
        if (a)
            g_pub = *a;
        else
            rc = ERR_ILLEGAL;
    }
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_DISP_Enable(MI_DISP_DEV dev) { SIMPLE("MI_DISP_Enable", "%u", dev); }
FAKE_API MI_S32 MI_DISP_Disable(MI_DISP_DEV dev) { SIMPLE("MI_DISP_Disable", "%u", dev); }
FAKE_API MI_S32 MI_DISP_BindVideoLayer(MI_DISP_LAYER layer, MI_DISP_DEV dev)
{
    /* The binding is logged but not stored, so no later call depends on it. */
    SIMPLE("MI_DISP_BindVideoLayer", "%u, %u", layer, dev);
}
FAKE_API MI_S32 MI_DISP_UnBindVideoLayer(MI_DISP_LAYER layer, MI_DISP_DEV dev)
{
    SIMPLE("MI_DISP_UnBindVideoLayer", "%u, %u", layer, dev);
}
FAKE_API MI_S32 MI_DISP_EnableVideoLayer(MI_DISP_LAYER layer) { SIMPLE("MI_DISP_EnableVideoLayer", "%u", layer); }
FAKE_API MI_S32 MI_DISP_DisableVideoLayer(MI_DISP_LAYER layer) { SIMPLE("MI_DISP_DisableVideoLayer", "%u", layer); }
FAKE_API MI_S32 MI_DISP_SetVideoLayerRotateMode(MI_DISP_LAYER layer, const MI_DISP_RotateConfig_t* cfg)
{
    SIMPLE("MI_DISP_SetVideoLayerRotateMode", "%u, %u", layer, cfg ? cfg->eRotateMode : 0u);
}

/* Answers the attributes last stored for the port, or zeros when none were, whether or not the
   port is enabled. */
FAKE_API MI_S32 MI_DISP_GetInputPortAttr(MI_DISP_LAYER layer, MI_DISP_INPUTPORT port, MI_DISP_InputPortAttr_t* attr)
{
    MI_S32 rc = fake_begin("MI_DISP_GetInputPortAttr", "%u, %u", layer, port);
    InPort* p = inport(layer, port);
    if (rc == 0) {
        if (p && attr)
            *attr = p->attr;
        else
            rc = ERR_ILLEGAL;
    }
    fake_end();
    return rc;
}

/* Stores the record without checking the window against the layer or the source size, and accepts
   it for a disabled port too. */
FAKE_API MI_S32 MI_DISP_SetInputPortAttr(MI_DISP_LAYER layer, MI_DISP_INPUTPORT port,
                                         const MI_DISP_InputPortAttr_t* a)
{
    MI_S32 rc = fake_begin("MI_DISP_SetInputPortAttr", "%u, %u, win=(%u, %u, %u, %u) src=%ux%u", layer, port,
                           a ? a->stDispWin.u16X : 0u, a ? a->stDispWin.u16Y : 0u, a ? a->stDispWin.u16Width : 0u,
                           a ? a->stDispWin.u16Height : 0u, a ? a->u16SrcWidth : 0u, a ? a->u16SrcHeight : 0u);
    InPort* p = inport(layer, port);
    if (rc == 0) {
        if (p && a)
            p->attr = *a;
        else
            rc = ERR_ILLEGAL;
    }
    fake_end();
    return rc;
}

/* Shared body of the four calls below. which 0 selects the enabled flag and any other value the
   shown flag; the name is passed in so that log, counts and injected errors stay separate for each
   call. */
static MI_S32 port_flag(const char* name, MI_DISP_LAYER layer, MI_DISP_INPUTPORT port, int which, int value)
{
    MI_S32 rc = fake_begin(name, "%u, %u", layer, port);
    InPort* p = inport(layer, port);
    if (rc == 0) {
        /* A port outside the table changes nothing and gives ERR_ILLEGAL, although the call has
           been logged by then. */
        if (!p)
            rc = ERR_ILLEGAL;
        else if (which == 0)
            p->enabled = value;
        else
            p->shown = value;
    }
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_DISP_EnableInputPort(MI_DISP_LAYER layer, MI_DISP_INPUTPORT port)
{
    return port_flag("MI_DISP_EnableInputPort", layer, port, 0, 1);
}
FAKE_API MI_S32 MI_DISP_DisableInputPort(MI_DISP_LAYER layer, MI_DISP_INPUTPORT port)
{
    return port_flag("MI_DISP_DisableInputPort", layer, port, 0, 0);
}
/* Changes the shown flag only; a port that was never enabled can be shown here without an error. */
FAKE_API MI_S32 MI_DISP_ShowInputPort(MI_DISP_LAYER layer, MI_DISP_INPUTPORT port)
{
    return port_flag("MI_DISP_ShowInputPort", layer, port, 1, 1);
}
FAKE_API MI_S32 MI_DISP_HideInputPort(MI_DISP_LAYER layer, MI_DISP_INPUTPORT port)
{
    return port_flag("MI_DISP_HideInputPort", layer, port, 1, 0);
}
FAKE_API MI_S32 MI_DISP_SetInputPortSyncMode(MI_DISP_LAYER layer, MI_DISP_INPUTPORT port, MI_U32 mode)
{
    /* The mode appears in the log but is not kept, and MI_DISP_QueryInputPortStat does not report
       it. */
    SIMPLE("MI_DISP_SetInputPortSyncMode", "%u, %u, %u", layer, port, mode);
}
FAKE_API MI_S32 MI_DISP_ClearInputPortBuffer(MI_DISP_LAYER layer, MI_DISP_INPUTPORT port, MI_BOOL clearAll)
{
    SIMPLE("MI_DISP_ClearInputPortBuffer", "%u, %u, %u", layer, port, clearAll);
}

/* Reports the two flags that port_flag keeps. status is written only on success, so after an error
   the caller's record is as it was. */
FAKE_API MI_S32 MI_DISP_QueryInputPortStat(MI_DISP_LAYER layer, MI_DISP_INPUTPORT port,
                                           MI_DISP_QueryChannelStatus_t* status)
{
    MI_S32 rc = fake_begin("MI_DISP_QueryInputPortStat", "%u, %u", layer, port);
    InPort* p = inport(layer, port);
    if (rc == 0) {
        if (p && status) {
            status->bEnable = (MI_BOOL)p->enabled;
            /* 1 for a shown port and 0 for a hidden one. */
            status->eStatus = (MI_U32)p->shown;
        } else {
            rc = ERR_ILLEGAL;
        }
    }
    fake_end();
    return rc;
}

/* Uses fake_lock instead of fake_begin, so asking adds no log line and uses up no injected error.
   A port outside the table reads as 0. */
FAKE_API int mi_fake_disp_port_enabled(MI_DISP_LAYER layer, MI_DISP_INPUTPORT port)
{
    fake_lock();
    InPort* p = inport(layer, port);
    int on = p ? p->enabled : 0;
    fake_end();
    return on;
}

FAKE_API int mi_fake_disp_port_shown(MI_DISP_LAYER layer, MI_DISP_INPUTPORT port)
{
    fake_lock();
    InPort* p = inport(layer, port);
    int on = p ? p->shown : 0;
    fake_end();
    return on;
}

/* ------------------------------------------------------------ DIVP */

static MI_S32 divp_attr(const char* name, MI_DIVP_CHN chn, const MI_DIVP_ChnAttr_t* a)
{
    /* Creating a channel and changing its attributes do the same thing here, apart from the logged
       name. A change is therefore accepted for a channel that was never created. */
    MI_S32 rc = fake_begin(name, "%u, max=%ux%u mirror=%u/%u crop=(%u, %u, %u, %u)", chn, a ? a->u32MaxWidth : 0u,
                           a ? a->u32MaxHeight : 0u, a ? a->bHorMirror : 0u, a ? a->bVerMirror : 0u,
                           a ? a->stCropRect.u16X : 0u, a ? a->stCropRect.u16Y : 0u, a ? a->stCropRect.u16Width : 0u,
                           a ? a->stCropRect.u16Height : 0u);
    if (rc == 0) {
        /* Channels 0 to 15 have a slot; a higher number or a null record gives ERR_ILLEGAL. */
        if (a && chn < MAX_DIVP)
            g_divp_attr[chn] = *a;
        else
            rc = ERR_ILLEGAL;
    }
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_DIVP_CreateChn(MI_DIVP_CHN chn, const MI_DIVP_ChnAttr_t* a)
{
    return divp_attr("MI_DIVP_CreateChn", chn, a);
}

FAKE_API MI_S32 MI_DIVP_SetChnAttr(MI_DIVP_CHN chn, const MI_DIVP_ChnAttr_t* a)
{
    return divp_attr("MI_DIVP_SetChnAttr", chn, a);
}

FAKE_API MI_S32 MI_DIVP_StartChn(MI_DIVP_CHN chn) { SIMPLE("MI_DIVP_StartChn", "%u", chn); }
FAKE_API MI_S32 MI_DIVP_StopChn(MI_DIVP_CHN chn) { SIMPLE("MI_DIVP_StopChn", "%u", chn); }
/* Only logged: the output port record stays, and MI_DIVP_GetOutputPortAttr still answers it after
   the channel is destroyed. */
FAKE_API MI_S32 MI_DIVP_DestroyChn(MI_DIVP_CHN chn) { SIMPLE("MI_DIVP_DestroyChn", "%u", chn); }

/* Stores the output size and formats for the getter below. The channel need not exist or be
   started. */
FAKE_API MI_S32 MI_DIVP_SetOutputPortAttr(MI_DIVP_CHN chn, const MI_DIVP_OutputPortAttr_t* a)
{
    MI_S32 rc = fake_begin("MI_DIVP_SetOutputPortAttr", "%u, %ux%u fmt %u comp %u", chn, a ? a->u32Width : 0u,
                           a ? a->u32Height : 0u, a ? a->ePixelFormat : 0u, a ? a->eCompMode : 0u);
    if (rc == 0) {
        if (a && chn < MAX_DIVP)
            g_divp_out[chn] = *a;
        else
            rc = ERR_ILLEGAL;
    }
    fake_end();
    return rc;
}

/* Gives back the last stored record, or zeros with code 0 for a channel that was never set up. */
FAKE_API MI_S32 MI_DIVP_GetOutputPortAttr(MI_DIVP_CHN chn, MI_DIVP_OutputPortAttr_t* a)
{
    MI_S32 rc = fake_begin("MI_DIVP_GetOutputPortAttr", "%u", chn);
    if (rc == 0) {
        if (a && chn < MAX_DIVP)
            *a = g_divp_out[chn];
        else
            rc = ERR_ILLEGAL;
    }
    fake_end();
    return rc;
}

/* ------------------------------------------------------------ PANEL */

FAKE_API MI_S32 MI_PANEL_Init(MI_U32 linkType) { SIMPLE("MI_PANEL_Init", "%u", linkType); }
FAKE_API MI_S32 MI_PANEL_DeInit(void) { SIMPLE("MI_PANEL_DeInit", "%s", ""); }

FAKE_API MI_S32 MI_PANEL_SetPanelParam(const MI_PANEL_ParamConfig_t* p)
{
    /* The precision limits the name in the log to 47 characters, so a longer one is cut there. */
    MI_S32 rc = fake_begin("MI_PANEL_SetPanelParam", "\"%.47s\", link=%u, %ux%u", p ? p->m_pPanelName : "",
                           p ? p->eLinkType : 0u, p ? p->u16Width : 0u, p ? p->u16Height : 0u);
    if (rc == 0) {
        if (p) {
            /* Copies the record itself; anything its pointers lead to still belongs to the caller. */
            g_panel = *p;
            g_panel_set = 1;
        } else {
            rc = ERR_ILLEGAL;
        }
    }
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_PANEL_SetMipiDsiConfig(const MI_PANEL_MipiDsiConfig_t* c)
{
    MI_S32 rc = fake_begin("MI_PANEL_SetMipiDsiConfig", "lanes=%u, format=%u, cmd=%u", c ? c->m_eLaneNum : 0u,
                           c ? c->m_eFormat : 0u, c ? c->m_u32CmdBufSize : 0u);
    if (rc == 0) {
        if (c) {
            /* This copy still holds the caller's command pointer. The bytes behind it are
               duplicated below, so that they can be read after the caller has released or changed
               them. */
            g_mipi = *c;
            g_mipi_set = 1;
            /* The old commands go first, so a configuration without any does not keep those of the
               one before. */
            free(g_mipi_cmd);
            g_mipi_cmd = NULL;
            g_mipi_cmd_len = 0;
            if (c->m_pCmdBuff && c->m_u32CmdBufSize) {
                g_mipi_cmd = malloc(c->m_u32CmdBufSize);
                /* If there is no memory the configuration counts as set all the same, with a
                   command length of 0 and no error. */
                if (g_mipi_cmd) {
                    memcpy(g_mipi_cmd, c->m_pCmdBuff, c->m_u32CmdBufSize);
                    g_mipi_cmd_len = c->m_u32CmdBufSize;
                }
            }
        } else {
            rc = ERR_ILLEGAL;
        }
    }
    fake_end();
    return rc;
}

/* The pins are only logged, the first in hexadecimal and the rest in decimal. */
FAKE_API MI_S32 MI_PANEL_GPIO_Init(const MI_PANEL_GpioConfig_t* c)
{
    SIMPLE("MI_PANEL_GPIO_Init", "{0x%X, %u, %u, %u, %u, %u}", c ? c->u16GpioBL : 0u, c ? c->u16GpioRST : 0u,
           c ? c->u16GpioSCK : 0u, c ? c->u16GpioSDA : 0u, c ? c->u16GpioCS : 0u, c ? c->u16GpioEN : 0u);
}

FAKE_API MI_S32 MI_PANEL_SetGpioStatus(MI_U16 gpio, MI_BOOL high)
{
    SIMPLE("MI_PANEL_SetGpioStatus", "%u, %u", gpio, high);
}

/* Keeps no list of the words sent; their order can be read from the call log, where each has at
   least four hex digits. */
FAKE_API MI_S32 MI_PANEL_SetCmd(MI_U32 word, MI_U32 bits) { SIMPLE("MI_PANEL_SetCmd", "0x%04X, %u", word, bits); }

/* Returns 0 when a record was set and -1 otherwise. out is filled in both cases, with zeros in the
   second, and may be null to ask only for the result. */
FAKE_API int mi_fake_panel_param(MI_PANEL_ParamConfig_t* out)
{
    fake_lock();
    int rc = g_panel_set ? 0 : -1;
    if (out)
        *out = g_panel;
    fake_end();
    return rc;
}

/* Each of the output pointers may be null. Read the command bytes through cmd: the pointer inside
   *out is the one the setter was given, not the stored copy. */
FAKE_API int mi_fake_panel_mipi(MI_PANEL_MipiDsiConfig_t* out, unsigned char* cmd, size_t max, size_t* count)
{
    fake_lock();
    int rc = g_mipi_set ? 0 : -1;
    if (out)
        *out = g_mipi;
    /* Copies at most max bytes, while count reports the full length. With 64 bytes stored and max
       16, the caller gets 16 bytes and a count of 64, which shows that some are missing. */
    if (cmd && g_mipi_cmd)
        memcpy(cmd, g_mipi_cmd, g_mipi_cmd_len < max ? g_mipi_cmd_len : max);
    if (count)
        *count = g_mipi_cmd_len;
    fake_end();
    return rc;
}

/* ------------------------------------------------------------ VDEC */

FAKE_API MI_S32 MI_VDEC_InitDev(const MI_VDEC_InitParam_t* p)
{
    SIMPLE("MI_VDEC_InitDev", "%u", p ? p->bDisableLowLatency : 0u);
}
FAKE_API MI_S32 MI_VDEC_DeInitDev(void) { SIMPLE("MI_VDEC_DeInitDev", "%s", ""); }
FAKE_API MI_S32 MI_VDEC_CreateChn(MI_VDEC_CHN chn, const MI_VDEC_ChnAttr_t* a)
{
    /* Logs the attributes for a later look at the call, but stores nothing and accepts any channel
       number or codec type. A null record appears as zeros. */
    SIMPLE("MI_VDEC_CreateChn", "%u, codec=%u buf=%u prio=%u %ux%u mode=%u dpb=%u ref=%u", chn,
           a ? a->eCodecType : 0u, a ? a->u32BufSize : 0u, a ? a->u32Priority : 0u, a ? a->u32PicWidth : 0u,
           a ? a->u32PicHeight : 0u, a ? a->eVideoMode : 0u, a ? a->eDpbBufMode : 0u, a ? a->u32RefFrameNum : 0u);
}
FAKE_API MI_S32 MI_VDEC_StartChn(MI_VDEC_CHN chn) { SIMPLE("MI_VDEC_StartChn", "%u", chn); }
FAKE_API MI_S32 MI_VDEC_StopChn(MI_VDEC_CHN chn) { SIMPLE("MI_VDEC_StopChn", "%u", chn); }
FAKE_API MI_S32 MI_VDEC_DestroyChn(MI_VDEC_CHN chn) { SIMPLE("MI_VDEC_DestroyChn", "%u", chn); }
FAKE_API MI_S32 MI_VDEC_SetOutputPortAttr(MI_VDEC_CHN chn, const MI_VDEC_OutputPortAttr_t* a)
{
    SIMPLE("MI_VDEC_SetOutputPortAttr", "%u, %ux%u", chn, a ? a->u16Width : 0u, a ? a->u16Height : 0u);
}
/* Logs the length, time stamp and end flags; the stream bytes are neither read nor kept, and
   nothing is decoded. timeoutMs is logged too, but the call doesn't wait. */
FAKE_API MI_S32 MI_VDEC_SendStream(MI_VDEC_CHN chn, const MI_VDEC_VideoStream_t* s, MI_S32 timeoutMs)
{
    /* The time stamp is cast because %llu needs an unsigned long long, whatever type MI_U64 is
       built on. */
    SIMPLE("MI_VDEC_SendStream", "%u, len=%u pts=%llu eof=%u eos=%u, %d", chn, s ? s->u32Len : 0u,
           s ? (unsigned long long)s->u64PTS : 0ull, s ? s->bEndOfFrame : 0u, s ? s->bEndOfStream : 0u, timeoutMs);
}
