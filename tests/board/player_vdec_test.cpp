// test-labels: threads
// The media player's video decoding on real clips: pictures reach the ring
// in order with their time stamps, in pool buffers or moved, the decoder
// choice, packets taken without pictures, the flush-marker rule, seeks
// while decoding and the teardown in each state.
#ifndef ZEL_NO_PLAYER
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "board/support/BoardTest.h"
#include "player/player_internal.h"
#include "zel_av_binder.h"
#include "zel_mediagen.h"

namespace {

using zel_board_test::BoardTest;

std::string mediaPlayerVdec(const char* name) { return std::string(ZEL_TEST_BIN_DIR) + "/test-media/" + name; }

// The count is read under the ring's own mutex, since the decode thread may be pushing a picture
// at that moment.
int ringCount(MmFrameQueue* q) {
    pthread_mutex_lock(&q->mutex);
    int n = q->count;
    pthread_mutex_unlock(&q->mutex);
    return n;
}

// What a test keeps of a picture after its slot has gone back to the ring.
struct Picture {
    int number;
    double time;
    bool inPool;
};

class VideoDecode : public BoardTest {
protected:
    // Both option records are globals that outlive the test, so they are copied here before a test
    // such as DecoderChoice writes to them.
    void SetUp() override {
        BoardTest::SetUp();
        zel_av_bind();
        saved_ = g_opts_arr[0];
        savedStream_ = g_rtsp_opts_arr[0];
    }
    // A test that has already taken its player down leaves r_ null, and only the options are put
    // back then.
    void TearDown() override {
        if (r_) {
            zel_test::StdoutCapture quiet;
            player_deinit(r_);
        }
        g_opts_arr[0] = saved_;
        g_rtsp_opts_arr[0] = savedStream_;
        BoardTest::TearDown();
    }
    // Opens the clip and its video side into an 800 x 480 window; the
    // printed lines go to `out`.
    int open(const std::string& path, std::string* out = nullptr, bool poolBuffers = true) {
        zel_test::StdoutCapture cap;
        r_ = player_init(path.c_str());
        // With -100 a failed player_init can be told from a failed open_demux or openDecoding.
        // `out` is left untouched in that case.
        if (!r_) return -100;
        mm_player_callback(r_);
        // Without this callback the pictures cannot land in pool buffers, and inPool must come out
        // false. It is cleared before the streams are opened, so the first picture is affected
        // too.
        if (!poolBuffers) r_->ops.sys_malloc = nullptr;
        r_->out_width = 800;
        r_->out_height = 480;
        int rc = open_demux(r_);
        if (rc == 0) rc = openDecoding();
        if (out) *out = cap.take();
        return rc;
    }
    // The video side without its playing thread: the test takes the
    // pictures itself.
    int openDecoding() {
        // A negative code ends the opening here; zero or a positive value goes on to the playing
        // side, whose result is then returned.
        int rc = open_video_stream(r_);
        return rc < 0 ? rc : open_video_playing(r_);
    }
    // Takes the next picture from the ring, as the playing thread does.
    bool take(Picture* p) {
        // The tests call this straight after opening and do no waiting of their own, so they rely
        // on this call to wait for the decoder. A null slot means that no picture will come.
        MmFrameSlot* s = frame_queue_peek_readable(&r_->video_ring);
        if (!s) return false;
        AVFrame* f = s->frame;
        // Everything is copied out before frame_queue_next, because from then on the decoder may
        // fill the slot again.
        p->number = zel_media_picture_number(f->data[0], f->linesize[0], f->width, f->height);
        p->time = s->time;
        // The null check keeps a slot without a pool buffer from ever counting as a pool picture.
        p->inPool = s->pool_virt && f->data[0] == s->pool_virt;
        frame_queue_next(&r_->video_ring, r_);
        return true;
    }
    // Stops early when the ring gives no more pictures, so a result shorter than n is how a caller
    // sees the failure.
    std::vector<Picture> takeAll(int n) {
        std::vector<Picture> v;
        Picture p;
        zel_test::StdoutCapture quiet;
        while ((int)v.size() < n && take(&p)) v.push_back(p);
        return v;
    }
    MmPlayer* r_ = nullptr;
    MmPlayOptions saved_;
    MmStreamOptions savedStream_;
};

TEST_F(VideoDecode, PicturesInOrderWithTheirTimeStamps) {
    for (bool pool : {true, false}) {
        std::string out;
        ASSERT_EQ(open(mediaPlayerVdec("av.nut"), &out, pool), 0) << out;
        EXPECT_NE(out.find("open video codec: mpeg4"), std::string::npos);
        std::vector<Picture> got = takeAll(50);
        ASSERT_EQ(got.size(), 50u);
        for (int i = 0; i < 50; i++) {
            EXPECT_EQ(got[i].number, i);
            // The clip runs at 25 pictures a second: picture 49 must carry 49 x 0.04 = 1.96 s.
            EXPECT_NEAR(got[i].time, i * 0.04, 1e-9);
            EXPECT_EQ(got[i].inPool, pool) << "picture " << i;
        }
        EXPECT_NEAR(atomic_load(&r_->video_frame_duration), 0.04, 1e-9);
        zel_test::StdoutCapture quiet;
        // The player goes down inside the loop because open() overwrites r_; the null then stops
        // TearDown from doing it a second time.
        player_deinit(r_);
        r_ = nullptr;
    }
}

TEST_F(VideoDecode, DecoderChoice) {
    struct Case {
        const char* clip;
        int hard;
        const char* decoder;
    } cases[] = {
        {"video.nut", 1, "mpeg4"},
        {"h264.nut", 1, "h264"},  // the device's decoder is absent: software
        {"h264.nut", 0, "h264"},
    };
    for (const Case& c : cases) {
        // Whether a clip exists depends on the encoders of the FFmpeg that wrote it, so a missing
        // one is skipped and not failed.
        if (access(mediaPlayerVdec(c.clip).c_str(), R_OK) != 0) {
            std::printf("skipped: %s was not written (no encoder in this FFmpeg)\n", c.clip);
            continue;
        }
        // Has to be set before open(), as the decoder is chosen while the video stream is opened.
        g_rtsp_opts_arr[0].hard_decode = (uint8_t)c.hard;
        std::string out;
        ASSERT_EQ(open(mediaPlayerVdec(c.clip), &out), 0) << out;
        EXPECT_NE(out.find(std::string("open video codec: ") + c.decoder), std::string::npos) << out;
        EXPECT_EQ(r_->hw_decode, 0);
        EXPECT_EQ(r_->video_decoder->flags & 0x1080, 0) << "no device-only bits on the software path";
        std::vector<Picture> got = takeAll(3);
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[2].number, 2);
        zel_test::StdoutCapture quiet;
        player_deinit(r_);
        r_ = nullptr;
    }
}

TEST_F(VideoDecode, NoSendTakesPacketsAndMakesNoPictures) {
    zel_test::StdoutCapture quiet;
    r_ = player_init(mediaPlayerVdec("video.nut").c_str());
    ASSERT_NE(r_, nullptr);
    mm_player_callback(r_);
    r_->out_width = 800;
    r_->out_height = 480;
    // Raised before any stream is open, so that no picture can slip into the ring ahead of it.
    atomic_store(&r_->video_no_send, 1);
    ASSERT_EQ(open_demux(r_), 0);
    ASSERT_EQ(openDecoding(), 0);
    // Both conditions are needed: the source can be at its end with packets still queued, and the
    // queue can run empty for a moment while the demuxer is still reading.
    ASSERT_TRUE(zel_test::waitFor([&] {
        pthread_mutex_lock(&r_->video_pkts.mutex);
        const int n = r_->video_pkts.count;
        pthread_mutex_unlock(&r_->video_pkts.mutex);
        return atomic_load(&r_->at_end) == 1 && n == 0;
    }));
    EXPECT_EQ(ringCount(&r_->video_ring), 0);
    EXPECT_EQ(r_->video_pictures, 0);
}

TEST_F(VideoDecode, TheFlushMarkerClearsThePendingBitOnlyAfterTwoPictures) {
    // Before any picture: the record's first marker leaves the bit set.
    zel_test::StdoutCapture quiet;
    r_ = player_init(mediaPlayerVdec("video.nut").c_str());
    ASSERT_NE(r_, nullptr);
    mm_player_callback(r_);
    r_->out_width = 800;
    r_->out_height = 480;
    // The bit is set before the streams open, so the very first marker already finds it.
    atomic_store(&r_->seek_mode, 0x40);
    ASSERT_EQ(open_demux(r_), 0);
    ASSERT_EQ(openDecoding(), 0);
    Picture p;
    ASSERT_TRUE(take(&p));
    EXPECT_EQ(p.number, 0);
    EXPECT_EQ(atomic_load(&r_->seek_mode) & 0x40, 0x40);
    // Three pictures taken means at least three decoded, which puts the decoder past the limit of
    // two before the seek below.
    ASSERT_TRUE(take(&p));
    ASSERT_TRUE(take(&p));
    EXPECT_EQ(p.number, 2);

    // After a seek, with pictures decoded: the marker clears it.
    atomic_store(&r_->seek_mode, 0);
    stream_seek(r_, 0, 0, 0);
    bool restarted = false;
    ASSERT_TRUE(zel_test::waitFor([&] {
        if (atomic_load(&r_->seek_pending) || (atomic_load(&r_->seek_mode) & 0x40)) {
            // Keep the ring moving so the decoder reaches the marker.
            if (frame_queue_nb_remaining(&r_->video_ring) > 0) take(&p);
            return false;
        }
        return true;
    }));
    // Decoding goes on from the start.
    for (int i = 0; i < 60 && !restarted; i++) {
        // Pictures decoded before the seek may still come out first, so up to 60 are looked
        // through for number 0.
        if (!take(&p)) break;
        restarted = p.number == 0;
    }
    EXPECT_TRUE(restarted);
}

TEST_F(VideoDecode, SeeksWhileDecodingNeverOverfillTheRing) {
    ASSERT_EQ(open(mediaPlayerVdec("video.nut")), 0);
    std::atomic<bool> done{false};
    std::atomic<int> highest{0};
    std::thread consumer([&] {
        Picture p;
        zel_test::StdoutCapture quiet;
        while (!done.load()) {
            int n = ringCount(&r_->video_ring);
            // Only this thread writes `highest`, so a separate compare and store lose nothing.
            if (n > highest.load()) highest = n;
            // Takes only when a picture is there; waiting inside take() would keep the loop from
            // seeing `done`.
            if (frame_queue_nb_remaining(&r_->video_ring) > 0) take(&p);
            else std::this_thread::yield();
        }
    });
    for (int i = 0; i < 40; i++) {
        // The targets run 0, 500000, 1000000, 1500000 and start over, so the seeks go backwards as
        // well as forwards.
        stream_seek(r_, (i % 4) * 500000, 0, 0);
        // Waits until the seek has been picked up, so that the next request does not replace it.
        ASSERT_TRUE(zel_test::waitFor([&] { return atomic_load(&r_->seek_pending) == 0; }));
    }
    done = true;
    consumer.join();
    EXPECT_LE(highest.load(), r_->video_ring.capacity);
}

TEST_F(VideoDecode, TeardownInEachState) {
    enum State { RingFull, Paused, AtEnd };
    for (State s : {RingFull, Paused, AtEnd}) {
        ASSERT_EQ(open(mediaPlayerVdec("video.nut")), 0);
        if (s == RingFull) {
            // Nobody takes pictures here, so the ring fills up and the teardown has to end a
            // decoder that has no free slot.
            ASSERT_TRUE(zel_test::waitFor([&] { return ringCount(&r_->video_ring) == r_->video_ring.capacity; }));
        } else if (s == Paused) {
            Picture p;
            ASSERT_TRUE(take(&p));
            // There is no playing thread in this fixture to mark the first picture as shown, so
            // the test does it by hand before pausing.
            atomic_store(&r_->first_frame_shown, 1);
            atomic_store(&r_->pause_on, 1);
            ASSERT_TRUE(zel_test::waitFor([&] { return atomic_load(&r_->pause_told) == 1; }));
        } else {
            // The ring has to be emptied, or a full ring would hold up the decoder and the clip
            // might not be read to its end.
            takeAll(50);
            ASSERT_TRUE(zel_test::waitFor([&] { return atomic_load(&r_->at_end) == 1; }));
        }
        zel_test::StdoutCapture cap;
        player_deinit(r_);
        r_ = nullptr;
        std::string out = cap.take();
        // Both threads must have printed their exit line by the time player_deinit returns. The
        // number shown on failure is the state: 0 ring full, 1 paused, 2 at end.
        EXPECT_NE(out.find("video decode thread exit"), std::string::npos) << s;
        EXPECT_NE(out.find("demux thread [0] exit"), std::string::npos) << s;
    }
}

}  // namespace
#endif
