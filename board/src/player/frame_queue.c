/* Frame rings between a decoder and its playing thread, their contiguous
 * picture buffers, and the back end's memory and hardware-picture calls. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mi_sys.h"
#include "player_internal.h"

/* Keeps decoded frames in a ring of slots between one writer and one reader. The writer takes a
   slot with frame_queue_peek_writable, fills it and makes it visible with frame_queue_push; the
   reader looks at a slot and gives it up with frame_queue_next. Waiting calls return NULL once the
   linked packet queue is aborted. With keep_shown the last shown frame stays in the ring, and
   shown marks it as already used. Slots can also own a physically contiguous buffer. */
int frame_queue_init(MmFrameQueue* q, MmPacketQueue* packets, int slots, int keep_last)
{
    memset(q, 0, sizeof *q);
    pthread_mutex_init(&q->mutex, NULL);
    zel_cond_init_monotonic(&q->cond);
    q->packets = packets;
    q->capacity = slots < MM_FRAME_QUEUE_MAX ? slots : MM_FRAME_QUEUE_MAX;
    if (q->capacity < 0)
        q->capacity = 0;
    q->keep_shown = keep_last != 0;
    for (int i = 0; i < q->capacity; i++) {
        q->slots[i].frame = dl_av_frame_alloc();
        /* Frames made before the failure stay in their slots; release_slots frees them and skips
           the empty ones. */
        if (!q->slots[i].frame)
            return -12;
    }
    return 0;
}

/* Called with the ring's lock held, so the order is ring first, packet queue second. Taking them
   the other way round could deadlock. */
static int aborted(MmFrameQueue* q)
{
    /* Read under the packet queue's own lock. */
    pthread_mutex_lock(&q->packets->mutex);
    int a = q->packets->aborted;
    pthread_mutex_unlock(&q->packets->mutex);
    return a;
}

/* Lets waiting threads look at the abort flag again; setting that flag does not wake them by
   itself. */
void frame_queue_signal(MmFrameQueue* q)
{
    pthread_mutex_lock(&q->mutex);
    printf("send frm signal\n");
    pthread_cond_broadcast(&q->cond);
    pthread_mutex_unlock(&q->mutex);
}

/* The indices change under the ring's lock, so a flush from the API's
 * thread never meets a half-moved ring. */
MmFrameSlot* frame_queue_peek(MmFrameQueue* q)
{
    pthread_mutex_lock(&q->mutex);
    /* Skips the kept frame: with capacity 3, read_pos 2 and shown 1 this is slot 0. It neither
       waits nor checks that a frame is there. */
    MmFrameSlot* s = q->capacity ? &q->slots[(q->read_pos + q->shown) % q->capacity] : &q->slots[0];
    pthread_mutex_unlock(&q->mutex);
    return s;
}

MmFrameSlot* frame_queue_peek_next(MmFrameQueue* q)
{
    pthread_mutex_lock(&q->mutex);
    MmFrameSlot* s = q->capacity ? &q->slots[(q->read_pos + q->shown + 1) % q->capacity] : &q->slots[0];
    pthread_mutex_unlock(&q->mutex);
    return s;
}

MmFrameSlot* frame_queue_peek_last(MmFrameQueue* q)
{
    pthread_mutex_lock(&q->mutex);
    MmFrameSlot* s = &q->slots[q->read_pos];
    pthread_mutex_unlock(&q->mutex);
    return s;
}

MmFrameSlot* frame_queue_peek_writable(MmFrameQueue* q)
{
    pthread_mutex_lock(&q->mutex);
    while (q->count >= q->capacity && !aborted(q))
        pthread_cond_wait(&q->cond, &q->mutex);
    /* The slot is filled outside the lock; the reader doesn't count it until frame_queue_push. */
    MmFrameSlot* s = aborted(q) ? NULL : &q->slots[q->write_pos];
    pthread_mutex_unlock(&q->mutex);
    return s;
}

MmFrameSlot* frame_queue_peek_readable(MmFrameQueue* q)
{
    pthread_mutex_lock(&q->mutex);
    while (q->count - q->shown <= 0 && !aborted(q)) {
        printf("wait for frame\n");
        pthread_cond_wait(&q->cond, &q->mutex);
    }
    MmFrameSlot* s = aborted(q) ? NULL : &q->slots[(q->read_pos + q->shown) % q->capacity];
    pthread_mutex_unlock(&q->mutex);
    return s;
}

void frame_queue_push(MmFrameQueue* q)
{
    pthread_mutex_lock(&q->mutex);
    if (q->capacity) {
        if (++q->write_pos == q->capacity)
            q->write_pos = 0;
        q->count++;
    }
    pthread_cond_signal(&q->cond);
    pthread_mutex_unlock(&q->mutex);
}

void frame_queue_next(MmFrameQueue* q, MmPlayer* record)
{
    pthread_mutex_lock(&q->mutex);
    /* The first call just marks the frame as shown and keeps it; the next call releases it. With 3
       frames, the first call leaves count at 3 and 2 remaining. */
    if (q->keep_shown && !q->shown) {
        q->shown = 1;
        pthread_mutex_unlock(&q->mutex);
        return;
    }
    /* A flush may have emptied the ring since the reader's last look. */
    if (!q->capacity || q->count == 0) {
        pthread_mutex_unlock(&q->mutex);
        return;
    }
    MmFrameSlot* s = &q->slots[q->read_pos];
    frame_queue_unref_item(s, record);
    if (++q->read_pos == q->capacity)
        q->read_pos = 0;
    q->count--;
    pthread_cond_signal(&q->cond);
    pthread_mutex_unlock(&q->mutex);
}

int frame_queue_nb_remaining(MmFrameQueue* q)
{
    pthread_mutex_lock(&q->mutex);
    int n = q->count - q->shown;
    pthread_mutex_unlock(&q->mutex);
    return n;
}

int64_t frame_queue_last_pos(MmFrameQueue* q)
{
    pthread_mutex_lock(&q->mutex);
    MmFrameSlot* s = &q->slots[q->read_pos];
    /* A position from before a seek has an older generation and gives -1. */
    int64_t pos = q->shown && s->generation == q->packets->generation ? s->byte_pos : -1;
    pthread_mutex_unlock(&q->mutex);
    return pos;
}

void frame_queue_putbuf(AVFrame* frame, MmPlayer* record)
{
    if (frame && frame->width > 0 && frame->opaque && record && record->ops.video_putbuf)
        record->ops.video_putbuf(frame, record);
}

void frame_queue_unref_item(MmFrameSlot* slot, MmPlayer* record)
{
    if (!slot->frame)
        return;
    /* The hardware picture goes back first, because av_frame_unref clears the opaque pointer that
       leads to it. */
    frame_queue_putbuf(slot->frame, record);
    dl_av_frame_unref(slot->frame);
}

void frame_queue_free_mmu(MmFrameSlot* slot, MmPlayer* record)
{
    if (slot->pool_virt && slot->pool_phys && record && record->ops.sys_free) {
        record->ops.sys_free(slot->pool_virt, slot->pool_phys, slot->pool_size);
        /* Cleared so that a second call finds nothing to free. */
        slot->pool_virt = NULL;
        slot->pool_phys = 0;
        slot->pool_size = 0;
    }
}

void frame_queue_flush(MmFrameQueue* q, MmPlayer* record)
{
    pthread_mutex_lock(&q->mutex);
    /* Releases the queued pictures but keeps the frames and pool buffers for reuse. */
    for (int i = 0, pos = q->read_pos; i < q->count && q->capacity; i++) {
        frame_queue_unref_item(&q->slots[pos], record);
        if (++pos == q->capacity)
            pos = 0;
    }
    q->read_pos = q->shown = q->write_pos = q->count = 0;
    pthread_cond_broadcast(&q->cond);
    pthread_mutex_unlock(&q->mutex);
}

static void release_slots(MmFrameQueue* q, MmPlayer* record)
{
    /* Goes through all slots, not just the queued ones, since idle slots own frames and buffers
       too. */
    for (int i = 0; i < q->capacity; i++) {
        MmFrameSlot* s = &q->slots[i];
        if (s->frame) {
            frame_queue_unref_item(s, record);
            dl_av_frame_free(&s->frame);
        }
        frame_queue_free_mmu(s, record);
    }
}

void frame_queue_destory(MmFrameQueue* q, MmPlayer* record)
{
    pthread_mutex_lock(&q->mutex);
    release_slots(q, record);
    pthread_mutex_unlock(&q->mutex);
    /* No thread may still be using or waiting on the ring here. */
    pthread_mutex_destroy(&q->mutex);
    pthread_cond_destroy(&q->cond);
}

int video_flush_buffer(MmFrameQueue* q, MmPlayer* record)
{
    pthread_mutex_lock(&q->mutex);
    release_slots(q, record);
    /* With capacity 0 a push does nothing and a writer waits until abort. The lock stays valid,
       unlike after frame_queue_destory. */
    q->read_pos = q->shown = q->write_pos = q->count = q->capacity = 0;
    pthread_cond_broadcast(&q->cond);
    pthread_mutex_unlock(&q->mutex);
    return 0;
}

/* ------------------------------------------------------------ pool buffers */

int frame_pool_alloc(MmFrameSlot* slot, int size, MmPlayer* record)
{
    /* A buffer that is large enough is kept; otherwise it is replaced and its contents are lost. */
    if (slot->pool_size >= size && slot->pool_virt && slot->pool_phys)
        return 0;
    if (!record || !record->ops.sys_malloc)
        return -1;
    if (slot->pool_virt && slot->pool_phys && record->ops.sys_free)
        record->ops.sys_free(slot->pool_virt, slot->pool_phys, slot->pool_size);
    slot->pool_virt = NULL;
    slot->pool_phys = 0;
    /* Rounded up to whole 4096-byte pages: 5000 becomes 8192. */
    slot->pool_size = (size + 4095) / 4096 * 4096;
    if (record->ops.sys_malloc("#frame", &slot->pool_virt, &slot->pool_phys, slot->pool_size) != 0) {
        printf("frame_pool_alloc failed! size=%d\n", slot->pool_size);
        slot->pool_virt = NULL;
        slot->pool_phys = 0;
        slot->pool_size = 0;
        return -1;
    }
    return 0;
}

int mm_sys_malloc(const char* name, void** virt, uint64_t* phys, int size)
{
    MI_PHY p = 0;
    if (MI_SYS_MMA_Alloc((const MI_U8*)name, (MI_U32)size, &p) != MI_SUCCESS) {
        printf("MI_SYS_MMA_Alloc Falied!\n");
        return -1;
    }
    void* v = NULL;
    if (MI_SYS_Mmap(p, (MI_U32)size, &v, 1) != MI_SUCCESS) {
        printf("MI_SYS_Mmap Falied!\n");
        /* Gives the physical block back when it can't be mapped; the caller's outputs stay
           untouched. */
        MI_SYS_MMA_Free(p);
        return -1;
    }
    *virt = v;
    *phys = p;
    return 0;
}

int mm_sys_free(void* virt, uint64_t phys, int size)
{
    /* The cache is flushed while the mapping still exists; unmapping and freeing follow in that
       order. */
    MI_SYS_FlushInvCache(virt, (MI_U32)size);
    if (MI_SYS_Munmap(virt, (MI_U32)size) != MI_SUCCESS) {
        printf("MI_SYS_Munmap Falied!\n");
        return -1;
    }
    if (MI_SYS_MMA_Free(phys) != MI_SUCCESS) {
        printf("MI_SYS_MMA_Free Falied!\n");
        return -1;
    }
    return 0;
}

int mm_video_putbuf(AVFrame* frame, MmPlayer* record)
{
    (void)record;
    MmVdecDesc* desc = frame ? frame->opaque : NULL;
    if (!desc)
        return 0;
    /* A zero handle means there is no driver buffer to return; the descriptor is freed either way. */
    if (desc->handle != 0 && MI_SYS_ChnOutputPortPutBuf(desc->handle) != MI_SUCCESS)
        printf("frame_queue_putbuf failed!\n");
    free(desc);
    /* Makes a second call for the same frame do nothing. */
    frame->opaque = NULL;
    return 0;
}
