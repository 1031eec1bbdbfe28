// A project application: one simulated device served by the "outside_sim"
// driver plug-in from ./plugins, its value shown on the home page. Without
// --window it runs on the simulated board's headless display and quits once
// the value has arrived. With --window the page shows in a desktop window
// (the host's options: --size, --scale, --screenshot PATH, ...) until the
// window is closed; --screenshot saves what the window shows once the value
// is there, then quits. Exits 0 when the value arrived (and the screenshot
// was written), 2 on a bad option.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "base/AppRuntime.h"
#include "base/AsynWorker.h"
#include "base/HmiAppBase.h"
#include "base/IDeviceManager.h"
#include "base/IPageManager.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "util/Debug.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPage.h"
#include "zel_board_input.h"
#include "zel_sim.h"

namespace {

int g_value = -1;
int g_problems = 0;

class HomePage : public zel::ZELPage {
public:
    explicit HomePage(zel::ZELWidget* parent) : zel::ZELPage(zel::getRuntime(), parent, "home", "") {}
    void createParts() override {
        setMainArg(0, 0, 800, 480, 0);
        auto* title = new zel::ZELLabel(mRuntime, this, "title");
        title->setMainArg(20, 20, 500, 40, "sim1_value, read through the plug-in:", 0, 0, 0);
        title->setFonts(0x1E3A5F, 24, "", 0);
        auto* value = new zel::ZELLabel(mRuntime, this, "value");
        value->setMainArg(20, 80, 300, 60, "", 0, 0, 0);
        value->setFonts(0x000000, 40, "", 0);
        value->bindData(mVarMgr->get("sim1_value"));
    }
};

class OutsideApp : public zel::HmiAppBase {
public:
    // The window, when there is one; `screenshot`: where to save what it
    // shows once the value is there.
    OutsideApp(zel::sim::Host* host, std::string screenshot) : host_(host), screenshot_(std::move(screenshot)) {}

    zel::IPage* buildPage(const std::string& name, int, zel::ZELWidget* parent) override {
        return name.empty() ? new HomePage(parent) : nullptr;
    }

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
                // A window stays until it is closed, unless asked for a
                // screenshot.
                if (host_ && screenshot_.empty()) return;
                if (host_) {
                    lv_refr_now(nullptr);
                    const bool ok = host_->screenshot(screenshot_);
                    std::printf("outside: the window %s %s\n", ok ? "saved to" : "could NOT be saved to",
                                screenshot_.c_str());
                    if (!ok) ++g_problems;
                }
                quit();
            })
            ->start();
    }

private:
    zel::sim::Host* host_;
    std::string screenshot_;
    zel::IVariable* value_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    zel::sim::Options opts;
    std::string error;
    if (!zel::sim::parseArgs(argc, argv, opts, error)) {
        std::fprintf(stderr, "outside: %s\n", error.c_str());
        return 2;
    }
    bool window = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) != "--window") {
            std::fprintf(stderr, "outside: unknown argument %s\n", argv[i]);
            return 2;
        }
        window = true;
    }
    // Show warnings and errors (saving, loading, devices), not only level 0.
    zel::util::DEBUG::set(3, false, false);

    // The board comes first: in a window the host starts it, headless the
    // simulated board does.
    std::unique_ptr<zel::sim::Host> host;
    if (window) {
        host = std::make_unique<zel::sim::Host>(opts);
        if (!host->open(&error)) {
            std::fprintf(stderr, host->badReplay() ? "outside: the replay cannot be played: %s\n"
                                                   : "outside: no window: %s\n",
                         error.c_str());
            return host->badReplay() ? 2 : 1;
        }
    } else {
        zel_simboard_init(opts.width, opts.height, opts.rotation);
    }
    auto* app = new OutsideApp(host.get(), opts.screenshot);
    if (host) host->setQuitCallback([app] { app->quit(); });
    app->init();
    host.reset();
    std::printf("outside: sim1_value reads %d through the plug-in\n", g_value);
    return g_value == 42 && g_problems == 0 ? 0 : 1;
}
