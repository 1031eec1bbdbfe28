// test-labels: threads
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "misc/BackLight.h"
#include "misc/Buzzer.h"
#include "misc/EnvVar.h"
#include "misc/EthInf.h"
#include "misc/WavePlayer.h"
#include "misc/internal/EnvVarStore.h"
#include "misc/internal/HardwareHooks.h"
#include "misc/internal/HostAddress.h"
#include "misc/internal/RouteTable.h"
#include "support/ScopedHardwareTarget.h"
#include "support/TestSupport.h"
#include "util/Util.h"
#include "base/IDevicePlatform.h"
#include "util/internal/PlatformHook.h"
#include "zel_lvgl_ext.h"

using namespace zel::misc;
using zel::misc::internal::HardwareHooks;
using zel_test::TempDir;
using zel_test::waitFor;

namespace {

// What the hooks were asked to do. Never destroyed: detached beep threads
// may record after a test has ended.
struct Journal {
    // Taken by each recorder and reader here, because a beep thread can append while the test
    // thread is reading.
    std::mutex m;
    // Kept in order of arrival, which depends on how the beep threads are scheduled, so the tests
    // compare a sorted copy.
    std::vector<int> beeps;
    std::vector<std::string> calls;
    void (*keyBeep)(void) = nullptr;
    // Counts calls with a null handler too: one enable and one disable give 2.
    int keyBeepInstalls = 0;
};
Journal& journal() {
    // A function-local static is initialised exactly once even if several threads arrive together,
    // so a hook on any thread may be the first caller.
    static auto* j = new Journal;
    return *j;
}

int recordSound(int ms) {
    std::lock_guard<std::mutex> lk(journal().m);
    journal().beeps.push_back(ms);
    return 0;
}
// The play, pause and resume recorders return 5, 6 and 7, three different values, so a test can
// tell that WavePlayer hands back the result of the matching hook and not a fixed 0.
int recordPlay(const char* path, int mode, int volume) {
    std::lock_guard<std::mutex> lk(journal().m);
    journal().calls.push_back(std::string("play ") + path + " " + std::to_string(mode) + " " + std::to_string(volume));
    return 5;
}
int recordPause() {
    std::lock_guard<std::mutex> lk(journal().m);
    journal().calls.push_back("pause");
    return 6;
}
int recordResume() {
    std::lock_guard<std::mutex> lk(journal().m);
    journal().calls.push_back("resume");
    return 7;
}
// Records what is installed and passes it on to the graphics layer.
int recordKeyBeep(void (*handler)(void)) {
    {
        // The inner block drops the lock before the graphics layer is called. The mutex is not
        // recursive, so holding it across that call would deadlock if the call led back to a
        // recorder.
        std::lock_guard<std::mutex> lk(journal().m);
        journal().keyBeep = handler;
        ++journal().keyBeepInstalls;
    }
    // The key beep test depends on this forwarding: it fires zel_lv_key_beep() and waits for the
    // sound that the installed handler makes.
    return init_beep_handler(handler);
}

// Sorts a copy made under the lock, so the journal keeps its order and the caller can compare
// without holding the mutex.
std::vector<int> sortedBeeps() {
    std::lock_guard<std::mutex> lk(journal().m);
    std::vector<int> b = journal().beeps;
    std::sort(b.begin(), b.end());
    return b;
}
// Polled by waitFor() until the beep threads have reported; the lock is held just for the read.
size_t beepCount() {
    std::lock_guard<std::mutex> lk(journal().m);
    return journal().beeps.size();
}
std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lk(journal().m);
    return journal().calls;
}

class RecordingHooks : public ::testing::Test {
protected:
    void SetUp() override {
        {
            // The journal outlives each test. Beeps left from an earlier one would satisfy a wait
            // such as beepCount() >= 2 before the new beeps had sounded, so it is emptied before
            // the hooks go in.
            std::lock_guard<std::mutex> lk(journal().m);
            journal().beeps.clear();
            journal().calls.clear();
            journal().keyBeepInstalls = 0;
        }
        // Hooks are process-wide, so the set that was active is kept for TearDown.
        previous_ = internal::installHardwareHooks(
            HardwareHooks{&recordSound, &recordPlay, &recordPause, &recordResume, &recordKeyBeep, nullptr});
    }
    void TearDown() override {
        // The key beep handler was passed on to the graphics layer, so putting the old hooks back
        // does not remove it; it is cleared separately.
        init_beep_handler(nullptr);
        internal::installHardwareHooks(previous_);
    }
    HardwareHooks previous_{};
};

TEST_F(RecordingHooks, BeepSoundsOnlyFrom100To5000) {
    struct Case {
        int ms;
        // Both limits are accepted, and 99 and 5001 are the nearest values outside them. Zero, a
        // negative and INT_MAX cover the far ends.
        int result;
    } cases[] = {{99, -1}, {100, 0}, {5000, 0}, {5001, -1}, {0, -1}, {-100, -1}, {INT_MAX, -1}};
    for (const Case& c : cases) EXPECT_EQ(Buzzer::beep(c.ms), c.result) << c.ms;
    // beep() returns before its sound is recorded on another thread, so the test waits for the two
    // accepted durations out of the seven tried.
    ASSERT_TRUE(waitFor([] { return beepCount() >= 2; }));
    EXPECT_EQ(sortedBeeps(), (std::vector<int>{100, 5000}));
}

// The second beep starts without waiting for the first. If the duration travelled through a shared
// variable, both threads could read 3000 and the list would be 3000, 3000.
TEST_F(RecordingHooks, BackToBackBeepsKeepTheirOwnDurations) {
    ASSERT_EQ(Buzzer::beep(100), 0);
    ASSERT_EQ(Buzzer::beep(3000), 0);
    ASSERT_TRUE(waitFor([] { return beepCount() >= 2; }));
    EXPECT_EQ(sortedBeeps(), (std::vector<int>{100, 3000}));
}

TEST_F(RecordingHooks, KeyBeepCallbackInstalledAndRemoved) {
    EXPECT_EQ(Buzzer::enableIMEBeep(true), 0);
    void (*installed)(void) = nullptr;
    {
        // The handler is copied out under the lock and the lock is released before the key press,
        // since the beep it causes has to take the same mutex to be recorded.
        std::lock_guard<std::mutex> lk(journal().m);
        installed = journal().keyBeep;
    }
    ASSERT_NE(installed, nullptr);
    zel_lv_key_beep();  // a key press in the input method
    ASSERT_TRUE(waitFor([] { return beepCount() >= 1; }));
    // A key press sounds for 100 ms, the shortest duration that beep() accepts.
    EXPECT_EQ(sortedBeeps(), (std::vector<int>{100}));

    EXPECT_EQ(Buzzer::enableIMEBeep(false), 0);
    // Locked only after enableIMEBeep(false) has returned: recordKeyBeep() takes the same mutex on
    // the way, so locking earlier would deadlock.
    std::lock_guard<std::mutex> lk(journal().m);
    EXPECT_EQ(journal().keyBeep, nullptr);
    EXPECT_EQ(journal().keyBeepInstalls, 2);
}

TEST_F(RecordingHooks, WaveVolumeIsScaledAndLimited) {
    struct Case {
        int percent;
        // 100 percent maps to 128 and the result is cut to a whole number: 50 gives 64, and 1
        // gives 1.28, so 1. Values outside 0 to 100 are limited first; INT_MAX times 128 would
        // overflow an int if the scaling came before the limit.
        int volume;
    } cases[] = {{100, 128}, {50, 64}, {0, 0}, {101, 128}, {-5, 0}, {1, 1}, {INT_MAX, 128}, {INT_MIN, 0}};
    std::vector<std::string> expect;
    for (const Case& c : cases) {
        EXPECT_EQ(WavePlayer::playWave("alarm.wav", 10, c.percent), 5);
        expect.push_back("play alarm.wav 10 " + std::to_string(c.volume));
    }
    EXPECT_EQ(WavePlayer::Pause(), 6);
    EXPECT_EQ(WavePlayer::Resume(), 7);
    expect.push_back("pause");
    expect.push_back("resume");
    // One comparison checks arguments, count and order: eight plays, then pause, then resume. No
    // wait is needed because these hooks have run by the time the player calls return.
    EXPECT_EQ(calls(), expect);
}

TEST(HardwareDefaults, DesktopPlayerAndStateGetters) {
    // Holds the simulator target for the length of the test. No recording hooks are installed
    // here, so the results come from the defaults: commands succeed with 0, the state is -1 and
    // both times are 0.
    zel_test::ScopedHardwareTarget simulated(internal::HardwareTarget::Simulator);
    EXPECT_EQ(WavePlayer::playWave("none.wav", 0, 100), 0);
    EXPECT_EQ(WavePlayer::Pause(), 0);
    EXPECT_EQ(WavePlayer::Resume(), 0);
    EXPECT_EQ(WavePlayer::getSta(), -1);
    EXPECT_EQ(WavePlayer::getDuration(), 0);
    EXPECT_EQ(WavePlayer::getCurTime(), 0);
}

// ---------------------------------------------------------------- store

class StoreTest : public ::testing::Test {
protected:
    // The store path is global, so the previous one is kept. dir_ is a member and outlives
    // TearDown, which means the store has stopped pointing into the folder before dir_ is
    // destroyed.
    void SetUp() override { previous_ = internal::setEnvVarPath(path()); }
    void TearDown() override { internal::setEnvVarPath(previous_); }
    // The folder does not exist yet: the first write makes it.
    std::string path() const { return dir_.path() + "/data/envvar.json"; }
    // Lists what a write leaves behind, so that a forgotten temporary file shows up. A folder that
    // does not exist gives an empty list, and the names are sorted because readdir() promises no
    // order.
    std::vector<std::string> filesInData() const {
        std::vector<std::string> names;
        DIR* d = opendir((dir_.path() + "/data").c_str());
        if (!d) return names;
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
        std::sort(names.begin(), names.end());
        return names;
    }
    TempDir dir_;
    std::string previous_;
};

TEST_F(StoreTest, ValuesRoundTripThroughTheFile) {
    // A marker value: a failed read must return false and also leave the caller's string alone.
    std::string out = "untouched";
    EXPECT_FALSE(EnvVar::readVar("cfgpwd", out));
    EXPECT_EQ(out, "untouched");

    // Holds a quote, a newline, a backslash and one three-byte UTF-8 character, so the value comes
    // back intact only if escaping and unescaping match.
    const std::string odd = "a \"quoted\"\nline, \\ and \xE4\xB8\xAD";
    EXPECT_TRUE(EnvVar::writeVar("cfgpwd", "s3cret"));
    EXPECT_TRUE(EnvVar::writeVar("odd", odd));
    EXPECT_TRUE(EnvVar::writeVar("cfgpwd", ""));  // empty: no password

    // Parses the file's own text with the general JSON helper, which shows that the value reached
    // the disk and is not just remembered by EnvVar.
    const std::string text = zel_test::readFile(path());
    EXPECT_EQ(zel::util::Util::getValFromJsonc(text, "odd"), odd);
    // A stored empty string is a value: the read succeeds and replaces the marker, unlike the
    // missing key further down.
    EXPECT_TRUE(EnvVar::readVar("cfgpwd", out));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(EnvVar::readVar("odd", out));
    EXPECT_EQ(out, odd);

    out = "untouched";
    EXPECT_FALSE(EnvVar::readVar("missing", out));
    EXPECT_EQ(out, "untouched");
    // An empty key is refused, and the folder still holds the store file alone.
    EXPECT_FALSE(EnvVar::writeVar("", "x"));
    EXPECT_EQ(filesInData(), (std::vector<std::string>{"envvar.json"}));
}

TEST_F(StoreTest, UnreadableStoreIsSetAsideNotOverwritten) {
    EXPECT_TRUE(EnvVar::writeVar("a", "1"));
    // Written behind EnvVar's back. The pair for "a" is still legible in the text, yet the read
    // below fails because the document as a whole does not parse.
    zel_test::writeFile(path(), "{\"a\": \"1\", ");  // cut short
    std::string out = "untouched";
    EXPECT_FALSE(EnvVar::readVar("a", out));
    EXPECT_EQ(out, "untouched");
    // A write onto a broken store succeeds with a fresh one, and the damaged text is kept byte for
    // byte under the .bad name.
    EXPECT_TRUE(EnvVar::writeVar("b", "2"));
    EXPECT_TRUE(EnvVar::readVar("b", out));
    EXPECT_EQ(out, "2");
    EXPECT_EQ(zel_test::readFile(path() + ".bad"), "{\"a\": \"1\", ");
}

TEST_F(StoreTest, ConcurrentWritersLeaveOneCompleteFile) {
    // 6 threads with 15 writes each give 90 distinct keys. A write reads, changes and replaces the
    // whole store, so if two overlapped, one could drop the other's key and fewer than 90 would
    // remain.
    constexpr int kThreads = 6, kWrites = 15;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run; failures is
        // shared by reference and outlives them, as they are joined below.
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < kWrites; ++i) {
                const std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
                if (!EnvVar::writeVar(key, std::to_string(t * 1000 + i))) failures.fetch_add(1);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    const std::string text = zel_test::readFile(path());
    std::vector<zel::KV_Str_Str> all;
    ASSERT_TRUE(zel::util::Util::getValsFromJsonc(text, all));
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kWrites));
    std::string out;
    EXPECT_TRUE(EnvVar::readVar("k5_14", out));
    // Thread 5, write 14: 5 * 1000 + 14 = 5014.
    EXPECT_EQ(out, "5014");
    EXPECT_EQ(filesInData(), (std::vector<std::string>{"envvar.json"}));
}

// Records the device-only requests instead of logging them.
struct RecordingPlatform : zel::util::internal::PlatformHook {
    int perform(const std::string& request, const std::string& argument) override {
        // Locked so that requests from different threads cannot damage the vector.
        std::lock_guard<std::mutex> lk(m);
        requests.push_back(request + " " + argument);
        return 0;
    }
    std::mutex m;
    std::vector<std::string> requests;
};

TEST_F(StoreTest, BacklightSettingsSurviveReopeningTheStore) {
    zel_test::ScopedHardwareTarget simulated(internal::HardwareTarget::Simulator);
    RecordingPlatform platform;
    // The hook points at a local object, so it must be replaced again before this function ends.
    auto* before = zel::util::internal::installPlatformHook(&platform);

    int time = -1, level = -1, saver = -1;
    // With nothing stored, get() answers 0, while the two holding time getters report -1 and leave
    // their outputs at -1.
    EXPECT_EQ(BackLight::get(), 0);
    EXPECT_EQ(BackLight::getBackLightHoldingTime(time, level), -1);
    EXPECT_EQ(BackLight::getScreenSaverHoldingTime(saver), -1);
    EXPECT_EQ(time, -1);
    EXPECT_EQ(level, -1);
    EXPECT_EQ(saver, -1);

    EXPECT_EQ(BackLight::set(70), 0);
    // Levels run from 0 to 100. Rejected ones return -1, store nothing and send no request, as the
    // final list shows.
    EXPECT_EQ(BackLight::set(101), -1);
    EXPECT_EQ(BackLight::set(-1), -1);
    EXPECT_EQ(BackLight::change(30), 0);  // applied, not stored
    EXPECT_EQ(BackLight::setBackLightHoldingTime(300, 20), 0);
    EXPECT_EQ(BackLight::setScreenSaverHoldingTime(600), 0);

    // Away to another store and back: the values come from the file.
    const std::string mine = internal::setEnvVarPath(dir_.file("other.json"));
    // The other store has no brightness, so 0 here shows that the 70 does not linger in memory
    // across a change of path.
    EXPECT_EQ(BackLight::get(), 0);
    internal::setEnvVarPath(mine);

    // 70 and not 30: change() dimmed the screen without touching the stored level.
    EXPECT_EQ(BackLight::get(), 70);
    EXPECT_EQ(BackLight::getBackLightHoldingTime(time, level), 0);
    EXPECT_EQ(time, 300);
    EXPECT_EQ(level, 20);
    EXPECT_EQ(BackLight::getScreenSaverHoldingTime(saver), 0);
    EXPECT_EQ(saver, 600);

    // Taken out before requests is read without its lock and before platform goes out of scope.
    zel::util::internal::installPlatformHook(before);
    // Only set(70) and change(30) reached the platform; storing the holding times sent nothing.
    EXPECT_EQ(platform.requests, (std::vector<std::string>{"backlight 70", "backlight 30"}));
}

// ---------------------------------------------------------------- network

TEST(EthInfTest, LoopbackValuesFromTheHost) {
    std::string ip, mask, mac, bcast = "untouched";
    EXPECT_EQ(EthInf::getLocalIP("lo", ip), 0);
    EXPECT_EQ(ip, "127.0.0.1");
    EXPECT_EQ(EthInf::getLocalNetmask("lo", mask), 0);
    EXPECT_EQ(mask, "255.0.0.0");
    EXPECT_EQ(EthInf::getLocalMac("lo", mac), 0);
    EXPECT_EQ(mac, "00:00:00:00:00:00");
    EXPECT_EQ(EthInf::getLocalBroadcast("lo", bcast), -1);  // loopback has none
    EXPECT_EQ(bcast, "untouched");
    EXPECT_EQ(EthInf::isUp("lo"), 1);
    const auto up = EthInf::getUpEthInfo();
    // Exactly one entry: a list built per address instead of per interface could name lo twice,
    // for IPv4 and IPv6.
    EXPECT_EQ(std::count(up.begin(), up.end(), "lo"), 1);
}

TEST(EthInfTest, MissingInterfaceLeavesOutputsUntouched) {
    // An unknown name, an empty one, and one of 30 characters, where Linux allows 15 and a
    // terminator.
    for (const std::string name : {"nosuch0", "", "an-interface-name-far-too-long"}) {
        std::string out = "untouched";
        EXPECT_EQ(EthInf::getLocalIP(name, out), -1) << name;
        EXPECT_EQ(EthInf::getLocalMac(name, out), -1) << name;
        EXPECT_EQ(EthInf::getLocalNetmask(name, out), -1) << name;
        EXPECT_EQ(EthInf::getLocalBroadcast(name, out), -1) << name;
        EXPECT_EQ(EthInf::getLocalGateway(name, out), -1) << name;
        EXPECT_EQ(out, "untouched") << name;
        EXPECT_EQ(EthInf::isUp(name), -1) << name;
    }
}

TEST(EthInfTest, DefaultGatewayFromTheRouteTable) {
    using internal::DefaultRoute;
    using internal::Route;
    const auto route = [](uint32_t table, uint8_t prefix, const char* gateway, uint32_t metric, bool onlink) {
        Route r;
        r.table = table;
        r.prefix = prefix;
        // Prefix 0 marks a default route, which matches any destination, so only the /24 case gets
        // a network address.
        if (prefix != 0) r.destination = 0xC0A80100u;  // 192.168.1.0
        internal::parseIpv4(gateway, r.gateway);
        r.metric = metric;
        r.onlink = onlink;
        return r;
    };
    struct Case {
        const char* what;
        std::vector<Route> routes;  // in the kernel's order
        // Expected result in order; an empty list means that the routes were passed over.
        std::vector<DefaultRoute> found;
    } const cases[] = {
        {"the lower metric first",
         {route(254, 0, "192.168.1.1", 200, false), route(254, 0, "192.168.1.254", 100, false)},
         {{"192.168.1.254", 100}, {"192.168.1.1", 200}}},
        {"one metric in the kernel's order",
         {route(254, 0, "192.168.1.3", 50, false), route(254, 0, "192.168.1.2", 50, false)},
         {{"192.168.1.3", 50}, {"192.168.1.2", 50}}},
        {"32-bit metrics", {route(254, 0, "192.168.1.1", 4294967295u, false)}, {{"192.168.1.1", 4294967295ul}}},
        {"a gateway on the link", {route(254, 0, "10.9.9.9", 0, true)}, {{"10.9.9.9", 0}}},
        {"no default route", {route(254, 24, "192.168.1.1", 0, false)}, {}},
        {"no gateway", {route(254, 0, "0.0.0.0", 0, false)}, {}},
        {"another table", {route(100, 0, "192.168.1.1", 0, false)}, {}},
    };
    for (const Case& c : cases) {
        // Vectors compare in order, so this also checks the sorting: metrics 200, 100 come out as
        // 100, 200, while two routes of metric 50 keep their input order. 4294967295 would turn
        // negative in a signed 32-bit metric.
        EXPECT_EQ(internal::defaultRoutes(c.routes), c.found) << c.what;
    }
}

TEST(EthInfTest, HostIsNeverReconfigured) {
    // Must come first: on a device build the calls below would really reconfigure the loopback
    // interface.
    if (zel::isDeviceBuild()) GTEST_SKIP() << "the device build changes the interfaces";
    EXPECT_EQ(EthInf::turnOn("lo"), -1);
    EXPECT_EQ(EthInf::turnOff("lo"), -1);
    EXPECT_EQ(EthInf::callDHCP("lo"), -1);
    EXPECT_EQ(EthInf::setLocalIP("lo", "10.0.0.1"), -1);
    EXPECT_EQ(EthInf::setLocalMac("lo", "02:00:00:00:00:01"), -1);
    EXPECT_EQ(EthInf::setLocalNetmask("lo", "255.255.255.0"), -1);
    EXPECT_EQ(EthInf::setLocalBroadcast("lo", "10.0.0.255"), -1);
    EXPECT_EQ(EthInf::setLocalGateway("lo", "10.0.0.254"), -1);
    // Reading the address back shows that the refused calls changed nothing, beyond having
    // returned -1.
    std::string ip;
    EXPECT_EQ(EthInf::getLocalIP("lo", ip), 0);
    EXPECT_EQ(ip, "127.0.0.1");
}

}  // namespace
