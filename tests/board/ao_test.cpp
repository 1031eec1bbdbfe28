// test-labels: threads arm
// WAV playback and the media player's PCM sink on the fake audio out.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/support/BoardTest.h"
#include "board/support/WavFile.h"
#include "io/ao_internal.h"
#include "mi_fake.h"
#include "zel_board_ao.h"

namespace {

using zel_board_test::BoardTest;
using zel_board_test::VirtualClock;
using zel_board_test::WavSpec;
using zel_board_test::wavData;
using zel_board_test::writeWav;

// Bytes the fake device has accepted, as a string. The length is passed explicitly because PCM
// data contains zero bytes. The fake hands over a heap buffer, so it is copied and then freed
// here.
std::string sink() {
    size_t len = 0;
    unsigned char* b = mi_fake_ao_sink_take(&len);
    std::string s(reinterpret_cast<char*>(b), len);
    free(b);
    return s;
}

// Length of each frame the device accepted, in order. The vector starts far larger than a test
// needs, so the fake can write into it directly, and is then cut to the count the fake returns.
std::vector<MI_U32> frames() {
    std::vector<MI_U32> lens(100000);
    lens.resize(mi_fake_ao_frames(lens.data(), lens.size()));
    return lens;
}

// The fake SDK's call log as text. A null result becomes an empty string, and free accepts null,
// so no separate branch is needed.
std::string logText() {
    char* t = mi_fake_log_text();
    std::string s(t ? t : "");
    free(t);
    return s;
}

// Fixture for tests in which a sender thread plays against the fake device on a virtual clock.
// With Sleeps::Advance a sleep moves the clock on and playback runs through without real waiting.
// With Sleeps::Hold the sender stays asleep until the test moves the clock, which lets a test look
// at a playback halfway.
class Ao : public BoardTest {
protected:
    // The base set-up comes first, since the kernel and the clock used here belong to it. The
    // emulated sysfs is where the amplifier's GPIO files are later read.
    void SetUp() override {
        BoardTest::SetUp();
        kernel().emulateSysfs();
        useVirtualClock(VirtualClock::Sleeps::Advance);
    }
    void TearDown() override {
        // A held sleep ends only when time moves on: let it, then stop.
        clock().setSleeps(VirtualClock::Sleeps::Advance);
        {
            zel_test::StdoutCapture quiet;
            // Has to come before the base tear-down, because a sender still running uses the clock
            // that belongs to the fixture. The result is ignored: it is -1 when the test played
            // nothing.
            zel_ao_deinit();
        }
        BoardTest::TearDown();
    }
    std::string wav(const std::string& name, const WavSpec& spec) { return writeWav(full("/" + name), spec); }
    // Starts a playback quietly; the result of zel_ao_init.
    int start(const std::string& path, uint32_t runtime = 0, int volume = 0) {
        // The capture ends when this returns, so a test can open its own capture afterwards.
        zel_test::StdoutCapture quiet;
        return zel_ao_init(path.c_str(), runtime, volume);
    }
    // Polls in real time until the state is 0, stopped. Callers assert on the result, so a
    // playback that hangs ends the test instead of spoiling the checks behind it.
    bool waitStopped() {
        return zel_test::waitFor([] { return zel_ao_getSta() == 0; });
    }
};

TEST_F(Ao, PlayingOnceHandsOverEveryDataByteInChunks) {
    struct Case {
        WavSpec spec;
        // Expected bytes per frame. The first two are a sixteenth of the byte rate: 8000 Hz mono
        // at 16 bits is 16000 bytes a second, giving 1000. For 44100 Hz stereo a sixteenth would
        // be 11025, and 4096 is expected instead.
        MI_U32 chunk;
    } cases[] = {
        {{8000, 1, 4550}, 1000},
        {{16000, 1, 4000, true}, 2000},  // with a chunk before "data"
        {{44100, 2, 3000}, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.spec.rate) + " Hz x" + std::to_string(c.spec.channels));
        // The checks below compare the complete sink and frame list with one file, so nothing of
        // the previous case may remain.
        mi_fake_ao_sink_clear();
        ASSERT_EQ(start(wav("a.wav", c.spec)), 0);
        ASSERT_TRUE(waitStopped());
        const std::string data = wavData(c.spec);
        EXPECT_EQ(sink(), data);
        const std::vector<MI_U32> lens = frames();
        ASSERT_FALSE(lens.empty());
        for (size_t i = 0; i + 1 < lens.size(); i++) ASSERT_EQ(lens[i], c.chunk) << i;
        // The first file has 4550 samples, 9100 bytes: nine chunks of 1000 and a last one of 100.
        // The second has 8000 bytes, exactly four chunks of 2000, so its last chunk is a full one.
        EXPECT_EQ(lens.back(), data.size() % c.chunk ? data.size() % c.chunk : c.chunk) << "the partial chunk too";
        EXPECT_EQ(zel_ao_chunk_size(), static_cast<int>(c.chunk));
        const std::string log = logText();
        // The sound mode is the channel count less one: 0 for mono, 1 for stereo.
        EXPECT_NE(log.find("MI_AO_SetPubAttr(0, rate=" + std::to_string(c.spec.rate) + " bits=0 work=0 sound=" +
                           std::to_string(c.spec.channels - 1) + " frames=0 points=1024 codecchn=0 chn=" +
                           std::to_string(c.spec.channels) + ")"),
                  std::string::npos)
            << log;
    }
    EXPECT_EQ(mi_fake_calls("MI_SYS_Exit"), 0u) << "the SDK stays up for the display and the player";
    EXPECT_EQ(get("/sys/class/gpio/gpio12/value"), "1") << "the amplifier is on";
    EXPECT_EQ(get("/sys/class/gpio/gpio12/direction"), "out");
}

// Two kinds of refusal: -1 when the parameter check fails, and 1 when the parameters pass but
// opening or reading the file fails. Both must leave the state at stopped.
TEST_F(Ao, Refusals) {
    const std::string good = wav("ok.wav", {});
    struct Case {
        std::string path;
        // 31 and -61 lie one step outside -60 to 30, the lowest and highest levels the Volumes
        // test sees on the device.
        int volume;
        int result;
        // Fragments expected in this order; text between them is allowed.
        std::vector<std::string> printed;
    } cases[] = {
        {"", 0, -1, {"AO input path invalid!!!", "Fail to check param."}},
        {full("/A.WAV"), 0, -1, {"Only support wav file.", "Fail to check param."}},
        {good, 31, -1, {"AO Volume invalid!!! s32AoVolume = 31", "Fail to check param."}},
        {good, -61, -1, {"AO Volume invalid!!! s32AoVolume = -61", "Fail to check param."}},
        {full("/missing.wav"), 0, 1,
         {"Open input file failed:" + full("/missing.wav"), "AUDIO_TEST [1790] initAo() exec function failed"}},
        {wav("u8.wav", {8000, 1, 100, false, 8}), 0, 1, {"is not 16-bit PCM", "AUDIO_TEST [1790]"}},
        {wav("c3.wav", {8000, 3, 100}), 0, 1, {"has 3 channels", "AUDIO_TEST [1790]"}},
        {wav("r0.wav", {0, 1, 100}), 0, 1, {"zero sample or byte rate", "AUDIO_TEST [1790]"}},
        {wav("alaw.wav", {8000, 1, 100, false, 16, 6}), 0, 1, {"is not 16-bit PCM"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " volume " + std::to_string(c.volume));
        zel_test::StdoutCapture out;
        // An empty path in the table stands for a null pointer, which a std::string cannot hold.
        EXPECT_EQ(zel_ao_init(c.path.empty() ? nullptr : c.path.c_str(), 0, c.volume), c.result);
        const std::string text = out.take();
        size_t at = 0;
        for (const std::string& p : c.printed) {
            // The search goes on from the previous match, which is what checks the order. A
            // missing fragment ends the test, as npos is no position to continue from.
            at = text.find(p, at);
            ASSERT_NE(at, std::string::npos) << p << " in:\n" << text;
        }
        EXPECT_EQ(zel_ao_getSta(), 0);
    }
}

// Makes one SDK call fail once per row and checks the messages, the result 1 and that no frame was
// sent. The row for MI_AO_EnableChn has to stay last, because the checks after the loop read the
// end of the log it leaves.
TEST_F(Ao, DeviceFailuresReportTheirLine) {
    const std::string good = wav("ok.wav", {});
    struct Case {
        const char* fn;
        std::vector<std::string> printed;
    } cases[] = {
        {"MI_AO_GetPubAttr",
         {"AUDIO_TEST [1508] MI_AO_GetPubAttr(AoDevId, &stAoGetAttr) exec function failed, result:0xa0052003",
          "[zel]MI_AO_GetPubAttr fail: 0XA0052003"}},
        {"MI_AO_Enable",
         {"AUDIO_TEST [1515] MI_AO_Enable(AoDevId) exec function failed", "[zel]MI_AO_Enable fail: 0XA0052003"}},
        {"MI_AO_EnableChn",
         {"AUDIO_TEST [1522] MI_AO_EnableChn(AoDevId, AoChn) exec function failed", "[waveplayer]AoChn = 0",
          "[zel]MI_AO_EnableChn fail: 0XA0052003", "[zel]MI_AO_Disable"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fn);
        mi_fake_log_clear();
        mi_fake_fail(c.fn, 1, MI_AO_ERR_ILLEGAL_PARAM);
        zel_test::StdoutCapture out;
        EXPECT_EQ(zel_ao_init(good.c_str(), 0, 0), 1);
        const std::string text = out.take();
        size_t at = 0;
        for (const std::string& p : c.printed) {
            at = text.find(p, at);
            ASSERT_NE(at, std::string::npos) << p << " in:\n" << text;
        }
        EXPECT_NE(text.find("AUDIO_TEST [1790] initAo()"), std::string::npos);
        EXPECT_EQ(mi_fake_calls("MI_AO_SendFrame"), 0u);
    }
    EXPECT_FALSE(mi_fake_ao_enabled(0, 0));
    // Cuts the log from the last MI_AO_EnableChn to its end. Comparing the whole rest shows that
    // the device is disabled right after the failure and that nothing follows.
    EXPECT_EQ(logText().substr(logText().rfind("MI_AO_EnableChn")), "MI_AO_EnableChn(0, 0)\nMI_AO_Disable(0)\n")
        << "a channel failure disables the device";
}

// 16000 bytes a second for 5 s make 80000 bytes, so the 32000 byte file is played two and a half
// times.
TEST_F(Ao, LoopingPlaysTheDataAgainUntilTheRunTimeIsOver) {
    mi_fake_ao_paced(1);  // the device drains at the byte rate of the virtual clock
    const WavSpec spec{8000, 1, 16000};  // 2 s, 32000 bytes
    const uint64_t t0 = clock().nowUs();
    ASSERT_EQ(start(wav("loop.wav", spec), 5), 0);
    ASSERT_TRUE(waitStopped());
    EXPECT_GE(clock().nowUs() - t0, 5000000u);
    const std::string data = wavData(spec), got = sink();
    EXPECT_GE(got.size(), 5u * 16000u);
    // The run time is checked between chunks, so a little more than 80000 bytes may go out; 4000
    // bytes, a quarter of a second, is the margin.
    EXPECT_LE(got.size(), 5u * 16000u + 4000u);
    // Byte 32000 must equal the first data byte again. Had the loop gone back to the start of the
    // file, header bytes would appear there.
    for (size_t i = 0; i < got.size(); i++)
        if (got[i] != data[i % data.size()]) {
            // Stops at the first wrong byte; a shift would otherwise report tens of thousands of
            // failures.
            ADD_FAILURE() << "byte " << i << " is not the data from its start";
            break;
        }
}

// The file lasts one second and the run time is 1000, so the sender keeps looping while the test
// moves the clock by hand and queries it.
TEST_F(Ao, RunTimeAndQueriesWhilePlaying) {
    mi_fake_ao_paced(1);
    clock().setSleeps(VirtualClock::Sleeps::Hold);
    // RIFF size just above the byte rate: 16036 / 16000 = 1 s.
    ASSERT_EQ(start(wav("one.wav", {8000, 1, 8000}), 1000), 0);
    ASSERT_TRUE(clock().waitHeld(1)) << "the sender waits for the device";
    EXPECT_EQ(zel_ao_getSta(), 1);
    EXPECT_EQ(zel_ao_getDuration(), 1u);
    // Chunks were accepted before the device made the sender wait, so the position need not be 0;
    // the later check is relative to this value.
    const uint32_t early = zel_ao_getCurTime();
    for (int i = 0; i < 40; i++) {
        // Moving the clock while the sender is between a refusal and its
        // sleep would push that sleep's end past the move: wait until it is held.
        ASSERT_TRUE(clock().waitHeld(1));
        const size_t before = mi_fake_ao_sink_size();
        clock().advanceMs(100);
        // 100 ms drains 1600 bytes, more than one 1000 byte chunk, so each step must let at least
        // one chunk in. Waiting for it shows the sender has really woken.
        ASSERT_TRUE(zel_test::waitFor([&] { return mi_fake_ao_sink_size() > before; }));
    }
    // Forty steps make 4 s; asking for 3 leaves room for rounding to whole seconds.
    EXPECT_GE(zel_ao_getCurTime(), early + 3) << "4 s of chunks handed over";
    zel_ao_set_runtime(2);  // taken at the next check: the loop is long past 2 s
    clock().setSleeps(VirtualClock::Sleeps::Advance);
    ASSERT_TRUE(waitStopped());
    EXPECT_EQ(zel_ao_getDuration(), 0u) << "0 when stopped";
    EXPECT_EQ(zel_ao_getCurTime(), 0u);
}

TEST_F(Ao, PauseHoldsTheSenderAndResumeGoesOnWhereItStopped) {
    mi_fake_ao_paced(1);
    clock().setSleeps(VirtualClock::Sleeps::Hold);
    const WavSpec spec{8000, 1, 8000};
    ASSERT_EQ(start(wav("p.wav", spec)), 0);
    ASSERT_TRUE(clock().waitHeld(1));
    zel_ao_Pause();
    EXPECT_EQ(zel_ao_getSta(), 2);
    // Counted once the pause is in effect, so that any further send shows up as a difference.
    const size_t sends = mi_fake_calls("MI_AO_SendFrame");
    clock().advanceMs(1000);  // the held retry wakes and finds the pause
    // Here a timeout is the expected outcome: the send count must stay the same for 100 ms of real
    // time, although the virtual clock has moved by a whole second.
    EXPECT_FALSE(zel_test::waitFor([&] { return mi_fake_calls("MI_AO_SendFrame") != sends; },
                                   std::chrono::milliseconds(100)));
    zel_ao_Resume();
    EXPECT_EQ(zel_ao_getSta(), 1);
    clock().setSleeps(VirtualClock::Sleeps::Advance);
    ASSERT_TRUE(waitStopped());
    EXPECT_EQ(sink(), wavData(spec)) << "nothing lost or repeated";

    // A refused pause leaves the state.
    clock().setSleeps(VirtualClock::Sleeps::Hold);
    ASSERT_EQ(start(wav("p.wav", spec)), 0);
    ASSERT_TRUE(clock().waitHeld(1));
    // Armed after the playback has started, so the failure hits the pause call made next. The
    // state must then still be 1, playing.
    mi_fake_fail("MI_AO_PauseChn", 1, MI_AO_ERR_ILLEGAL_PARAM);
    {
        zel_test::StdoutCapture out;
        zel_ao_Pause();
        EXPECT_NE(out.take().find("MI_AO_PauseChn fail"), std::string::npos);
    }
    EXPECT_EQ(zel_ao_getSta(), 1);
}

// Stops a playback from three states: waiting for a paced device, paused, and refused on every
// send. In each case deinit must join the sender and only then disable the channel and the device.
TEST_F(Ao, DeinitStopsAndJoinsInEveryState) {
    {
        zel_test::StdoutCapture out;
        EXPECT_EQ(zel_ao_deinit(), -1) << "before any playback";
    }
    struct sigaction before {};
    // With a null new action sigaction just reads the current one, so the handler can be compared
    // before and after.
    sigaction(SIGALRM, nullptr, &before);
    // 80000 samples are ten seconds, so the playback cannot have finished by itself when deinit is
    // called.
    const std::string file = wav("s.wav", {8000, 1, 80000});
    enum { Playing, Paused, BusyForEver };
    for (int state : {Playing, Paused, BusyForEver}) {
        SCOPED_TRACE(state);
        // Clears the pacing and the injected failure of the previous state; the endless busy
        // answer would otherwise reach the next round.
        mi_fake_reset();
        mi_fake_ao_paced(state != BusyForEver);
        clock().setSleeps(state == BusyForEver ? VirtualClock::Sleeps::Advance : VirtualClock::Sleeps::Hold);
        if (state == BusyForEver) {
            // A count of -1 keeps the failure in place for every send, so the sender never leaves
            // its retry loop on its own.
            mi_fake_fail("MI_AO_SendFrame", -1, MI_AO_ERR_BUSY);
        }
        ASSERT_EQ(start(file), 0);
        if (state != BusyForEver) {
            // Not possible in the busy state, where sleeps advance the clock and the sender is
            // never held.
            ASSERT_TRUE(clock().waitHeld(1));
        }
        if (state == Paused) {
            zel_ao_Pause();
        }
        // The sender's busy retry sleeps about 5 ms of device time; the stop
        // is taken when it wakes.
        clock().setSleeps(VirtualClock::Sleeps::Advance);
        zel_test::StdoutCapture out;
        EXPECT_EQ(zel_ao_deinit(), 0);
        const std::string text = out.take();
        // The three lines must follow each other directly. Joining comes first, so the thread
        // cannot send to a channel that is already disabled.
        EXPECT_NE(text.find("join Ao thread done.\n[zel]MI_AO_DisableChn\n[zel]MI_AO_Disable\n"), std::string::npos)
            << text;
        EXPECT_EQ(zel_ao_thread_recorded(), 0);
        EXPECT_EQ(zel_ao_getSta(), 0);
        EXPECT_EQ(text.find("MI_SYS_Exit"), std::string::npos);
    }
    struct sigaction after {};
    sigaction(SIGALRM, nullptr, &after);
    EXPECT_EQ(before.sa_handler, after.sa_handler) << "no signal handler is installed";
}

// A second init while the first file plays must stop and join the first sender before the new file
// starts.
TEST_F(Ao, ReinitStopsTheFirstPlaybackAndKeepsItsOwnPath) {
    mi_fake_ao_paced(1);
    clock().setSleeps(VirtualClock::Sleeps::Hold);
    ASSERT_EQ(start(wav("first.wav", {8000, 1, 80000})), 0);
    ASSERT_TRUE(clock().waitHeld(1));
    const WavSpec second{16000, 1, 3000};
    auto* path = new std::string(wav("second.wav", second));
    // The first sender is asleep on a held clock. Sleeps have to advance before the second init,
    // which joins that thread.
    clock().setSleeps(VirtualClock::Sleeps::Advance);
    {
        zel_test::StdoutCapture out;
        EXPECT_EQ(zel_ao_init(path->c_str(), 0, -10), 0);
        EXPECT_NE(out.take().find("join Ao thread done."), std::string::npos);
    }
    delete path;  // the library keeps a copy
    ASSERT_TRUE(waitStopped());
    const std::string got = sink();
    // Some of the first file was already accepted, so the tail of the sink is compared: 3000 mono
    // samples are 6000 bytes.
    EXPECT_EQ(got.substr(got.size() - 6000), wavData(second)) << "the second file follows the first's last chunks";
    MI_S32 vol = 0;
    mi_fake_ao_volume(0, &vol, nullptr);
    EXPECT_EQ(vol, -10);
}

TEST_F(Ao, PlayFile) {
    const WavSpec spec{8000, 1, 3000};
    {
        zel_test::StdoutCapture out;
        // Playing a file needs an output that zel_ao_init has set up. Here there is none, so the
        // call prints a message and sends nothing. The file written here is played further down.
        zel_ao_play_file(wav("x.wav", spec).c_str());
        EXPECT_NE(out.take().find("no audio output set up"), std::string::npos);
    }
    EXPECT_EQ(mi_fake_calls("MI_AO_SendFrame"), 0u);
    // This short playback serves to configure the output; its bytes are cleared before the real
    // check.
    ASSERT_EQ(start(wav("first.wav", {8000, 1, 1000})), 0);
    ASSERT_TRUE(waitStopped());
    mi_fake_ao_sink_clear();
    {
        zel_test::StdoutCapture out;
        zel_ao_play_file(full("/nope.wav").c_str());
        EXPECT_NE(out.take().find("Open input file failed"), std::string::npos);
    }
    EXPECT_EQ(mi_fake_ao_sink_size(), 0u);
    zel_ao_play_file(full("/x.wav").c_str());
    // Waits for the byte count as well as the state, because the state alone may still read
    // stopped before the new playback has begun.
    ASSERT_TRUE(zel_test::waitFor([] { return mi_fake_ao_sink_size() == 6000u && zel_ao_getSta() == 0; }));
    EXPECT_EQ(sink(), wavData(spec));
    for (MI_U32 len : frames()) EXPECT_LE(len, 2048u);
}

TEST_F(Ao, Volumes) {
    const size_t setsBefore = mi_fake_calls("MI_AO_SetVolume");
    // Without an enabled channel both setters return -1 and make no SDK call, which the unchanged
    // call count shows.
    EXPECT_EQ(zel_ao_set_volume2(50), -1);
    EXPECT_EQ(mi_fake_calls("MI_AO_SetVolume"), setsBefore) << "no enabled channel";
    EXPECT_EQ(zel_ao_set_volume(10), -1);
    EXPECT_EQ(mi_fake_calls("MI_AO_SetVolume"), setsBefore) << "stopped";
    {
        zel_test::StdoutCapture out;
        zel_ao_init_4ffmpeg(48000, 1);
    }
    // Volume 0 gives the lowest level and also mutes, while 1 gives the same level unmuted. The
    // levels from 1 to 100 fit 45 * log10(v) - 60 cut to an integer: 10 gives -15, and 50 gives
    // 16.45, so 16. Values above 100 stay at 30.
    struct Case {
        int v;
        int db;
        int muted;
    } cases[] = {{0, -60, 1}, {1, -60, 0}, {10, -15, 0}, {50, 16, 0}, {100, 30, 0}, {200, 30, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(zel_ao_set_volume2(c.v), 0) << c.v;
        MI_S32 db = 0;
        // Starts at a value the table does not contain, so a mute flag that was never written
        // fails the check.
        int muted = -1;
        mi_fake_ao_volume(0, &db, &muted);
        EXPECT_EQ(db, c.db) << c.v;
        EXPECT_EQ(muted, c.muted) << c.v;
    }
}

TEST_F(Ao, MediaSinkPieces) {
    {
        zel_test::StdoutCapture out;
        zel_ao_init_4ffmpeg(44100, 0);
        const std::string text = out.take();
        EXPECT_NE(text.find("zel_ao_init_4ffmpeg samplerate is 44100.\nfalg 1~~~~~1024\n"), std::string::npos);
    }
    EXPECT_NE(logText().find("MI_AO_SetPubAttr(0, rate=44100 bits=0 work=0 sound=1 frames=6 points=1024 codecchn=0 "
                             "chn=2)"),
              std::string::npos);
    std::vector<uint8_t> data(2500);
    // A changing pattern makes lost or shifted bytes visible in the comparison with the sink.
    for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(zel_ao_play_4ffmpeg(data.data(), 2500), 0);
    // 2500 bytes split into two frames of 1024 and a rest of 452.
    EXPECT_EQ(frames(), (std::vector<MI_U32>{1024, 1024, 452}));
    EXPECT_EQ(sink(), std::string(data.begin(), data.end()));

    mi_fake_ao_sink_clear();
    // Busy is retried until the frame is accepted; other errors, as injected further down, are
    // reported and returned.
    mi_fake_fail("MI_AO_SendFrame", 2, MI_AO_ERR_BUSY);
    EXPECT_EQ(zel_ao_play_4ffmpeg(data.data(), 100), 0);
    EXPECT_EQ(mi_fake_ao_sink_size(), 100u) << "busy twice, then accepted";

    mi_fake_fail("MI_AO_SendFrame", 1, MI_AO_ERR_ILLEGAL_PARAM);
    {
        zel_test::StdoutCapture out;
        EXPECT_EQ(zel_ao_play_4ffmpeg(data.data(), 2500), MI_AO_ERR_ILLEGAL_PARAM) << "the first failure is the result";
        EXPECT_NE(out.take().find("[Warning]: MI_AO_SendFrame fail."), std::string::npos);
    }
    const size_t calls = mi_fake_calls("MI_AO_SendFrame");
    EXPECT_EQ(zel_ao_play_4ffmpeg(data.data(), 0), 0);
    // A null buffer, like a length of 0, counts as success and must not reach the device.
    EXPECT_EQ(zel_ao_play_4ffmpeg(nullptr, 10), 0);
    EXPECT_EQ(mi_fake_calls("MI_AO_SendFrame"), calls) << "nothing sent";
}

TEST_F(Ao, Helpers) {
    struct Case {
        int enc;
        int stereo;
        int result;
        // The byte rate is sample rate times channels times bits / 8. At 8000 Hz, 2 bits mono give
        // 2000 and 5 bits stereo give 10000.
        uint16_t tag, bits, align;
        uint32_t byteRate;
    } cases[] = {
        {0, 0, 0, 6, 8, 1, 8000},      {1, 1, 0, 7, 8, 2, 16000},       {2, 0, 0, 69, 2, 2, 2000},
        {5, 1, 0, 69, 5, 5, 10000},    {6, 1, 0, 1, 16, 1024, 32000},  {9, 0, -1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enc);
        zel_wav_header_t h;
        // Fills the header with a value unlike the expected ones, so a field the function leaves
        // unwritten is noticed.
        memset(&h, 0xAB, sizeof h);
        zel_test::StdoutCapture out;
        EXPECT_EQ(addWaveHeader(&h, c.enc, c.stereo, 8000, 1000), c.result);
        const std::string text = out.take();
        // An unknown encoding prints its number and fails; the header is not looked at then. The
        // fixed 9 in the text matches the one failing row.
        if (c.result != 0) {
            EXPECT_EQ(text, "eAencType error:9\n");
            continue;
        }
        EXPECT_EQ(std::string(h.riff, 4), "RIFF");
        // The RIFF size leaves out its own first 8 bytes: a 44 byte header less 8, plus 1000 data
        // bytes, is 1036.
        EXPECT_EQ(h.riff_size, 1036u);
        EXPECT_EQ(h.fmt_size, 16u);
        EXPECT_EQ(h.format_tag, c.tag);
        EXPECT_EQ(h.channels, c.stereo ? 2 : 1);
        EXPECT_EQ(h.bits_per_sample, c.bits);
        EXPECT_EQ(h.block_align, c.align);
        EXPECT_EQ(h.byte_rate, c.byteRate);
        EXPECT_EQ(h.data_size, 1000u);
    }

    zel_ao_name_opts_t o{};
    o.input = 3;
    o.rate = 16000;
    o.sound = 1;
    o.resample_rate = 48000;
    o.aec = o.eq = 1;
    o.codec = 3;
    o.g726_bits = 32;
    char first[256], second[256];
    // One size is passed for two buffers, so both must have at least that length; here each has
    // 256.
    createOutputFileName("/tmp/rec", 2, &o, first, second, sizeof first);
    EXPECT_STREQ(first, "/tmp/rec/Chn2_LineIn_16K_16bit_STEREO_48KRES_Aec_Eq_G726_32.wav");
    // The second name ends after the sound mode, without the resampling, processing and codec
    // parts.
    EXPECT_STREQ(second, "/tmp/rec/Chn2_LineIn_16K_16bit_STEREO.wav");

    // The pool helpers: nothing without a configured output, then reserve and release.
    EXPECT_EQ(allocPrivatePool(), 0);
    EXPECT_EQ(mi_fake_calls("MI_SYS_ConfigPrivateMMAPool"), 0u);
    // Plays a short file so that an output is configured, which the pool calls need before they
    // reach the SDK.
    ASSERT_EQ(start(wav("k.wav", {8000, 1, 100})), 0);
    ASSERT_TRUE(waitStopped());
    EXPECT_EQ(allocPrivatePool(), 0);
    // Placed after the successful reservation, so the release is the call that fails. The error
    // code 5 appears as 0x5 in the message.
    mi_fake_fail("MI_SYS_ConfigPrivateMMAPool", 1, 5);
    zel_test::StdoutCapture out;
    freePrivatePoolExit();
    EXPECT_EQ(out.take(),
              "AUDIO_TEST [1324] MI_SYS_ConfigPrivateMMAPool(&stGlobalPrivPoolConf) exec function failed, result:0x5\n"
              "Failed to free private pool!!!\n");
    EXPECT_NE(logText().find("MI_SYS_ConfigPrivateMMAPool(type=2, create=1, module=5, dev=0, heap=131072)"),
              std::string::npos);
    // The injected failure was for one call, so this release succeeds.
    EXPECT_EQ(freePrivatePool(), 0);
}

}  // namespace
