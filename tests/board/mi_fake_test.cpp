// test-labels: board arm
// The vendor SDK stand-in the board library runs on in desktop and test
// builds: call log, injected failures, memory, port buffers, blits and audio
// out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/support/BoardTest.h"
#include "mi_fake.h"

namespace {

using zel_board_test::BoardTest;

// Copies the log into a string and frees the C text the fake hands over. A null pointer is read as
// an empty log, because building a std::string from null is undefined.
std::string logText() {
    char* t = mi_fake_log_text();
    std::string s(t ? t : "");
    free(t);
    return s;
}

class MiFake : public BoardTest {};

// Compares the whole log as one text, so a missing call, an extra one, a changed order or a
// differently printed argument all fail here.
TEST_F(MiFake, ScriptedCallsAreLoggedInOrderAndFailuresInjectedThenCleared) {
    MI_DISP_InputPortAttr_t port{};
    port.stDispWin = {0, 0, 800, 480};
    port.u16SrcWidth = 800;
    port.u16SrcHeight = 480;
    EXPECT_EQ(MI_SYS_Init(), 0);
    EXPECT_EQ(MI_DISP_Enable(0), 0);
    EXPECT_EQ(MI_DISP_SetInputPortAttr(0, 1, &port), 0);
    EXPECT_EQ(MI_DISP_EnableInputPort(0, 1), 0);
    EXPECT_EQ(logText(),
              "MI_SYS_Init()\n"
              "MI_DISP_Enable(0)\n"
              "MI_DISP_SetInputPortAttr(0, 1, win=(0, 0, 800, 480) src=800x480)\n"
              "MI_DISP_EnableInputPort(0, 1)\n");

    // The getters answer what the setters stored; the query sees the port enabled.
    MI_DISP_InputPortAttr_t back{};
    EXPECT_EQ(MI_DISP_GetInputPortAttr(0, 1, &back), 0);
    // Compares every byte of the struct, including the fields left at zero above, so the fake has
    // to store the whole attribute block and not just the window and source size it logs.
    EXPECT_EQ(memcmp(&back, &port, sizeof port), 0);
    MI_DISP_QueryChannelStatus_t st{};
    EXPECT_EQ(MI_DISP_QueryInputPortStat(0, 1, &st), 0);
    EXPECT_EQ(st.bEnable, 1);
    EXPECT_EQ(MI_DISP_DisableInputPort(0, 1), 0);
    EXPECT_EQ(MI_DISP_QueryInputPortStat(0, 1, &st), 0);
    EXPECT_EQ(st.bEnable, 0);

    // Arms exactly two failures: the next two calls return 0x1234 and the third succeeds again
    // without anything being cleared.
    mi_fake_fail("MI_DISP_Enable", 2, 0x1234);
    EXPECT_EQ(MI_DISP_Enable(0), 0x1234);
    EXPECT_EQ(MI_DISP_Enable(0), 0x1234);
    EXPECT_EQ(MI_DISP_Enable(0), 0);
    EXPECT_EQ(MI_DISP_Disable(0), 0) << "only the named function fails";
    // One call at the start of the test plus three here, so a call that was made to fail is still
    // counted.
    EXPECT_EQ(mi_fake_calls("MI_DISP_Enable"), 4u);

    // A count of -1 does not run out: all three reads in the loop fail, and failing stops only
    // when the count is set to 0 below.
    mi_fake_fail("MI_SYS_ReadUuid", -1, 7);
    MI_U64 id = 0;
    for (int i = 0; i < 3; i++) EXPECT_EQ(MI_SYS_ReadUuid(&id), 7);
    mi_fake_fail("MI_SYS_ReadUuid", 0, 0);
    mi_fake_set_uuid(0xABCDEF);
    EXPECT_EQ(MI_SYS_ReadUuid(&id), 0);
    EXPECT_EQ(id, 0xABCDEFu);
}

TEST_F(MiFake, MmaMapsTheSameMemoryAndTheResetReportsWhatWasLeft) {
    MI_PHY a = 0, b = 0;
    ASSERT_EQ(MI_SYS_MMA_Alloc(reinterpret_cast<const MI_U8*>("#test"), 10000, &a), 0);
    ASSERT_EQ(MI_SYS_MMA_Alloc(reinterpret_cast<const MI_U8*>("#test"), 64, &b), 0);
    EXPECT_NE(a, b);
    void* va = nullptr;
    // Physical addresses cannot be dereferenced directly, so the block is mapped first. Indexes 0
    // and 9999 are its first and last bytes.
    ASSERT_EQ(MI_SYS_Mmap(a, 10000, &va, 0), 0);
    auto* bytes = static_cast<unsigned char*>(va);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[9999], 0) << "zeroed";
    bytes[5000] = 0x5A;
    // A second mapping at an offset sees the same memory.
    void* vb = nullptr;
    // This mapping starts inside the block, at the byte just set through the first one. Its index
    // 0 is therefore offset 5000 and must read 0x5A.
    ASSERT_EQ(MI_SYS_Mmap(a + 5000, 16, &vb, 1), 0);
    EXPECT_EQ(*static_cast<unsigned char*>(vb), 0x5A);
    // One byte more than the 10000 allocated, which is the smallest overrun there is; the exact
    // size was accepted above.
    EXPECT_NE(MI_SYS_Mmap(a, 10001, &vb, 0), 0) << "past the block";
    EXPECT_EQ(MI_SYS_FlushInvCache(va, 10000), 0);
    EXPECT_EQ(MI_SYS_Munmap(va, 10000), 0);
    EXPECT_EQ(MI_SYS_MMA_Free(a), 0);
    EXPECT_NE(MI_SYS_MMA_Free(a), 0) << "freed twice";
    // The refused second free must not disturb the count: a is gone once and b is still there.
    EXPECT_EQ(mi_fake_mma_blocks(), 1u);
    // The reset returns the number of blocks still allocated and drops them, which is why the
    // second reset finds 0.
    EXPECT_EQ(mi_fake_reset(), 1) << "b was never freed";
    EXPECT_EQ(mi_fake_reset(), 0);
}

TEST_F(MiFake, PortBufferPutBecomesTheLastPicture) {
    // Module, device, channel and port together name the port. The same four values are passed one
    // by one to the picture, put and inject queries below.
    MI_SYS_ChnPort_t port{E_MI_MODULE_ID_DIVP, 0, 2, 0};
    MI_SYS_BufConf_t conf{};
    conf.eBufType = E_MI_SYS_BUFDATA_FRAME;
    conf.u32Flags = 0x80000000u;
    conf.stFrameCfg.eFormat = E_MI_SYS_PIXEL_FRAME_YUV_SEMIPLANAR_420;
    // A width of 20 is not a multiple of 16, so the stride of 32 differs from it and code that
    // mixes up the two is caught.
    conf.stFrameCfg.u16Width = 20;
    conf.stFrameCfg.u16Height = 6;
    MI_SYS_BufInfo_t info{};
    MI_SYS_BUF_HANDLE h = 0;
    ASSERT_EQ(MI_SYS_ChnInputPortGetBuf(&port, &conf, &info, &h, 0), 0);
    const MI_SYS_FrameData_t& fd = info.stFrameData;
    EXPECT_EQ(fd.u32Stride[0], 32u) << "aligned to 16";
    // The chroma plane follows the luma plane directly: 32 bytes times 6 rows puts it 192 bytes
    // on, in the physical and in the mapped address alike.
    EXPECT_EQ(fd.phyAddr[1], fd.phyAddr[0] + 32u * 6u);
    EXPECT_EQ(static_cast<unsigned char*>(fd.pVirAddr[1]), static_cast<unsigned char*>(fd.pVirAddr[0]) + 32 * 6);
    memset(fd.pVirAddr[0], 0x10, 32 * 6);
    // In 4:2:0 the chroma plane has half as many rows as luma, so 3 rows of 32 bytes.
    memset(fd.pVirAddr[1], 0x80, 32 * 3);
    EXPECT_EQ(mi_fake_port_buffers_out(), 1u);
    ASSERT_EQ(MI_SYS_ChnInputPortPutBuf(h, &info, 0), 0);
    EXPECT_EQ(mi_fake_port_buffers_out(), 0u);

    mi_fake_picture_t pic;
    ASSERT_EQ(mi_fake_port_picture(E_MI_MODULE_ID_DIVP, 0, 2, 0, &pic), 0);
    EXPECT_EQ(pic.puts, 1u);
    EXPECT_EQ(pic.width, 20u);
    EXPECT_EQ(pic.height, 6u);
    // 6 luma rows and 3 chroma rows of 32 bytes make 288. This is an ASSERT because the reads
    // below index into the data, the second at 192.
    ASSERT_EQ(pic.size, 32u * 9u);
    EXPECT_EQ(pic.data[0], 0x10);
    EXPECT_EQ(pic.data[32 * 6], 0x80);
    // The picture query hands over its own allocation, which the caller frees.
    free(pic.data);
    EXPECT_EQ(mi_fake_port_picture(E_MI_MODULE_ID_DISP, 0, 2, 0, &pic), -1) << "another port showed nothing";

    // A dropped buffer is not shown.
    ASSERT_EQ(MI_SYS_ChnInputPortGetBuf(&port, &conf, &info, &h, 0), 0);
    // The last argument of 1 drops the buffer instead of showing it, so the put count below stays
    // at 1.
    ASSERT_EQ(MI_SYS_ChnInputPortPutBuf(h, &info, 1), 0);
    EXPECT_EQ(mi_fake_port_puts(E_MI_MODULE_ID_DIVP, 0, 2, 0), 1u);

    // This is a switch and not a countdown: it is set back to 0 before the port is used again.
    mi_fake_port_no_buffer(1);
    EXPECT_NE(MI_SYS_ChnInputPortGetBuf(&port, &conf, &info, &h, 0), 0);
    mi_fake_port_no_buffer(0);

    EXPECT_EQ(MI_SYS_ChnPortInjectBuf(77, &port), 0);
    EXPECT_EQ(mi_fake_port_injects(E_MI_MODULE_ID_DIVP, 0, 2, 0), 1u);
}

// A plane in fake physical memory.
struct Plane {
    MI_PHY phys = 0;
    unsigned char* mem = nullptr;
    MI_GFX_Surface_t surf{};
    // Allocates and maps one block. The checks are EXPECTs because a gtest ASSERT returns from its
    // function with a value expression, which a constructor does not allow.
    Plane(unsigned w, unsigned h, unsigned bpp) {
        // Rows are packed without padding: 8 one-byte pixels and 4 two-byte pixels both give a
        // stride of 8.
        const unsigned stride = w * bpp;
        EXPECT_EQ(MI_SYS_MMA_Alloc(reinterpret_cast<const MI_U8*>("#p"), stride * h, &phys), 0);
        void* v = nullptr;
        EXPECT_EQ(MI_SYS_Mmap(phys, stride * h, &v, 0), 0);
        mem = static_cast<unsigned char*>(v);
        // The second field is the colour format: 3 for one-byte pixels, 8 otherwise. It has to
        // agree with bpp, which the test uses to work out pixel addresses.
        surf = {phys, bpp == 1 ? 3u : 8u, w, h, stride};
    }
    // Releases the block at the end of each pass, so the planes of the many blits do not pile up.
    ~Plane() { MI_SYS_MMA_Free(phys); }
};

// Source (c, r) of destination (i, j) of a `rot` turn of a sw x sh rectangle.
void sourceOf(unsigned rot, unsigned sw, unsigned sh, unsigned i, unsigned j, unsigned* c, unsigned* r) {
    // Works backwards from a destination pixel to the source pixel it must hold. In the quarter
    // turns i runs below sh and j below sw, which keeps the unsigned subtractions from wrapping.
    switch (rot) {
    // For an 8x4 source, destination (0, 0) takes source (0, 3), the bottom left corner, and
    // destination (3, 0) takes source (0, 0).
    case 1: *c = j; *r = sh - 1 - i; break;  // 90 clockwise: source rows become columns from the right
    case 2: *c = sw - 1 - i; *r = sh - 1 - j; break;
    // For an 8x4 source, destination (0, 0) takes source (7, 0), the top right corner.
    case 3: *c = sw - 1 - j; *r = i; break;
    default: *c = i; *r = j; break;
    }
}

TEST_F(MiFake, BlitsRotateOneAndTwoBytePixels) {
    struct Case {
        unsigned w, h, bpp;
        MI_GFX_Rect_t src;
    } cases[] = {
        {8, 4, 1, {0, 0, 8, 4}}, {8, 4, 1, {1, 1, 5, 3}},  // luma, whole and part
        {4, 2, 2, {0, 0, 4, 2}}, {4, 2, 2, {1, 0, 2, 2}},  // chroma pairs
    };
    for (const Case& c : cases) {
        for (unsigned rot = 0; rot < 4; rot++) {
            SCOPED_TRACE("plane " + std::to_string(c.w) + "x" + std::to_string(c.h) + " rot " + std::to_string(rot));
            const bool quarter = rot == 1 || rot == 3;
            Plane src(c.w, c.h, c.bpp);
            // A quarter turn swaps the sides, so an 8x4 plane needs a 4x8 destination.
            Plane dst(quarter ? c.h : c.w, quarter ? c.w : c.h, c.bpp);
            // The largest plane has 32 bytes, so the values 1 to 32 are all distinct and none is
            // zero. A pixel from the wrong place, or a destination byte left at its initial zero,
            // cannot pass for the right one.
            for (unsigned k = 0; k < c.w * c.h * c.bpp; k++) src.mem[k] = static_cast<unsigned char>(k + 1);
            // The destination rectangle has the size of the turned source part: 5x3 becomes 3x5
            // for rotations 1 and 3.
            const MI_U32 dw = quarter ? c.src.u32Height : c.src.u32Width;
            const MI_U32 dh = quarter ? c.src.u32Width : c.src.u32Height;
            MI_GFX_Rect_t dr{0, 0, dw, dh};
            MI_GFX_Opt_t opt{};
            opt.stClipRect = dr;
            opt.eRotate = rot;
            MI_U16 fence = 0;
            ASSERT_EQ(MI_GFX_BitBlit(&src.surf, &c.src, &dst.surf, &dr, &opt, &fence), 0);
            EXPECT_NE(fence, 0);
            for (unsigned j = 0; j < dh; j++)
                for (unsigned i = 0; i < dw; i++) {
                    unsigned sc, sr;
                    sourceOf(rot, c.src.u32Width, c.src.u32Height, i, j, &sc, &sr);
                    // Worked example: for the 5x3 part at (1, 1), rotation 1 and destination (0,
                    // 0), sourceOf gives column 0, row 2. The address is (1 + 2) * 8 + (1 + 0) =
                    // 25, which holds the value 26.
                    const unsigned char* want =
                        src.mem + (c.src.s32Ypos + sr) * src.surf.u32Stride + (c.src.s32Xpos + sc) * c.bpp;
                    const unsigned char* got = dst.mem + j * dst.surf.u32Stride + i * c.bpp;
                    // Compares whole pixels, so the two bytes of a chroma pair must move together
                    // and keep their order.
                    ASSERT_EQ(memcmp(want, got, c.bpp), 0) << "at " << i << "," << j;
                }
        }
    }
    EXPECT_EQ(MI_GFX_WaitAllDone(1, 3), 0);
    EXPECT_NE(logText().find("MI_GFX_WaitAllDone(1, 3)"), std::string::npos);
}

MI_AUDIO_Attr_t monoAttr(MI_U32 rate, MI_U32 frames, MI_U32 points) {
    MI_AUDIO_Attr_t a{};
    a.eSamplerate = rate;
    a.u32FrmNum = frames;
    a.u32PtNumPerFrm = points;
    a.u32ChnCnt = 1;
    return a;
}

// Sends one frame to device 0, channel 0. Callers pass temporaries that are gone before the sink
// is read, so the fake has to copy the bytes during the call.
MI_S32 send(const std::vector<unsigned char>& bytes) {
    MI_AUDIO_Frame_t f{};
    f.apVirAddr[0] = const_cast<unsigned char*>(bytes.data());
    f.u32Len = static_cast<MI_U32>(bytes.size());
    return MI_AO_SendFrame(0, 0, &f, 128);
}

// Sets the attributes, then enables the device, then the channel. A failed ASSERT leaves only this
// helper; the calling test carries on with the failure recorded.
void enableAo(const MI_AUDIO_Attr_t& a) {
    ASSERT_EQ(MI_AO_SetPubAttr(0, &a), 0);
    ASSERT_EQ(MI_AO_Enable(0), 0);
    ASSERT_EQ(MI_AO_EnableChn(0, 0), 0);
}

TEST_F(MiFake, AudioFramesReachTheSinkInOrderAndTheWavFile) {
    const std::string wav = full("/sink.wav");
    ASSERT_EQ(mi_fake_ao_sink_path(wav.c_str()), 0);
    enableAo(monoAttr(16000, 6, 1024));
    MI_AUDIO_Attr_t back{};
    EXPECT_EQ(MI_AO_GetPubAttr(0, &back), 0);
    EXPECT_EQ(back.eSamplerate, 16000u);

    // Unequal lengths of 3, 1 and 2 let the test tell the joined bytes in the sink from the
    // separate frame lengths.
    EXPECT_EQ(send({1, 2, 3}), 0);
    EXPECT_EQ(send({4}), 0);
    EXPECT_EQ(send({5, 6}), 0);
    size_t len = 0;
    unsigned char* got = mi_fake_ao_sink_take(&len);
    EXPECT_EQ(std::vector<unsigned char>(got, got + len), (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));
    free(got);
    MI_U32 lens[4] = {};
    EXPECT_EQ(mi_fake_ao_frames(lens, 4), 3u);
    EXPECT_EQ(lens[1], 1u);

    const std::string file = zel_test::readFile(wav);
    // A 44-byte WAV header and the 6 bytes sent.
    ASSERT_EQ(file.size(), 50u);
    // Builds a little-endian number from four bytes. Each goes through unsigned char first,
    // because a signed char of 0x80 or more would extend its sign over the higher bytes.
    auto le32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(file[at]) |
                                     static_cast<unsigned char>(file[at + 1]) << 8 |
                                     static_cast<unsigned char>(file[at + 2]) << 16 |
                                     static_cast<unsigned char>(file[at + 3]) << 24);
    };
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    // The RIFF size leaves out the 8 bytes of the tag and the size field itself: 50 - 8 = 42.
    EXPECT_EQ(le32(4), 42u);
    EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(file[22], 1) << "channels";
    EXPECT_EQ(le32(24), 16000u);
    // Bytes a second: 16000 samples of 2 bytes on one channel.
    EXPECT_EQ(le32(28), 32000u);
    EXPECT_EQ(file[34], 16);
    EXPECT_EQ(file.substr(36, 4), "data");
    EXPECT_EQ(le32(40), 6u);
    EXPECT_EQ(file.substr(44), std::string("\1\2\3\4\5\6", 6));
}

TEST_F(MiFake, HoursOfSoundKeepTheNewestAndCountEverything) {
    // More than the windows hold: 70,000 frames of 64 bytes (4.3 MiB), each
    // byte telling its frame; the newest are kept, the counts stay whole.
    enableAo(monoAttr(48000, 6, 1024));
    // Drops the set-up calls from the log; otherwise the line count below would be above the
    // number of frames.
    mi_fake_log_clear();
    const size_t frames = 70000, len = 64;
    std::vector<unsigned char> frame(len);
    for (size_t i = 0; i < frames; ++i) {
        // Frame 1 starts at 7 and frame 37 at 259 & 0xFF = 3, so neighbouring frames differ and a
        // window shifted by a frame is noticed.
        for (size_t b = 0; b < len; ++b) frame[b] = static_cast<unsigned char>((i * 7 + b) & 0xFF);
        ASSERT_EQ(send(frame), 0);
    }
    EXPECT_EQ(mi_fake_ao_sink_size(), frames * len);
    size_t kept = 0;
    unsigned char* got = mi_fake_ao_sink_take(&kept);
    ASSERT_EQ(kept, size_t{MI_FAKE_AO_SINK_KEEP});
    size_t wrong = 0;
    for (size_t k = 0; k < kept; ++k) {
        // The kept bytes are the tail of the stream. The last one is at 4,479,999, which is byte
        // 63 of frame 69,999 and must hold (489,993 + 63) & 0xFF = 72.
        const size_t at = frames * len - kept + k;  // the byte's place in all that was sent
        // Mismatches are added up and checked once, so a shifted window gives one failure instead
        // of one for each byte.
        wrong += got[k] != static_cast<unsigned char>(((at / len) * 7 + at % len) & 0xFF);
    }
    free(got);
    EXPECT_EQ(wrong, 0u) << "the newest bytes, oldest first";
    std::vector<MI_U32> lens(frames);
    // The array has room for all 70,000 lengths, so the smaller count returned comes from the
    // fake's own limit.
    EXPECT_EQ(mi_fake_ao_frames(lens.data(), lens.size()), size_t{MI_FAKE_AO_FRAMES_KEEP});

    EXPECT_EQ(mi_fake_log_count(), frames);
    EXPECT_EQ(mi_fake_calls("MI_AO_SendFrame"), frames);
    const std::string log = logText();
    EXPECT_EQ(static_cast<size_t>(std::count(log.begin(), log.end(), '\n')), size_t{MI_FAKE_LOG_KEEP});
    // The line is 35 characters long with its newline, so its last occurrence must end exactly
    // where the log ends.
    EXPECT_EQ(log.rfind("MI_AO_SendFrame(0, 0, len=64, 128)\n"), log.size() - 35) << "the newest line last";

    // Cleared, everything starts again from nothing.
    mi_fake_ao_sink_clear();
    mi_fake_log_clear();
    // The channel takes frames without being enabled again: clearing drops the records, not the
    // state of the device.
    EXPECT_EQ(send({1, 2, 3}), 0);
    got = mi_fake_ao_sink_take(&kept);
    EXPECT_EQ(std::vector<unsigned char>(got, got + kept), (std::vector<unsigned char>{1, 2, 3}));
    free(got);
    EXPECT_EQ(mi_fake_ao_frames(lens.data(), lens.size()), 1u);
    EXPECT_EQ(logText(), "MI_AO_SendFrame(0, 0, len=3, 128)\n");
}

TEST_F(MiFake, AudioBusyAnswers) {
    enableAo(monoAttr(8000, 1, 1024));
    mi_fake_fail("MI_AO_SendFrame", 2, MI_AO_ERR_BUSY);
    EXPECT_EQ(send({1}), MI_AO_ERR_BUSY);
    EXPECT_EQ(send({1}), MI_AO_ERR_BUSY);
    EXPECT_EQ(send({1}), 0);

    EXPECT_EQ(MI_AO_PauseChn(0, 0), 0);
    // A paused channel answers busy to each send until it is resumed, unlike the injected failure
    // above, which is used up after two.
    EXPECT_EQ(send({2}), MI_AO_ERR_BUSY);
    EXPECT_EQ(send({2}), MI_AO_ERR_BUSY);
    EXPECT_EQ(MI_AO_ResumeChn(0, 0), 0);
    EXPECT_EQ(send({2}), 0);
    // Only the two accepted sends of one byte each arrived; the busy answers stored nothing.
    EXPECT_EQ(mi_fake_ao_sink_size(), 2u);

    MI_AO_ChnState_t st{};
    EXPECT_EQ(MI_AO_QueryChnStat(0, 0, &st), 0);
    EXPECT_EQ(MI_AO_DisableChn(0, 0), 0);
    EXPECT_EQ(MI_AO_QueryChnStat(0, 0, &st), MI_AO_ERR_NOT_ENABLED);
    EXPECT_EQ(MI_AO_QueryChnStat(0, 1, &st), MI_AO_ERR_NOT_ENABLED) << "never enabled";
}

TEST_F(MiFake, PacedAudioIsBusyWhileTheQueueIsFull) {
    auto& clock = useVirtualClock();
    mi_fake_ao_paced(1);
    // 8000 Hz mono: 16000 bytes a second; a queue of 2 x 1000 samples = 4000 bytes.
    enableAo(monoAttr(8000, 2, 1000));
    // 1600 bytes are 800 samples, or 100 ms of sound at this rate.
    const std::vector<unsigned char> chunk(1600, 0x11);
    EXPECT_EQ(send(chunk), 0);
    EXPECT_EQ(send(chunk), 0);
    EXPECT_EQ(send(chunk), MI_AO_ERR_BUSY) << "4800 bytes would not fit";
    clock.advanceMs(50);  // 800 bytes drained: 2400 queued + 1600 fits
    // This send fills the queue to exactly 4000 bytes, so the limit itself is still allowed and
    // the next chunk is refused until more has played.
    EXPECT_EQ(send(chunk), 0);
    EXPECT_EQ(send(chunk), MI_AO_ERR_BUSY);
    clock.advanceMs(1000);  // all played out
    EXPECT_EQ(send(chunk), 0);
    // Four of the six sends were accepted, and the sink counts only those.
    EXPECT_EQ(mi_fake_ao_sink_size(), 4u * 1600u);
}

}  // namespace
