// A project application: one simulated device served by the "outside_sim"
// driver plug-in from ./plugins, one of its values read, then quit.
// Exits 0 when the value arrived.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "base/AsynWorker.h"
#include "base/HmiAppBase.h"
#include "base/IDeviceManager.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "util/Debug.h"

namespace {

int g_value = -1;

class OutsideApp : public zel::HmiAppBase {
public:
    zel::IPage* buildPage(const std::string&, int, zel::ZELWidget*) override { return nullptr; }

    void construct() override {
        mDvcMgr->addDevice("sim1", R"({"issim":"true","dll":"outside_sim","if":"COM","portName":"sim","period":"20","seqInt16":"0"})");
        value_ = mVarMgr->add("sim1_value", 17, R"({"dvc":"sim1","c":"4","a":"0"})");
    }

    void onReady() override {
        auto* worker = new zel::AsynWorker(this);
        worker
            ->invoke([this] {
                // The driver's port thread delivers the value; wait for it, bounded.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (value_ && value_->toStr(0) != "42" && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            })
            ->onFinished([this] {
                g_value = value_ ? std::stoi(value_->toStr(0)) : -1;
                quit();
            })
            ->start();
    }

private:
    zel::IVariable* value_ = nullptr;
};

}  // namespace

int main() {
    // Show warnings and errors (saving, loading, devices), not only level 0.
    zel::util::DEBUG::set(3, false, false);
    (new OutsideApp())->init();
    std::printf("outside: sim1_value reads %d through the plug-in\n", g_value);
    return g_value == 42 ? 0 : 1;
}
