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
#include "PageBench.h"
#include "pages/PageFile.h"
#include "util/FileUtil.h"

namespace {

constexpr int kEntries = 1000;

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
    zel_bench::PageBench pages;
    auto* page = dynamic_cast<PageFile*>(pages.pm().open("$PageFile", 0, nullptr));
    if (!page) {
        state.SkipWithError("the page did not open");
        return;
    }
    for (auto _ : state) {
        page->dynamicBtn(".");
        lv_refr_now(nullptr);
    }
    if (page->tiles().size() != static_cast<size_t>(kEntries)) state.SkipWithError("not every entry listed");
    pages.pm().close("$PageFile");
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
