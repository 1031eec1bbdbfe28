// test-labels: threads arm
// The button variable operations on real internal and device variables; the
// ticking ones on the real "varop" ticker driven through the pinned clock.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "op/VarOpHelper.h"
#include "support/FakeDevice.h"
#include "support/TestSupport.h"
#include "support/TickerClock.h"
#include "type/DFloat.h"
#include "type/DInt.h"
#include "type/DLong.h"
#include "type/TFloat.h"
#include "type/TInt.h"
#include "type/TLong.h"
#include "type/TVchar.h"

using namespace zel;
using namespace zel::op;
using zel_test::TickerClock;

namespace {

// 2024-01-13, chosen so that the low 32 bits of the time read as a positive
// number (1 000 000): a first tick acts at once.
constexpr int64_t kT = 1705103016512LL;
// 2024-01-01: the low 32 bits read as a negative number.
constexpr int64_t kNegative = 1704067200000LL;

// Counts the change signals of a variable, on whatever thread they come.
struct Signals : ZelObject {
    // The count is atomic because the ticker thread may raise it while the test thread reads it.
    void on(ZelObject*, IVariable*) { n.fetch_add(1); }
    std::atomic<int> n{0};
    // A direct connection runs the slot in the thread that changes the variable, so the count is
    // current as soon as the change returns and no looper has to run.
    void watch(IVariable& v) { v.changed.connect(this, &Signals::on, CONNECT_DIRECT); }
};

// A device whose write requests are recorded; with `echo`, each is
// delivered back to the variable at once, as a driver reading the register
// back would.
class Device {
public:
    // The sink's pointer is what switches the echo on; null means that requests are only recorded.
    // The sink keeps this object's address, so a Device has to stay where it was built.
    explicit Device(bool echo = false) : echo_(echo) {
        sink_.echo = echo ? this : nullptr;
        dev.writeSignal.connect(&sink_, &Sink::onWrite, CONNECT_DIRECT);
    }
    // Hands the variable back with its own type, so that a test can register it inside a larger
    // expression.
    template <class V>
    V& add(V& v) {
        dev.regVar(&v);
        return v;
    }
    // The values written, as text, in order.
    std::vector<std::string> writes() {
        // Requests may arrive on the ticker thread while the test reads, so a copy of the list is
        // made under the lock.
        std::lock_guard<std::mutex> lk(sink_.mtx);
        return sink_.texts;
    }
    // The device delivers `value` to the variable.
    static void deliver(IDvcVariable& v, long long value) {
        // The buffer has eight bytes whatever the type, and the unused ones stay zero. Type 15
        // takes all eight, type 12 the four of a float, and the other types the low 32 bits of the
        // value.
        std::vector<uint8_t> bytes(8);
        if (v.type() == 15) {
            std::memcpy(bytes.data(), &value, 8);
        } else if (v.type() == 12) {
            const float f = static_cast<float>(value);
            std::memcpy(bytes.data(), &f, 4);
        } else {
            // The narrowing keeps the bit pattern, so an unsigned register can be loaded above
            // 2^31: 4294967289 passes through as -7 and has the same four bytes.
            const int32_t i = static_cast<int32_t>(value);
            std::memcpy(bytes.data(), &i, 4);
        }
        v.write(bytes);
    }
    zel_test::FakeDevice dev{1};

private:
    struct Sink : ZelObject {
        // Receives a copy of the variable holding the requested value, not the registered object,
        // so the echo looks the target up by name. The lock covers only the recording: v->write
        // can set off further work, and a request made from there would come back here and find
        // the mutex already held.
        void onWrite(std::shared_ptr<IDvcVariable> copy) {
            {
                std::lock_guard<std::mutex> lk(mtx);
                texts.push_back(copy->toStr(0));
            }
            if (!echo) return;
            for (IDvcVariable* v : echo->dev.vars)
                if (v->getName() == copy->getName()) {
                    std::vector<uint8_t> bytes(8);
                    // The type number selects both the width and the class to cast to: 15 is a
                    // DLong with eight bytes, 12 a DFloat, and the rest are taken as DInt. A new
                    // variable class needs its own branch, or the cast would be wrong.
                    const int n = copy->type() == 15 ? 8 : 4;
                    if (copy->type() == 15) {
                        const long long x = static_cast<data::DLong*>(copy.get())->get();
                        std::memcpy(bytes.data(), &x, n);
                    } else if (copy->type() == 12) {
                        const float x = static_cast<data::DFloat*>(copy.get())->get();
                        std::memcpy(bytes.data(), &x, n);
                    } else {
                        const int x = static_cast<data::DInt*>(copy.get())->get();
                        std::memcpy(bytes.data(), &x, n);
                    }
                    v->write(bytes);
                }
        }
        std::mutex mtx;
        std::vector<std::string> texts;
        Device* echo = nullptr;
    };
    [[maybe_unused]] bool echo_;
    Sink sink_;
};

}  // namespace

// ------------------------------------------------------------------ bit modes

TEST(VarOpHelper, ToggleSetResetAndMomentary) {
    struct Row {
        int mode;
        int from;
        uint8_t code;
        int want;
    };
    // The helper is built for event 7. In mode 2, 256 becomes 1 just as 0 does, although it is not
    // zero. Modes 3 and 4 mirror each other: code 1 gives 1 in mode 3 and 0 in mode 4, and code 8
    // the reverse. Code 3 ends a press in mode 3 as code 8 does, and mode 9 is none of this
    // class's business, so 4 stays.
    const Row rows[] = {
        {2, 0, 7, 1}, {2, 1, 7, 0}, {2, 256, 7, 1}, {2, 5, 1, 5},  // toggle acts on its event byte only
        {0, 3, 7, 1}, {1, 3, 7, 0}, {0, 3, 8, 3},
        {3, 0, 1, 1}, {3, 1, 8, 0}, {3, 1, 3, 0}, {3, 1, 7, 1},  // momentary ignores the event byte
        {4, 1, 1, 0}, {4, 0, 8, 1}, {9, 4, 7, 4},
    };
    for (const Row& r : rows) {
        data::TInt v("v");
        v.set(r.from);
        VarOpHelper op(7, &v, r.mode);
        op.sendEvent(r.code, nullptr);
        EXPECT_EQ(v.get(), r.want) << "mode " << r.mode << " from " << r.from << " code " << int(r.code);
        EXPECT_EQ(op.type(), r.mode);
        EXPECT_EQ(op.event(), 7);
    }
    VarOpHelper none(7, nullptr, 0);
    none.sendEvent(7, nullptr);  // no variable: nothing
}

// For a device variable the operation sends a request and leaves the local value alone. The first
// device never answers, so the value stays 0; the second echoes, and there the value follows each
// press and release.
TEST(VarOpHelper, DeviceVariablesAreWrittenByRequest) {
    Device device;
    data::DInt di(10, "di", "");
    data::DFloat df("df", "");
    device.add(di);
    device.add(df);
    VarOpHelper momentary(7, &di, 3);
    momentary.sendEvent(1, nullptr);
    EXPECT_EQ(di.get(), 0) << "the old value until the device reports";
    momentary.sendEvent(8, nullptr);
    EXPECT_EQ(device.writes(), (std::vector<std::string>{"1", "0"}));

    // Modes 0 and 1 write integers, but the list of requests must still hold just the two entries
    // of the momentary button.
    VarOpHelper set(7, &df, 0), reset(7, &df, 1);
    set.sendEvent(7, nullptr);
    reset.sendEvent(7, nullptr);
    EXPECT_EQ(device.writes().size(), 2u) << "a device float is left alone";

    Device echo(true);
    data::DInt de(10, "de", "");
    echo.add(de);
    VarOpHelper m2(7, &de, 3);
    m2.sendEvent(1, nullptr);
    EXPECT_EQ(de.get(), 1);
    m2.sendEvent(8, nullptr);
    EXPECT_EQ(de.get(), 0);
}

// ------------------------------------------------------------------ blink

TEST(VarOpHelper2, BlinksEveryPeriodWhileRunning) {
    // Pinned before the helper is built, at a time where the first tick acts at once. That tick
    // turns 7 into 0 at kT, and each full 500 ms then flips the value: 1 at 500 and 0 at 1000,
    // with 499 and 999 one millisecond short.
    TickerClock clock(kT);
    data::TInt v("v");
    v.set(7);
    VarOpHelper2 blink(5, &v, 500);
    EXPECT_EQ(blink.type(), 5);
    clock.arm();
    std::vector<int> seen;
    for (int64_t t : {kT, kT + 499, kT + 500, kT + 999, kT + 1000}) {
        clock.at(t);
        seen.push_back(v.get());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 1, 1, 0}));
    // While stopped, passes at 1600 and 2200 leave the value at 0 although a period has gone by.
    blink.setRunning(false);
    clock.at(kT + 1600);
    clock.at(kT + 2200);
    EXPECT_EQ(v.get(), 0);
    blink.setRunning(true);
    // Just 100 ms after the last pass, yet the value flips: the passes made while stopped did not
    // start a new period.
    clock.at(kT + 2300);
    EXPECT_EQ(v.get(), 1);
    TickerClock::ticker().remove(&blink);
}

// Here the first pass leaves the value alone, unlike the start at kT. The period counts from the
// time it recorded, so the first flip comes at 500 and not at 499.
TEST(VarOpHelper2, AFirstTickOnANegativeClockOnlyRecordsTheTime) {
    TickerClock clock(kNegative);
    data::TInt v("v");
    VarOpHelper2 blink(5, &v, 500);
    clock.arm();
    // The ticker may already have passed at the pinned start; a pass there
    // now makes the first tick's time the same either way.
    clock.at(kNegative);
    EXPECT_EQ(v.get(), 0);
    clock.at(kNegative + 499);
    EXPECT_EQ(v.get(), 0);
    clock.at(kNegative + 500);
    EXPECT_EQ(v.get(), 1);
}

// ------------------------------------------------------------------ single step

TEST(VarOpHelper3, StepsByFamilyUpToTheLimits) {
    {
        data::TInt v("v");
        Signals sig;
        sig.watch(v);
        VarOpHelper3 op(7, &v);
        op.sendEvent(7, nullptr);  // mode 255 until set
        // The last three texts are step, lower limit and upper limit. From 10 the step gives 15,
        // which the upper limit cuts to 12; the "99" plays no part in mode 7.
        op.set(7, &v, 7, "99", "", "5", "0", "12");
        EXPECT_EQ(op.type(), 7);
        v.set(10);
        op.sendEvent(7, nullptr);
        EXPECT_EQ(v.get(), 12);
        // Taken after the value has reached 12, so only a signal from the repeated write could
        // raise it.
        const int before = sig.n.load();
        op.sendEvent(7, nullptr);  // 12 again: written, no signal
        EXPECT_EQ(v.get(), 12);
        EXPECT_EQ(sig.n.load(), before);
        op.sendEvent(1, nullptr);  // another code: nothing
    }
    {
        // The same settings act differently on the two kinds of 64-bit variable: from -20 with a
        // step of 5, the device variable is asked for 0, while the internal one below moves to
        // -15.
        Device device;
        data::DLong dl(15, "dl", "");
        device.add(dl);
        Device::deliver(dl, -20);
        VarOpHelper3 op(7, &dl);
        op.set(7, &dl, 7, "", "", "5", "", "100");
        op.sendEvent(7, nullptr);
        EXPECT_EQ(device.writes(), std::vector<std::string>{"0"});
        data::TLong tl("tl");
        tl.set(-20LL);
        VarOpHelper3 op2(7, &tl);
        op2.set(7, &tl, 7, "", "", "5", "", "100");
        op2.sendEvent(7, nullptr);
        EXPECT_EQ(tl.get(), -15);
    }
    {
        data::TFloat tf("tf");
        tf.set(1.0f);
        VarOpHelper3 op(7, &tf);
        // 1.0 - 2.5 would be -1.5, so the value stops at the lower limit 0.
        op.set(7, &tf, 8, "", "", "2.5", "0", "");
        op.sendEvent(7, nullptr);
        EXPECT_EQ(tf.get(), 0.0f);
        // A negative step counts as none in a mode that lowers: a "-" press
        // never raises the value.
        tf.set(1.0f);
        op.set(7, &tf, 8, "", "", "-2.5", "0", "");
        op.sendEvent(7, nullptr);
        EXPECT_EQ(tf.get(), 1.0f);
    }
    {
        data::TVchar text("t", "");
        VarOpHelper3 op(7, &text);
        // Mode 6 writes the given text as it is; step and limits are not needed.
        op.set(7, &text, 6, "", "abc", "", "", "");
        op.sendEvent(7, nullptr);
        EXPECT_EQ(text.toStr(0), "abc");
        op.set(7, &text, 7, "", "", "1", "", "9");  // no arithmetic on texts
        op.sendEvent(7, nullptr);
        EXPECT_EQ(text.toStr(0), "abc");
    }
}

TEST(VarOpHelper3, SixteenBitRegistersReadTheirLimitsInTheirOwnWidth) {
    struct Row {
        uint8_t type;
        int mode;
        long long from;
        const char* step;
        const char* lower;
        const char* upper;
        const char* want;
    };
    const Row rows[] = {
        {17, 7, 39999, "5", "", "40000", "40000"},  // 40000 stays 40000
        {17, 7, 65530, "10", "", "-1", "65535"},    // -1 reads 65535
        {16, 8, 0, "30", "-100", "", "-30"},  // a negative limit stays negative
        {16, 8, -90, "30", "-100", "", "-100"},
        {16, 7, -5, "3", "", "10", "-2"},  // the register's own sign
        // A step past what the register holds stops at its end (the number
        // beyond would be refused by the variable).
        {16, 7, -32768, "-1", "", "0", "-32768"},
        {16, 8, 32767, "-1", "0", "", "32767"},
        // 16-bit BCD holds negative numbers: a negative limit or step is one.
        {18, 8, 5, "1", "-100", "", "4"},
        {18, 7, 5, "-1", "", "100", "4"},
    };
    // Each row uses a fresh device without echo, so the request is the only place where the result
    // shows. For example 39999 + 5 = 40004 is cut to 40000, and -90 - 30 = -120 is cut to -100.
    for (const Row& r : rows) {
        Device device;
        data::DInt v(r.type, "v", "");
        device.add(v);
        Device::deliver(v, r.from);
        VarOpHelper3 op(7, &v);
        op.set(7, &v, static_cast<uint8_t>(r.mode), "", "", r.step, r.lower, r.upper);
        op.sendEvent(7, nullptr);
        EXPECT_EQ(device.writes(), std::vector<std::string>{r.want}) << "type " << int(r.type) << " from " << r.from;
    }
}

// The step must not wrap around at the end of the type. INT_MAX + 5 wrapped to 32 bits would be
// -2147483644, which is below the upper limit and would be accepted as a valid value.
TEST(VarOpHelper3, RangeEdgesSaturate) {
    struct IntRow {
        int mode;
        int from;
        const char* step;
        const char* lower;
        const char* upper;
        int want;
    };
    const IntRow ints[] = {
        {7, INT_MAX, "5", "", "2147483647", INT_MAX},
        {7, INT_MAX - 1, "5", "", "2147483647", INT_MAX},
        {7, INT_MIN, "-5", "", "0", INT_MIN},
        {8, INT_MIN, "5", "-2147483648", "", INT_MIN},
        {8, INT_MAX, "-5", "0", "", INT_MAX},
    };
    for (const IntRow& r : ints) {
        data::TInt v("v");
        v.set(r.from);
        VarOpHelper3 op(7, &v);
        op.set(7, &v, static_cast<uint8_t>(r.mode), "", "", r.step, r.lower, r.upper);
        op.sendEvent(7, nullptr);
        EXPECT_EQ(v.get(), r.want) << "mode " << r.mode << " from " << r.from;
    }
    struct LongRow {
        int mode;
        long long from;
        const char* step;
        const char* lower;
        const char* upper;
        long long want;
    };
    // These limits have to be read as exact integers. A double cannot hold 9223372036854775807 and
    // rounds it to 2^63, one more than a long long can store.
    const LongRow longs[] = {
        {7, LLONG_MAX, "5", "", "9223372036854775807", LLONG_MAX},
        {7, LLONG_MIN, "-5", "", "0", LLONG_MIN},
        {8, LLONG_MIN, "5", "-9223372036854775808", "", LLONG_MIN},
        {8, LLONG_MAX, "-5", "0", "", LLONG_MAX},
    };
    for (const LongRow& r : longs) {
        data::TLong v("v");
        v.set(r.from);
        VarOpHelper3 op(7, &v);
        op.set(7, &v, static_cast<uint8_t>(r.mode), "", "", r.step, r.lower, r.upper);
        op.sendEvent(7, nullptr);
        EXPECT_EQ(v.get(), r.want) << "mode " << r.mode << " from " << r.from;
    }
}

// ------------------------------------------------------------------ repeat while held

TEST(VarOpHelper4, RepeatsWhileHeld) {
    // The press itself changes nothing; the first tick after it, at 20, records the time. The
    // first step therefore comes at 220 and not at 219, then 420 reaches the upper limit 5, and
    // later ticks leave it there. Two changes, 3 to 4 and 4 to 5, make the two signals.
    TickerClock clock(kT);
    data::TInt v("v");
    v.set(3);
    VarOpHelper4 op(7, &v, 200);
    op.set(7, &v, 9, "", "", "1", "0", "5", 200);
    Signals sig;
    sig.watch(v);
    clock.arm();
    clock.at(kT);
    EXPECT_EQ(v.get(), 3) << "not pressed";
    op.sendEvent(1, nullptr);
    std::vector<int> seen;
    for (int64_t dt : {20, 219, 220, 420, 620, 820}) {
        clock.at(kT + dt);
        seen.push_back(v.get());
    }
    EXPECT_EQ(seen, (std::vector<int>{3, 3, 4, 5, 5, 5}));
    EXPECT_EQ(sig.n.load(), 2) << "an internal variable at its limit is not written";
    TickerClock::ticker().remove(&op);
}

// The echo delivers each request back, so the next step starts from the new value. The tick at 20
// only starts the period, so five ticks make four requests, and at the limit 5 the request is
// repeated where an internal variable would stay silent.
TEST(VarOpHelper4, ADeviceAtItsLimitIsAskedAgainAtEveryStep) {
    TickerClock clock(kT);
    Device device(true);
    data::DInt v(10, "v", "");
    device.add(v);
    Device::deliver(v, 3);
    VarOpHelper4 op(7, &v, 200);
    op.set(7, &v, 9, "", "", "1", "0", "5", 200);
    clock.arm();
    op.sendEvent(1, nullptr);
    for (int64_t dt : {20, 220, 420, 620, 820}) clock.at(kT + dt);
    EXPECT_EQ(device.writes(), (std::vector<std::string>{"4", "5", "5", "5"}));
}

TEST(VarOpHelper4, PingPongWrapAndTheReleaseRule) {
    struct Row {
        const char* what;
        bool device;
        int mode;
        int from;
        const char* step;
        const char* lower;
        const char* upper;
        std::vector<int> want;
        std::vector<int> modes;
    };
    // In a row, want holds the value after each of three periods and modes the mode at that
    // moment, since 18 (up) and 19 (down) change into each other at a limit. Going down, 1 - 3
    // passes 0: the internal variable lands on 0 + 3 = 3 in that same step, while the device stops
    // at 0 first and reaches 3 one period later. At the top the internal variable does stop, at
    // 10.
    const Row rows[] = {
        {"19 internal", false, 19, 4, "3", "0", "10", {1, 3, 6}, {19, 18, 18}},
        {"19 device", true, 19, 4, "3", "0", "10", {1, 0, 3}, {19, 18, 18}},
        {"18 to the top", false, 18, 8, "3", "0", "10", {10, 7, 4}, {19, 19, 19}},
        {"20 wraps", false, 20, 9, "4", "2", "10", {10, 2, 6}, {20, 20, 20}},
        {"21 wraps", false, 21, 3, "4", "2", "10", {2, 10, 6}, {21, 21, 21}},
        {"10 down", false, 10, 7, "3", "2", "10", {4, 2, 2}, {10, 10, 10}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TickerClock clock(kT);
        Device device(true);
        data::TInt ti("v");
        data::DInt di(10, "v", "");
        // Both variables exist in every row, but only the chosen one is given to the helper. The
        // cast gives the two branches a common pointer type.
        IVariable* v = r.device ? static_cast<IVariable*>(&device.add(di)) : &ti;
        if (r.device)
            Device::deliver(di, r.from);
        else
            ti.set(r.from);
        VarOpHelper4 op(7, v, 100);
        op.set(7, v, static_cast<uint8_t>(r.mode), "", "", r.step, r.lower, r.upper, 100);
        clock.arm();
        op.sendEvent(1, nullptr);
        clock.at(kT + 1);  // records the time
        std::vector<int> seen, modes;
        for (int k = 1; k <= 3; ++k) {
            // Exactly k periods after the recorded time, so each pass makes one step. A wrap row
            // stops at the limit before it jumps: 9 + 4 gives 10, then 2, then 6.
            clock.at(kT + 1 + 100 * k);
            seen.push_back(r.device ? di.get() : ti.get());
            modes.push_back(op.type());
        }
        EXPECT_EQ(seen, r.want);
        EXPECT_EQ(modes, r.modes);
    }
}

// A release must also forget the old time. The last step was at 101, so a tick at 250 is already
// 149 ms later and would step at once if that time still counted; instead 250 becomes the new
// start and 350 the next step.
TEST(VarOpHelper4, AReleaseStopsItAndANewPressWaitsAFullPeriod) {
    TickerClock clock(kT);
    data::TInt v("v");
    VarOpHelper4 op(7, &v, 100);
    op.set(7, &v, 9, "", "", "1", "0", "100", 100);
    clock.arm();
    op.sendEvent(1, nullptr);
    clock.at(kT + 1);
    clock.at(kT + 101);
    EXPECT_EQ(v.get(), 1);
    op.sendEvent(8, nullptr);
    clock.at(kT + 201);
    EXPECT_EQ(v.get(), 1);
    op.sendEvent(1, nullptr);
    clock.at(kT + 250);  // the first tick after the press records its time
    clock.at(kT + 349);
    EXPECT_EQ(v.get(), 1);
    clock.at(kT + 350);
    EXPECT_EQ(v.get(), 2);
    op.sendEvent(3, nullptr);  // press lost stops it too
    clock.at(kT + 500);
    EXPECT_EQ(v.get(), 2);
}

// ------------------------------------------------------------------ timed and per click

TEST(VarOpHelper5, TheBounceTurnsAtBothLimits) {
    // Type 0 stands for the internal variable; another number is the type of the device variable.
    // Both must show the same sequence.
    for (uint8_t type : {0, 17}) {
        SCOPED_TRACE(int(type));
        TickerClock clock(kT);
        Device device(true);
        data::TInt ti("v");
        data::DInt di(type == 0 ? 10 : type, "v", "");
        IVariable* v = type == 0 ? static_cast<IVariable*>(&ti) : &device.add(di);
        // A first delivery of 0 changes nothing and would leave the variable unread, so 1 is
        // delivered before the 0 from which the bounce starts.
        if (type != 0) Device::deliver(di, 1), Device::deliver(di, 0);  // read once
        VarOpHelper5 op(7, v, 100);
        // Mode 11 stops at the limit and turns there: 0, 2, 4, then 6 is cut to 5, down over 3 and
        // 1, then -1 is cut to 0 and the value rises again. The first step already comes with the
        // pass at kT.
        op.set(7, v, 11, "", "", "2", "0", "5", 100);
        clock.arm();
        std::vector<int> seen;
        for (int k = 0; k < 7; ++k) {
            clock.at(kT + 100 * k);
            seen.push_back(type == 0 ? ti.get() : di.get());
        }
        EXPECT_EQ(seen, (std::vector<int>{2, 4, 5, 3, 1, 0, 2}));
    }
}

// An unsigned 32-bit register bounces between limits above 2^31, its
// stored step turning back there too.
TEST(VarOpHelper5, AnUnsignedRegisterBouncesAboveTheSignBit) {
    TickerClock clock(kT);
    Device device(true);
    data::DInt v(11, "v", "");
    device.add(v);
    Device::deliver(v, 1);
    Device::deliver(v, static_cast<int>(4294967289u));
    VarOpHelper5 op(7, &v, 100);
    // The upper limit is given in exponent form and must still read as 4294967295. Starting at the
    // lower limit 4294967289, three steps of 2 reach it exactly and three more lead back. Read as
    // signed numbers, the limits would be -7 and -1.
    op.set(7, &v, 11, "", "", "2", "4294967289", "4.294967295e9", 100);
    clock.arm();
    for (int k = 0; k < 6; ++k) clock.at(kT + 100 * k);
    EXPECT_EQ(device.writes(), (std::vector<std::string>{"4294967291", "4294967293", "4294967295", "4294967293",
                                                         "4294967291", "4294967289"}));
}

TEST(VarOpHelper5, AZeroStepRewritesTheValueEachPeriod) {
    TickerClock clock(kT);
    Device device;
    data::DInt v(10, "v", "");
    device.add(v);
    Device::deliver(v, 7);
    VarOpHelper5 op(7, &v, 100);
    op.set(7, &v, 11, "", "", "0", "0", "10", 100);
    clock.arm();
    // The pass at kT counts as due, so three passes give three requests. An unchanged value is no
    // reason to skip one.
    for (int k = 0; k < 3; ++k) clock.at(kT + 100 * k);
    EXPECT_EQ(device.writes(), (std::vector<std::string>{"7", "7", "7"}));
}

// Until the device has reported a value there is nothing to step from, so passes that are due send
// no request. They still move the time forward: after the pass at 100, the one at 150 is too early
// although 4 has arrived by then, and 200 and 300 ask for 5 and 6.
TEST(VarOpHelper5, ADeviceRegisterNeverReadIsNotStepped) {
    TickerClock clock(kT);
    Device device(true);
    data::DInt v(10, "v", "");
    device.add(v);
    Device::deliver(v, 0);  // a first delivery of 0 changes nothing: still not read
    VarOpHelper5 op(7, &v, 100);
    op.set(7, &v, 12, "", "", "1", "0", "10", 100);
    clock.arm();
    clock.at(kT);
    clock.at(kT + 100);
    EXPECT_TRUE(device.writes().empty());
    Device::deliver(v, 4);
    clock.at(kT + 150);  // within the period: the time advanced without a step
    EXPECT_TRUE(device.writes().empty());
    clock.at(kT + 200);
    clock.at(kT + 300);
    EXPECT_EQ(device.writes(), (std::vector<std::string>{"5", "6"}));
}

TEST(VarOpHelper5, PerClickModesStepOnClicksOnly) {
    struct Row {
        const char* what;
        uint8_t type;
        int mode;
        int from;
        std::vector<long long> want;
        std::vector<int> modes;
    };
    // The type column chooses the variable: 0 the TInt, 3 the TLong, 10 the device integer. Mode
    // 17 lowers and turns into 16 at the lower limit. In the turning step, 1 - 3 passes 0: the
    // TInt and the device integer go on to 3 at once, while the TLong stops at 0 and needs another
    // click.
    const Row rows[] = {
        {"17 TInt", 0, 17, 4, {1, 3, 6}, {17, 16, 16}},
        {"17 TLong", 3, 17, 4, {1, 0, 3}, {17, 16, 16}},
        {"17 device integer", 10, 17, 4, {1, 3, 6}, {17, 16, 16}},
        {"22 wrap", 0, 22, 9, {10, 0, 3}, {22, 22, 22}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TickerClock clock(kT);
        Device device(true);
        data::TInt ti("v");
        data::TLong tl("v");
        data::DInt di(10, "v", "");
        IVariable* v = r.type == 0 ? static_cast<IVariable*>(&ti) : r.type == 3 ? static_cast<IVariable*>(&tl) : &device.add(di);
        if (r.type == 0) ti.set(r.from);
        if (r.type == 3) tl.set(static_cast<long long>(r.from));
        if (r.type == 10) Device::deliver(di, r.from);
        VarOpHelper5 op(7, v, 100);
        op.set(7, v, static_cast<uint8_t>(r.mode), "", "", "3", "0", "10", 100);
        clock.arm();
        std::vector<long long> seen;
        std::vector<int> modes;
        for (int k = 0; k < 3; ++k) {
            op.sendEvent(1, nullptr);  // a press or release is no click
            // The only event in the loop that steps. Each round makes one click, so the three
            // entries are the values after one, two and three clicks.
            op.sendEvent(7, nullptr);
            // Ticks never step the per-click modes, however long.
            clock.at(kT + 1000 * (k + 1));
            seen.push_back(r.type == 0 ? ti.get() : r.type == 3 ? tl.get() : di.get());
            modes.push_back(op.type());
        }
        EXPECT_EQ(seen, r.want);
        EXPECT_EQ(modes, r.modes);
    }
}

// Mode 14 stops at the limit before it wraps: 9 + 4 = 13 is cut to 10 at kT, and the next period
// goes to 2. With the limits swapped, 5 + 1 = 6 is above the upper limit 0, so the value goes to
// 0, and the lower limit 10 does not pull it back up.
TEST(VarOpHelper5, TimedWrapAndLimitsInTheWrongOrder) {
    TickerClock clock(kT);
    data::TInt wrap("w"), odd("o");
    wrap.set(9);
    odd.set(5);
    VarOpHelper5 w(7, &wrap, 100);
    w.set(7, &wrap, 14, "", "", "4", "2", "10", 100);
    VarOpHelper5 o(7, &odd, 100);
    o.set(7, &odd, 12, "", "", "1", "10", "0", 100);  // lo > hi: the rule as written
    clock.arm();
    clock.at(kT);
    clock.at(kT + 100);
    EXPECT_EQ(wrap.get(), 2);
    EXPECT_EQ(odd.get(), 0);
}

// ------------------------------------------------------------------ threads and lifetime

TEST(VarOpHelpers, PressesAndRunningRaceTheTickerSafely) {
    // Runs on real time with no pinned clock, so the ticker steps the three helpers while this
    // thread presses, stops and reads. The variables are declared before the helpers and are thus
    // destroyed after them.
    data::TInt a("a"), b("b"), c("c");
    VarOpHelper2 blink(5, &a, 20);
    VarOpHelper4 hold(7, &b, 20);
    hold.set(7, &b, 18, "", "", "1", "0", "50", 20);
    VarOpHelper5 timed(7, &c, 20);
    timed.set(7, &c, 11, "", "", "3", "0", "40", 20);
    for (int i = 0; i < 20000; ++i) {
        // Odd rounds press and even rounds release, so the held state changes constantly under the
        // ticker.
        hold.sendEvent(i % 2 ? 1 : 8, nullptr);
        blink.setRunning(i % 3 != 0);
        (void)hold.type();
        (void)timed.type();
        (void)b.get();
    }
    // Polled, because a single read could meet the bounce just as it is back at 0.
    EXPECT_TRUE(zel_test::waitFor([&] { return c.get() != 0; }));
}

TEST(VarOpHelpers, NoTickReachesAnOperationDestroyedAfterItsRemoval) {
    TickerClock clock(kT);
    data::TInt v("v");
    // Held by pointer so that the helpers can be destroyed in the middle of the test, while the
    // ticker goes on and v still exists.
    auto op = std::make_unique<VarOpHelper5>(7, &v, 100);
    op->set(7, &v, 12, "", "", "1", "0", "100", 100);
    op->set(7, &v, 12, "", "", "1", "0", "100", 100);  // registered once
    auto hold = std::make_unique<VarOpHelper4>(7, &v, 100);
    clock.arm();
    clock.at(kT);
    // The answer 1 and then 0 shows that two calls of set() left a single registration. A second
    // entry would survive this removal and keep pointing at the helper destroyed below.
    EXPECT_EQ(TickerClock::ticker().remove(op.get()), 1);
    EXPECT_EQ(TickerClock::ticker().remove(op.get()), 0);
    op.reset();
    // Never set nor pressed, but built with a period like the other one, so it too is taken off
    // the ticker before it is destroyed.
    TickerClock::ticker().remove(hold.get());
    hold.reset();
    clock.at(kT + 100);
    clock.at(kT + 200);
    // The 1 comes from the pass at kT; the two later passes would have raised it to 3 had the
    // helper still been called.
    EXPECT_EQ(v.get(), 1);
}
