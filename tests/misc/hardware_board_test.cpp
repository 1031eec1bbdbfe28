// test-labels: threads arm
// The hardware facade on the board library, as the device build drives it
// (the desktop build chooses the board for these tests): each operation
// reaches the board's device files under a temporary device root (behind the
// board tests' fake kernel) or the vendor SDK's stand-in, and answers a
// failure of the board as a failure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/IDevicePlatform.h"
#include "board/support/BoardTest.h"
#include "board/support/WavFile.h"
#include "io/board_pwm_internal.h"
#include "mi_fake.h"
#include "misc/BackLight.h"
#include "misc/Buzzer.h"
#include "misc/EnvVar.h"
#include "misc/GPIO.h"
#include "misc/I2C.h"
#include "misc/PWM.h"
#include "misc/WavePlayer.h"
#include "misc/internal/EnvVarStore.h"
#include "misc/internal/HardwareHooks.h"
#include "support/ScopedHardwareTarget.h"
#include "zel_board_ao.h"
#include "zel_envstore.h"

using namespace zel::misc;
using internal::HardwareTarget;
using zel_board_test::FakeKernel;
using zel_board_test::VirtualClock;

namespace {

// Paths are written as the device knows them. The fake kernel's trace uses the same form; full()
// gives the real place under the temporary root.
const std::string kChip = FakeKernel::kPwmChip;
const std::string kGpio = "/sys/class/gpio";

// For example, pwm(1, "period") names the period file in the pwm1 folder of the chip.
std::string pwm(int ch, const char* file) { return kChip + "/pwm" + std::to_string(ch) + "/" + file; }

// Order and repeats are kept, so a list such as 1, 0, 1, 0 proves two separate beeps and not just
// the final state.
std::vector<std::string> datas(const std::vector<FakeKernel::Write>& ws) {
    std::vector<std::string> out;
    for (const auto& w : ws) out.push_back(w.data);
    return out;
}

// Reads through the store's C interface instead of the facade's EnvVar, so a check sees what the
// board library would read. A failed read becomes "(none)", which cannot be mistaken for a stored
// empty value.
std::string stored(const char* key) {
    char buf[64] = {0};
    return zel_env_read(key, buf, sizeof buf) == 0 ? buf : "(none)";
}

// The audio output's volume as the SDK stand-in holds it: "dB" or "dB muted".
std::string outputVolume() {
    MI_S32 db = 0;
    int muted = 0;
    mi_fake_ao_volume(0, &db, &muted);
    // Muting is reported beside the level because the two are separate: a volume of 0 is expected
    // as "-60 muted".
    return std::to_string(db) + (muted ? " muted" : "");
}

// The members are public, and the inherited helpers are made public by the using lines below,
// because the table's lambdas reach the fixture from outside the class.
class OnTheBoard : public zel_board_test::BoardTest {
public:
    void SetUp() override {
        BoardTest::SetUp();
        // With this the device files act on each other: writing a number to an export file makes
        // that channel's or line's folder appear, and closing it takes the folder away.
        kernel().emulateSysfs();
        kernel().addI2cBus("/dev/i2c-0");
        // Beeps and the sound's pacing run on the virtual clock.
        useVirtualClock(VirtualClock::Sleeps::Advance);
        // The old path is kept so that TearDown can restore it; the setting is global and would
        // otherwise point into a temporary folder after the test.
        envBefore_ = internal::setEnvVarPath(full("/env.json"));
        // Switched last, once the kernel, the clock and the store are ready for facade calls. The
        // object puts the former target back when it is destroyed.
        board_ = std::make_unique<zel_test::ScopedHardwareTarget>(HardwareTarget::Board);
    }
    void TearDown() override {
        // A beep ends on its own after the call that started it has returned, and it still writes
        // device files. It has to be over before the target and the temporary root are taken away.
        EXPECT_TRUE(zel_test::waitFor([] { return zel_beep_busy() == 0; })) << "a beep still sounds";
        // Closed while the board is still the chosen target, so the facade sends the call to the
        // side that opened the bus.
        if (fd >= 0) I2C::close(fd);
        stopSound();
        // The target is restored before the base class takes down the kernel and the files that
        // the board code uses.
        board_.reset();
        internal::setEnvVarPath(envBefore_);
        BoardTest::TearDown();
    }

    // A WAV file of `seconds` of 8 kHz mono under the root; its path.
    std::string wav(int seconds) {
        zel_board_test::WavSpec spec;
        // The rest of the spec keeps its defaults. One second is 8000 frames, which the play check
        // below sees as 16000 bytes, or two bytes a frame.
        spec.frames = 8000u * static_cast<uint32_t>(seconds);
        return zel_board_test::writeWav(full("/alarm.wav"), spec);
    }
    // Plays it looped for a minute, the sender held by the device until
    // time moves on: a playback that lasts for the test.
    void playing() {
        mi_fake_ao_paced(1);
        // Must come before playWave(), or the sender could run through its first sleeps and get
        // ahead of the test.
        clock().setSleeps(VirtualClock::Sleeps::Hold);
        {
            zel_test::StdoutCapture quiet;
            // The file lasts 2 seconds, which is what the duration row expects, while the loop
            // time of 60 keeps it sounding.
            ASSERT_EQ(WavePlayer::playWave(wav(2), 60, 100), 0);
        }
        // Returns once the sender is asleep on the held clock, so later calls meet a playback in a
        // steady state and not one that is just starting.
        ASSERT_TRUE(clock().waitHeld(1));
    }
    // Ends the playback (0) or answers that none was started (-1).
    int stopSound() {
        // A held sleep of the sender ends only when time moves on.
        clock().setSleeps(VirtualClock::Sleeps::Advance);
        // Keeps the library's messages about shutting down out of the test output, and lasts until
        // the result has been worked out.
        zel_test::StdoutCapture quiet;
        return zel_ao_deinit();
    }
    // Only writes since the last clearTrace() count, so the check of an operation does not see
    // what its preparation wrote.
    std::vector<std::string> writes(const std::string& path) { return datas(kernel().writesTo(path)); }

    // -1 stands for no open bus. The I2C rows store their descriptor here so that TearDown closes
    // it even when a check fails.
    int fd = -1;  // an I2C bus
    std::string envBefore_;
    std::unique_ptr<zel_test::ScopedHardwareTarget> board_;

    using BoardTest::exists;
    using BoardTest::full;
    using BoardTest::get;
    using BoardTest::kernel;
    using BoardTest::put;
};

// One operation: what it needs, the call and its answer when done, what the
// board then holds; how the board is made to fail, and the answer then.
struct Op {
    // Also used as the name of the generated test, so it must be unique and made of letters and
    // digits.
    const char* name;
    // May use ASSERT macros: the test looks for a fatal failure after calling it.
    std::function<void(OnTheBoard&)> prepare;
    // Runs twice in a row that can fail, once on the working board and once after breakBoard, so
    // it must not rely on being the first call.
    std::function<int(OnTheBoard&)> call;
    int done;
    // Called without a test for emptiness, so a row with nothing to check has to pass the
    // do-nothing function and not null.
    std::function<void(OnTheBoard&)> check;
    std::function<void(OnTheBoard&)> breakBoard;  // empty: the board cannot fail it
    // Ignored when breakBoard is empty. It is -1 in the rows that can fail, except for WavePlay,
    // where a missing file is answered with 1.
    int failed;
};

void nothing(OnTheBoard&) {}

// GoogleTest finds this by argument lookup and prints the row's name; otherwise it would dump the
// bytes of the struct.
void PrintTo(const Op& op, std::ostream* os) { *os << op.name; }

// A local static is built on first use, so the table is complete when the test registration below
// asks for it during start-up.
const std::vector<Op>& ops() {
    static const std::vector<Op> table = {
        // ---- backlight (PWM channel 0) and its stored level
        {"BackLightSetup", nothing, [](OnTheBoard&) { return BackLight::setup(); }, 0,
         [](OnTheBoard& t) {
             // Setting up the backlight fixes the period at 100000 and switches the output on at
             // once, unlike the beeper, which starts disabled.
             EXPECT_EQ(t.writes(pwm(0, "period")), std::vector<std::string>{"100000"});
             EXPECT_EQ(t.writes(pwm(0, "enable")), std::vector<std::string>{"1"});
         },
         [](OnTheBoard& t) { t.kernel().refuse(FakeKernel::Op::Open, kChip + "/export", ENOENT); }, -1},
        {"BackLightSet", [](OnTheBoard&) { ASSERT_EQ(BackLight::setup(), 0); },
         [](OnTheBoard&) { return BackLight::set(40); }, 0,
         [](OnTheBoard& t) {
             // set() has two effects, the duty cycle now and the stored level for later.
             EXPECT_EQ(t.get(pwm(0, "duty_cycle")), "40");
             EXPECT_EQ(stored("backlight"), "40") << "where the board's start-up reads it";
         },
         [](OnTheBoard& t) { t.kernel().refuse(FakeKernel::Op::Write, pwm(0, "duty_cycle"), EIO); }, -1},
        {"BackLightChange", [](OnTheBoard&) { ASSERT_EQ(BackLight::setup(), 0); },
         [](OnTheBoard&) { return BackLight::change(30); }, 0,
         [](OnTheBoard& t) {
             EXPECT_EQ(t.get(pwm(0, "duty_cycle")), "30");
             // change() is the passing form of set(): it moves the duty cycle to 30 but leaves the
             // store without a level.
             EXPECT_EQ(stored("backlight"), "(none)");
         },
         [](OnTheBoard&) { ASSERT_EQ(BackLight::close(), 0); }, -1},
        {"BackLightGet",
         [](OnTheBoard&) {
             ASSERT_EQ(BackLight::setup(), 0);
             // Stored behind the facade's back, so an answer of 80 can only come from the store.
             // The duty cycle check then shows that get() also writes the level to the board.
             ASSERT_EQ(setEnvVar("backlight", "80"), 0);
         },
         [](OnTheBoard&) { return BackLight::get(); }, 80,
         [](OnTheBoard& t) { EXPECT_EQ(t.get(pwm(0, "duty_cycle")), "80") << "applied again"; }, nullptr, 0},
        {"BackLightClose", [](OnTheBoard&) { ASSERT_EQ(BackLight::setup(), 0); },
         [](OnTheBoard&) { return BackLight::close(); }, 0,
         [](OnTheBoard& t) { EXPECT_FALSE(t.exists(kChip + "/pwm0")); },
         [](OnTheBoard& t) { t.kernel().refuse(FakeKernel::Op::Open, kChip + "/unexport", ENOENT); }, -1},

        // ---- beeper (PWM channel 1)
        {"BuzzerSetup", nothing, [](OnTheBoard&) { return Buzzer::setup(); }, 0,
         [](OnTheBoard& t) {
             EXPECT_EQ(t.writes(pwm(1, "period")), std::vector<std::string>{"3050"});
             // The 0 keeps the beeper silent after setup; beeping is what writes the 1.
             EXPECT_EQ(t.writes(pwm(1, "enable")), std::vector<std::string>{"0"});
         },
         [](OnTheBoard& t) { t.kernel().refuse(FakeKernel::Op::Open, kChip + "/export", ENOENT); }, -1},
        {"BuzzerBeep", [](OnTheBoard&) { ASSERT_EQ(Buzzer::setup(), 0); },
         [](OnTheBoard&) { return Buzzer::beep(100); }, 0,
         [](OnTheBoard& t) {
             // beep() returns while the sound is still on, so the closing 0 is there to be seen
             // only after the wait.
             ASSERT_TRUE(zel_test::waitFor([] { return zel_beep_busy() == 0; }));
             EXPECT_EQ(t.writes(pwm(1, "enable")), (std::vector<std::string>{"1", "0"}));
         },
         [](OnTheBoard&) { ASSERT_EQ(Buzzer::close(), 0); }, -1},
        {"BuzzerBeeps", [](OnTheBoard&) { ASSERT_EQ(Buzzer::setup(), 0); },
         [](OnTheBoard&) { return Buzzer::beeps(200, 400); }, 0,
         [](OnTheBoard& t) {
             ASSERT_TRUE(zel_test::waitFor([] { return zel_beep_busy() == 0; }));
             // Two beeps come from beeps(200, 400). The 0 that setup wrote is absent because the
             // trace was cleared after the preparation.
             EXPECT_EQ(t.writes(pwm(1, "enable")), (std::vector<std::string>{"1", "0", "1", "0"}));
         },
         [](OnTheBoard&) { ASSERT_EQ(Buzzer::close(), 0); }, -1},
        {"BuzzerClose", [](OnTheBoard&) { ASSERT_EQ(Buzzer::setup(), 0); },
         [](OnTheBoard&) { return Buzzer::close(); }, 0,
         [](OnTheBoard& t) { EXPECT_FALSE(t.exists(kChip + "/pwm1")); },
         [](OnTheBoard& t) { t.kernel().refuse(FakeKernel::Op::Open, kChip + "/unexport", ENOENT); }, -1},

        // ---- GPIO lines
        {"GpioSetup", nothing, [](OnTheBoard&) { return GPIO::setup(12); }, 0,
         [](OnTheBoard& t) { EXPECT_EQ(t.writes(kGpio + "/export"), std::vector<std::string>{"12"}); },
         [](OnTheBoard& t) { t.kernel().refuse(FakeKernel::Op::Open, kGpio + "/export", ENOENT); }, -1},
        {"GpioClose", [](OnTheBoard&) { ASSERT_EQ(GPIO::setup(12), 0); },
         [](OnTheBoard&) { return GPIO::close(12); }, 0,
         [](OnTheBoard& t) { EXPECT_FALSE(t.exists(kGpio + "/gpio12")); },
         nothing /* a line no longer exported */, -1},
        {"GpioDirection", [](OnTheBoard&) { ASSERT_EQ(GPIO::setup(12), 0); },
         [](OnTheBoard&) { return GPIO::setDirection(12, "out"); }, 0,
         [](OnTheBoard& t) { EXPECT_EQ(t.get(kGpio + "/gpio12/direction"), "out"); },
         [](OnTheBoard&) { ASSERT_EQ(GPIO::close(12), 0); }, -1},
        {"GpioSetValue", [](OnTheBoard&) { ASSERT_EQ(GPIO::setup(12), 0); },
         [](OnTheBoard&) { return GPIO::setValue(12, 5); }, 0,
         [](OnTheBoard& t) { EXPECT_EQ(t.get(kGpio + "/gpio12/value"), "1"); },
         [](OnTheBoard&) { ASSERT_EQ(GPIO::close(12), 0); }, -1},
        {"GpioGetValue",
         [](OnTheBoard& t) {
             ASSERT_EQ(GPIO::setup(12), 0);
             // The value is placed in the file directly, as the hardware would do for an input
             // line.
             t.put(kGpio + "/gpio12/value", "1");
         },
         [](OnTheBoard&) { return GPIO::getValue(12); }, 1, nothing,
         [](OnTheBoard& t) { t.kernel().refuse(FakeKernel::Op::Read, kGpio + "/gpio12/value", EIO); }, -1},

        // ---- I2C bus 0
        {"I2cOpen", nothing,
         [](OnTheBoard& t) {
             t.fd = I2C::open(0);
             // The descriptor's number depends on what else is open, so it is reduced to 0 or -1
             // for the comparison.
             return t.fd >= 0 ? 0 : -1;
         },
         0, [](OnTheBoard& t) { EXPECT_EQ(t.kernel().opens(), std::vector<std::string>{"/dev/i2c-0"}); },
         [](OnTheBoard& t) {
             // The first descriptor is closed here because the repeated call overwrites t.fd,
             // which would leak it.
             ASSERT_EQ(I2C::close(t.fd), 0);
             // Without this, a failure before the next open would make TearDown close the same
             // descriptor twice.
             t.fd = -1;
             t.kernel().refuse(FakeKernel::Op::Open, "/dev/i2c-0", ENOENT);
         },
         -1},
        {"I2cWrite", [](OnTheBoard& t) { t.fd = I2C::open(0); },
         [](OnTheBoard& t) { return I2C::write(t.fd, {0x01, 0x02, 0xd0, 0xd1}, 0x50); }, 0,
         [](OnTheBoard& t) {
             const auto xfers = t.kernel().i2cTransfers();
             ASSERT_EQ(xfers.size(), 1u);
             // Register and data must travel in a single message, since the device takes the first
             // bytes after its address as the register.
             ASSERT_EQ(xfers[0].size(), 1u);
             EXPECT_EQ(xfers[0][0].addr, 0x50);
             EXPECT_EQ(xfers[0][0].bytes, "\x01\x02\xd0\xd1") << "the register, then the data";
         },
         [](OnTheBoard& t) { t.kernel().i2cRefuse(1); }, -1},
        {"I2cRead",
         [](OnTheBoard& t) {
             t.fd = I2C::open(0);
             // The two bytes the fake device will give back when it is read.
             t.kernel().i2cAnswer("\x66\x80");
         },
         [](OnTheBoard& t) {
             // The vector serves both ways: its first two bytes, 2C 10, are the register to
             // select, and the two zeros after them are room for the answer. Its length therefore
             // decides how much is read, here 4 - 2 = 2 bytes.
             std::vector<uint8_t> data = {0x2C, 0x10, 0, 0};
             const int rc = I2C::read(t.fd, data, 0x44);
             // The same call also runs against the refusing bus, where the contents of the vector
             // are not part of what is expected.
             if (rc == 0) {
                 EXPECT_EQ(data, (std::vector<uint8_t>{0x2C, 0x10, 0x66, 0x80}));
             }
             return rc;
         },
         0,
         [](OnTheBoard& t) {
             const auto xfers = t.kernel().i2cTransfers();
             ASSERT_EQ(xfers.size(), 1u);
             // One transfer of two messages: the register is written first, then the answer is
             // read without a second transfer in between.
             ASSERT_EQ(xfers[0].size(), 2u);
             EXPECT_EQ(xfers[0][0].bytes, "\x2c\x10");
             EXPECT_EQ(xfers[0][1].len, 2);
         },
         [](OnTheBoard& t) { t.kernel().i2cRefuse(1); }, -1},

        // ---- PWM channel 2
        {"PwmSetup", nothing, [](OnTheBoard&) { return PWM::setup(2); }, 0,
         [](OnTheBoard& t) { EXPECT_EQ(t.writes(kChip + "/export"), std::vector<std::string>{"2"}); },
         nothing /* exported already */, -1},
        {"PwmClose", [](OnTheBoard&) { ASSERT_EQ(PWM::setup(2), 0); }, [](OnTheBoard&) { return PWM::close(2); },
         0, [](OnTheBoard& t) { EXPECT_FALSE(t.exists(kChip + "/pwm2")); }, nothing /* not exported */, -1},
        {"PwmSetPeriod", nothing, [](OnTheBoard&) { return PWM::setPeriod(2, 100000); }, 0,
         [](OnTheBoard& t) { EXPECT_EQ(t.get(pwm(2, "period")), "100000") << "exported on first use"; },
         [](OnTheBoard& t) { t.kernel().refuse(FakeKernel::Op::Write, pwm(2, "period"), EIO); }, -1},
        {"PwmGetPeriod", [](OnTheBoard& t) { t.put(pwm(2, "period"), "2500\n"); },
         [](OnTheBoard&) { return PWM::getPeriod(2); }, 2500, nothing,
         [](OnTheBoard& t) { t.kernel().refuse(FakeKernel::Op::Read, pwm(2, "period"), EIO); }, -1},
        {"PwmSetDuty", nothing, [](OnTheBoard&) { return PWM::setDuty(2, 700); }, 0,
         [](OnTheBoard& t) { EXPECT_EQ(t.get(pwm(2, "duty_cycle")), "700"); },
         [](OnTheBoard& t) { t.kernel().refuse(FakeKernel::Op::Write, pwm(2, "duty_cycle"), EIO); }, -1},
        {"PwmGetDuty", [](OnTheBoard& t) { t.put(pwm(2, "duty_cycle"), "900"); },
         [](OnTheBoard&) { return PWM::getDuty(2); }, 900, nothing,
         [](OnTheBoard& t) { t.kernel().refuse(FakeKernel::Op::Open, pwm(2, "duty_cycle"), EIO); }, -1},
        {"PwmSetEnable", nothing, [](OnTheBoard&) { return PWM::setEnable(2, 1); }, 0,
         [](OnTheBoard& t) { EXPECT_EQ(t.get(pwm(2, "enable")), "1"); },
         [](OnTheBoard& t) { t.kernel().refuse(FakeKernel::Op::Write, pwm(2, "enable"), EIO); }, -1},
        {"PwmGetEnable", [](OnTheBoard& t) { t.put(pwm(2, "enable"), "1"); },
         [](OnTheBoard&) { return PWM::getEnable(2); }, 1, nothing,
         [](OnTheBoard& t) { t.kernel().refuse(FakeKernel::Op::Read, pwm(2, "enable"), EIO); }, -1},
        {"PwmSetPolarity", nothing, [](OnTheBoard&) { return PWM::setPolarity(2, 1); }, 0,
         [](OnTheBoard& t) { EXPECT_EQ(t.get(pwm(2, "polarity")), "inversed"); },
         [](OnTheBoard& t) { t.kernel().refuse(FakeKernel::Op::Write, pwm(2, "polarity"), EIO); }, -1},
        {"PwmGetPolarity", [](OnTheBoard& t) { t.put(pwm(2, "polarity"), "inversed\n"); },
         [](OnTheBoard&) { return PWM::getPolarity(2); }, 1, nothing,
         [](OnTheBoard& t) { t.kernel().refuse(FakeKernel::Op::Read, pwm(2, "polarity"), EIO); }, -1},

        // ---- the environment store the board reads and writes too
        {"EnvVarWrite", nothing, [](OnTheBoard&) { return EnvVar::writeVar("cfgpwd", "s3cret") ? 0 : -1; }, 0,
         [](OnTheBoard&) { EXPECT_EQ(stored("cfgpwd"), "s3cret"); },
         [](OnTheBoard& t) {
             // A folder where the store's file belongs: not writable, even by root.
             std::remove(t.full("/env.json").c_str());
             // The store's file has to be removed first, as mkdir fails on a name that exists. The
             // remove's own result is not needed, because this check catches a file that is still
             // there.
             ASSERT_EQ(::mkdir(t.full("/env.json").c_str(), 0700), 0);
         },
         -1},
        {"EnvVarRead", [](OnTheBoard&) { ASSERT_EQ(setEnvVar("cfgpwd", "s3cret"), 0); },
         [](OnTheBoard&) {
             std::string value;
             // The text is compared inside the call, so a read that reports success with the wrong
             // value counts as a failure as well.
             return EnvVar::readVar("cfgpwd", value) && value == "s3cret" ? 0 : -1;
         },
         0, nothing,
         [](OnTheBoard& t) {
             // This time the file comes from the preparation, which stored the value that the
             // first read found.
             std::remove(t.full("/env.json").c_str());
             ASSERT_EQ(::mkdir(t.full("/env.json").c_str(), 0700), 0);
         },
         -1},

        // ---- sound files and the volume (audio out through the SDK)
        {"WavePlay", [](OnTheBoard& t) { t.wav(1); },
         [](OnTheBoard& t) { return WavePlayer::playWave(t.full("/alarm.wav"), 0, 50); }, 0,
         [](OnTheBoard&) {
             // The sender runs on after playWave() has returned, so the check waits until all 8000
             // frames of 2 bytes have arrived.
             ASSERT_TRUE(zel_test::waitFor([] { return mi_fake_ao_sink_size() == 16000u; })) << "the whole file";
             EXPECT_EQ(outputVolume(), "16") << "50 percent on the board's scale";
         },
         [](OnTheBoard& t) { std::remove(t.full("/alarm.wav").c_str()); }, 1},
        {"WavePause", [](OnTheBoard& t) { t.playing(); }, [](OnTheBoard&) { return WavePlayer::Pause(); }, 0,
         [](OnTheBoard&) { EXPECT_EQ(WavePlayer::getSta(), 2); },
         [](OnTheBoard&) {
             // The first run left the sound paused. It is resumed so that the second Pause()
             // starts from the same state and the SDK's refusal is what makes it fail.
             ASSERT_EQ(WavePlayer::Resume(), 0);
             mi_fake_fail("MI_AO_PauseChn", -1, MI_AO_ERR_ILLEGAL_PARAM);
         },
         -1},
        {"WaveResume",
         [](OnTheBoard& t) {
             t.playing();
             // Resume() is tested from a real pause, so the playback is paused before the traced
             // part begins.
             ASSERT_EQ(WavePlayer::Pause(), 0);
         },
         [](OnTheBoard&) { return WavePlayer::Resume(); }, 0, [](OnTheBoard&) { EXPECT_EQ(WavePlayer::getSta(), 1); },
         [](OnTheBoard&) {
             // The mirror of the pause row: the sound plays again after the first run and must be
             // paused before the refused resume.
             ASSERT_EQ(WavePlayer::Pause(), 0);
             mi_fake_fail("MI_AO_ResumeChn", -1, MI_AO_ERR_ILLEGAL_PARAM);
         },
         -1},
        {"WaveState", [](OnTheBoard& t) { t.playing(); }, [](OnTheBoard&) { return WavePlayer::getSta(); }, 1,
         nothing, nullptr, 0},
        {"WaveDuration", [](OnTheBoard& t) { t.playing(); }, [](OnTheBoard&) { return WavePlayer::getDuration(); },
         2, nothing, nullptr, 0},
        {"WaveVolume", [](OnTheBoard& t) { t.playing(); }, [](OnTheBoard&) { return WavePlayer::setVolume(-10); },
         0, [](OnTheBoard&) { EXPECT_EQ(outputVolume(), "-10"); },
         [](OnTheBoard& t) { ASSERT_EQ(t.stopSound(), 0); }, -1},
        {"WaveVolume2", [](OnTheBoard& t) { t.playing(); }, [](OnTheBoard&) { return WavePlayer::setVolume2(0); },
         0, [](OnTheBoard&) { EXPECT_EQ(outputVolume(), "-60 muted"); },
         [](OnTheBoard&) { mi_fake_fail("MI_AO_QueryChnStat", -1, MI_AO_ERR_ILLEGAL_PARAM); }, -1},
        {"SystemVolume", [](OnTheBoard& t) { t.playing(); },
         [](OnTheBoard&) { return internal::hardwareHooks().systemVolume(65535); }, 0,
         [](OnTheBoard&) { EXPECT_EQ(outputVolume(), "30"); },
         [](OnTheBoard&) { mi_fake_fail("MI_AO_SetVolume", -1, MI_AO_ERR_ILLEGAL_PARAM); }, -1},
    };
    // Callers get a reference to the static table, which stays valid for the whole run.
    return table;
}

// Joins the board fixture with GoogleTest's parameter interface, so every row gets its own SetUp,
// TearDown and temporary board.
class FacadeOnTheBoard : public OnTheBoard, public ::testing::WithParamInterface<Op> {};

// The course of a row is prepare, call, check, break, call again. The second call runs on the
// board as the first one left it, which several rows depend on for their failure.
TEST_P(FacadeOnTheBoard, ReachesTheBoardAndReportsItsFailure) {
    const Op& op = GetParam();
    // The board's messages of what failed (on both streams) stay out of
    // the test's output.
    auto quietly = [&] {
        // The captures live until the lambda returns, so they cover the whole call; 2 is the
        // descriptor of standard error, and the first capture takes standard output.
        zel_test::StdoutCapture out, err(2);
        return op.call(*this);
    };
    op.prepare(*this);
    // An ASSERT inside the row's function only leaves that function, so the test has to stop
    // itself here.
    if (HasFatalFailure()) return;
    // After the preparation and before the call, so that the exact lists of writes, opens and
    // transfers hold this operation's alone.
    kernel().clearTrace();
    EXPECT_EQ(quietly(), op.done);
    op.check(*this);
    // A std::function made from nullptr is empty and tests as false; calling it would throw.
    if (!op.breakBoard) return;
    op.breakBoard(*this);
    // If the board could not be broken as planned, the answer of the second call would prove
    // nothing.
    if (HasFatalFailure()) return;
    EXPECT_EQ(quietly(), op.failed) << "the board failed";
}

INSTANTIATE_TEST_SUITE_P(Operations, FacadeOnTheBoard, ::testing::ValuesIn(ops()),
                         [](const ::testing::TestParamInfo<Op>& info) { return std::string(info.param.name); });

// The device build drives the board, the desktop build the simulator.
TEST(HardwareTarget, EachBuildDrivesItsOwn) {
    // A plain test without the fixture above, because that one switches the target to the board
    // and would hide the build's own choice.
    EXPECT_EQ(internal::hardwareTarget(), zel::isDeviceBuild() ? HardwareTarget::Board : HardwareTarget::Simulator);
}

}  // namespace
