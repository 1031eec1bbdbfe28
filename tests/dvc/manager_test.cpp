// test-labels: threads
// The device manager with the test driver plug-in loaded by file name: the
// filters, binding and sharing of drivers, the call order of the plug-in
// contract, load failures, and a value's way from the field to a subscriber
// and a write's way from a variable to the field.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "DvcTestSupport.h"
#include "base/DvcBase.h"
#include "base/IRuntime.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "dvc/UARTDriverBase.h"
#include "support/TestSupport.h"
#include "type/DFloat.h"
#include "type/DInt.h"
#include "util/Debug.h"

using namespace zel;
using zel_test::DvcRuntime;
using zel_test::PluginHooks;
using zel_test::runUntil;
using zel_test::StdoutCapture;

namespace {

std::string dev(const std::string& dll, const std::string& port, const std::string& extra = "") {
    return R"({"issim":"true","dll":")" + dll + R"(","portName":")" + port + "\"" + extra + "}";
}

int statusOf(DvcRuntime& rt, const std::string& id) {
    int v = -1;
    rt.vm->getInt(id + ".STATUS", v, false);
    return v;
}

struct Subscriber : ZelObject {
    std::atomic<int> calls{0};
    std::atomic<bool> offThread{false};
    std::thread::id home = std::this_thread::get_id();
    void onDataChanged(ZelObject*, IVariable*) {
        if (std::this_thread::get_id() != home) offThread = true;
        ++calls;
    }
};

UARTDriverBase* uart(IDvcDriver* d) { return dynamic_cast<UARTDriverBase*>(d); }

class Manager : public ::testing::Test {
protected:
    void SetUp() override {
        util::DEBUG::set(2, false);
        rt_ = std::make_unique<DvcRuntime>();
        rt_->dm->setPluginDir(ZT_PLUGIN_DIR);
    }
    void TearDown() override { rt_.reset(); }

    std::unique_ptr<DvcRuntime> rt_;
    PluginHooks hooks_{"zt_dvc"};
};

TEST_F(Manager, AddDeviceFilters) {
    struct Case {
        const char* id;
        std::string settings;
        bool added;
    } cases[] = {
        {"a", R"({"dll":"zt_dvc"})", false},                      // issim missing
        {"b", R"({"issim":"false","dll":"zt_dvc"})", false},
        {"c", R"({"issim":"TRUE","dll":"zt_dvc"})", false},       // exact text only
        {"d", R"({"issim":"true","Protocol":"DLL"})", false},     // built-in protocol, any case
        {"e", "", false},
        {"f", R"({"issim":"true","Protocol":"modbus"})", true},
    };
    StdoutCapture out;
    for (const Case& c : cases) {
        EXPECT_EQ(rt_->dm->addDevice(c.id, c.settings) != nullptr, c.added) << c.id;
        EXPECT_EQ(rt_->dm->getDevice(c.id) != nullptr, c.added) << c.id;
    }
    IDevice* first = rt_->dm->getDevice("f");
    EXPECT_EQ(rt_->dm->addDevice("f", R"({"issim":"true","dll":"other"})"), nullptr);
    EXPECT_EQ(rt_->dm->getDevice("f"), first);
    EXPECT_EQ(first->getDllName(), "");
    const std::string text = out.take();
    EXPECT_NE(text.find("duplicate device name [f]"), std::string::npos) << text;
    // Only the duplicate is worth a line.
    EXPECT_EQ(text.find("[a]"), std::string::npos) << text;
}

TEST_F(Manager, FieldValuesReachVariablesAndWritesReachTheField) {
    ASSERT_NE(rt_->dm->addDevice("d1", dev("zt_dvc", "COM7")), nullptr);
    auto* i1 = dynamic_cast<data::DInt*>(rt_->vm->add("i1", 10, R"({"dvc":"d1","c":"D","a":"0"})"));
    auto* f1 = dynamic_cast<data::DFloat*>(rt_->vm->add("f1", 12, R"({"dvc":"d1","c":"D","a":"2"})"));
    ASSERT_TRUE(i1 && f1);
    EXPECT_EQ(statusOf(*rt_, "d1"), 2);

    Subscriber sub;
    i1->changed.connect(&sub, &Subscriber::onDataChanged, CONNECT_QUEUED);
    f1->changed.connect(&sub, &Subscriber::onDataChanged, CONNECT_QUEUED);

    rt_->dm->run();
    // The driver opened its (fake) port: state 0, not yet enabled.
    ASSERT_TRUE(runUntil([&] { return statusOf(*rt_, "d1") == 0; }));

    // Default byte orders CDAB: 0x12345678 and 1.5f (0x3FC00000).
    hooks_.set("d1", "D", "0", {0x56, 0x78, 0x12, 0x34});
    hooks_.set("d1", "D", "2", {0x00, 0x00, 0x3F, 0xC0});
    ASSERT_TRUE(runUntil([&] { return sub.calls.load() == 2; }));
    EXPECT_FALSE(sub.offThread.load());
    EXPECT_EQ(i1->get(), 0x12345678);
    EXPECT_FLOAT_EQ(f1->get(), 1.5f);

    // Not enabled: the request is dropped before anything is queued.
    const size_t queued = ZelLooper::currentLooper()->pending();
    i1->set(99);
    EXPECT_EQ(ZelLooper::currentLooper()->pending(), queued);

    ASSERT_EQ(rt_->dm->enableDevice("d1", true), rt_->dm->getDevice("d1"));
    EXPECT_EQ(statusOf(*rt_, "d1"), 1);
    i1->set(7);
    // Queued to the device's looper (this thread); the value waits for the
    // read-back.
    EXPECT_EQ(hooks_.events().find("post#"), std::string::npos);
    EXPECT_EQ(i1->get(), 0x12345678);
    ASSERT_TRUE(runUntil([&] { return i1->get() == 7; }));
    EXPECT_EQ(hooks_.reg("d1", "D", "0"), (std::vector<uint8_t>{0x00, 0x07, 0x00, 0x00}));
    EXPECT_EQ(hooks_.postThread(), static_cast<unsigned long>(pthread_self()));
    const std::string ev = hooks_.events();
    EXPECT_LT(ev.find("post#1:i1"), ev.find("write#1:i1")) << ev;

    ASSERT_NE(rt_->dm->enableDevice("d1", false), nullptr);
    EXPECT_EQ(statusOf(*rt_, "d1"), 3);
    EXPECT_FALSE(rt_->dm->getDevice("d1")->getEnableState());
    const size_t before = ZelLooper::currentLooper()->pending();
    i1->set(8);
    EXPECT_EQ(ZelLooper::currentLooper()->pending(), before);
    i1->changed.disconnect(&sub, &Subscriber::onDataChanged);
    f1->changed.disconnect(&sub, &Subscriber::onDataChanged);
}

TEST_F(Manager, DriversAreSharedByLibraryPortAndProtocol) {
    const std::string p = R"(,"Protocol":"p1")";
    for (const char* id : {"A", "B", "B2"}) rt_->dm->addDevice(id, dev("zt_dvc", "COM11", p));
    rt_->dm->addDevice("C", dev("zt_dvc", "COM12", p));
    rt_->dm->addDevice("D", dev("zt_dvc", "COM12", p));
    rt_->dm->addDevice("E", R"({"issim":"true","dll":"zt_dvc","if":"ETHNET","addr":"10.0.0.9"})");
    rt_->dm->addDevice("F", R"({"issim":"true","dll":"zt_dvc","if":"ETHNET","addr":"10.0.0.9"})");
    rt_->dm->run();

    // A, B and B2 share driver 1 (three adds, one start); C and D come from
    // the same library handle but are compared with driver 1 only, so each
    // gets its own; ETHNET devices never share.
    EXPECT_EQ(hooks_.driverCount(), 5);
    EXPECT_EQ(hooks_.events(),
              "new#1;add#1:A;setDll#1;add#1:B;add#1:B2;new#2;add#2:C;setDll#2;new#3;add#3:D;setDll#3;"
              "new#4;add#4:E;setDll#4;new#5;add#5:F;setDll#5;start#1;start#2;start#3;start#4;start#5");

    auto driverOf = [&](const char* id) { return static_cast<DvcBase*>(rt_->dm->getDevice(id))->getDriver(); };
    EXPECT_EQ(driverOf("A"), driverOf("B"));
    EXPECT_EQ(driverOf("A"), driverOf("B2"));
    EXPECT_NE(driverOf("C"), driverOf("D"));
    EXPECT_EQ(uart(driverOf("C"))->getDll(), uart(driverOf("A"))->getDll());
    // One port thread per port name.
    EXPECT_EQ(uart(driverOf("C"))->runningThread(), uart(driverOf("D"))->runningThread());
    EXPECT_NE(uart(driverOf("A"))->runningThread(), uart(driverOf("C"))->runningThread());
    // The first driver of an interface name wins.
    EXPECT_EQ(rt_->dm->getDvcdriver("COM12"), driverOf("C"));
    EXPECT_EQ(rt_->dm->getDvcdriver("COM11"), driverOf("A"));
    EXPECT_EQ(rt_->dm->getDvcdriver("COM99"), nullptr);

    // run() is meant once: a second call binds and starts nothing.
    rt_->dm->run();
    EXPECT_EQ(hooks_.driverCount(), 5);

    // Teardown: drivers in creation order, port threads gone from the map.
    rt_.reset();
    const std::string ev = hooks_.events();
    EXPECT_NE(ev.find("delete#1;delete#2;delete#3;delete#4;delete#5"), std::string::npos) << ev;
    std::lock_guard<std::mutex> lk(UARTDriverBaseThread::mapMutex());
    EXPECT_EQ(UARTDriverBaseThread::allUARTDriverBaseThread.count("COM11"), 0u);
    EXPECT_EQ(UARTDriverBaseThread::allUARTDriverBaseThread.count("COM12"), 0u);
}

TEST_F(Manager, LoadFailuresLeaveTheirDevicesWithoutDriver) {
    rt_->dm->addDevice("missing", dev("zt_missing", "COM21"));
    rt_->dm->addDevice("nofactory", dev("zt_dvc_nofactory", "COM22"));
    rt_->dm->addDevice("null", dev("zt_dvc_null", "COM23"));
    rt_->dm->addDevice("evil", dev("../zt_dvc", "COM24"));
    // "-" can never be part of lib<name>_loadDriver; a line break in a name
    // must not start a log line of its own.
    rt_->dm->addDevice("dash", dev("zt-dvc", "COM26"));
    rt_->dm->addDevice("forged", dev("x\\nERR: forged", "COM27"));
    rt_->dm->addDevice("good", dev("zt_dvc", "COM25"));
    StdoutCapture out;
    rt_->dm->run();
    const std::string text = out.take();

    EXPECT_NE(text.find("dlopen fail." + std::string(ZT_PLUGIN_DIR) + "/libzt_missing.so: cannot open shared object"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("dlsym error:"), std::string::npos) << text;
    EXPECT_NE(text.find(" - libzt_dvc_nofactory_loadDriver\n"), std::string::npos) << text;
    EXPECT_NE(text.find("libzt_dvc_null_loadDriver returned no driver"), std::string::npos) << text;
    EXPECT_NE(text.find("dlopen fail.driver library name [../zt_dvc] is not a plain name"), std::string::npos)
        << text;
    EXPECT_NE(text.find("dlopen fail.driver library name [zt-dvc] is not a plain name ([A-Za-z0-9_]+)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("dlopen fail.driver library name [x\\nERR: forged] is not a plain name"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("\nERR: forged"), std::string::npos) << text;

    // The libraries that gave no driver are released again.
    for (const char* lib : {"zt_dvc_nofactory", "zt_dvc_null"}) {
        void* h = dlopen(zel_test::pluginPath(lib).c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_EQ(h, nullptr) << lib;
        if (h) dlclose(h);
    }
    for (const char* id : {"missing", "nofactory", "null", "evil"}) {
        auto* d = static_cast<DvcBase*>(rt_->dm->getDevice(id));
        EXPECT_EQ(d->getDriver(), nullptr) << id;
        EXPECT_EQ(statusOf(*rt_, id), 2) << id;
    }
    // The good one is bound and started all the same.
    EXPECT_EQ(hooks_.events(), "new#1;add#1:good;setDll#1;start#1");
    EXPECT_TRUE(runUntil([&] { return statusOf(*rt_, "good") == 0; }));

    // Writes of a device without driver are dropped.
    rt_->dm->enableDevice("missing", true);
    auto* v = dynamic_cast<data::DInt*>(rt_->vm->add("m1", 10, R"({"dvc":"missing","c":"D","a":"0"})"));
    ASSERT_NE(v, nullptr);
    v->set(5);
    EXPECT_TRUE(runUntil([] { return ZelLooper::currentLooper()->pending() == 0; }));
    EXPECT_EQ(v->get(), 0);
}

TEST_F(Manager, EnableUnknownDeviceAndRefreshFlags) {
    auto* a = static_cast<DvcBase*>(rt_->dm->addDevice("a", dev("zt_dvc", "COM31")));
    StdoutCapture out;
    EXPECT_EQ(rt_->dm->enableDevice("nobody", true), nullptr);
    EXPECT_NE(out.take().find("Device [nobody] not found. Cannot enable."), std::string::npos);
    EXPECT_FALSE(a->refreshFlag.load());
    rt_->dm->setDevsRefreshFlag();
    EXPECT_TRUE(a->refreshFlag.load());
}

TEST_F(Manager, PluginFolderDefaultsToPluginsUnderTheWorkingDirectory) {
    zel_test::TempCwd cwd;
    ASSERT_EQ(symlink(ZT_PLUGIN_DIR, (cwd.path() + "/plugins").c_str()), 0);
    DvcMgrBase dm(rt_.get());
    dm.addDevice("w", dev("zt_dvc", "COM41"));
    dm.run();
    EXPECT_NE(static_cast<DvcBase*>(dm.getDevice("w"))->getDriver(), nullptr);
    EXPECT_EQ(hooks_.events(), "new#1;add#1:w;setDll#1;start#1");
}

// The manager goes before the variables (as with the runtime): its drivers
// stop, and a variable of one of its devices then names no device, so a
// later write is dropped instead of reaching a freed device.
TEST_F(Manager, VariablesOutlivingTheManagerNameNoDevice) {
    ASSERT_NE(rt_->dm->addDevice("g", dev("zt_dvc", "COM51")), nullptr);
    auto* v = dynamic_cast<data::DInt*>(rt_->vm->add("gv", 17, R"({"dvc":"g","c":"D","a":"0"})"));
    ASSERT_NE(v, nullptr);
    rt_->dm->run();
    rt_->dm->enableDevice("g", true);
    ASSERT_NE(v->getDevice(), nullptr);
    delete rt_->dm;
    rt_->dm = nullptr;
    EXPECT_NE(hooks_.events().find("delete#1"), std::string::npos) << hooks_.events();
    EXPECT_EQ(v->getDevice(), nullptr);
    const size_t queued = ZelLooper::currentLooper()->pending();
    EXPECT_TRUE(v->set(5));
    EXPECT_EQ(ZelLooper::currentLooper()->pending(), queued);
}

TEST(ManagerWiring, TheRuntimeBuildsTheRealDeviceManager) {
    zel_test::DvcRuntime rt;
    std::unique_ptr<IDeviceManager> dm(base::internal::Wiring::makeDeviceManager(&rt));
    EXPECT_NE(dynamic_cast<DvcMgrBase*>(dm.get()), nullptr);
}

}  // namespace
