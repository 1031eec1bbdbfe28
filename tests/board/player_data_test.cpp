// test-labels: threads
// The media player's shared data: options, back end, status word, packet
// queues, frame rings, pool buffers, clocks, the record's life cycle and
// the FFmpeg binder.
#ifndef ZEL_NO_PLAYER
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "board/support/BoardTest.h"
#include "mi_fake.h"
#include "player/player_internal.h"
#include "zel_av_binder.h"

namespace {

using zel_board_test::BoardTest;
using zel_board_test::VirtualClock;

// Checks the player's shared data by calling its C functions and comparing both the stored state
// and the printed lines. The fixture binds the FFmpeg entry points before a test body runs, and a
// record that make() returns has to go back through destroy(). Derived fixtures add a packet
// queue, or a record with a packet queue whose abort also ends the waits of the frame rings.
// Blocking and locking are tried with real threads, while the clock tests run on virtual time that
// moves when the test says so. Printed text is captured, either to be compared or to keep the test
// log quiet.
class Player : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        zel_av_bind();
    }
    MmPlayer* make() {
        // The capture lives until the function returns, so the lines that creation prints are
        // swallowed while the result is still handed out.
        zel_test::StdoutCapture quiet;
        return player_init("/media/none.mp4");
    }
    void destroy(MmPlayer* r) {
        zel_test::StdoutCapture quiet;
        player_deinit(r);
    }
};

// A packet with `size` payload bytes holding `tag`.
AVPacket* packet(int size, uint8_t tag) {
    // The caller owns the returned packet. Tests free it right after packet_queue_put and still
    // read the right bytes from the queue later, so the queue must not depend on this AVPacket
    // structure.
    AVPacket* p = dl_av_packet_alloc();
    EXPECT_EQ(av_new_packet(p, size), 0);
    // A size of 0 leaves no payload to fill. The byte count test queues such a packet to show that
    // it still costs its fixed share.
    if (size) memset(p->data, tag, size);
    return p;
}

// The defaults are what a process starts with: they are read in a process
// of their own, whatever the tests before this one set.
TEST_F(Player, OptionDefaultsBeforeAnySetting) {
    // In this style gtest starts the test binary again for the child, so its globals hold their
    // initial values. The fast style would fork this process and carry over options that earlier
    // tests have set.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code: 0 when the channels hold the defaults, 1 otherwise.
    // The empty pattern accepts whatever goes to stderr.
    EXPECT_EXIT(
        {
            bool ok = true;
            for (int ch = 0; ch < MM_PLAYER_CHANNELS; ch++) {
                const MmPlayOptions& o = g_opts_arr[ch];
                // The ratio starts at 1 and is compared by itself. The other seven numbers start
                // at 0 and are checked together through their sum.
                ok = ok && o.video_ratio == 1 && std::string(o.resolution) == "2088960" &&
                     o.audio_only + o.video_only + o.video_rotate + o.audio_device + o.audio_layout +
                             o.enable_scaler + o.play_mode ==
                         0;
                ok = ok && std::string(g_camera_opts_arr[ch].camera_resolution) == "640x480" &&
                     std::string(g_camera_opts_arr[ch].camera_framerate) == "25";
                ok = ok && std::string(g_rtsp_opts_arr[ch].rtsp_transport).empty() &&
                     std::string(g_rtsp_opts_arr[ch].listen_timeout).empty() &&
                     g_rtsp_opts_arr[ch].hard_decode + g_rtsp_opts_arr[ch].flip_image_hor == 0;
                // Once false, ok stays false for the rest of the loop, so later channels are
                // reported too. The first channel printed is the one that really differs.
                if (!ok) std::fprintf(stderr, "channel %d differs from the defaults\n", ch);
            }
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The rows run in order on channel 1, and a row may rely on what an earlier one stored. A refused
// text leaves the old value: rtsp_transport is still "tcp" after the long one. A refused rotation
// does not: 3 is stored, then 5 fails and the option reads 0.
TEST_F(Player, SetOpts) {
    // Lengths that have to be refused: 25 characters for rtsp_transport, 32 for resolution and
    // camera_resolution. The short limits are tried with literals: listen_timeout takes "5000" but
    // not "50000", and camera_framerate refuses eight digits.
    const std::string long25(25, 't'), long32(32, 'r');
    // A row holds the call's arguments, its result, the exact text it prints, and a check that
    // reads the global option afterwards. Stored and printed values can differ: flip_image_hor
    // given 7 is kept as 1, and resolution "921600x" is stored whole but printed as 921600.
    struct Case {
        const char* key;
        const char* text;
        int number;
        int result;
        std::string printed;
        std::function<bool()> stored;
    } cases[] = {
        {"flip_image_hor", nullptr, 7, 0, "[zel info]mmplayer flip_image_hor = 1\n",
         [] { return g_rtsp_opts_arr[1].flip_image_hor == 1; }},
        {"hard_decode", nullptr, 1, 0, "[zel info]mmplayer hard_decode = 1\n",
         [] { return g_rtsp_opts_arr[1].hard_decode == 1; }},
        {"rtsp_transport", "tcp", 0, 0, "[zel info]mmplayer rtsp_transport = tcp\n",
         [] { return std::string(g_rtsp_opts_arr[1].rtsp_transport) == "tcp"; }},
        {"rtsp_transport", long25.c_str(), 0, -1, "[zel error]unknowed key words: rtsp_transport!\n",
         [] { return std::string(g_rtsp_opts_arr[1].rtsp_transport) == "tcp"; }},
        {"listen_timeout", "5000", 0, 0, "[zel info]mmplayer listen_timeout = 5000\n",
         [] { return std::string(g_rtsp_opts_arr[1].listen_timeout) == "5000"; }},
        {"listen_timeout", "50000", 0, -1, "[zel error]unknowed key words: listen_timeout!\n",
         [] { return std::string(g_rtsp_opts_arr[1].listen_timeout) == "5000"; }},
        {"audio_only", nullptr, 1, 0, "[zel info]mmplayer audio_only = 1\n", [] { return g_opts_arr[1].audio_only == 1; }},
        {"video_only", nullptr, 1, 0, "[zel info]mmplayer video_only = 1\n", [] { return g_opts_arr[1].video_only == 1; }},
        {"video_rotate", nullptr, 3, 0, "[zel info]mmplayer video_rotate = 3\n",
         [] { return g_opts_arr[1].video_rotate == 3; }},
        {"video_rotate", nullptr, 5, -1,
         "[zel info]mmplayer video_rotate = 5\n[zel error]video rotate parameter error!\n",
         [] { return g_opts_arr[1].video_rotate == 0; }},
        {"video_ratio", nullptr, 4, -1, "[zel info]mmplayer video_ratio = 4\n[zel error]video ratio parameter error!\n",
         [] { return g_opts_arr[1].video_ratio == 1; }},
        {"video_ratio", nullptr, 0, 0, "[zel info]mmplayer video_ratio = 0\n", [] { return g_opts_arr[1].video_ratio == 0; }},
        {"audio_device", nullptr, 5, -1, "[zel info]mmplayer audio_dev = 5\n[zel error]video audio device error!\n",
         [] { return g_opts_arr[1].audio_device == 0; }},
        {"audio_device", nullptr, 4, 0, "[zel info]mmplayer audio_dev = 4\n", [] { return g_opts_arr[1].audio_device == 4; }},
        {"audio_layout", nullptr, 3, 0, "[zel info]mmplayer audio_layout = 3\n",
         [] { return g_opts_arr[1].audio_layout == 3; }},
        {"resolution", "921600x", 0, 0, "[zel info]mmplayer resolution = 921600\n",
         [] { return std::string(g_opts_arr[1].resolution) == "921600x"; }},
        {"resolution", nullptr, 0, -1, "[zel error]unknowed key words: resolution!\n",
         [] { return std::string(g_opts_arr[1].resolution) == "921600x"; }},
        {"resolution", long32.c_str(), 0, -1, "[zel error]unknowed key words: resolution!\n",
         [] { return std::string(g_opts_arr[1].resolution) == "921600x"; }},
        {"enable_scaler", nullptr, 1, 0, "[zel info]mmplayer enable_scaler = 1\n",
         [] { return g_opts_arr[1].enable_scaler == 1; }},
        {"play_mode", nullptr, 1, 0, "[zel info]mmplayer play_mode = 1\n", [] { return g_opts_arr[1].play_mode == 1; }},
        {"camera_resolution", "1280x720", 0, 0, "",
         [] { return std::string(g_camera_opts_arr[1].camera_resolution) == "1280x720"; }},
        {"camera_resolution", long32.c_str(), 0, -1, "[zel error]unknowed key words: camera_resolution!\n",
         [] { return std::string(g_camera_opts_arr[1].camera_resolution) == "1280x720"; }},
        {"camera_framerate", "30", 0, 0, "", [] { return std::string(g_camera_opts_arr[1].camera_framerate) == "30"; }},
        {"camera_framerate", "12345678", 0, -1, "[zel error]unknowed key words: camera_framerate!\n",
         [] { return std::string(g_camera_opts_arr[1].camera_framerate) == "30"; }},
        {"nonsense", "x", 1, -1, "[zel error]unknowed key words: nonsense!\n", [] { return true; }},
    };
    for (const Case& c : cases) {
        // Names the failing row. The null test is needed because a std::string cannot be built
        // from a null pointer, and the number options pass no text.
        SCOPED_TRACE(std::string(c.key) + " " + (c.text ? c.text : "(null)") + " " + std::to_string(c.number));
        std::string printed;
        int rc;
        {
            // The capture closes before the checks below, so gtest's own failure messages, which
            // also go to stdout, are not swallowed.
            zel_test::StdoutCapture out;
            rc = mm_player_set_opts(c.key, c.text, c.number, 1);
            printed = out.take();
        }
        EXPECT_EQ(rc, c.result);
        EXPECT_EQ(printed, c.printed);
        EXPECT_TRUE(c.stored());
    }
    {
        zel_test::StdoutCapture out;
        // Key and value are good here, as the same call on channel 1 returned 0 above. The result
        // of -1 therefore comes from the channel number, one too high and one negative.
        EXPECT_EQ(mm_player_set_opts("play_mode", nullptr, 1, 4), -1);
        EXPECT_EQ(mm_player_set_opts("play_mode", nullptr, 1, -1), -1);
    }
    EXPECT_EQ(g_opts_arr[0].play_mode, 0) << "only channel 1 was set";

    // Options survive a record's life.
    MmPlayer* r = make();
    ASSERT_NE(r, nullptr);
    destroy(r);
    EXPECT_EQ(g_opts_arr[1].play_mode, 1);
    EXPECT_STREQ(g_rtsp_opts_arr[1].rtsp_transport, "tcp");
}

TEST_F(Player, CallbackFillsTheBackEnd) {
    {
        zel_test::StdoutCapture out;
        // A null record is answered with an error and a line of text, not dereferenced.
        EXPECT_EQ(mm_player_callback(nullptr), -1);
        EXPECT_EQ(out.take(), "g_mmplayer is null!\n");
    }
    MmPlayer* r = make();
    ASSERT_NE(r, nullptr);
    // Fills the table with a pattern first, so that pointers left there by player_init cannot pass
    // for ones written by the call under test. A member that the call skipped would keep 0xAB
    // bytes and fail its check.
    memset(&r->ops, 0xAB, sizeof r->ops);
    EXPECT_EQ(mm_player_callback(r), 0);
    EXPECT_EQ(r->ops.sys_malloc, &mm_sys_malloc);
    EXPECT_EQ(r->ops.sys_free, &mm_sys_free);
    EXPECT_EQ(r->ops.video_putbuf, &mm_video_putbuf);
    EXPECT_EQ(r->ops.video_init, &mm_video_init);
    EXPECT_EQ(r->ops.video_deinit, &mm_video_deinit);
    EXPECT_EQ(r->ops.video_play, &mm_video_play);
    destroy(r);
}

// Four threads set and clear their own bit of one shared word. If set or clear were a plain read,
// change and write back, a thread could restore an old copy of the word and drop a bit that
// another had just set.
TEST_F(Player, StatusBitsAreNeverLost) {
    MmPlayer* r = make();
    ASSERT_NE(r, nullptr);
    constexpr int kRounds = 100000;
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; t++)
        threads.emplace_back([r, t] {
            // Gives the threads 0x10000, 0x20000, 0x40000 and 0x80000, so no two of them touch the
            // same bit.
            const unsigned mine = 0x10000u << t;
            for (int i = 0; i < kRounds; i++) {
                mm_status_set(r, mine);
                mm_status_clear(r, mine);
            }
            // A round ends with the bit cleared, so one more set is needed for the bit to be
            // visible at the end.
            mm_status_set(r, mine);
        });
    for (auto& th : threads) th.join();
    // The four bits add up to 0xF0000. Exact equality also shows that the low bits of a new record
    // are clear and were not disturbed.
    EXPECT_EQ(mm_status_get(r), 0xF0000u);
    destroy(r);
}

// Gives a test a fresh queue in q_. It is set up after the base fixture and destroyed before it,
// with the lines printed by the destruction swallowed.
class PacketQueue : public Player {
protected:
    void SetUp() override {
        Player::SetUp();
        packet_queue_init(&q_);
    }
    void TearDown() override {
        {
            zel_test::StdoutCapture quiet;
            packet_queue_destroy(&q_);
        }
        Player::TearDown();
    }
    MmPacketQueue q_;
};

// One thread puts 2000 packets while this one takes them with a blocking get. Afterwards the same
// queue, now empty, is used to check the byte count and the null packet.
TEST_F(PacketQueue, OrderAndBytesAcrossAProducerAndAConsumer) {
    constexpr int kPackets = 2000;
    std::thread producer([&] {
        for (int i = 0; i < kPackets; i++) {
            // Size and tag both follow from the number stored in pts, so the consumer can work
            // them out again. Packet 300 has 300 % 50 + 1 = 1 byte, and that byte holds 300 - 256
            // = 44.
            AVPacket* p = packet(i % 50 + 1, static_cast<uint8_t>(i));
            p->pts = i;
            ASSERT_EQ(packet_queue_put(&q_, p), 0);
            dl_av_packet_free(&p);
        }
    });
    std::vector<int64_t> got;
    AVPacket* out = dl_av_packet_alloc();
    while (static_cast<int>(got.size()) < kPackets) {
        ASSERT_EQ(packet_queue_get(&q_, out, 1), 1);
        EXPECT_EQ(out->size, static_cast<int>(out->pts % 50 + 1));
        EXPECT_EQ(out->data[0], static_cast<uint8_t>(out->pts));
        got.push_back(out->pts);
        // The payload belongs to the reader after a get. It must be dropped before `out` is filled
        // again, or its buffer would leak.
        dl_av_packet_unref(out);
    }
    // With the producer joined no other thread touches the queue, so count and bytes can be read
    // below without taking the mutex.
    producer.join();
    for (int i = 0; i < kPackets; i++) ASSERT_EQ(got[i], i);
    EXPECT_EQ(q_.count, 0);
    EXPECT_EQ(q_.bytes, 0);
    EXPECT_EQ(packet_queue_get(&q_, out, 0), 0) << "empty, not blocking";

    for (int size : {10, 0, 300}) {
        AVPacket* p = packet(size, 1);
        packet_queue_put(&q_, p);
        dl_av_packet_free(&p);
    }
    EXPECT_EQ(q_.count, 3);
    // A queued packet counts its payload plus 80 bytes: 310 + 240 = 550 here. The empty packet
    // thus adds 80, which keeps a long run of tiny packets from looking free.
    EXPECT_EQ(q_.bytes, 10 + 0 + 300 + 3 * 80);
    // The null packet joins the queue behind the three others, so those are taken out first. It
    // carries its stream's number, no data and size 0.
    ASSERT_EQ(packet_queue_put_nullpacket(&q_, 7), 0);
    for (int i = 0; i < 3; i++) {
        packet_queue_get(&q_, out, 0);
        dl_av_packet_unref(out);
    }
    ASSERT_EQ(packet_queue_get(&q_, out, 0), 1);
    EXPECT_EQ(out->stream_index, 7);
    EXPECT_EQ(out->size, 0);
    EXPECT_EQ(out->data, nullptr);
    dl_av_packet_free(&out);
}

// Covers both ways out of a blocking get. A packet makes it return 1, an abort makes it return -1.
TEST_F(PacketQueue, ABlockedGetWakesOnPutAndOnAbort) {
    AVPacket* out = dl_av_packet_alloc();
    // 99 is none of the results that the tests see from a get (1, 0 and -1), so a value that was
    // not written cannot pass.
    std::atomic<int> result{99};
    // The reader may reach the get before or after the put below. Both orders must give 1, so the
    // test needs no delay between them.
    std::thread reader([&] { result = packet_queue_get(&q_, out, 1); });
    AVPacket* p = packet(4, 9);
    packet_queue_put(&q_, p);
    dl_av_packet_free(&p);
    reader.join();
    EXPECT_EQ(result.load(), 1);
    dl_av_packet_unref(out);

    // The queue is empty again, so nothing but the abort can end this wait.
    std::thread reader2([&] { result = packet_queue_get(&q_, out, 1); });
    {
        zel_test::StdoutCapture out2;
        packet_queue_abort(&q_);
        // Joined inside the capture, so the comparison also covers what the woken reader might
        // print.
        reader2.join();
        EXPECT_EQ(out2.take(), "send pkt signal\n");
    }
    EXPECT_EQ(result.load(), -1);

    p = packet(4, 9);
    packet_queue_put(&q_, p);
    dl_av_packet_free(&p);
    // The abort is looked at before the contents, so a reader stops at once instead of working off
    // what is queued.
    EXPECT_EQ(packet_queue_get(&q_, out, 0), -1) << "aborted, even with a packet left";
    packet_queue_flush(&q_);  // frees it (ASan/LSan)
    EXPECT_EQ(q_.count, 0);
    dl_av_packet_free(&out);
}

// Adds a record with its back end filled in and a packet queue. Rings that a test creates are tied
// to pq_, and aborting pq_ is how their waits are ended.
class FrameQueue : public Player {
protected:
    void SetUp() override {
        Player::SetUp();
        rec_ = make();
        ASSERT_NE(rec_, nullptr);
        // Fills in the back-end functions, among them those for memory and for handing pictures
        // back, before slots are released through this record.
        mm_player_callback(rec_);
        packet_queue_init(&pq_);
    }
    void TearDown() override {
        {
            zel_test::StdoutCapture quiet;
            packet_queue_destroy(&pq_);
        }
        destroy(rec_);
        Player::TearDown();
    }
    // Writes a small picture numbered `n` into the writable slot and pushes it.
    static void produce(MmFrameQueue* q, int n) {
        // Takes the slot at write_pos without waiting for room, so a caller must not use this on a
        // full ring. The picture is complete before frame_queue_push makes it visible to the
        // reader.
        MmFrameSlot* s = &q->slots[q->write_pos];
        s->frame->format = AV_PIX_FMT_GRAY8;
        s->frame->width = 2;
        s->frame->height = 2;
        ASSERT_EQ(dl_av_frame_get_buffer(s->frame, 0), 0);
        s->frame->data[0][0] = static_cast<uint8_t>(n);
        // Makes the position tell which picture was shown: picture 2 gives 1002.
        s->byte_pos = 1000 + n;
        frame_queue_push(q);
    }
    MmPlayer* rec_ = nullptr;
    MmPacketQueue pq_;
};

// Follows two pictures through a ring that keeps the one shown last. Such a ring holds on to one
// slot more than is left to show, so count and nb_remaining differ.
TEST_F(FrameQueue, CapacityAndKeepLast) {
    MmFrameQueue q;
    ASSERT_EQ(frame_queue_init(&q, &pq_, 20, 1), 0);
    // A request for 20 slots is cut to 16.
    EXPECT_EQ(q.capacity, 16);
    produce(&q, 1);
    produce(&q, 2);
    EXPECT_EQ(frame_queue_nb_remaining(&q), 2);
    EXPECT_EQ(frame_queue_last_pos(&q), -1) << "nothing shown yet";
    EXPECT_EQ(frame_queue_peek(&q)->frame->data[0][0], 1);
    // The first call releases nothing. It marks picture 1 as shown, so count stays 2 while the
    // remaining number falls to 2 - 1 = 1.
    frame_queue_next(&q, rec_);
    EXPECT_EQ(frame_queue_nb_remaining(&q), 1);
    EXPECT_EQ(q.count, 2) << "no slot released: the first stays as the frame shown last";
    EXPECT_EQ(frame_queue_peek_last(&q)->frame->data[0][0], 1);
    EXPECT_EQ(frame_queue_last_pos(&q), 1001);
    EXPECT_EQ(frame_queue_peek(&q)->frame->data[0][0], 2);
    // From the second call on, a slot is given back: picture 1 goes, and picture 2 becomes the one
    // that is kept.
    frame_queue_next(&q, rec_);
    EXPECT_EQ(q.count, 1);
    EXPECT_EQ(frame_queue_peek_last(&q)->frame->data[0][0], 2);
    EXPECT_EQ(frame_queue_last_pos(&q), 1002);
    frame_queue_destory(&q, rec_);
}

// Without a kept picture a ring of two is full after two pushes and empty after two nexts, which
// gives both kinds of wait.
TEST_F(FrameQueue, WaitsEndWithRoomAFrameOrTheAbort) {
    MmFrameQueue q;
    ASSERT_EQ(frame_queue_init(&q, &pq_, 2, 0), 0);
    produce(&q, 1);
    produce(&q, 2);
    std::atomic<MmFrameSlot*> writable{nullptr};
    std::atomic<bool> done{false};
    std::thread producer([&] {
        writable = frame_queue_peek_writable(&q);
        done = true;
    });
    EXPECT_FALSE(zel_test::waitFor([&] { return done.load(); }, std::chrono::milliseconds(50))) << "full: it waits";
    // Frees slot 0 at once, as this ring keeps no shown picture. Two pushes have brought the write
    // position round to 0 again, so the waiting producer gets exactly that slot.
    frame_queue_next(&q, rec_);
    producer.join();
    EXPECT_EQ(writable.load(), &q.slots[0]);

    frame_queue_next(&q, rec_);
    EXPECT_EQ(frame_queue_nb_remaining(&q), 0);
    // Starts with a real slot, so the null seen below must have come from the call.
    std::atomic<MmFrameSlot*> readable{&q.slots[1]};
    std::thread consumer([&] { readable = frame_queue_peek_readable(&q); });
    // The abort has to be set before the signal. A reader woken the other way round would find
    // neither a picture nor an abort and go back to waiting.
    packet_queue_abort(&pq_);
    frame_queue_signal(&q);
    consumer.join();
    EXPECT_EQ(readable.load(), nullptr) << "aborted";
    // The abort wins here as well, although the ring now has room.
    EXPECT_EQ(frame_queue_peek_writable(&q), nullptr);
    frame_queue_destory(&q, rec_);
}

// A producer, a consumer and a flushing thread work on one ring together. A flush that missed the
// lock could leave the counters out of step, which would show as more pictures than slots or as a
// thread that hangs.
TEST_F(FrameQueue, FlushFromAThirdThreadWhileBothSidesRun) {
    MmFrameQueue q;
    ASSERT_EQ(frame_queue_init(&q, &pq_, 3, 1), 0);
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        for (int n = 0; !stop; n++) {
            MmFrameSlot* s = frame_queue_peek_writable(&q);
            // A null slot means that the abort below ended the wait.
            if (!s) break;
            s->byte_pos = n;
            frame_queue_push(&q);
        }
    });
    std::thread consumer([&] {
        while (!stop) {
            // The consumer asks for the number instead of waiting for a picture, so it can see
            // `stop` by itself and needs no wake-up.
            if (frame_queue_nb_remaining(&q) > 0) {
                (void)frame_queue_peek(&q);
                frame_queue_next(&q, rec_);
            } else {
                std::this_thread::yield();
            }
        }
    });
    for (int i = 0; i < 2000; i++) {
        frame_queue_flush(&q, rec_);
        ASSERT_LE(frame_queue_nb_remaining(&q), 3);
    }
    // The flag alone does not reach a producer that waits on a full ring, since the consumer no
    // longer makes room. The abort and the signal after it end that wait.
    stop = true;
    {
        zel_test::StdoutCapture quiet;
        packet_queue_abort(&pq_);
        frame_queue_signal(&q);
    }
    producer.join();
    consumer.join();
    frame_queue_destory(&q, rec_);
}

// Sizes are rounded up to whole steps of 4096 bytes, and a buffer that is large enough is kept for
// a smaller picture.
TEST_F(FrameQueue, PoolBuffersGrowIn4096ByteStepsAndAreReused) {
    MmFrameSlot& s = rec_->video_ring.slots[0];
    ASSERT_EQ(frame_pool_alloc(&s, 1920 * 1080 * 3 / 2, rec_), 0);
    // The picture needs 3110400 bytes, which is 759.4 steps, so 760 * 4096 = 3112960 are taken.
    EXPECT_EQ(s.pool_size, 3112960);
    EXPECT_EQ(mi_fake_mma_bytes(), 3112960u);
    void* first = s.pool_virt;
    // This picture needs 1382400 bytes and fits the buffer already held, so address and block
    // count stay the same.
    ASSERT_EQ(frame_pool_alloc(&s, 1280 * 720 * 3 / 2, rec_), 0);
    EXPECT_EQ(s.pool_virt, first) << "reused";
    EXPECT_EQ(mi_fake_mma_blocks(), 1u);

    MmFrameSlot& t = rec_->video_ring.slots[1];
    // Makes one allocation fail. The call for 5000 bytes asks for two steps, hence size=8192 in
    // the message, and the slot must keep size 0 or the next call would take it as filled.
    mi_fake_fail("MI_SYS_MMA_Alloc", 1, -1);
    std::string printed;
    {
        zel_test::StdoutCapture out;
        EXPECT_EQ(frame_pool_alloc(&t, 5000, rec_), -1);
        printed = out.take();
    }
    EXPECT_EQ(printed, "MI_SYS_MMA_Alloc Falied!\nframe_pool_alloc failed! size=8192\n");
    EXPECT_EQ(t.pool_size, 0);
    EXPECT_EQ(frame_pool_alloc(&t, 5000, rec_), 0) << "the next picture tries again";

    destroy(rec_);
    // TearDown destroys rec_, so it needs a live record here and not the one just destroyed. The
    // slot references above point into the old record and must not be used from here on.
    rec_ = make();
    EXPECT_EQ(mi_fake_mma_blocks(), 0u) << "the rings' buffers went with the record";
}

TEST_F(FrameQueue, HardwarePicturesGoBackToTheDecoderWhenReleased) {
    // The reference is taken before the push, because the push moves write_pos on to the next
    // slot.
    MmFrameSlot& s = rec_->video_ring.slots[rec_->video_ring.write_pos];
    // The slot owns the descriptor from now on. Its release hands the picture to the decoder and
    // frees this memory, so the test must not free it.
    auto* desc = static_cast<MmVdecDesc*>(calloc(1, sizeof(MmVdecDesc)));
    desc->handle = 42;
    s.frame->width = 64;
    s.frame->opaque = desc;
    frame_queue_push(&rec_->video_ring);
    frame_queue_next(&rec_->video_ring, rec_);  // shown
    // The video ring keeps the picture shown last, so it takes a second call to let go of it. The
    // single PutBuf call counted below shows that the picture is not returned twice.
    frame_queue_next(&rec_->video_ring, rec_);  // released
    EXPECT_EQ(mi_fake_calls("MI_SYS_ChnOutputPortPutBuf"), 1u);
    EXPECT_EQ(s.frame->opaque, nullptr) << "the descriptor is freed (LSan)";
}

class Clocks : public Player {};

TEST_F(Clocks, ReadingsAndTheMasterClock) {
    // Time stands still except for advanceMs, which allows exact comparisons.
    VirtualClock& vc = useVirtualClock();
    MmPlayer* r = make();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(std::isnan(get_clock(&r->clock_video))) << "never set";
    EXPECT_TRUE(std::isnan(get_clock(&r->clock_external)));
    // The arguments are the value in seconds and the generation it belongs to. A reading adds the
    // time passed since the set: 5.0 and 2000 ms give 7.0.
    set_clock(&r->clock_video, 5.0, 0);
    vc.advanceMs(2000);
    EXPECT_DOUBLE_EQ(get_clock(&r->clock_video), 7.0);
    // A frozen clock answers with the value last set, 5.0, and not with the 7.0 it had run up to.
    mm_clock_set_frozen(&r->clock_video, 1);
    EXPECT_DOUBLE_EQ(get_clock(&r->clock_video), 5.0);
    // The clock is still frozen and would read 5.0, so the NaN shows that the generation is
    // checked even then.
    set_clock(&r->clock_video, 5.0, 3);
    EXPECT_TRUE(std::isnan(get_clock(&r->clock_video))) << "another generation";

    // Empty streams are enough, as the choice of the master depends on whether the track pointers
    // are null.
    AVStream audio{}, video{};
    // Results are 0 for audio, 1 for video and 2 for the external clock. Mode 0 without audio
    // falls to 2, mode 1 without video falls to 0, and mode 2 stays external though both tracks
    // exist.
    struct Case {
        int mode;
        bool hasAudio, hasVideo;
        int type;
    } types[] = {{0, true, true, 0}, {0, false, true, 2}, {1, true, true, 1}, {1, true, false, 0}, {2, true, true, 2}};
    for (const Case& c : types) {
        atomic_store(&r->sync_mode, c.mode);
        r->audio_track = c.hasAudio ? &audio : nullptr;
        r->video_track = c.hasVideo ? &video : nullptr;
        EXPECT_EQ(get_master_sync_type(r), c.type) << c.mode << c.hasAudio << c.hasVideo;
    }
    // The tracks point at local variables of this test, so they are taken out before the record is
    // torn down.
    r->audio_track = r->video_track = nullptr;
    destroy(r);
}

// A picture lasting 0.04 s is shown for 0 s when video is far behind audio, for 0.08 s when it is
// far ahead, and unchanged in between. A gap of 0.15 s is still tolerated, 0.21 s is not. Without
// audio as master, or with an unset video clock, the delay stays 0.04.
TEST_F(Clocks, TargetDelayFollowsTheAudioClock) {
    // No time may pass between setting the two clocks and comparing them, or the gap would drift
    // from the one in the table.
    useVirtualClock();
    MmPlayer* r = make();
    ASSERT_NE(r, nullptr);
    AVStream audio{};
    struct Case {
        int mode;
        bool hasAudio;
        double diff;  // video minus audio; NaN: the video clock never set
        double want;
    } cases[] = {
        {0, true, -0.3, 0.0}, {0, true, 0.3, 0.08}, {0, true, 0.15, 0.04}, {0, true, -0.15, 0.04},
        {0, true, -0.25, 0.0}, {0, true, 0.21, 0.08}, {1, true, -0.3, 0.04}, {0, false, -0.3, 0.04},
        {0, true, NAN, 0.04},
    };
    for (const Case& c : cases) {
        atomic_store(&r->sync_mode, c.mode);
        r->audio_track = c.hasAudio ? &audio : nullptr;
        set_clock(&r->clock_audio, 10.0, 0);
        // Earlier rows have set the video clock, so NaN with generation -1 puts it back to the
        // unset state.
        if (std::isnan(c.diff))
            set_clock(&r->clock_video, NAN, -1);
        else
            set_clock(&r->clock_video, 10.0 + c.diff, 0);
        // The tolerance covers rounding, since a value such as 10.0 - 0.3 is not exact in binary.
        EXPECT_NEAR(compute_target_delay(r, 0.04), c.want, 1e-9) << c.mode << " " << c.hasAudio << " " << c.diff;
    }
    r->audio_track = nullptr;
    destroy(r);
}

TEST_F(Player, ANewRecordAndItsTeardown) {
    MmPlayer* r = make();
    ASSERT_NE(r, nullptr);
    // Both sides count as finished until a source is opened. The demultiplexer tests find these
    // flags at 0 after a good open.
    EXPECT_EQ(atomic_load(&r->audio_over), 1);
    EXPECT_EQ(atomic_load(&r->video_over), 1);
    EXPECT_EQ(r->audio_index, -1);
    EXPECT_EQ(r->video_index, -1);
    EXPECT_STREQ(r->source_path, "/media/none.mp4");
    // The queues do not start empty. Each holds its flush marker, so a decoder meets it before the
    // first packet, and counts taken on a new record start at 1.
    ASSERT_EQ(r->video_pkts.count, 1);
    ASSERT_EQ(r->audio_pkts.count, 1);
    EXPECT_TRUE(mm_is_marker(&r->video_pkts.head->pkt, v_flush_pkt));
    EXPECT_TRUE(mm_is_marker(&r->audio_pkts.head->pkt, a_flush_pkt));
    EXPECT_EQ(r->video_ring.capacity, 3);
    EXPECT_EQ(r->audio_ring.capacity, 9);
    EXPECT_TRUE(r->video_ring.keep_shown && r->audio_ring.keep_shown);
    EXPECT_EQ(r->intercut_fd, -1);
    {
        zel_test::StdoutCapture out;
        EXPECT_EQ(player_deinit(r), 0);
        EXPECT_EQ(out.take(), "[zel info]8.av_free file name finish\n");
    }
    // A null record is accepted, which lets a caller tear down after a failed creation without a
    // test of its own.
    EXPECT_EQ(player_deinit(nullptr), 0);
}

TEST_F(Player, AFailureAtEachStepOfCreationReleasesWhatWasMade) {
    for (int step = 1; step <= 7; step++) {
        // Arms the failure for one creation. The call to make() after the loop succeeds without a
        // reset, which shows that the hook does not linger.
        mm_player_fail_init_step(step);
        EXPECT_EQ(make(), nullptr) << step;  // LSan checks that nothing is left behind
    }
    MmPlayer* r = make();
    EXPECT_NE(r, nullptr) << "the hook is spent";
    destroy(r);
}

TEST_F(Player, TheBinderFillsEveryEntryPoint) {
// The include below expands this once for every entry of the list, so a function added there is
// checked here without a change to the test.
#define ZEL_AV_FN(ret, name, params) EXPECT_NE(reinterpret_cast<void*>(dl_##name), nullptr) << #name;
#include "zel_av_fns.h"
#undef ZEL_AV_FN
    // The pointer is shared by the whole process, so it is saved and put back before the checks.
    // In between, player_init must notice the gap, name the function and refuse, not crash at a
    // later call.
    auto saved = dl_swr_convert;
    dl_swr_convert = nullptr;
    std::string printed;
    {
        zel_test::StdoutCapture out;
        EXPECT_EQ(player_init("/x.mp4"), nullptr);
        printed = out.take();
    }
    dl_swr_convert = saved;
    EXPECT_EQ(printed, "[zel error]the FFmpeg entry point swr_convert is not provided\n");
}

TEST_F(Player, SnapshotsAreJpegFilesAtTheFrameSize) {
    AVFrame* f = dl_av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = 96;
    f->height = 64;
    ASSERT_EQ(dl_av_frame_get_buffer(f, 0), 0);
    // Plane 0 has 64 rows, the two colour planes half as many. A row's brightness grows with y, so
    // the luma runs from 40 to 103 and the second plane from 90 to 121.
    for (int p = 0; p < 3; p++)
        for (int y = 0; y < (p ? 32 : 64); y++) memset(f->data[p] + y * f->linesize[p], 40 + 50 * p + y, f->linesize[p]);
    const std::string path = full("/snap.jpg");
    ASSERT_EQ(dl_frame_to_jpg_file(f, path.c_str()), 0);
    dl_av_frame_free(&f);

    AVFormatContext* ic = nullptr;
    // Reads the file back through FFmpeg itself and not through the dl_ pointers, so the check
    // does not lean on the code that wrote it.
    ASSERT_EQ(avformat_open_input(&ic, path.c_str(), nullptr, nullptr), 0);
    // Probing looks into the picture, so the size compared below comes from the JPEG data.
    ASSERT_GE(avformat_find_stream_info(ic, nullptr), 0);
    ASSERT_EQ(ic->nb_streams, 1u);
    EXPECT_EQ(ic->streams[0]->codecpar->codec_id, AV_CODEC_ID_MJPEG);
    EXPECT_EQ(ic->streams[0]->codecpar->width, 96);
    EXPECT_EQ(ic->streams[0]->codecpar->height, 64);
    avformat_close_input(&ic);
}

}  // namespace
#endif
