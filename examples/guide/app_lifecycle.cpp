// The application object and its life cycle: every hook prints itself, a job
// runs on a worker and its completion hook quits the application.
// Exits 0 when the hooks came in the expected order.
#include <cstdio>
#include <string>
#include <vector>

#include "base/AsynWorker.h"
#include "base/HmiAppBase.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "util/Debug.h"

// guide: begin app
namespace {

std::vector<std::string> g_steps;

void step(const char* name) {
    std::printf("guide: %s\n", name);
    g_steps.push_back(name);
}

}  // namespace

class LifeCycleApp : public zel::HmiAppBase {
public:
    // The page factory; this application has no pages.
    zel::IPage* buildPage(const std::string&, int, zel::ZELWidget*) override { return nullptr; }

    // Devices and variables are declared here, before anything loads.
    void construct() override {
        step("construct");
        mVarMgr->add("BatchCount", 0, R"({"s":"1","i":"0"})");  // a savable TInt
    }
    void onInit() override { step("onInit"); }

    // Savable variables hold their stored values by now.
    void onReady() override {
        step("onReady");
        auto* worker = new zel::AsynWorker(this);
        worker
            ->invoke([] { /* slow work, on the worker's thread */ })
            ->onFinished([this] {
                // Back on the user-interface thread.
                step("job finished");
                *mVarMgr->get("BatchCount") = static_cast<int>(*mVarMgr->get("BatchCount")) + 1;
                quit();
            })
            ->start();
    }

    // Nothing is saved unless the project saves it.
    void onQuit() override {
        step("onQuit");
        mVarMgr->saveAll();
    }
};

int main() {
    zel::util::DEBUG::set(3, false);  // show warnings and errors
    (new LifeCycleApp())->init();            // returns after quit(); the object is gone
    step("init returned");
    // guide: end app
    const std::vector<std::string> expected = {"construct", "onInit", "onReady", "job finished", "onQuit",
                                               "init returned"};
    const bool ok = g_steps == expected;
    std::printf("guide: %s\n", ok ? "hooks in order" : "hooks OUT OF ORDER");
    return ok ? 0 : 1;
}
