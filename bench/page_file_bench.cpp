// The file manager page listing a folder of 1,000 files into tiles (one
// listing, then one refresh of the screen), against reading the same
// folder with getPathFile and examining each entry with lstat, without any
// widget, in the same run.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "LvBench.h"
#include "base/AppRuntime.h"
#include "base/FntMgrBase.h"
#include "base/IApplication.h"
#include "base/IRuntime.h"
#include "base/PageMgrBase.h"
#include "base/internal/PageMgrAccess.h"
#include "pages/PageFile.h"
#include "util/FileUtil.h"
#include "widgets/ZELPage.h"

namespace {

constexpr int kEntries = 1000;

// The project application: an empty home page below the file manager.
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

// A folder of kEntries small files, the working directory while it lives.
class EntryFolder {
public:
    EntryFolder() {
        char tmpl[] = "/tmp/zel-filebench-XXXXXX";
        if (!::mkdtemp(tmpl)) return;
        dir_ = tmpl;
        old_ = ::getcwd(nullptr, 0);
        for (int i = 0; i < kEntries; ++i) {
            const std::string path = dir_ + "/entry_" + std::to_string(i) + ".txt";
            if (FILE* f = std::fopen(path.c_str(), "w")) {
                std::fputs("x", f);
                std::fclose(f);
            }
        }
        ok_ = ::chdir(dir_.c_str()) == 0;
    }
    ~EntryFolder() {
        if (old_) {
            if (::chdir(old_) != 0) std::perror("chdir");
            std::free(old_);
        }
        if (!dir_.empty()) zel::util::FileUtil::removePath(dir_);
    }
    bool ok() const { return ok_; }

private:
    std::string dir_;
    char* old_ = nullptr;
    bool ok_ = false;
};

void BM_PageFileListsIntoTiles(benchmark::State& state) {
    EntryFolder folder;
    if (!folder.ok()) {
        state.SkipWithError("no folder");
        return;
    }
    zel_bench::Lib lib;
    zel::IRuntime* runtime = zel::getRuntime();
    auto* fonts = dynamic_cast<zel::FntMgrBase*>(runtime->getIFntMgr());
    if (fonts) fonts->forgetFonts();
    zel::base::internal::PageMgrAccess::setScreenSaverTicker(true, nullptr);
    HomeOnly app;
    {
        zel::PageMgrBase pm(&app);
        runtime->setIPageMgr(&pm);
        pm.open("", 0, nullptr);
        auto* page = dynamic_cast<PageFile*>(pm.open("$PageFile", 0, nullptr));
        if (!page) {
            state.SkipWithError("the page did not open");
        } else {
            for (auto _ : state) {
                page->dynamicBtn(".");
                lv_refr_now(nullptr);
            }
            if (page->tiles().size() != static_cast<size_t>(kEntries)) state.SkipWithError("not every entry listed");
            pm.close("$PageFile");
        }
        runtime->setIPageMgr(nullptr);
    }
    if (fonts) fonts->forgetFonts();
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_PageFileListsIntoTiles)->Unit(benchmark::kMillisecond);

void BM_ListAndLstatOnly(benchmark::State& state) {
    EntryFolder folder;
    if (!folder.ok()) {
        state.SkipWithError("no folder");
        return;
    }
    for (auto _ : state) {
        std::vector<zel::KV_Str_Str> pairs;
        zel::util::FileUtil::getPathFile(".", pairs);
        int regular = 0;
        for (const auto& p : pairs) {
            struct stat st {};
            if (::lstat(("./" + p.key).c_str(), &st) == 0 && S_ISREG(st.st_mode)) ++regular;
        }
        benchmark::DoNotOptimize(regular);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ListAndLstatOnly)->Unit(benchmark::kMillisecond);

}  // namespace
