// The media player's video output: square clips and turned blits on the
// stand-in blitter, the picture's size and place in the window, the display
// port and scaler channel, software pictures on their way to the screen and
// snapshots.
#ifndef ZEL_NO_PLAYER
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "board/support/BoardTest.h"
#include "mi_fake.h"
#include "player/player_internal.h"
#include "zel_av_binder.h"

namespace {

using zel_board_test::BoardTest;

// Runs one split function and turns its array into vectors that can be compared, in the order top,
// bottom, left, right. The array is allocated by the split function and belongs to the caller,
// hence the free.
std::vector<std::vector<int>> clips(void (*split)(int, int, int, int, MmRect**, int*), int t, int b, int l, int r) {
    MmRect* out = nullptr;
    int n = 0;
    split(t, b, l, r, &out, &n);
    std::vector<std::vector<int>> v;
    for (int i = 0; i < n; i++) v.push_back({out[i].top, out[i].bottom, out[i].left, out[i].right});
    free(out);
    return v;
}

using Clips = std::vector<std::vector<int>>;

// The first case is 250 wide and 100 high. Two squares of side 100 leave a strip 50 wide, which is
// cut into two squares of side 50, giving four clips without overlap.
TEST(SquareClips, SplitsOfARectangle) {
    // Large rest split again; small rest covered by an overlapping square.
    EXPECT_EQ(clips(extractSquareClip_MinArea, 0, 100, 0, 250),
              (Clips{{0, 100, 0, 100}, {0, 100, 100, 200}, {0, 50, 200, 250}, {50, 100, 200, 250}}));
    // Here the area is 120 x 100 = 12000, below 16384. The strip of 20 left over gets a whole
    // square moved back to 20..120, so columns 20 to 100 are covered twice.
    EXPECT_EQ(clips(extractSquareClip_MinArea, 0, 100, 0, 120), (Clips{{0, 100, 0, 100}, {0, 100, 20, 120}}));
    // A rectangle that is square already, 64 x 64 here, comes back as one clip with its offset
    // kept.
    EXPECT_EQ(clips(extractSquareClip_MinArea, 10, 74, 5, 69), (Clips{{10, 74, 5, 69}}));
    // Tall: squares down the height.
    EXPECT_EQ(clips(extractSquareClip_MinArea, 0, 250, 0, 100),
              (Clips{{0, 100, 0, 100}, {100, 200, 0, 100}, {200, 250, 0, 50}, {200, 250, 50, 100}}));
    // An area of exactly 16384 is not small: the rest is split, not overlapped.
    EXPECT_EQ(clips(extractSquareClip_MinArea, 0, 64, 0, 256),
              (Clips{{0, 64, 0, 64}, {0, 64, 64, 128}, {0, 64, 128, 192}, {0, 64, 192, 256}}));
    // Without height there is nothing to cover, and the count must be zero.
    EXPECT_EQ(clips(extractSquareClip_MinArea, 0, 0, 0, 10), Clips{});

    // This split keeps one side length throughout: the rest of 50 is covered by a third square of
    // side 100 that ends at the right edge, 150..250.
    EXPECT_EQ(clips(extractSquareClip_Even, 0, 100, 0, 250),
              (Clips{{0, 100, 0, 100}, {0, 100, 100, 200}, {0, 100, 150, 250}}));

    MmRect* out = nullptr;
    int n = 0;
    // Side 60 needs five columns for a width of 250 and two rows for a height of 100. Four columns
    // reach 240, so the fifth is moved back to 190..250 to stay inside the rectangle. It is called
    // directly because its extra side argument does not fit clips().
    extractSquareClip_NxN(0, 100, 0, 250, &out, &n, 60);
    ASSERT_EQ(n, 10);  // two rows of five
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(out[i].bottom - out[i].top, 60);
        EXPECT_EQ(out[i].right - out[i].left, 60);
    }
    EXPECT_EQ(out[4].right, 250) << "last column flush with the right edge";
    EXPECT_EQ(out[9].bottom, 100) << "last row flush with the bottom";
    EXPECT_EQ(out[9].left, 190);
    free(out);
    // The wanted side of 64 does not fit a height of 30, so the side becomes 30 and 90 / 30 gives
    // three squares.
    extractSquareClip_NxN(0, 30, 0, 90, &out, &n, 64);  // side reduced to the shorter side
    EXPECT_EQ(n, 3);
    free(out);
}

TEST(SquareClips, RectangleMapsAndTheirInverses) {
    // The clockwise map mirrors against the width of the destination and the other quarter turn
    // against its height, so `narrow` is 100 wide and `high` is 200 high to put the turned
    // rectangle at the origin.
    MmBlitSurface narrow = {100, 200, 128, 1, 3, 0}, high = {200, 200, 256, 1, 3, 0};
    MmRect r = {0, 100, 0, 200}, o, back;
    _get_dst_rect_cw(&o, &r, &narrow);
    EXPECT_EQ((std::vector<int>{o.top, o.bottom, o.left, o.right}), (std::vector<int>{0, 200, 0, 100}));
    _get_dst_rect_ccw(&o, &r, &high);
    EXPECT_EQ((std::vector<int>{o.top, o.bottom, o.left, o.right}), (std::vector<int>{0, 200, 0, 100}));

    MmBlitSurface s = {640, 480, 640, 1, 3, 0};
    // The same surface goes to a map and to its inverse, so each pair must lead back to the exact
    // starting rectangle, also for one away from the edges.
    for (MmRect in : {MmRect{0, 100, 0, 200}, MmRect{13, 77, 40, 99}, MmRect{0, 480, 0, 480}}) {
        for (auto maps : {std::make_pair(_get_dst_rect_cw, _get_src_rect_cw),
                          std::make_pair(_get_dst_rect_ccw, _get_src_rect_ccw),
                          std::make_pair(_get_dst_rect_hvflip, _get_src_rect_hvflip)}) {
            maps.first(&o, &in, &s);
            // A quarter turn swaps the two sides, so their sum is compared: for the second
            // rectangle 64 + 59 = 123 before and after.
            EXPECT_EQ(o.bottom - o.top + o.right - o.left, in.bottom - in.top + in.right - in.left);
            maps.second(&back, &o, &s);
            EXPECT_EQ((std::vector<int>{back.top, back.bottom, back.left, back.right}),
                      (std::vector<int>{in.top, in.bottom, in.left, in.right}));
        }
    }
}

// The edges move outwards to whole groups of 8 bytes: 8 pixels at 1 byte per pixel, 4 at 2 and 2
// at 4. So 5..13 becomes 0..16, 4..16 and 4..14. At 3 bytes per pixel nothing moves, and neither
// does 8..16, which is already aligned.
TEST(SquareClips, RoundRect) {
    struct Case {
        int bpp, left, right, want_left, want_right;
    } cases[] = {{1, 5, 13, 0, 16}, {2, 5, 13, 4, 16}, {4, 5, 13, 4, 14}, {3, 5, 13, 5, 13}, {1, 8, 16, 8, 16}};
    for (const Case& c : cases) {
        MmRect r = {0, 10, c.left, c.right};
        round_rect(c.bpp, &r);
        EXPECT_EQ(r.left, c.want_left) << c.bpp;
        EXPECT_EQ(r.right, c.want_right) << c.bpp;
    }
}

// A physically contiguous plane on the stand-in SDK.
struct Plane {
    MI_PHY phys = 0;
    uint8_t* virt = nullptr;
    uint32_t size;
    // Owns one allocation and its mapping for as long as the object lives. The checks are EXPECT
    // because the ASSERT macros return from the function, which a constructor does not allow.
    explicit Plane(uint32_t bytes) : size(bytes) {
        EXPECT_EQ(MI_SYS_MMA_Alloc(reinterpret_cast<const MI_U8*>("test"), bytes, &phys), 0);
        void* v = nullptr;
        EXPECT_EQ(MI_SYS_Mmap(phys, bytes, &v, 0), 0);
        virt = static_cast<uint8_t*>(v);
    }
    // The mapping goes before the memory under it is freed.
    ~Plane() {
        MI_SYS_Munmap(virt, size);
        MI_SYS_MMA_Free(phys);
    }
};

class Blits : public BoardTest {};

TEST_F(Blits, TurnedPlanesEqualAPlainLoopTurn) {
    // The place in this array is the rotation number used below: 0 as it is, 1 clockwise, 2 half
    // turn, 3 counter-clockwise.
    void (*fns[4])(const MmBlitSurface*, const MmBlitSurface*, const MmRect*) = {SstarBlitNormal, SstarBlitCW,
                                                                                 SstarBlitHVFlip, SstarBlitCCW};
    for (auto size : {std::make_pair(8u, 4u), std::make_pair(1920u, 1080u)}) {
        for (uint32_t bpp : {1u, 2u}) {
            // At 2 bytes per pixel 1920 x 1080 becomes 960 x 540, the chroma plane of such an NV12
            // picture.
            const uint32_t W = size.first / bpp, H = size.second / bpp;  // chroma planes are half
            Plane src(W * H * bpp);
            // i * 7 alone repeats after 256 bytes; the slowly growing i / 251 shifts the pattern,
            // so that a block taken from the wrong place is more likely to show.
            for (uint32_t i = 0; i < W * H * bpp; i++) src.virt[i] = static_cast<uint8_t>(i * 7 + i / 251);
            for (int rot = 0; rot < 4; rot++) {
                const bool quarter = rot == 1 || rot == 3;
                const uint32_t dw = quarter ? H : W, dh = quarter ? W : H;
                // The row length is rounded up to 16 pixels, 1080 to 1088 for instance. Source and
                // destination strides therefore differ, and a blit that mixes them up fails.
                const uint32_t dstride = (dw + 15) / 16 * 16 * bpp;
                Plane dst(dstride * dh);
                const uint32_t fmt = bpp == 1 ? 3 : 8;
                MmBlitSurface s = {W, H, W * bpp, bpp, fmt, src.phys}, d = {dw, dh, dstride, bpp, fmt, dst.phys};
                MmRect all = {0, static_cast<int32_t>(H), 0, static_cast<int32_t>(W)};
                fns[rot](&s, &d, &all);
                // Wrong pixels are counted and checked once; an EXPECT per pixel would run two
                // million times for the large plane.
                size_t bad = 0;
                for (uint32_t y = 0; y < H; y++)
                    for (uint32_t x = 0; x < W; x++) {
                        uint32_t dx = x, dy = y;
                        // Clockwise, the top row becomes the right column: in the 8 x 4 plane the
                        // pixel at x 7, y 0 goes to x 3, y 7.
                        if (rot == 1) dx = H - 1 - y, dy = x;
                        if (rot == 2) dx = W - 1 - x, dy = H - 1 - y;
                        if (rot == 3) dx = y, dy = W - 1 - x;
                        if (memcmp(src.virt + (y * W + x) * bpp, dst.virt + dy * dstride + dx * bpp, bpp) != 0) bad++;
                    }
                EXPECT_EQ(bad, 0u) << W << "x" << H << " bpp " << bpp << " rotation " << rot;
            }
        }
    }
}

TEST_F(Blits, AQuarterTurnIsOneBlitPerSquareAndOneWait) {
    // The turned picture is 100 wide and its rows are rounded up to 112 bytes.
    Plane src(250 * 100), dst(112 * 250);
    MmBlitSurface s = {250, 100, 250, 1, 3, src.phys}, d = {100, 250, 112, 1, 3, dst.phys};
    MmRect r = {0, 100, 0, 250};
    mi_fake_log_clear();
    SstarBlitCW(&s, &d, &r);
    // A 250 x 100 rectangle is cut into four squares, as in the SquareClips test above. They are
    // all queued first, and the single wait covers the four of them.
    EXPECT_EQ(mi_fake_calls("MI_GFX_BitBlit"), 4u);
    EXPECT_EQ(mi_fake_calls("MI_GFX_WaitAllDone"), 1u);

    mi_fake_log_clear();
    MmRect empty = {0, 0, 0, 250};
    SstarBlitNormal(&s, &d, &empty);
    SstarBlitCW(&s, &d, &empty);
    EXPECT_EQ(mi_fake_log_count(), 0u) << "an empty rectangle makes no call";
}

// ------------------------------------------------------------ sizing

class Video : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        zel_av_bind();
        saved_ = g_opts_arr[0];
        savedStream_ = g_rtsp_opts_arr[0];
        zel_test::StdoutCapture quiet;
        // No source is opened in this fixture, so the path need not lead to a clip; the tests fill
        // in the sizes, the decoder and the pictures themselves.
        r_ = player_init("/media/none.mp4");
        ASSERT_NE(r_, nullptr);
        mm_player_callback(r_);
    }
    void TearDown() override {
        {
            zel_test::StdoutCapture quiet;
            // The video side is released while the player still exists, because closeVideo works
            // on the player's own fields.
            closeVideo();
            player_deinit(r_);
        }
        g_opts_arr[0] = saved_;
        g_rtsp_opts_arr[0] = savedStream_;
        BoardTest::TearDown();
    }
    // What stream_component_close releases of the video side.
    void closeVideo() {
        // May run more than once, as when a test calls it and TearDown follows: what has been
        // released is cleared, and the next call passes over it.
        if (atomic_load(&r_->video_out_ready)) mm_video_deinit(r_);
        atomic_store(&r_->video_out_ready, 0);
        if (r_->scaler) dl_sws_freeContext(r_->scaler);
        r_->scaler = nullptr;
        dl_av_frame_free(&r_->nv12_frame);
        if (r_->nv12_buffer.virt) mm_sys_free(r_->nv12_buffer.virt, r_->nv12_buffer.phys, r_->nv12_buffer.size);
        r_->nv12_buffer.virt = nullptr;
        dl_avcodec_free_context(&r_->video_decoder);
    }
    // Sizes the picture of a vw x vh video in the window as the user sees it.
    int size(int vw, int vh, int winW, int winH, int ratio, int rotate) {
        g_opts_arr[0].video_ratio = ratio;
        r_->rotate = rotate;
        const bool quarter = rotate == 1 || rotate == 3;
        // The window is given as the user sees it, but the player wants it before the turn. With
        // rotation 1, 800 x 480 is handed over as 480 x 800.
        r_->out_width = quarter ? winH : winW;
        r_->out_height = quarter ? winW : winH;
        AVCodecParameters par{};
        par.width = vw;
        par.height = vh;
        int rc = set_video_size(r_, &par);
        // The placement builds on the sizes worked out just before, so it is skipped when these
        // were refused.
        if (rc == 0) set_video_geometry(r_, nullptr);
        return rc;
    }
    // A software decoder's picture format, the output opened for it.
    void openSoftware(int w, int h, int rotate, int winW = 800, int winH = 480) {
        // A bare context without a codec is enough, since no packet is decoded; the output only
        // needs the size and pixel format from it.
        r_->video_decoder = dl_avcodec_alloc_context3(nullptr);
        r_->video_decoder->width = w;
        r_->video_decoder->height = h;
        r_->video_decoder->pix_fmt = AV_PIX_FMT_YUV420P;
        zel_test::StdoutCapture quiet;
        ASSERT_EQ(size(w, h, winW, winH, 1, rotate), 0);
        // Comes after size(), because the output is set up from the sizes stored in the player.
        ASSERT_EQ(open_video_playing(r_), 0);
    }
    MmPlayer* r_ = nullptr;
    MmPlayOptions saved_;
    MmStreamOptions savedStream_;
};

TEST_F(Video, SizingAndPlacementTable) {
    struct Case {
        // Input of a row: the video, the window as the user sees it, the ratio option and the
        // rotation. Ratio 1 fills the window, 0 keeps the shape of the video, 2 gives 4:3 and 3
        // gives 16:9.
        int vw, vh, winW, winH, ratio, rotate;
        // Expected result: size and position on the display, then the scaler's size, which is that
        // of the picture before the turn.
        int dispW, dispH, x, y, scW, scH;
    } cases[] = {
        {1280, 720, 800, 480, 1, 0, 800, 480, 0, 0, 800, 480},
        {1280, 720, 800, 480, 0, 0, 800, 450, 0, 15, 800, 450},
        {1280, 720, 800, 480, 3, 0, 800, 450, 0, 15, 800, 450},
        {1280, 720, 800, 480, 2, 0, 640, 480, 80, 0, 640, 480},
        {1280, 720, 800, 480, 0, 1, 270, 480, 265, 0, 480, 270},
        {1920, 1088, 1920, 1080, 1, 0, 1920, 1080, 0, 0, 1920, 1080},
        {320, 240, 800, 480, 0, 0, 320, 240, 240, 120, 320, 240},
    };
    // Row two: 800 x 720 / 1280 = 450 lines, and (480 - 450) / 2 = 15 above. The turned row: 480 x
    // 270 fits the 480 x 800 window and stands as 270 x 480 on the display, at x = (800 - 270) / 2
    // = 265. The last row shows that a small video is not enlarged: 320 x 240 is centred at 240,
    // 120.
    for (const Case& c : cases) {
        std::string printed;
        {
            zel_test::StdoutCapture out;
            ASSERT_EQ(size(c.vw, c.vh, c.winW, c.winH, c.ratio, c.rotate), 0);
            printed = out.take();
        }
        const std::string where = std::to_string(c.vw) + "x" + std::to_string(c.vh) + " ratio " +
                                  std::to_string(c.ratio) + " rotate " + std::to_string(c.rotate);
        EXPECT_EQ(r_->disp_width, c.dispW) << where;
        EXPECT_EQ(r_->disp_height, c.dispH) << where;
        EXPECT_EQ(r_->pos_x, c.x) << where;
        EXPECT_EQ(r_->pos_y, c.y) << where;
        EXPECT_EQ(r_->scaler_width, c.scW) << where;
        EXPECT_EQ(r_->scaler_height, c.scH) << where;
        // The printed line lists the sizes for the different ratios whichever one is chosen, so
        // the same text is expected for the four unturned 1280 x 720 rows.
        if (c.vw == 1280 && c.rotate == 0) {
            EXPECT_NE(printed.find("origin w/h=[800 450], screen w/h=[800 480], sar4:3 w/h=[640 480], "
                                   "sar16:9 w/h=[800 450]\n"),
                      std::string::npos)
                << printed;
        }
    }
    std::string printed;
    {
        zel_test::StdoutCapture out;
        // A window without width and height gives no size to work with and must be refused with
        // the message below.
        EXPECT_EQ(size(1280, 720, 0, 0, 1, 0), -1);
        printed = out.take();
    }
    EXPECT_NE(printed.find("set video sar width and height error!\n"), std::string::npos);
}

TEST_F(Video, OutputSetUpAndTeardownOnTheSdk) {
    std::string printed;
    {
        zel_test::StdoutCapture out;
        // A null player is refused with a message instead of being used.
        EXPECT_EQ(mm_video_init(nullptr), -1);
        printed = out.take();
    }
    EXPECT_EQ(printed, "sstar_display_set failed!\n");

    for (int flip : {0, 1}) {
        // Set before mm_video_init, which reads the option and prints which way it went.
        g_rtsp_opts_arr[0].flip_image_hor = static_cast<uint8_t>(flip);
        {
            zel_test::StdoutCapture quiet;
            ASSERT_EQ(size(1280, 720, 800, 480, 0, 0), 0);
        }
        // Cleared after the sizing, so that the counts below cover mm_video_init alone.
        mi_fake_log_clear();
        {
            zel_test::StdoutCapture out;
            ASSERT_EQ(mm_video_init(r_), 0);
            printed = out.take();
        }
        char* text = mi_fake_log_text();
        // Copied into a string so that the allocated text can be freed before any check runs.
        const std::string log = text;
        free(text);
        EXPECT_NE(printed.find(flip ? "enable flip hor.\n" : "disable flip hor.\n"), std::string::npos);
        EXPECT_NE(printed.find("[-]: MI_DIVP_CreateChn 0 ok.\n"), std::string::npos);
        EXPECT_NE(printed.find("[=]MI_SYS_BindChnPort Divp&Disp ok.\n"), std::string::npos);
        EXPECT_EQ(mi_fake_disp_port_enabled(0, 0), 1);
        MI_DISP_InputPortAttr_t a{};
        MI_DISP_GetInputPortAttr(0, 0, &a);
        EXPECT_EQ(a.stDispWin.u16X, 0);
        // The window from the sizing table: 800 x 450, with 15 lines left free above it.
        EXPECT_EQ(a.stDispWin.u16Y, 15);
        EXPECT_EQ(a.stDispWin.u16Width, 800);
        EXPECT_EQ(a.stDispWin.u16Height, 450);
        EXPECT_EQ(a.u16SrcWidth, 800);
        EXPECT_EQ(a.u16SrcHeight, 450);
        MI_DIVP_OutputPortAttr_t oa{};
        EXPECT_EQ(MI_DIVP_GetOutputPortAttr(0, &oa), 0);
        EXPECT_EQ(oa.ePixelFormat, 11u);
        EXPECT_EQ(oa.u32Width, 800u);
        // Each of these must come exactly once per set-up; the whole log is printed when one does
        // not.
        for (const char* call : {"MI_GFX_Open", "MI_DISP_SetInputPortSyncMode", "MI_DIVP_StartChn",
                                 "MI_SYS_SetChnOutputPortDepth", "MI_SYS_BindChnPort",
                                 "MI_DISP_SetVideoLayerRotateMode"})
            EXPECT_EQ(mi_fake_calls(call), 1u) << call << "\n" << log;

        // The log starts afresh because the rotate mode is set once in the set-up and once more in
        // the teardown, and each is counted for itself.
        mi_fake_log_clear();
        {
            zel_test::StdoutCapture out;
            EXPECT_EQ(mm_video_deinit(r_), 0);
            printed = out.take();
        }
        EXPECT_EQ(printed, "[=]disp3 channel is 0\n");
        for (const char* call : {"MI_DISP_SetVideoLayerRotateMode", "MI_SYS_UnBindChnPort", "MI_DIVP_StopChn",
                                 "MI_DIVP_DestroyChn", "MI_GFX_Close"})
            EXPECT_EQ(mi_fake_calls(call), 1u) << call;
    }

    // Hardware decoding without the scaler goes straight to the display.
    r_->hw_decode = 1;
    mi_fake_log_clear();
    {
        zel_test::StdoutCapture quiet;
        ASSERT_EQ(mm_video_init(r_), 0);
        // The status is set before the teardown, which looks at it to decide whether the display
        // port's buffer must be cleared.
        mm_status_set(r_, MM_STATUS_OPEN_FAILED);
        ASSERT_EQ(mm_video_deinit(r_), 0);
    }
    // With no scaler channel created, the decoder's pictures have only the display port to go to.
    EXPECT_EQ(mi_fake_calls("MI_DIVP_CreateChn"), 0u);
    EXPECT_EQ(mi_fake_calls("MI_DISP_ClearInputPortBuffer"), 1u) << "a failed channel clears its port";
    EXPECT_EQ(mi_fake_disp_port_enabled(0, 0), 0);
}

// yuv420p picture `n` of w x h.
AVFrame* picture(int w, int h, int n) {
    // The caller owns the frame. Format and size must be in place before the buffer is requested,
    // since the planes are laid out from them.
    AVFrame* f = dl_av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = w;
    f->height = h;
    EXPECT_EQ(dl_av_frame_get_buffer(f, 0), 0);
    for (int p = 0; p < 3; p++) {
        const int pw = p ? w / 2 : w, ph = p ? h / 2 : h;
        // The steps differ across (3) and down (5), and each plane is 70 further on, so a swapped
        // axis or U taken for V changes the values. The first samples of picture 1 are 11, 81 and
        // 151.
        for (int y = 0; y < ph; y++)
            for (int x = 0; x < pw; x++) f->data[p][y * f->linesize[p] + x] = static_cast<uint8_t>(x * 3 + y * 5 + n * 11 + p * 70);
    }
    return f;
}

TEST_F(Video, SoftwarePicturesReachTheScalerPortTurned) {
    const int W = 320, H = 240;
    for (int rot = 0; rot < 4; rot++) {
        // The loop opens the output anew for each rotation, and closeVideo at its end makes room
        // for the next one.
        openSoftware(W, H, rot);
        AVFrame* f = picture(W, H, rot);
        mi_fake_log_clear();
        ASSERT_EQ(mm_video_play(r_, f), 0);
        mi_fake_picture_t pic{};
        ASSERT_EQ(mi_fake_port_picture(E_MI_MODULE_ID_DIVP, 0, 0, 0, &pic), 0) << rot;
        const bool quarter = rot == 1 || rot == 3;
        // The port receives the picture in its own size, turned but not yet scaled to the window:
        // 240 x 320 for a quarter turn.
        ASSERT_EQ(pic.width, static_cast<MI_U32>(quarter ? H : W));
        ASSERT_EQ(pic.height, static_cast<MI_U32>(quarter ? W : H));
        // The NV12 reference: luma as it is, chroma interleaved U, V; each
        // sample placed where the turn puts it.
        size_t bad = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                int dx = x, dy = y;
                if (rot == 1) dx = H - 1 - y, dy = x;
                if (rot == 2) dx = W - 1 - x, dy = H - 1 - y;
                if (rot == 3) dx = y, dy = W - 1 - x;
                // Both sides are stepped by their own row length, which may be larger than the
                // picture's width.
                if (pic.data[dy * pic.stride + dx] != f->data[0][y * f->linesize[0] + x]) bad++;
            }
        // The chroma plane begins after the full luma rows, padding included, so the stride is
        // used here and not the width.
        const uint8_t* uv = pic.data + static_cast<size_t>(pic.stride) * pic.height;
        for (int y = 0; y < H / 2; y++)
            for (int x = 0; x < W / 2; x++) {
                int dx = x, dy = y;
                if (rot == 1) dx = H / 2 - 1 - y, dy = x;
                if (rot == 2) dx = W / 2 - 1 - x, dy = H / 2 - 1 - y;
                if (rot == 3) dx = y, dy = W / 2 - 1 - x;
                // dx counts U, V pairs, hence two bytes for each. A turn moves the pair as a whole
                // and must not swap its bytes.
                const uint8_t* got = uv + dy * pic.stride + dx * 2;
                if (got[0] != f->data[1][y * f->linesize[1] + x] || got[1] != f->data[2][y * f->linesize[2] + x]) bad++;
            }
        EXPECT_EQ(bad, 0u) << "rotation " << rot;
        // mi_fake_port_picture leaves the picture's memory to the caller.
        free(pic.data);

        // The cache is written back before the blitter reads the buffer.
        char* text = mi_fake_log_text();
        const std::string log = text;
        free(text);
        const size_t flush = log.find("MI_SYS_FlushInvCache"), blit = log.find("MI_GFX_BitBlit");
        EXPECT_NE(flush, std::string::npos);
        EXPECT_LT(flush, blit);

        // No input buffer: the picture is skipped.
        mi_fake_port_no_buffer(1);
        const unsigned puts = mi_fake_port_puts(E_MI_MODULE_ID_DIVP, 0, 0, 0);
        // Having no buffer is not an error: the call still returns 0, and the unchanged number of
        // puts shows that nothing was sent.
        EXPECT_EQ(mm_video_play(r_, f), 0);
        EXPECT_EQ(mi_fake_port_puts(E_MI_MODULE_ID_DIVP, 0, 0, 0), puts);
        // Buffers are allowed again before the next rotation needs them.
        mi_fake_port_no_buffer(0);
        dl_av_frame_free(&f);
        zel_test::StdoutCapture quiet;
        closeVideo();
    }
}

TEST_F(Video, LargePicturesAreFlushedToo) {
    // The window has the size of the picture, so a full 1920 x 1080 picture goes through.
    openSoftware(1920, 1080, 0, 1920, 1080);
    AVFrame* f = picture(1920, 1080, 1);
    // Clears what the set-up logged, so that the first flush found below belongs to this picture.
    mi_fake_log_clear();
    ASSERT_EQ(mm_video_play(r_, f), 0);
    char* text = mi_fake_log_text();
    const std::string log = text;
    free(text);
    const size_t flush = log.find("MI_SYS_FlushInvCache");
    ASSERT_NE(flush, std::string::npos);
    EXPECT_LT(flush, log.find("MI_GFX_BitBlit"));
    EXPECT_EQ(mi_fake_port_puts(E_MI_MODULE_ID_DIVP, 0, 0, 0), 1u);
    dl_av_frame_free(&f);
}

// Width and height of a JPEG file read back with libavformat.
std::pair<int, int> jpegSize(const std::string& path) {
    AVFormatContext* ic = nullptr;
    // A file that is missing or cannot be read gives 0 x 0, which the snapshot test uses to show
    // that nothing was written. libavformat frees the context itself when opening fails.
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) != 0) return {0, 0};
    std::pair<int, int> wh{0, 0};
    // Anything but a single MJPEG stream also ends as 0 x 0, so a file of the wrong kind cannot
    // pass for a snapshot.
    if (avformat_find_stream_info(ic, nullptr) >= 0 && ic->nb_streams == 1 &&
        ic->streams[0]->codecpar->codec_id == AV_CODEC_ID_MJPEG)
        wh = {ic->streams[0]->codecpar->width, ic->streams[0]->codecpar->height};
    avformat_close_input(&ic);
    return wh;
}

TEST_F(Video, SnapshotsKeepTheDecodedSize) {
    openSoftware(320, 240, 0);
    const std::string path = full("/shot.jpg");
    // The path is filled in before the request is raised, because the request is what makes the
    // next picture be saved there.
    snprintf(r_->snapshot_path, sizeof r_->snapshot_path, "%s", path.c_str());
    atomic_store(&r_->snapshot_request, 1);
    AVFrame* f = picture(320, 240, 2);
    std::string printed;
    {
        zel_test::StdoutCapture out;
        ASSERT_EQ(mm_video_play(r_, f), 0);
        printed = out.take();
    }
    EXPECT_EQ(printed, "save picture -> " + path + "\n");
    // A request is good for one picture; were it left standing, the following one would overwrite
    // the file.
    EXPECT_EQ(atomic_load(&r_->snapshot_request), 0);
    EXPECT_EQ(jpegSize(path), std::make_pair(320, 240)) << "not the 800 x 480 window";
    dl_av_frame_free(&f);

    // A hardware picture's frame-data record.
    Plane buf(64 * 48 * 3 / 2);
    // 64 x 48 = 3072 bytes of luma and half as many of chroma, 4608 in all. The content does not
    // matter, as only the size of the JPEG is checked.
    for (uint32_t i = 0; i < buf.size; i++) buf.virt[i] = static_cast<uint8_t>(i);
    MI_SYS_FrameData_t fd{};
    fd.ePixelFormat = 11;
    fd.u16Width = 64;
    fd.u16Height = 48;
    fd.pVirAddr[0] = buf.virt;
    // The chroma plane follows the luma without a gap. Its rows are 64 bytes as well, 32 pairs of
    // U and V, which is why both strides are equal.
    fd.pVirAddr[1] = buf.virt + 64 * 48;
    fd.u32Stride[0] = fd.u32Stride[1] = 64;
    const std::string path2 = full("/vdec.jpg");
    snprintf(r_->snapshot_path, sizeof r_->snapshot_path, "%s", path2.c_str());
    // Called without a request first; the file must not appear, and the same call succeeds once
    // the request is set.
    mm_vdec_save_jpg2(&fd, r_);
    EXPECT_EQ(jpegSize(path2), std::make_pair(0, 0)) << "nothing without a request";
    atomic_store(&r_->snapshot_request, 1);
    {
        zel_test::StdoutCapture quiet;
        mm_vdec_save_jpg2(&fd, r_);
    }
    EXPECT_EQ(jpegSize(path2), std::make_pair(64, 48));
    EXPECT_EQ(atomic_load(&r_->snapshot_request), 0);
}

TEST_F(Video, HardwarePicturesCropAndRoute) {
    // The crop is 100 x 50 at 8, 4 in a 320 x 200 picture. Turned clockwise, its distance from the
    // right edge is what was below it, 200 - 4 - 50 = 146, and its old x becomes y. Turned the
    // other way, x is the old y and y is 320 - 8 - 100 = 212.
    struct Case {
        int rotate;
        int x, y, w, h;
    } cases[] = {{0, 8, 4, 100, 50}, {1, 200 - 4 - 50, 8, 50, 100}, {2, 320 - 100, 200 - 50, 100, 50},
                 {3, 4, 320 - 8 - 100, 50, 100}};
    for (const Case& c : cases) {
        MI_SYS_WindowRect_t in = {8, 4, 100, 50}, out{};
        mm_vdec_out_crop(c.rotate, 320, 200, &in, &out);
        EXPECT_EQ((std::vector<int>{out.u16X, out.u16Y, out.u16Width, out.u16Height}),
                  (std::vector<int>{c.x, c.y, c.w, c.h}))
            << "rotation " << c.rotate;
    }

    MmVdecDesc d{};
    d.width = 320;
    d.height = 200;
    d.stride = 320;
    d.phy_y = 0x1000;
    // The chroma address lies right behind the 320 x 200 luma bytes.
    d.phy_uv = 0x1000 + 320 * 200;
    d.crop_x = 8;
    d.crop_y = 4;
    d.crop_w = 100;
    d.crop_h = 50;
    r_->rotate = 3;
    MmRotateJob job;
    mm_vdec_rotate_job(r_, &d, &job);
    // The job holds edges instead of a size: 4 + 50 = 54 and 8 + 100 = 108. They stay unturned
    // because the rotation travels separately in the job.
    EXPECT_EQ((std::vector<int>{job.crop.top, job.crop.bottom, job.crop.left, job.crop.right}),
              (std::vector<int>{4, 54, 8, 108}));
    EXPECT_EQ(job.rotate, 3);
    EXPECT_EQ(job.phy_uv, d.phy_uv);

    r_->rotate = 0;
    g_opts_arr[0].enable_scaler = 0;
    // The direct path is open at this point. Each check below changes one condition and puts it
    // back, so a refusal can only come from that one.
    EXPECT_TRUE(mm_vdec_direct(r_));
    atomic_store(&r_->drain_mode, 1);
    EXPECT_FALSE(mm_vdec_direct(r_)) << "draining";
    atomic_store(&r_->drain_mode, 0);
    g_opts_arr[0].enable_scaler = 1;
    EXPECT_FALSE(mm_vdec_direct(r_)) << "scaler";
    g_opts_arr[0].enable_scaler = 0;
    r_->rotate = 1;
    EXPECT_FALSE(mm_vdec_direct(r_)) << "turned";

    // The direct path hands the decoder's buffer to the display.
    r_->rotate = 0;
    r_->hw_decode = 1;
    // A handle other than zero, so that its being cleared by the play call can be seen.
    d.handle = 7;
    AVFrame* f = dl_av_frame_alloc();
    // A hardware picture has no pixels in the frame; mm_video_play finds the decoder's buffer
    // through this pointer.
    f->opaque = &d;
    {
        zel_test::StdoutCapture quiet;
        EXPECT_EQ(mm_video_play(r_, f), 0);
    }
    EXPECT_EQ(mi_fake_port_injects(E_MI_MODULE_ID_DISP, 0, 0, 0), 1u);
    EXPECT_EQ(d.handle, 0) << "the display owns the buffer";
    // The descriptor is a local of this test, so the frame gives up its pointer before it is
    // freed.
    f->opaque = nullptr;
    dl_av_frame_free(&f);
}

}  // namespace
#endif
