// test-labels: threads
// The Modbus TCP test plug-in, loaded by file name through the device
// manager, against a libmodbus server on 127.0.0.1: values from the field to
// the variables and a subscriber, the byte orders, writes after enabling,
// refused registers, coils, and reconnection after the server restarts.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DvcTestSupport.h"
#include "ModbusServer.h"
#include "base/DvcBase.h"
#include "base/IVariable.h"
#include "dvc/NetComDriverBase.h"
#include "support/TestSupport.h"
#include "type/DFloat.h"
#include "type/DInt.h"
#include "util/Debug.h"

using namespace zel;
using zel_test::DvcRuntime;
using zel_test::ModbusServer;
using zel_test::runUntil;
using zel_test::StdoutCapture;

namespace {

struct Subscriber : ZelObject {
    std::atomic<int> calls{0};
    std::atomic<bool> offThread{false};
    std::thread::id home = std::this_thread::get_id();
    void onDataChanged(ZelObject*, IVariable*) {
        if (std::this_thread::get_id() != home) offThread = true;
        ++calls;
    }
};

uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The two registers of a 32-bit value ABCD (A the high byte) laid out in
// byte order `code`: 0 ABCD, 1 BADC, 2 CDAB, 3 DCBA.
std::vector<uint16_t> layout32(uint32_t v, int code) {
    const uint8_t a = v >> 24, b = v >> 16, c = v >> 8, d = v;
    const uint8_t orders[4][4] = {{a, b, c, d}, {b, a, d, c}, {c, d, a, b}, {d, c, b, a}};
    const uint8_t* w = orders[code];
    return {uint16_t(w[0] << 8 | w[1]), uint16_t(w[2] << 8 | w[3])};
}

class Modbus : public ::testing::Test {
protected:
    void SetUp() override {
        util::DEBUG::set(2, false);
        ASSERT_TRUE(server_.start());
        rt_ = std::make_unique<DvcRuntime>();
        rt_->dm->setPluginDir(ZT_PLUGIN_DIR);
    }
    void TearDown() override { rt_.reset(); }

    // A device on the test server; big-endian registers unless `extra` says.
    IDevice* addDevice(const std::string& id, const std::string& extra = R"(,"seqInt32":"0","seqFloat":"0")") {
        return rt_->dm->addDevice(id, R"({"issim":"true","dll":"zt_modbus","if":"ETHNET","addr":"127.0.0.1",)"
                                      R"("port":")" + std::to_string(server_.port()) +
                                          R"(","StationNo":"1","period":"10","seqInt16":"0")" + extra + "}");
    }
    template <class T>
    T* addVar(const std::string& name, int type, const std::string& dev, int address) {
        return addVarAt<T>(name, type, dev, "4", std::to_string(address));
    }
    template <class T>
    T* addVarAt(const std::string& name, int type, const std::string& dev, const std::string& component,
                const std::string& address) {
        return dynamic_cast<T*>(rt_->vm->add(name, static_cast<uint8_t>(type),
                                             R"({"dvc":")" + dev + R"(","c":")" + component + R"(","a":")" +
                                                 address + "\"}"));
    }
    int statusOf(const std::string& id) {
        int v = -1;
        rt_->vm->getInt(id + ".STATUS", v, false);
        return v;
    }

    ModbusServer server_;
    std::unique_ptr<DvcRuntime> rt_;
};

TEST_F(Modbus, FieldValuesReachVariablesAndTheSubscriber) {
    addDevice("m1");
    auto* s16 = addVar<data::DInt>("s16", 16, "m1", 0);
    auto* u16 = addVar<data::DInt>("u16", 17, "m1", 1);
    auto* s32 = addVar<data::DInt>("s32", 10, "m1", 2);
    auto* u32 = addVar<data::DInt>("u32", 11, "m1", 4);
    auto* f32 = addVar<data::DFloat>("f32", 12, "m1", 6);
    ASSERT_TRUE(s16 && u16 && s32 && u32 && f32);
    server_.set(0, {0xFFFE, 0xFFFE});
    server_.set(2, layout32(static_cast<uint32_t>(-123456789), 0));
    server_.set(4, layout32(0xDEADBEEF, 0));
    server_.set(6, layout32(bitsOf(-12.375f), 0));

    Subscriber sub;
    for (IVariable* v : std::vector<IVariable*>{s16, u16, s32, u32, f32})
        v->changed.connect(&sub, &Subscriber::onDataChanged, CONNECT_QUEUED);
    rt_->dm->run();
    EXPECT_EQ(statusOf("m1"), 0);
    EXPECT_TRUE(runUntil([&] { return server_.connections() == 1; }));

    ASSERT_TRUE(runUntil([&] { return sub.calls.load() >= 5; }));
    EXPECT_FALSE(sub.offThread.load());
    EXPECT_EQ(s16->toStr(0), "-2");
    EXPECT_EQ(u16->toStr(0), "65534");
    EXPECT_EQ(s32->get(), -123456789);
    EXPECT_EQ(u32->toStr(0), "3735928559");
    EXPECT_FLOAT_EQ(f32->get(), -12.375f);

    // Polling goes on: a later change reaches the subscriber too.
    const int seen = sub.calls.load();
    server_.set(2, layout32(42, 0));
    ASSERT_TRUE(runUntil([&] { return s32->get() == 42 && sub.calls.load() > seen; }));
    for (IVariable* v : std::vector<IVariable*>{s16, u16, s32, u32, f32})
        v->changed.disconnect(&sub, &Subscriber::onDataChanged);
}

TEST_F(Modbus, FloatByteOrders) {
    const float value = 3.14159f;
    std::vector<data::DFloat*> vars;
    for (int order = 0; order < 4; ++order) {
        const std::string id = "f" + std::to_string(order);
        addDevice(id, R"(,"seqFloat":")" + std::to_string(order) + "\"");
        vars.push_back(addVar<data::DFloat>("v" + id, 12, id, 10 + 2 * order));
        ASSERT_NE(vars.back(), nullptr);
        server_.set(10 + 2 * order, layout32(bitsOf(value), order));
    }
    rt_->dm->run();
    // One driver and one connection per network device.
    EXPECT_TRUE(runUntil([&] { return server_.connections() == 4; }));
    for (int order = 0; order < 4; ++order)
        EXPECT_TRUE(runUntil([&] { return vars[static_cast<size_t>(order)]->get() == value; }))
            << "order " << order << " read " << vars[static_cast<size_t>(order)]->get();
}

TEST_F(Modbus, WritesReachTheServerOnceEnabled) {
    addDevice("w1");
    auto* w = addVar<data::DInt>("w", 10, "w1", 20);
    auto* refused = addVar<data::DInt>("refused", 10, "w1", ModbusServer::kRegisters + 10);
    ASSERT_TRUE(w && refused);
    StdoutCapture out;
    rt_->dm->run();
    ASSERT_TRUE(runUntil([&] { return server_.requests() > 5; }));

    EXPECT_EQ(rt_->dm->enableDevice("w1", true), rt_->dm->getDevice("w1"));

    w->set(123456);
    EXPECT_EQ(w->get(), 0);  // the value waits for the read-back
    ASSERT_TRUE(runUntil([&] { return server_.get(20, 2) == layout32(123456, 0); }));
    ASSERT_TRUE(runUntil([&] { return w->get() == 123456; }));

    // A register the server does not have: the write is refused and the
    // variable keeps what it read (nothing); the link stays up.
    refused->set(9);
    const int requests = server_.requests();
    ASSERT_TRUE(runUntil([&] { return server_.requests() > requests + 10; }));
    EXPECT_EQ(refused->get(), 0);
    EXPECT_EQ(server_.connections(), 1);
    w->set(7);
    ASSERT_TRUE(runUntil([&] { return w->get() == 7; }));
    const std::string log = out.take();
    EXPECT_NE(log.find("write of [refused] refused"), std::string::npos) << log;
    EXPECT_NE(log.find("variable [refused]: "), std::string::npos) << log;
    EXPECT_EQ(statusOf("w1"), 1);
}

TEST_F(Modbus, CoilsAreReadAndWrittenBesideTheRegisters) {
    addDevice("c1");
    auto* pump = addVarAt<data::DInt>("pump", 14, "c1", "0", "3");
    auto* valve = addVarAt<data::DInt>("valve", 14, "c1", "0", "5");
    // Holding register 3 is not coil 3.
    auto* reg3 = addVar<data::DInt>("reg3", 17, "c1", 3);
    ASSERT_TRUE(pump && valve && reg3);
    // Each of these is refused with its reason, and the link stays up.
    const struct {
        const char* name;
        int type;
        std::string address;
        const char* readError;
    } bad[] = {
        {"beyond", 14, std::to_string(ModbusServer::kCoils + 1), "variable [beyond]: Illegal data address"},
        {"huge", 14, "65536", "variable [huge]: address [65536] is not a coil number"},
        {"bitted", 14, "3.1", "variable [bitted]: address [3.1] is not a coil number"},
        {"wide", 16, "4", "variable [wide]: a coil needs a bit variable (type 14), not type 16"},
    };
    std::vector<data::DInt*> badVars;
    for (const auto& b : bad) {
        badVars.push_back(addVarAt<data::DInt>(b.name, b.type, "c1", "0", b.address));
        ASSERT_NE(badVars.back(), nullptr) << b.name;
    }
    server_.setCoil(3, true);
    server_.set(3, {77});
    StdoutCapture out;
    rt_->dm->run();
    rt_->dm->enableDevice("c1", true);

    // Reading: the coil's state, and later changes in the field.
    ASSERT_TRUE(runUntil([&] { return pump->toStr(0) == "1" && reg3->get() == 77; }));
    EXPECT_EQ(valve->toStr(0), "0");
    server_.setCoil(5, true);
    server_.setCoil(3, false);
    ASSERT_TRUE(runUntil([&] { return valve->toStr(0) == "1" && pump->toStr(0) == "0"; }));

    // Writing: the coil switches and reads back; the register is untouched.
    ASSERT_TRUE(runUntil([&] { return statusOf("c1") == 1; }));
    pump->set(1);
    ASSERT_TRUE(runUntil([&] { return server_.coil(3) && pump->toStr(0) == "1"; }));
    valve->set(0);
    ASSERT_TRUE(runUntil([&] { return !server_.coil(5) && valve->toStr(0) == "0"; }));
    EXPECT_EQ(server_.get(3, 1), std::vector<uint16_t>{77});
    EXPECT_TRUE(server_.coil(3));

    for (data::DInt* b : badVars) b->set(1);
    pump->set(0);
    ASSERT_TRUE(runUntil([&] { return !server_.coil(3) && pump->toStr(0) == "0"; }));
    // Nothing else switched a coil: the refused and dropped writes left them off.
    for (int c = 0; c < ModbusServer::kCoils; ++c) EXPECT_FALSE(server_.coil(c)) << c;
    EXPECT_EQ(server_.connections(), 1);
    const std::string log = out.take();
    for (const auto& b : bad) EXPECT_NE(log.find(b.readError), std::string::npos) << b.name << "\n" << log;
    EXPECT_NE(log.find("write of [beyond] refused: Illegal data address"), std::string::npos) << log;
    for (const char* dropped : {"huge", "bitted", "wide"})
        EXPECT_NE(log.find(std::string("write of [") + dropped + "] dropped: no coil"), std::string::npos) << log;
    for (data::DInt* b : badVars) EXPECT_EQ(b->toStr(0), "0") << b->getName();
}

// A value its register cannot hold never reaches the server: the registers
// and the coil keep what they held while a later write (queued behind the
// refused ones) arrives; each refusal is said once.
TEST_F(Modbus, ValuesBeyondTheRegisterNeverReachTheServer) {
    addDevice("b1");
    auto* s16 = addVar<data::DInt>("bs16", 16, "b1", 40);
    auto* u16 = addVar<data::DInt>("bu16", 17, "b1", 41);
    auto* bcd = addVar<data::DInt>("bbcd", 18, "b1", 42);
    auto* coil = addVarAt<data::DInt>("bcoil", 14, "b1", "0", "7");
    auto* marker = addVar<data::DInt>("bmark", 17, "b1", 43);
    ASSERT_TRUE(s16 && u16 && bcd && coil && marker);
    server_.set(40, {1, 60, 0x0012, 0});
    StdoutCapture out;
    rt_->dm->run();
    rt_->dm->enableDevice("b1", true);
    ASSERT_TRUE(runUntil([&] { return statusOf("b1") == 1 && u16->get() == 60; }));

    EXPECT_FALSE(s16->set(32768));
    EXPECT_FALSE(u16->set(77777));
    EXPECT_FALSE(data::DInt::setWithChecked(u16, nullptr, "-1"));
    EXPECT_FALSE(bcd->set(8000));
    EXPECT_FALSE(coil->set(2));
    EXPECT_EQ(rt_->vm->setInt("bu16", 65536, false), 0);
    EXPECT_TRUE(marker->set(65535));
    ASSERT_TRUE(runUntil([&] { return server_.get(43, 1) == std::vector<uint16_t>{65535}; }));
    EXPECT_EQ(server_.get(40, 3), (std::vector<uint16_t>{1, 60, 0x0012}));
    EXPECT_FALSE(server_.coil(7));
    EXPECT_EQ(u16->toStr(0), "60");
    const std::string log = out.take();
    for (const char* refused : {"[bs16]: 32768 is outside -32768..32767", "[bu16]: 77777 is outside 0..65535",
                                "[bu16]: -1 is outside", "[bbcd]: 8000 is outside -7999..7999",
                                "[bcoil]: 2 is outside 0..1", "[bu16]: 65536 is outside"}) {
        const size_t at = log.find(refused);
        EXPECT_NE(at, std::string::npos) << refused << "\n" << log;
        EXPECT_EQ(log.find(refused, at + 1), std::string::npos) << refused << " said twice\n" << log;
    }
}

TEST_F(Modbus, ReconnectsAfterTheServerRestarts) {
    addDevice("r1");
    auto* v = addVar<data::DInt>("rv", 10, "r1", 30);
    ASSERT_NE(v, nullptr);
    server_.set(30, layout32(1, 0));
    rt_->dm->run();
    rt_->dm->enableDevice("r1", true);
    ASSERT_TRUE(runUntil([&] { return v->get() == 1; }));

    bool leftState1 = false;
    auto enabledWhile = [&](auto cond) {
        return runUntil([&] {
            leftState1 |= statusOf("r1") != 1;
            return cond();
        });
    };
    // The plug-in's count of its reconnections, from the library the manager
    // loaded.
    void* lib = dlopen(zel_test::pluginPath("zt_modbus").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    auto reconnects = reinterpret_cast<int (*)(int)>(dlsym(lib, "mb_reconnects"));
    ASSERT_NE(reconnects, nullptr);
    const int failedBefore = reconnects(0);

    const int port = server_.port();
    const int connections = server_.connections();
    server_.stop();
    ASSERT_TRUE(enabledWhile([&] { return reconnects(0) > failedBefore; }));
    // A write made while the server is away waits for the new connection.
    v->set(2);
    ASSERT_TRUE(server_.start(port));
    ASSERT_TRUE(enabledWhile([&] { return server_.connections() > connections; }));
    EXPECT_TRUE(enabledWhile([&] { return server_.get(30, 2) == layout32(2, 0); }));
    EXPECT_TRUE(enabledWhile([&] { return v->get() == 2; }));

    // Polling resumed, and a write made after the restart goes out.
    server_.set(30, layout32(3, 0));
    EXPECT_TRUE(enabledWhile([&] { return v->get() == 3; }));
    v->set(4);
    EXPECT_TRUE(enabledWhile([&] { return server_.get(30, 2) == layout32(4, 0); }));
    EXPECT_TRUE(enabledWhile([&] { return v->get() == 4; }));
    EXPECT_FALSE(leftState1);
    dlclose(lib);
}

}  // namespace
