// Variables and devices: a Modbus TCP controller served by the "mbtcp"
// driver plug-in (libmbtcp.so in ./plugins or beside the program), three
// of its holding registers and a coil as device variables, and an internal
// variable.
// Usage: guide_devices ADDRESS PORT. Reads the level, writes the set-point
// 1200 and ends once the controller holds it (at most half a minute); exits 0
// when the set-point was read back.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/HmiAppBase.h"
#include "base/IDevice.h"
#include "base/IDeviceManager.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "core/ZelLooper.h"
#include "core/ZelTask.h"
#include "util/Debug.h"
#include "widgets/ZELTimer.h"

namespace {
std::string g_address = "127.0.0.1";
std::string g_port = "1502";
bool g_readBack = false;
}  // namespace

class DevicesApp : public zel::HmiAppBase {
public:
    zel::IPage* buildPage(const std::string&, int, zel::ZELWidget*) override { return nullptr; }

    // guide: begin declare
    void construct() override {
        // The device: "dll" names the driver plug-in (lib<dll>.so); the
        // other keys are the driver's and the device's parameters.
        mDvcMgr->addDevice("plc1", R"({"issim":"true","dll":"mbtcp","if":"ETHNET","addr":")" + g_address +
                                       R"(","port":")" + g_port +
                                       R"(","StationNo":"1","period":"100","seqInt16":"0","seqInt32":"0"})");
        // Device variables: "dvc" the device, "c" the component (4: holding
        // registers, 0: coils), "a" the address. 17 is an unsigned 16-bit
        // register, 10 a signed 32-bit one, 12 a 32-bit float; a coil is a
        // bit variable (14) whose address is the coil's number.
        mVarMgr->add("Level", 17, R"({"dvc":"plc1","c":"4","a":"0"})");
        mVarMgr->add("Flow", 12, R"({"dvc":"plc1","c":"4","a":"2"})");
        mVarMgr->add("Setpoint", 10, R"({"dvc":"plc1","c":"4","a":"10"})");
        mVarMgr->add("PumpOn", 14, R"({"dvc":"plc1","c":"0","a":"0"})");
        // An internal variable: 0 TInt, 1 TFloat, 2 TVchar, 3 TLong.
        mVarMgr->add("Operator", 2, R"({"s":"1","i":"nobody"})");
    }

    void onReady() override {
        // Devices start inside init() after onReady and take writes only
        // once enabled: the enabling waits in the looper for the loop.
        zel::ZelLooper::currentLooper()->enqueue(
            zel::makeZelTask(zel::zelOwnerOf(this), [this] { mDvcMgr->enableDevice("plc1", true); }));
        // A device variable changes when the driver delivers its register;
        // its change signal then reaches this slot on this thread.
        mVarMgr->get("Level")->changed.connect(this, &DevicesApp::onLevel, zel::CONNECT_QUEUED);
    }

    void onLevel(zel::ZelObject*, zel::IVariable* level) {
        std::printf("guide: level %s\n", level->toStr(0).c_str());
        // Writing a device variable sends the value to the controller; the
        // variable changes when the driver reads the register back.
        mVarMgr->setInt("Setpoint", 1200, false);
    }
    // guide: end declare

    void onInit() override {
        mVarMgr->get("Setpoint")->changed.connect(this, &DevicesApp::onSetpoint, zel::CONNECT_QUEUED);
        // The bound on the wait for the controller.
        stop_ = new zel::ZELTimer(getRuntime(), nullptr, "stop", false);
        stop_->onEventHandler(31, this, static_cast<zel::LvEventHandler>(&DevicesApp::onStop));
        stop_->set(30000, 0, "")->start();
    }
    void onSetpoint(zel::ZelObject*, zel::IVariable* setpoint) {
        std::printf("guide: set-point %s\n", setpoint->toStr(0).c_str());
        if (static_cast<int>(*setpoint) != 1200) return;
        g_readBack = true;
        quit();
    }
    void onStop(uint16_t, zel::LvEvent) {
        std::printf("guide: no answer from the controller\n");
        quit();
    }
    void onQuit() override {
        delete stop_;
        stop_ = nullptr;
    }

private:
    zel::ZELTimer* stop_ = nullptr;
};

int main(int argc, char** argv) {
    if (argc == 3) {
        g_address = argv[1];
        g_port = argv[2];
    }
    zel::util::DEBUG::set(3, false);
    (new DevicesApp())->init();
    return g_readBack ? 0 : 1;
}
