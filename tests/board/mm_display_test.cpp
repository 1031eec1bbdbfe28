// test-labels: board arm
// The display layer's framebuffer utilities on the fake kernel's memory
// framebuffer, and the hardware decoder channel on the fake SDK.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/support/BoardTest.h"
#include "mi_fake.h"
#include "zel_board_display.h"

#ifndef ZEL_NO_PLAYER
extern "C" {
#include <libavutil/frame.h>
}
#include "zel_av.h"
#include "zel_av_binder.h"
#endif

namespace {

using zel_board_test::BoardTest;
using zel_board_test::FakeKernel;

// Fixture that puts a patterned fake screen behind /dev/fb0 and works out separately what a
// capture should return. Both expected() and capture() start from the same filler byte, so
// comparing them also proves which pixels were left alone.
class Framebuffer : public BoardTest {
protected:
    // An xres x yres screen of 32 bits per pixel whose lines are `line`
    // bytes; the memory holds exactly the visible lines.
    FakeKernel::Framebuffer& screen(uint32_t xres, uint32_t yres, uint32_t line) {
        FakeKernel::Framebuffer& fb = kernel().addFramebuffer("/dev/fb0", xres, yres, 32, line, size_t(line) * yres);
        // Seven times the index alone would repeat every 256 bytes. The second term breaks that:
        // byte 0 holds 0, byte 256 holds 1.
        for (size_t i = 0; i < fb.memLen; i++) fb.mem[i] = uint8_t(i * 7 + i / 251);
        return fb;
    }
    // The rectangle as the screen holds it, rows packed.
    std::vector<uint8_t> expected(const FakeKernel::Framebuffer& fb, int x, int y, int w, int h) {
        // 0xEE marks pixels that have no counterpart on the screen. The capture buffer is filled
        // alike, so the library must leave those places untouched.
        std::vector<uint8_t> v(size_t(w) * h * 4, 0xEE);
        for (int r = 0; r < h; r++)
            for (int c = 0; c < w; c++) {
                const int sx = x + c, sy = y + r;
                if (sx < 0 || sy < 0 || sx >= int(fb.var.xres) || sy >= int(fb.var.yres)) continue;
                // The result is packed at w pixels a row, while the screen advances by
                // line_length, which may be larger than xres * 4.
                std::memcpy(&v[(size_t(r) * w + c) * 4], fb.mem + size_t(sy) * fb.fix.line_length + size_t(sx) * 4, 4);
            }
        return v;
    }
    // Runs the library call with its prints swallowed; they are handed back only when out is
    // given.
    std::vector<uint8_t> capture(int x, int y, int w, int h, std::string* out = nullptr) {
        std::vector<uint8_t> v(size_t(w) * h * 4, 0xEE);
        zel_test::StdoutCapture cap;
        fb_capture_region(v.data(), x, y, w, h);
        if (out) *out = cap.take();
        return v;
    }
};

TEST_F(Framebuffer, CaptureRegions) {
    struct Case {
        uint32_t line;
        int x, y, w, h;
        const char* what;
    } cases[] = {
        {3200, 0, 0, 800, 480, "the whole screen"},
        {3200, 100, 50, 64, 32, "a sub-rectangle"},
        {3328, 10, 20, 300, 100, "lines padded beyond width x 4"},
        {3200, 700, 440, 200, 100, "past the right and bottom edges: the visible part only"},
        {3200, -20, -10, 60, 30, "past the left and top edges"},
    };
    // For the rectangle at (700, 440) only 100 columns and 40 rows are on the screen. For the one
    // at (-20, -10) the visible 40x20 pixels land at column 20, row 10 of the result.
    for (const Case& c : cases) {
        FakeKernel::Framebuffer& fb = screen(800, 480, c.line);
        std::string out;
        std::vector<uint8_t> got = capture(c.x, c.y, c.w, c.h, &out);
        EXPECT_EQ(got, expected(fb, c.x, c.y, c.w, c.h)) << c.what;
        // The printed size is that of the whole mapping, not of the region: 3200 * 480 = 1536000,
        // or 1597440 with the padded lines.
        EXPECT_NE(out.find("fb_capture_region size = " + std::to_string(c.line * 480)), std::string::npos) << out;
        // Each pass adds its screen anew, so the counts cover one capture: one mapping, and that
        // one released.
        EXPECT_EQ(fb.maps, 1);
        EXPECT_EQ(fb.unmaps, 1);
    }
    std::vector<uint8_t> whole = capture(0, 0, 800, 480);
    EXPECT_EQ(whole.size(), 1536000u);
}

TEST_F(Framebuffer, LayerAttributesAndARefusedMapping) {
    FakeKernel::Framebuffer& fb = screen(800, 480, 3200);
    const uint32_t word = 1234;
    // The library prints the 32-bit word at byte 36 of the layer attributes, so a recognisable
    // number is planted there.
    std::memcpy(fb.layerAttr.data() + 36, &word, 4);
    std::string out;
    capture(0, 0, 8, 8, &out);
    EXPECT_EQ(out.find("MI_FB_DisplayLayerAttr_s = 1234\n"), 0u) << out;
    EXPECT_NE(out.find("copy data\nmunmap\n"), std::string::npos);

    fb.refuseMap = true;
    // Captures descriptor 2, where the error message goes; the inner capture keeps the ordinary
    // prints out of the test output.
    zel_test::StdoutCapture err(2);
    std::vector<uint8_t> v(64, 0xEE);
    {
        zel_test::StdoutCapture quiet;
        fb_capture_region(v.data(), 0, 0, 4, 4);
    }
    EXPECT_EQ(err.take().find("mmap: "), 0u);
    // 4x4 pixels of 4 bytes are these 64 bytes. With the mapping refused, the caller's buffer must
    // keep its filler.
    EXPECT_EQ(v, std::vector<uint8_t>(64, 0xEE));
}

TEST_F(Framebuffer, ColourKeyAlphaAndSize) {
    FakeKernel::Framebuffer& fb = screen(1024, 600, 4096);
    fb_enable_transparent(10, 20, 30);
    // The first byte is the on switch and the colour follows in argument order. Switching off is
    // checked on that first byte alone.
    EXPECT_EQ(fb.colorKey, (std::array<uint8_t, 4>{1, 10, 20, 30}));
    fb_disable_transparent();
    EXPECT_EQ(fb.colorKey[0], 0);

    fb_set_global_alpha(1, 0, 11, 22, 200);
    // The five arguments fill the first five bytes in order, and the sixth stays 0.
    EXPECT_EQ(fb.alpha, (std::array<uint8_t, 6>{1, 0, 11, 22, 200, 0}));
    zel_test::StdoutCapture cap;
    fb_print_global_alpha();
    EXPECT_EQ(cap.take(),
              "++++++++++++++++++++++++++bAlphaEnable = 1\n"
              "++++++++++++++++++++++++++bAlphaChannel = 0\n"
              "++++++++++++++++++++++++++u8Alpha0 = 11\n"
              "++++++++++++++++++++++++++u8Alpha1 = 22\n"
              "++++++++++++++++++++++++++u8GlobalAlpha = 200\n");
    int w = 0, h = 0;
    fb_get_fb_size(&w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 600);
}

#ifndef ZEL_NO_PLAYER
TEST_F(Framebuffer, DataWrappedAsAFrame) {
    zel_av_bind();
    // Two bytes a pixel: 64 * 32 * 2 = 4096 bytes, and a line of 64 pixels takes the 128 bytes
    // expected below.
    std::vector<uint8_t> data(64 * 32 * 2, 0x5A);
    AVFrame* f = nullptr;
    fb_data_to_avframe(&f, data.data(), 64, 32);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->format, 1) << "YUYV 4:2:2";
    EXPECT_EQ(f->width, 64);
    EXPECT_EQ(f->height, 32);
    // The frame only borrows the buffer, so the buffer has to live as long as the frame is in use,
    // and freeing the frame must leave it alone.
    EXPECT_EQ(f->data[0], data.data()) << "nothing copied";
    EXPECT_EQ(f->linesize[0], 128);
    av_frame_free(&f);
    EXPECT_EQ(data, std::vector<uint8_t>(64 * 32 * 2, 0x5A)) << "the caller's data outlives the frame";
}
#endif

// Fixture for the decoder tests, which check both the text the library prints and the SDK calls it
// makes.
class Vdec : public BoardTest {
protected:
    std::string log() {
        char* t = mi_fake_log_text();
        std::string s(t);
        free(t);
        return s;
    }
};

TEST_F(Vdec, SetUpInOrderWithItsNumbers) {
    zel_test::StdoutCapture cap;
    vdec_init(2, 1, 0, 1920, 1080, 10, 20, 1000, 600, 30);
    const std::string out = cap.take();
    // The number behind each function name is part of the compared text, so whatever changes it in
    // the library also breaks this test. The order of the lines shows the order of the steps.
    EXPECT_EQ(out,
              "[vdec_init 90]exec function ok! \n"
              "[vdec_init 91]exec function ok! \n"
              "[vdec_init 97]exec function ok! \n"
              "[_disp_port_init 48]exec function ok! \n"
              "[_disp_port_init 56]exec function ok! \n"
              "[_disp_port_init 57]exec function ok! \n"
              "[_disp_port_init 58]exec function ok! \n"
              "[_disp_port_init 59]exec function ok! \n"
              "[vdec_init 114]exec function ok! \n"
              "[vdec_init 115]exec function ok! \n"
              "VDEC init complete!\n");
    const std::string calls = log();
    // Looks for each call by the start of its text, so arguments cut off here are not checked. Nor
    // is the order, which the printed lines above cover.
    for (const char* call : {"MI_VDEC_InitDev(", "MI_VDEC_CreateChn(2", "MI_VDEC_StartChn(2)",
                             "MI_VDEC_SetOutputPortAttr(2", "MI_DISP_GetInputPortAttr(0, 1",
                             "MI_DISP_SetInputPortAttr(0, 1", "MI_DISP_EnableInputPort(0, 1)",
                             "MI_DISP_SetInputPortSyncMode(0, 1, 2)", "MI_SYS_SetChnOutputPortDepth(",
                             "MI_SYS_BindChnPort("})
        EXPECT_NE(calls.find(call), std::string::npos) << call << " in\n" << calls;
    // The output of 1000x600 is smaller than the input, so it decides: 31 * 32 = 992 and 18 * 32 =
    // 576.
    EXPECT_NE(calls.find("MI_VDEC_SetOutputPortAttr(2, 992x576)"), std::string::npos)
        << "min(out, in) rounded down to 32:\n" << calls;
}

TEST_F(Vdec, CodecTypes) {
    struct Case {
        int codec;
        unsigned type;
    } cases[] = {{0, 0}, {7, 1}, {1, 1}};
    for (const Case& c : cases) {
        // Codecs 7 and 1 expect the same type, so a call left over from the pass before could
        // satisfy the search.
        mi_fake_log_clear();
        zel_test::StdoutCapture quiet;
        vdec_init(0, 0, c.codec, 640, 480, 0, 0, 640, 480, 25);
        const std::string calls = log();
        EXPECT_NE(calls.find("MI_VDEC_CreateChn(0, codec=" + std::to_string(c.type)), std::string::npos) << calls;
    }
}

TEST_F(Vdec, AFailureIsPrintedAndTheSequenceGoesOn) {
    // Only the start of the channel fails, which is the step printed as 91. The cast is needed
    // because the code has its top bit set and does not fit a positive MI_S32.
    mi_fake_fail("MI_VDEC_StartChn", 1, (MI_S32)0xA0022010);
    zel_test::StdoutCapture cap;
    vdec_init(0, 0, 0, 640, 480, 0, 0, 640, 480, 25);
    const std::string out = cap.take();
    EXPECT_NE(out.find("[vdec_init 91]exec function failed,error code : 0xA0022010\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[vdec_init 115]exec function ok! \n"), std::string::npos) << "the sequence goes on";
    // One failed step is enough to hold back the closing message, even though the later steps ran.
    EXPECT_EQ(out.find("VDEC init complete!"), std::string::npos);
}

TEST_F(Vdec, StreamAndTeardown) {
    uint8_t data[100] = {};
    {
        zel_test::StdoutCapture cap;
        vdec_sendstream(3, data, 100, 40, 1, 0, 20);
        EXPECT_EQ(cap.take(), "MI_VDEC_SendStream ok! len = 100.\n");
    }
    // Fails the next send only. The message then names the channel and the code instead of the
    // length.
    mi_fake_fail("MI_VDEC_SendStream", 1, (MI_S32)0xA0022009);
    {
        zel_test::StdoutCapture cap;
        vdec_sendstream(3, data, 100, 80, 1, 0, 20);
        EXPECT_EQ(cap.take(), "chn[3]: MI_VDEC_SendStream fail, error code is 0xA0022009\n");
    }
    mi_fake_log_clear();
    zel_test::StdoutCapture cap;
    vdec_deinit(3);
    EXPECT_EQ(cap.take(),
              "[vdec_deinit 161]exec function ok! \n"
              "[vdec_deinit 163]exec function ok! \n"
              "[vdec_deinit 165]exec function ok! \n"
              "[vdec_deinit 167]exec function ok! \n");
    const std::string calls = log();
    // find gives npos, the largest size_t, for a missing call. The rising chain below and the
    // final check against npos together prove that all four calls were made, in this order.
    const size_t unbind = calls.find("MI_SYS_UnBindChnPort("), stop = calls.find("MI_VDEC_StopChn(3)"),
                 destroy = calls.find("MI_VDEC_DestroyChn(3)"), deinit = calls.find("MI_VDEC_DeInitDev(");
    EXPECT_LT(unbind, stop);
    EXPECT_LT(stop, destroy);
    EXPECT_LT(destroy, deinit);
    EXPECT_NE(deinit, std::string::npos);
    EXPECT_EQ(calls.find("MI_DISP_DisableInputPort"), std::string::npos) << "the display port stays enabled";
}

}  // namespace
