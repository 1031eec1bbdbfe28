/* Packet queues between the demultiplexer and a decoder. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "player_internal.h"

/* Keeps packets in a linked list under one mutex, with a condition variable for readers that wait.
   The put functions wrap each packet in its own node and append it at the tail, and
   packet_queue_get takes nodes from the head, so packets leave in the order they came. The count
   and byte total change under the same lock as the list. Abort wakes waiting readers and its flag
   stays set until packet_queue_init runs again; a flush empties the list but leaves the flag
   alone. */
int packet_queue_init(MmPacketQueue* q)
{
    memset(q, 0, sizeof *q);
    pthread_mutex_init(&q->mutex, NULL);
    zel_cond_init_monotonic(&q->cond);
    q->aborted = 0;
    return 0;
}

/* Appends a node holding `pkt` as it is (the caller's reference moves in,
 * or a marker's copy). */
static int put_node(MmPacketQueue* q, const AVPacket* pkt, int move)
{
    /* Allocated before anything moves, so on failure the caller still holds its reference. */
    MmPacketNode* node = calloc(1, sizeof *node);
    if (!node)
        return -1;
    if (move)
        dl_av_packet_move_ref(&node->pkt, (AVPacket*)pkt);
    else
        node->pkt = *pkt;
    pthread_mutex_lock(&q->mutex);
    if (q->tail)
        q->tail->next = node;
    else
        q->head = node;
    q->tail = node;
    q->count++;
    /* packet_queue_get must subtract this same sum, or the total drifts. */
    q->bytes += node->pkt.size + MM_PACKET_NODE_COST;
    pthread_cond_signal(&q->cond);
    pthread_mutex_unlock(&q->mutex);
    return 0;
}

int packet_queue_put(MmPacketQueue* q, AVPacket* pkt) { return put_node(q, pkt, 1); }

int packet_queue_put_marker(MmPacketQueue* q, const AVPacket* marker) { return put_node(q, marker, 0); }

int packet_queue_put_nullpacket(MmPacketQueue* q, int stream_index)
{
    AVPacket* pkt = dl_av_packet_alloc();
    if (!pkt)
        return -1;
    pkt->data = NULL;
    pkt->size = 0;
    pkt->stream_index = stream_index;
    int rc = packet_queue_put(q, pkt);
    dl_av_packet_free(&pkt);
    return rc;
}

int packet_queue_get(MmPacketQueue* q, AVPacket* pkt, int block)
{
    pthread_mutex_lock(&q->mutex);
    int rc;
    for (;;) {
        /* Tested before the list, so an aborted queue answers -1 even while packets remain in it. */
        if (q->aborted) {
            rc = -1;
            break;
        }
        MmPacketNode* node = q->head;
        if (node) {
            q->head = node->next;
            if (!q->head)
                q->tail = NULL;
            q->count--;
            q->bytes -= node->pkt.size + MM_PACKET_NODE_COST;
            *pkt = node->pkt;
            free(node);
            rc = 1;
            break;
        }
        if (!block) {
            rc = 0;
            break;
        }
        pthread_cond_wait(&q->cond, &q->mutex);
    }
    pthread_mutex_unlock(&q->mutex);
    return rc;
}

void packet_queue_flush(MmPacketQueue* q)
{
    pthread_mutex_lock(&q->mutex);
    MmPacketNode* node = q->head;
    q->head = q->tail = NULL;
    q->count = 0;
    q->bytes = 0;
    pthread_mutex_unlock(&q->mutex);
    /* The nodes were detached under the lock, so no other thread can reach them while they are
       freed here. */
    while (node) {
        MmPacketNode* next = node->next;
        dl_av_packet_unref(&node->pkt);
        free(node);
        node = next;
    }
}

void packet_queue_destroy(MmPacketQueue* q)
{
    packet_queue_flush(q);
    pthread_mutex_destroy(&q->mutex);
    pthread_cond_destroy(&q->cond);
}

void packet_queue_abort(MmPacketQueue* q)
{
    pthread_mutex_lock(&q->mutex);
    q->aborted = 1;
    printf("send pkt signal\n");
    pthread_cond_broadcast(&q->cond);
    pthread_mutex_unlock(&q->mutex);
}
