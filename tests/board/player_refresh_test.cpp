// The media player's refresh on the virtual clock with a prepared picture
// ring, single-threaded: when a picture is due, late pictures, pause and
// buffering, the end of a video-only source, one frame per refresh, live
// sources and the frame duration rule.
#ifndef ZEL_NO_PLAYER
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "board/support/BoardTest.h"
#include "player/player_internal.h"
#include "zel_av_binder.h"

namespace {

using zel_board_test::BoardTest;
using zel_board_test::VirtualClock;

std::vector<int64_t> g_shown;  // the pts of each frame handed to the display

int recordingPlay(MmPlayer*, AVFrame* frame) {
    g_shown.push_back(frame->pts);
    return 0;
}

class Refresh : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        zel_av_bind();
        clock_ = &useVirtualClock();
        zel_test::StdoutCapture quiet;
        r_ = player_init("/media/none.nut");
        ASSERT_NE(r_, nullptr);
        mm_player_callback(r_);
        r_->ops.video_play = recordingPlay;
        atomic_store(&r_->video_over, 0);
        atomic_store(&r_->audio_over, 1);
        atomic_store(&r_->sync_mode, 1);
        g_shown.clear();
    }
    void TearDown() override {
        {
            zel_test::StdoutCapture quiet;
            player_deinit(r_);
        }
        BoardTest::TearDown();
    }
    // A 16 x 16 picture with time stamp i x 40 ms into the ring.
    void push(int i) {
        MmFrameSlot* s = frame_queue_peek_writable(&r_->video_ring);
        ASSERT_NE(s, nullptr);
        AVFrame* f = s->frame;
        av_frame_unref(f);
        f->format = AV_PIX_FMT_YUV420P;
        f->width = 16;
        f->height = 16;
        ASSERT_EQ(av_frame_get_buffer(f, 0), 0);
        f->pts = i;
        s->time = i * 0.04;
        s->width = 16;
        s->height = 16;
        frame_queue_push(&r_->video_ring);
    }
    int refresh(double* remaining) {
        zel_test::StdoutCapture quiet;
        return video_refresh(r_, remaining, 0.04);
    }
    VirtualClock* clock_ = nullptr;
    MmPlayer* r_ = nullptr;
};

TEST_F(Refresh, EachRefreshShowsTheFrameThatSetTheClock) {
    push(0);
    push(1);
    push(2);
    double remaining = 0.01;
    EXPECT_EQ(refresh(&remaining), 0);
    EXPECT_EQ(g_shown, std::vector<int64_t>{0}) << "the first picture at once";
    EXPECT_NEAR(get_clock(&r_->clock_video), 0.0, 1e-9);
    EXPECT_EQ(atomic_load(&r_->first_frame_shown), 1);

    // The first picture counts as due one frame after it was shown, the
    // next one frame later. Not yet due: the time left goes to `remaining`.
    clock_->advanceMs(15);
    remaining = 0.01;
    EXPECT_EQ(refresh(&remaining), 0);
    EXPECT_EQ(g_shown.size(), 1u);
    remaining = 1;
    EXPECT_EQ(refresh(&remaining), 0);
    EXPECT_NEAR(remaining, 0.065, 1e-6);

    // Due: the next frame sets the clock and is the one shown.
    clock_->advanceMs(65);
    remaining = 0.01;
    refresh(&remaining);
    EXPECT_EQ(g_shown, (std::vector<int64_t>{0, 1}));
    pthread_mutex_lock(&r_->clock_video.lock);
    EXPECT_NEAR(r_->clock_video.stamp, 0.04, 1e-9);
    pthread_mutex_unlock(&r_->clock_video.lock);
    EXPECT_EQ(frame_queue_nb_remaining(&r_->video_ring), 1) << "one frame per refresh";
}

TEST_F(Refresh, ALatePictureRestartsTheTiming) {
    push(0);
    push(1);
    double remaining = 0.01;
    refresh(&remaining);
    const double due = atomic_load(&r_->picture_due);
    clock_->advanceMs(500);
    refresh(&remaining);
    EXPECT_NEAR(atomic_load(&r_->picture_due), mm_now(), 1e-9) << "moved to now, not " << due + 0.04;
}

TEST_F(Refresh, PauseAndBuffering) {
    push(0);
    push(1);
    double remaining = 0.01;
    refresh(&remaining);
    atomic_store(&r_->pause_on, 1);
    clock_->advanceMs(100);
    EXPECT_EQ(refresh(&remaining), 4);
    atomic_store(&r_->pause_on, 0);
    atomic_store(&r_->buffering, 1);
    clock_->clearSleeps();
    EXPECT_EQ(refresh(&remaining), 0);
    EXPECT_EQ(clock_->sleeps(), std::vector<uint64_t>{10000}) << "idles 10 ms";
    EXPECT_EQ(g_shown.size(), 1u);
}

TEST_F(Refresh, TheEndOfAVideoOnlySourceReportsBothDone) {
    push(0);
    atomic_store(&r_->at_end, 1);
    {
        AVPacket* p = av_packet_alloc();
        while (packet_queue_get(&r_->video_pkts, p, 0) == 1) {
        }
        av_packet_free(&p);
    }
    double remaining = 0.01;
    refresh(&remaining);
    EXPECT_EQ(mm_status_get(r_) & 0x3, 0u);
    zel_test::StdoutCapture cap;
    video_refresh(r_, &remaining, 0.04);
    EXPECT_EQ(mm_status_get(r_) & 0x3, 0x3u) << "no audio: status 3 after the last picture";
    EXPECT_NE(cap.take().find("video play completely, total/left frame = [0 0]!"), std::string::npos);
    EXPECT_EQ(g_shown, (std::vector<int64_t>{0, 0})) << "the last picture handed over once more";
}

TEST_F(Refresh, ALiveSourceShowsItsLastFrameAgain) {
    r_->live_source = 1;
    push(0);
    double remaining = 0.01;
    refresh(&remaining);
    atomic_store(&r_->stopping, 1);
    refresh(&remaining);
    EXPECT_EQ(g_shown, (std::vector<int64_t>{0, 0}));
}

TEST(FrameDuration, GuessedRates) {
    EXPECT_NEAR(mm_frame_duration(AVRational{25, 1}), 0.04, 1e-12);
    EXPECT_NEAR(mm_frame_duration(AVRational{30000, 1001}), 1001.0 / 30000, 1e-12);
    EXPECT_NEAR(mm_frame_duration(AVRational{0, 1}), 0.04, 1e-12) << "no rate: refreshed every 1/25 s";
    EXPECT_NEAR(mm_frame_duration(AVRational{25, 0}), 0.04, 1e-12);
}

}  // namespace
#endif
