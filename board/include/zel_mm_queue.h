/* Board support library: the media player's packet queues (compressed
 * packets from the demultiplexer to a decoder), frame rings (decoded frames
 * from a decoder to its playing thread) and physically contiguous picture
 * buffers. Needs the FFmpeg headers. */
#ifndef ZEL_MM_QUEUE_H
#define ZEL_MM_QUEUE_H

#include <libavcodec/packet.h>
#include <libavutil/frame.h>
#include <pthread.h>
#include <stdint.h>

#include "zel_assets_api.h"
#include "zel_mm_player.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MmPacketNode {
    AVPacket pkt; /* owns the packet's buffer reference */
    struct MmPacketNode* next;
} MmPacketNode;

typedef struct {
    MmPacketNode* head;
    MmPacketNode* tail;
    int count;
    int bytes;      /* payload sizes plus 80 per node */
    int aborted;    /* readers get -1 from then on */
    int generation; /* 0, never changed */
    pthread_mutex_t mutex;
    pthread_cond_t cond;
} MmPacketQueue;

/* A packet queue's node costs this much beyond its payload. */
#define MM_PACKET_NODE_COST 80

ZEL_ASSETS_API int packet_queue_init(MmPacketQueue* q);
/* Takes over the packet's reference; -1 (the packet not queued, still the
 * caller's) when no node could be allocated. */
ZEL_ASSETS_API int packet_queue_put(MmPacketQueue* q, AVPacket* pkt);
/* 1 a packet was moved into `pkt`; 0 empty and not blocking; -1 aborted. */
ZEL_ASSETS_API int packet_queue_get(MmPacketQueue* q, AVPacket* pkt, int block);
/* An empty packet of the stream: the decoder returns what it holds. */
ZEL_ASSETS_API int packet_queue_put_nullpacket(MmPacketQueue* q, int stream_index);
ZEL_ASSETS_API void packet_queue_flush(MmPacketQueue* q);
ZEL_ASSETS_API void packet_queue_destroy(MmPacketQueue* q);
ZEL_ASSETS_API void packet_queue_abort(MmPacketQueue* q);

#define MM_FRAME_QUEUE_MAX 16

typedef struct {
    AVFrame* frame;
    int generation;
    double time;   /* seconds; NaN without a time stamp */
    double length; /* seconds */
    int64_t byte_pos;
    int width, height, format;
    int aspect_num, aspect_den;
    void* pool_virt;    /* the slot's contiguous buffer, or null */
    uint64_t pool_phys; /* its physical address, or 0 */
    int data_size;      /* bytes of the picture copied into it */
    int pool_size;      /* bytes allocated, a multiple of 4096 */
} MmFrameSlot;

typedef struct {
    MmFrameSlot slots[MM_FRAME_QUEUE_MAX];
    int read_pos;   /* the frame shown last (or next, while `shown` is 0) */
    int write_pos;  /* the slot the producer writes next */
    int count;      /* written and not yet released */
    int capacity;   /* at most 16 */
    int keep_shown; /* the frame shown last stays until the next is shown */
    int shown;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    MmPacketQueue* packets; /* its abort ends every wait */
} MmFrameQueue;

/* 0; -12 when a frame cannot be allocated. At most 16 slots. */
ZEL_ASSETS_API int frame_queue_init(MmFrameQueue* q, MmPacketQueue* packets, int slots, int keep_last);
ZEL_ASSETS_API void frame_queue_destory(MmFrameQueue* q, MmPlayer* record);
/* Releases every frame written and not released; the ring starts over. */
ZEL_ASSETS_API void frame_queue_flush(MmFrameQueue* q, MmPlayer* record);
/* Releases every slot and its buffer for good (capacity becomes 0). */
ZEL_ASSETS_API int video_flush_buffer(MmFrameQueue* q, MmPlayer* record);
ZEL_ASSETS_API void frame_queue_signal(MmFrameQueue* q);
ZEL_ASSETS_API MmFrameSlot* frame_queue_peek(MmFrameQueue* q);
ZEL_ASSETS_API MmFrameSlot* frame_queue_peek_next(MmFrameQueue* q);
ZEL_ASSETS_API MmFrameSlot* frame_queue_peek_last(MmFrameQueue* q);
/* Waits for room (null once the packet queue is aborted). */
ZEL_ASSETS_API MmFrameSlot* frame_queue_peek_writable(MmFrameQueue* q);
/* Waits for a frame to show (null once the packet queue is aborted). */
ZEL_ASSETS_API MmFrameSlot* frame_queue_peek_readable(MmFrameQueue* q);
ZEL_ASSETS_API void frame_queue_push(MmFrameQueue* q);
ZEL_ASSETS_API void frame_queue_next(MmFrameQueue* q, MmPlayer* record);
ZEL_ASSETS_API int frame_queue_nb_remaining(MmFrameQueue* q);
ZEL_ASSETS_API int64_t frame_queue_last_pos(MmFrameQueue* q);
ZEL_ASSETS_API void frame_queue_unref_item(MmFrameSlot* slot, MmPlayer* record);
ZEL_ASSETS_API void frame_queue_putbuf(AVFrame* frame, MmPlayer* record);
ZEL_ASSETS_API void frame_queue_free_mmu(MmFrameSlot* slot, MmPlayer* record);
/* A contiguous buffer of at least `size` bytes for the slot, reused when
 * large enough, else replaced in 4096-byte steps; 0 or -1. */
ZEL_ASSETS_API int frame_pool_alloc(MmFrameSlot* slot, int size, MmPlayer* record);

/* The back end's memory and hardware-picture calls. */
ZEL_ASSETS_API int mm_sys_malloc(const char* name, void** virt, uint64_t* phys, int size);
ZEL_ASSETS_API int mm_sys_free(void* virt, uint64_t phys, int size);
ZEL_ASSETS_API int mm_video_putbuf(AVFrame* frame, MmPlayer* record);

#ifdef __cplusplus
}
#endif

#endif
