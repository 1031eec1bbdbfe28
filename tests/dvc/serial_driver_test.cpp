// test-labels: threads
// The serial driver base over pseudo-terminals: opening from the settings and
// the override variables, the device states, one port thread per port name,
// exclusive ports, the period, and the serial test plug-in talking over the
// port through the device manager.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <string>
#include <vector>

#include "DvcTestSupport.h"
#include "base/DvcBase.h"
#include "base/IVariable.h"
#include "dvc/UARTDriverBase.h"
#include "support/TestSupport.h"
#include "type/DInt.h"
#include "util/Debug.h"
#include "util/Util.h"

using namespace zel;
using zel_test::DvcRuntime;
using zel_test::PluginHooks;
using zel_test::runUntil;
using zel_test::waitFor;

namespace {

// One pseudo-terminal; the test talks on the master side.
struct Pty {
    Pty() {
        char name[128] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "openpty failed";
            return;
        }
        path = name;
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    // Takes what the master side has received so far; true once `text` is in.
    bool has(const std::string& text) {
        char buf[256];
        ssize_t n;
        while ((n = read(master, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
        return got.find(text) != std::string::npos;
    }
    void send(const std::string& text) { ASSERT_EQ(write(master, text.data(), text.size()), ssize_t(text.size())); }
    speed_t speed() {
        termios t{};
        tcgetattr(slave, &t);
        return cfgetospeed(&t);
    }

    int master = -1;
    int slave = -1;
    std::string path;
    std::string got;
};

std::string serialDev(const std::string& port, const std::string& extra = "") {
    return R"({"issim":"true","dll":"zt_dvc_serial","portName":")" + port +
           R"(","baudRate":"9600","dataSize":"8","parity":"0","stopBits":"1")" + extra + "}";
}

int statusOf(DvcRuntime& rt, const std::string& id) {
    int v = -1;
    rt.vm->getInt(id + ".STATUS", v, false);
    return v;
}

// A driver made in the test itself, for the base's own behaviour.
class LocalDriver : public UARTDriverBase {
public:
    explicit LocalDriver(const std::string& settings) : UARTDriverBase(nullptr, settings) {}
    ~LocalDriver() override { leavePortThread(); }
    int threadRun() override {
        std::deque<std::shared_ptr<IDvcVariable>> taken;
        {
            std::lock_guard<std::mutex> lk(queueMutex);
            taken.swap(writeQueue);
        }
        drained += static_cast<int>(taken.size());
        ++passes;
        return 1;
    }
    int64_t openPort() override { return quietOpen ? -1 : UARTDriverBase::openPort(); }
    int periodMs() const { return period; }
    int64_t currentHandle() const { return handle.load(); }

    bool quietOpen = false;
    std::atomic<int> passes{0};
    std::atomic<int> drained{0};
};

class SerialDriver : public ::testing::Test {
protected:
    void SetUp() override {
        util::DEBUG::set(3, false);
        rt_ = std::make_unique<DvcRuntime>();
        rt_->dm->setPluginDir(ZT_PLUGIN_DIR);
    }
    void TearDown() override { rt_.reset(); }

    std::unique_ptr<DvcRuntime> rt_;
    PluginHooks hooks_{"zt_dvc_serial"};
};

TEST_F(SerialDriver, PluginTalksOverThePortWithOverrideVariables) {
    Pty pty;
    ASSERT_NE(rt_->dm->addDevice("s1", serialDev(pty.path, R"(,"seqInt16":"0")")), nullptr);
    // The project's variable wins over the JSON; an empty one is filled.
    rt_->vm->add("s1_baudRate", 2, "{}")->set("19200");
    IVariable* dataSize = rt_->vm->add("s1_dataSize", 2, "{}");
    IVariable* r485 = rt_->vm->add("s1_r485delay", 2, "{}");
    auto* w = dynamic_cast<data::DInt*>(rt_->vm->add("w", 16, R"({"dvc":"s1","c":"D","a":"5"})"));
    ASSERT_NE(w, nullptr);

    rt_->dm->run();
    EXPECT_EQ(pty.speed(), speed_t(B19200));
    EXPECT_EQ(dataSize->toStr(0), "8");
    EXPECT_EQ(r485->toStr(0), "");  // nothing in the JSON, nothing applied
    EXPECT_GT(hooks_.handleOf(1), 0);
    EXPECT_EQ(statusOf(*rt_, "s1"), 0);

    pty.send("V:D:5=0102\n");
    ASSERT_TRUE(runUntil([&] { return w->get() == 0x0102; }));

    rt_->dm->enableDevice("s1", true);
    w->set(300);
    // The write crosses this thread's looper (the device's), then the port.
    EXPECT_TRUE(runUntil([&] { return pty.has("W:w=012C\n"); })) << pty.got;
    // The variable waits for the read-back.
    EXPECT_EQ(w->get(), 0x0102);
}

TEST_F(SerialDriver, OpenPortCases) {
    Pty pty;
    struct Case {
        const char* name;
        std::string json;
        bool opens;
        int stateAfter;  // of a device in state 2
    } cases[] = {
        {"baud 0", serialDev(pty.path, R"(,"baudRate":"0")"), false, 2},
        {"no data size", R"({"portName":")" + pty.path + R"(","baudRate":"9600"})", false, 2},
        {"baud not a number", serialDev(pty.path, R"(,"baudRate":"9600x")"), false, 2},
        {"empty port name", serialDev(""), false, 0},
        {"unknown port name", serialDev("ttyXYZ"), false, 0},
        {"COM name without device", serialDev("com250"), false, 0},
        {"pty", serialDev(pty.path), true, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string id = "o" + std::to_string(n++);
        IDevice* fresh = rt_->dm->addDevice(id, R"({"issim":"true"})");
        IDevice* enabled = rt_->dm->addDevice(id + "e", R"({"issim":"true"})");
        enabled->setDevState(1);
        LocalDriver d(c.json);
        d.add(fresh);
        d.add(enabled);
        const int64_t h = d.openPort();
        EXPECT_EQ(h > 0, c.opens) << c.name;
        if (!c.opens) {
            EXPECT_EQ(h, -1) << c.name;
        }
        EXPECT_EQ(fresh->getDevState(), c.stateAfter) << c.name;
        EXPECT_EQ(statusOf(*rt_, id), c.stateAfter) << c.name;
        // An enabled device stays enabled across a (re)open.
        EXPECT_EQ(enabled->getDevState(), 1) << c.name;
    }
}

TEST_F(SerialDriver, PeriodFromSettings) {
    const struct {
        const char* json;
        int ms;
    } cases[] = {{"{}", 100}, {R"({"period":""})", 100}, {R"({"period":"abc"})", 100},
                 {R"({"period":"-5"})", 100}, {R"({"period":"0"})", 0}, {R"({"period":"250"})", 250},
                 {R"({"period":"99999"})", 65535}};
    for (const auto& c : cases) EXPECT_EQ(LocalDriver(c.json).periodMs(), c.ms) << c.json;
}

TEST_F(SerialDriver, OnePortNameOneThreadOneOpen) {
    Pty pty;
    rt_->dm->addDevice("x1", serialDev(pty.path, R"(,"Protocol":"a")"));
    rt_->dm->addDevice("x2", serialDev(pty.path, R"(,"Protocol":"b")"));
    rt_->dm->run();
    auto* d1 = dynamic_cast<UARTDriverBase*>(static_cast<DvcBase*>(rt_->dm->getDevice("x1"))->getDriver());
    auto* d2 = dynamic_cast<UARTDriverBase*>(static_cast<DvcBase*>(rt_->dm->getDevice("x2"))->getDriver());
    ASSERT_TRUE(d1 && d2);
    ASSERT_NE(d1, d2);
    EXPECT_EQ(d1->runningThread(), d2->runningThread());
    EXPECT_GT(hooks_.handleOf(1), 0);
    EXPECT_EQ(hooks_.handleOf(2), hooks_.handleOf(1));
    // Only the first driver opened the port.
    EXPECT_EQ(statusOf(*rt_, "x1"), 0);
    EXPECT_EQ(statusOf(*rt_, "x2"), 2);

    // The first driver's thread polls it alone until the second joins; from
    // then on every pass calls both, in creation order.
    std::vector<int> order;
    ASSERT_TRUE(waitFor([&] {
        order = hooks_.runOrder();
        auto two = std::find(order.begin(), order.end(), 2);
        return two != order.end() && order.end() - two >= 7;
    }));
    const size_t joined = static_cast<size_t>(std::find(order.begin(), order.end(), 2) - order.begin());
    ASSERT_GE(joined, 1u);
    for (size_t i = joined - 1; i < order.size(); ++i) EXPECT_EQ(order[i], (i + 1 - joined) % 2 == 1 ? 2 : 1) << i;
}

TEST_F(SerialDriver, SamePortUnderTwoNamesIsExclusive) {
    Pty pty;
    zel_test::TempDir dir;
    const std::string link = dir.file("ttyLink");
    ASSERT_EQ(symlink(pty.path.c_str(), link.c_str()), 0);
    rt_->dm->addDevice("y1", serialDev(pty.path));
    rt_->dm->addDevice("y2", serialDev(link));
    rt_->dm->run();
    auto* d1 = dynamic_cast<UARTDriverBase*>(static_cast<DvcBase*>(rt_->dm->getDevice("y1"))->getDriver());
    auto* d2 = dynamic_cast<UARTDriverBase*>(static_cast<DvcBase*>(rt_->dm->getDevice("y2"))->getDriver());
    ASSERT_TRUE(d1 && d2);
    EXPECT_NE(d1->runningThread(), d2->runningThread());
    EXPECT_GT(hooks_.handleOf(1), 0);
    EXPECT_EQ(hooks_.handleOf(2), -1);
    EXPECT_EQ(statusOf(*rt_, "y1"), 0);
    EXPECT_EQ(statusOf(*rt_, "y2"), 0);
    // Both threads run; the plug-in of the closed port just sees no handle.
    EXPECT_TRUE(waitFor([&] {
        const std::vector<int> o = hooks_.runOrder();
        return std::count(o.begin(), o.end(), 1) > 0 && std::count(o.begin(), o.end(), 2) > 0;
    }));
}

TEST(PortThread, DriverJoinsRunningThreadWhileWritesAreQueued) {
    util::DEBUG::set(3, false);
    auto creator = std::make_unique<LocalDriver>(R"({"portName":"zt-join","period":"1"})");
    creator->quietOpen = true;
    ASSERT_EQ(creator->start(), 1);
    ASSERT_TRUE(waitFor([&] { return creator->passes.load() > 3; }));

    auto joiner = std::make_unique<LocalDriver>(R"({"portName":"zt-join","period":"1"})");
    ASSERT_EQ(joiner->start(), 1);
    EXPECT_EQ(joiner->runningThread(), creator->runningThread());
    EXPECT_EQ(joiner->currentHandle(), creator->currentHandle());
    EXPECT_EQ(joiner->start(), 0);  // a second start would poll it twice

    // postData on this thread while the port thread drains the queues.
    constexpr int kWrites = 2000;
    for (int i = 0; i < kWrites; ++i) {
        creator->postData(std::make_shared<IDvcVariable>("x", ""));
        joiner->postData(std::make_shared<IDvcVariable>("y", ""));
    }
    EXPECT_TRUE(waitFor([&] { return creator->drained.load() == kWrites && joiner->drained.load() == kWrites; }));

    // Stopping the joining driver stops nothing.
    joiner->stop();
    const int seen = creator->passes.load();
    EXPECT_TRUE(waitFor([&] { return creator->passes.load() > seen + 2; }));

    // The joining driver leaves first; then the creator takes its thread down.
    joiner.reset();
    creator.reset();
    std::lock_guard<std::mutex> lk(UARTDriverBaseThread::mapMutex());
    EXPECT_EQ(UARTDriverBaseThread::allUARTDriverBaseThread.count("zt-join"), 0u);
}

TEST(PortThread, CreatorLeavingFirstDetachesTheOthers) {
    util::DEBUG::set(3, false);
    auto creator = std::make_unique<LocalDriver>(R"({"portName":"zt-first","period":"1"})");
    auto joiner = std::make_unique<LocalDriver>(R"({"portName":"zt-first","period":"1"})");
    creator->quietOpen = true;
    ASSERT_EQ(creator->start(), 1);
    ASSERT_EQ(joiner->start(), 1);
    ASSERT_TRUE(waitFor([&] { return joiner->passes.load() > 0; }));
    creator.reset();
    EXPECT_EQ(joiner->runningThread(), nullptr);
    const int seen = joiner->passes.load();
    joiner.reset();  // must not touch the deleted thread
    EXPECT_GE(seen, 1);
}

}  // namespace
