#pragma once
// The page manager of the page benchmarks: an application whose only page
// is an empty home page ("home" for the empty name), the manager installed
// in the runtime with the home page open, and the fonts of an earlier
// graphics layer forgotten before and after. Make it after zel_bench::Lib.
#include <string>

#include "base/AppRuntime.h"
#include "base/FntMgrBase.h"
#include "base/IApplication.h"
#include "base/IRuntime.h"
#include "base/PageMgrBase.h"
#include "base/internal/PageMgrAccess.h"
#include "widgets/ZELPage.h"

namespace zel_bench {

class PageBench {
public:
    PageBench() : runtime_(zel::getRuntime()), fonts_(dynamic_cast<zel::FntMgrBase*>(runtime_->getIFntMgr())) {
        if (fonts_) fonts_->forgetFonts();
        zel::base::internal::PageMgrAccess::setScreenSaverTicker(true, nullptr);
        pm_ = new zel::PageMgrBase(&app_);
        runtime_->setIPageMgr(pm_);
        pm_->open("", 0, nullptr);
    }
    ~PageBench() {
        runtime_->setIPageMgr(nullptr);
        delete pm_;
        if (fonts_) fonts_->forgetFonts();
    }
    PageBench(const PageBench&) = delete;
    PageBench& operator=(const PageBench&) = delete;

    zel::PageMgrBase& pm() { return *pm_; }

private:
    class HomeOnly final : public zel::IApplication {
    public:
        void init() override {}
        void suspend() override {}
        void resume() override {}
        void quit() override {}
        zel::IRuntime* getRuntime() override { return zel::getRuntime(); }
        zel::IPage* buildPage(const std::string& name, int, zel::ZELWidget* parent) override {
            return name.empty() ? new zel::ZELPage(zel::getRuntime(), parent, "home", "") : nullptr;
        }
    };

    zel::IRuntime* runtime_;
    zel::FntMgrBase* fonts_;
    HomeOnly app_;
    zel::PageMgrBase* pm_ = nullptr;
};

}  // namespace zel_bench
