/* MI_SYS of the stand-in: memory blocks, channel ports and their buffers. */
#include <stdlib.h>
#include <string.h>

#include "mi_fake_internal.h"

#define ERR_NO_BUF ((MI_S32)0xA0092012)
#define ERR_ILLEGAL ((MI_S32)0xA0092003)
#define ERR_UNEXIST ((MI_S32)0xA0092005)

static MI_U64 g_uuid;
static int g_no_buffer;

typedef struct {
    MI_ModuleId_e mod;
    MI_U32 dev, chn, port;
    unsigned puts, injects;
    MI_U32 width, height, stride, format;
    unsigned char* data;
    size_t size;
} Port;

#define MAX_PORTS 64
static Port g_ports[MAX_PORTS];
static int g_nports;

typedef struct {
    MI_SYS_BUF_HANDLE handle;
    MI_PHY phys;
    size_t size;
    MI_U32 width, height, stride, format;
    Port* port;
} OutBuf;

#define MAX_BUFS 64
static OutBuf g_bufs[MAX_BUFS];
static MI_SYS_BUF_HANDLE g_next_handle = 1;

void fake_ports_reset(void)
{
    for (int i = 0; i < g_nports; i++)
        free(g_ports[i].data);
    memset(g_ports, 0, sizeof g_ports);
    g_nports = 0;
    /* The blocks behind the buffers are gone with the memory reset. */
    memset(g_bufs, 0, sizeof g_bufs);
    g_next_handle = 1;
    g_no_buffer = 0;
    g_uuid = 0x0123456789ABCDEFull;
}

static Port* find_port(MI_ModuleId_e mod, MI_U32 dev, MI_U32 chn, MI_U32 port, int create)
{
    for (int i = 0; i < g_nports; i++) {
        Port* p = &g_ports[i];
        if (p->mod == mod && p->dev == dev && p->chn == chn && p->port == port)
            return p;
    }
    if (!create || g_nports == MAX_PORTS)
        return NULL;
    Port* p = &g_ports[g_nports++];
    p->mod = mod;
    p->dev = dev;
    p->chn = chn;
    p->port = port;
    return p;
}

#define PORT_FMT "{%d, %u, %u, %u}"
#define PORT_ARGS(p) (p) ? (int)(p)->eModId : -1, (p) ? (p)->u32DevId : 0u, (p) ? (p)->u32ChnId : 0u, (p) ? (p)->u32PortId : 0u

FAKE_API MI_S32 MI_SYS_Init(void)
{
    MI_S32 rc = fake_begin("MI_SYS_Init", NULL);
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_SYS_Exit(void)
{
    MI_S32 rc = fake_begin("MI_SYS_Exit", NULL);
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_SYS_ReadUuid(MI_U64* uuid)
{
    MI_S32 rc = fake_begin("MI_SYS_ReadUuid", NULL);
    if (rc == 0) {
        if (uuid)
            *uuid = g_uuid;
        else
            rc = ERR_ILLEGAL;
    }
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_SYS_ConfigPrivateMMAPool(const MI_SYS_GlobalPrivPoolConfig_t* c)
{
    MI_S32 rc = fake_begin("MI_SYS_ConfigPrivateMMAPool", "type=%u, create=%u, module=%d, dev=%u, heap=%u",
                           c ? c->eConfigType : 0u, c ? c->bCreate : 0u, c ? (int)c->stPreDevPrivPoolConfig.eModule : -1,
                           c ? c->stPreDevPrivPoolConfig.u32Devid : 0u,
                           c ? c->stPreDevPrivPoolConfig.u32PrivateHeapSize : 0u);
    if (rc == 0 && !c)
        rc = ERR_ILLEGAL;
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_SYS_MMA_Alloc(const MI_U8* name, MI_U32 size, MI_PHY* phys)
{
    MI_S32 rc = fake_begin("MI_SYS_MMA_Alloc", "\"%s\", %u", name ? (const char*)name : "", size);
    if (rc == 0) {
        MI_PHY p = phys ? fake_mem_alloc(size, 1) : 0;
        if (p == 0)
            rc = ERR_ILLEGAL;
        else
            *phys = p;
    }
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_SYS_MMA_Free(MI_PHY phys)
{
    MI_S32 rc = fake_begin("MI_SYS_MMA_Free", "0x%llx", (unsigned long long)phys);
    if (rc == 0 && fake_mem_free(phys) != 0)
        rc = ERR_UNEXIST;
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_SYS_Mmap(MI_PHY phys, MI_U32 size, void** virt, MI_BOOL cached)
{
    MI_S32 rc = fake_begin("MI_SYS_Mmap", "0x%llx, %u, %u", (unsigned long long)phys, size, cached);
    if (rc == 0) {
        unsigned char* v = virt ? fake_mem_virt(phys, size) : NULL;
        if (!v)
            rc = ERR_ILLEGAL;
        else
            *virt = v;
    }
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_SYS_Munmap(void* virt, MI_U32 size)
{
    /* The block list is read under the fake's lock: other threads free
     * blocks while this one logs its call. */
    fake_lock();
    const MI_PHY phys = fake_mem_phys(virt);
    fake_end();
    MI_S32 rc = fake_begin("MI_SYS_Munmap", "0x%llx, %u", (unsigned long long)phys, size);
    if (rc == 0 && fake_mem_phys(virt) == 0)
        rc = ERR_ILLEGAL;
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_SYS_FlushInvCache(void* virt, MI_U32 size)
{
    fake_lock();
    const MI_PHY phys = fake_mem_phys(virt);
    fake_end();
    MI_S32 rc = fake_begin("MI_SYS_FlushInvCache", "0x%llx, %u", (unsigned long long)phys, size);
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_SYS_SetChnOutputPortDepth(const MI_SYS_ChnPort_t* port, MI_U32 userDepth, MI_U32 bufDepth)
{
    MI_S32 rc = fake_begin("MI_SYS_SetChnOutputPortDepth", PORT_FMT ", %u, %u", PORT_ARGS(port), userDepth, bufDepth);
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_SYS_BindChnPort(const MI_SYS_ChnPort_t* src, const MI_SYS_ChnPort_t* dst, MI_U32 srcFps,
                                   MI_U32 dstFps)
{
    MI_S32 rc = fake_begin("MI_SYS_BindChnPort", PORT_FMT ", " PORT_FMT ", %u, %u", PORT_ARGS(src), PORT_ARGS(dst),
                           srcFps, dstFps);
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_SYS_UnBindChnPort(const MI_SYS_ChnPort_t* src, const MI_SYS_ChnPort_t* dst)
{
    MI_S32 rc = fake_begin("MI_SYS_UnBindChnPort", PORT_FMT ", " PORT_FMT, PORT_ARGS(src), PORT_ARGS(dst));
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_SYS_ChnInputPortGetBuf(const MI_SYS_ChnPort_t* port, const MI_SYS_BufConf_t* conf,
                                          MI_SYS_BufInfo_t* info, MI_SYS_BUF_HANDLE* handle, MI_S32 timeoutMs)
{
    MI_S32 rc = fake_begin("MI_SYS_ChnInputPortGetBuf", PORT_FMT ", %ux%u fmt %u, %d", PORT_ARGS(port),
                           conf ? conf->stFrameCfg.u16Width : 0u, conf ? conf->stFrameCfg.u16Height : 0u,
                           conf ? conf->stFrameCfg.eFormat : 0u, timeoutMs);
    if (rc == 0 && (!port || !conf || !info || !handle))
        rc = ERR_ILLEGAL;
    if (rc == 0 && g_no_buffer)
        rc = ERR_NO_BUF;
    OutBuf* slot = NULL;
    for (int i = 0; rc == 0 && i < MAX_BUFS && !slot; i++)
        if (g_bufs[i].handle == 0)
            slot = &g_bufs[i];
    if (rc == 0 && !slot)
        rc = ERR_NO_BUF;
    if (rc == 0) {
        MI_U32 w = conf->stFrameCfg.u16Width, h = conf->stFrameCfg.u16Height;
        MI_U32 align = conf->stFrameCfg.stFrameBufExtraConf.u16BufHAlignment;
        if (align < 16)
            align = 16;
        MI_U32 stride = (w + align - 1) / align * align;
        size_t luma = (size_t)stride * h, size = luma + (size_t)stride * ((h + 1) / 2);
        MI_PHY phys = fake_mem_alloc(size ? size : 1, 0);
        Port* p = find_port(port->eModId, port->u32DevId, port->u32ChnId, port->u32PortId, 1);
        if (!phys || !p) {
            if (phys)
                fake_mem_free(phys);
            rc = ERR_NO_BUF;
        } else {
            unsigned char* virt = fake_mem_virt(phys, size);
            slot->handle = g_next_handle++;
            slot->phys = phys;
            slot->size = size;
            slot->width = w;
            slot->height = h;
            slot->stride = stride;
            slot->format = conf->stFrameCfg.eFormat;
            slot->port = p;
            memset(info, 0, sizeof *info);
            info->eBufType = conf->eBufType;
            info->u64Pts = conf->u64TargetPts;
            MI_SYS_FrameData_t* fd = &info->stFrameData;
            fd->ePixelFormat = conf->stFrameCfg.eFormat;
            fd->u16Width = (MI_U16)w;
            fd->u16Height = (MI_U16)h;
            fd->pVirAddr[0] = virt;
            fd->pVirAddr[1] = virt + luma;
            fd->phyAddr[0] = phys;
            fd->phyAddr[1] = phys + luma;
            fd->u32Stride[0] = stride;
            fd->u32Stride[1] = stride;
            fd->u32BufSize = (MI_U32)size;
            fd->stContentCropWindow.u16Width = (MI_U16)w;
            fd->stContentCropWindow.u16Height = (MI_U16)h;
            *handle = slot->handle;
        }
    }
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_SYS_ChnInputPortPutBuf(MI_SYS_BUF_HANDLE handle, const MI_SYS_BufInfo_t* info, MI_BOOL drop)
{
    MI_S32 rc = fake_begin("MI_SYS_ChnInputPortPutBuf", "%d, %u", handle, drop);
    (void)info;
    OutBuf* b = NULL;
    for (int i = 0; i < MAX_BUFS && !b; i++)
        if (handle != 0 && g_bufs[i].handle == handle)
            b = &g_bufs[i];
    if (rc == 0 && !b)
        rc = ERR_UNEXIST;
    if (b) {
        /* Given back even when the call is made to fail: the buffer is the
         * port's again either way. */
        if (rc == 0 && !drop) {
            Port* p = b->port;
            unsigned char* copy = malloc(b->size);
            if (copy) {
                memcpy(copy, fake_mem_virt(b->phys, b->size), b->size);
                free(p->data);
                p->data = copy;
                p->size = b->size;
                p->width = b->width;
                p->height = b->height;
                p->stride = b->stride;
                p->format = b->format;
                p->puts++;
            }
        }
        fake_mem_free(b->phys);
        memset(b, 0, sizeof *b);
    }
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_SYS_ChnOutputPortPutBuf(MI_SYS_BUF_HANDLE handle)
{
    MI_S32 rc = fake_begin("MI_SYS_ChnOutputPortPutBuf", "%d", handle);
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_SYS_ChnPortInjectBuf(MI_SYS_BUF_HANDLE handle, const MI_SYS_ChnPort_t* port)
{
    MI_S32 rc = fake_begin("MI_SYS_ChnPortInjectBuf", "%d, " PORT_FMT, handle, PORT_ARGS(port));
    if (rc == 0 && !port)
        rc = ERR_ILLEGAL;
    if (rc == 0) {
        Port* p = find_port(port->eModId, port->u32DevId, port->u32ChnId, port->u32PortId, 1);
        if (p)
            p->injects++;
    }
    fake_end();
    return rc;
}

/* ------------------------------------------------------------ control */

FAKE_API void mi_fake_port_no_buffer(int none)
{
    fake_lock();
    g_no_buffer = none;
    fake_end();
}

FAKE_API int mi_fake_port_picture(MI_ModuleId_e mod, MI_U32 dev, MI_U32 chn, MI_U32 port, mi_fake_picture_t* out)
{
    memset(out, 0, sizeof *out);
    int rc = -1;
    fake_lock();
    Port* p = find_port(mod, dev, chn, port, 0);
    if (p && p->data) {
        out->data = malloc(p->size);
        if (out->data) {
            memcpy(out->data, p->data, p->size);
            out->size = p->size;
            out->width = p->width;
            out->height = p->height;
            out->stride = p->stride;
            out->format = p->format;
            out->puts = p->puts;
            rc = 0;
        }
    }
    fake_end();
    return rc;
}

FAKE_API unsigned mi_fake_port_puts(MI_ModuleId_e mod, MI_U32 dev, MI_U32 chn, MI_U32 port)
{
    fake_lock();
    Port* p = find_port(mod, dev, chn, port, 0);
    unsigned n = p ? p->puts : 0;
    fake_end();
    return n;
}

FAKE_API unsigned mi_fake_port_injects(MI_ModuleId_e mod, MI_U32 dev, MI_U32 chn, MI_U32 port)
{
    fake_lock();
    Port* p = find_port(mod, dev, chn, port, 0);
    unsigned n = p ? p->injects : 0;
    fake_end();
    return n;
}

FAKE_API unsigned mi_fake_port_buffers_out(void)
{
    unsigned n = 0;
    fake_lock();
    for (int i = 0; i < MAX_BUFS; i++)
        n += g_bufs[i].handle != 0;
    fake_end();
    return n;
}

FAKE_API void mi_fake_set_uuid(MI_U64 id)
{
    fake_lock();
    g_uuid = id;
    fake_end();
}
