// The media player's packet queue and frame ring between a producer and a
// consumer thread, against a bare mutex + condition-variable list carrying
// the same packets or frame pointers.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "player/player_internal.h"
#include "zel_av_binder.h"

namespace {

// Passes 1000 items per iteration from a fresh producer thread to the benchmark's own thread, once
// through the player's structures and once through BareList. Starting and joining the thread is
// timed on both sides. The join comes after the consumer has taken its 1000 items, so the next
// iteration does not overlap with the last producer.
constexpr int kItems = 1000;

AVPacket* makePacket() {
    AVPacket* p = av_packet_alloc();
    av_new_packet(p, 100);
    return p;
}

template <typename T>
struct BareList {
    std::mutex m;
    std::condition_variable cv;
    std::deque<T> items;
    void put(T v) {
        {
            std::lock_guard<std::mutex> lk(m);
            items.push_back(v);
        }
        // Notifies after the lock is released, so the woken consumer does not run straight into a
        // mutex still held here.
        cv.notify_one();
    }
    T get() {
        std::unique_lock<std::mutex> lk(m);
        // The predicate is checked before sleeping, so an item put before this call is not missed,
        // and a spurious wakeup goes back to waiting.
        cv.wait(lk, [&] { return !items.empty(); });
        T v = items.front();
        items.pop_front();
        return v;
    }
};

void BM_PacketQueue(benchmark::State& state) {
    zel_av_bind();
    MmPacketQueue q;
    packet_queue_init(&q);
    AVPacket* out = av_packet_alloc();
    for (auto _ : state) {
        std::thread producer([&] {
            for (int i = 0; i < kItems; i++) {
                AVPacket* p = makePacket();
                packet_queue_put(&q, p);
                av_packet_free(&p);
            }
        });
        for (int i = 0; i < kItems; i++) {
            packet_queue_get(&q, out, 1);
            // Drops the packet's data so that the one out packet can be filled again on the next
            // turn.
            av_packet_unref(out);
        }
        producer.join();
    }
    av_packet_free(&out);
    packet_queue_destroy(&q);
    state.SetItemsProcessed(state.iterations() * kItems);
}
// Wall time, because this thread's CPU time would leave out the producer's work and the time spent
// waiting for it.
BENCHMARK(BM_PacketQueue)->UseRealTime();

void BM_PacketBareList(benchmark::State& state) {
    BareList<AVPacket*> list;
    for (auto _ : state) {
        std::thread producer([&] {
            for (int i = 0; i < kItems; i++) list.put(makePacket());
        });
        for (int i = 0; i < kItems; i++) {
            AVPacket* p = list.get();
            // The list carries only the pointer, so ownership passes to the consumer, which frees
            // what makePacket allocated.
            av_packet_free(&p);
        }
        producer.join();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_PacketBareList)->UseRealTime();

void BM_FrameRing(benchmark::State& state) {
    zel_av_bind();
    MmPacketQueue pq;
    packet_queue_init(&pq);
    MmFrameQueue q;
    // The ring is given pq, so pq is initialised before it and destroyed after it.
    frame_queue_init(&q, &pq, 3, 0);
    for (auto _ : state) {
        std::thread producer([&] {
            for (int i = 0; i < kItems; i++) {
                if (!frame_queue_peek_writable(&q)) return;
                frame_queue_push(&q);
            }
        });
        for (int i = 0; i < kItems; i++) {
            // The player's own consumer waits the same way, without the log line.
            while (frame_queue_nb_remaining(&q) <= 0) std::this_thread::yield();
            benchmark::DoNotOptimize(frame_queue_peek(&q));
            frame_queue_next(&q, nullptr);
        }
        producer.join();
    }
    frame_queue_destory(&q, nullptr);
    packet_queue_destroy(&pq);
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_FrameRing)->UseRealTime();

void BM_FrameBareList(benchmark::State& state) {
    AVFrame* frames[3] = {av_frame_alloc(), av_frame_alloc(), av_frame_alloc()};
    BareList<AVFrame*> list;
    for (auto _ : state) {
        std::thread producer([&] {
            // The same three frames go round (0, 1, 2, 0, ...), matching the ring's size of 3. The
            // list has no limit, though, so this producer can run ahead. The consumer must not
            // free what it gets: the frames are reused until the loop ends.
            for (int i = 0; i < kItems; i++) list.put(frames[i % 3]);
        });
        for (int i = 0; i < kItems; i++) benchmark::DoNotOptimize(list.get());
        producer.join();
    }
    for (AVFrame*& f : frames) av_frame_free(&f);
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_FrameBareList)->UseRealTime();

}  // namespace
