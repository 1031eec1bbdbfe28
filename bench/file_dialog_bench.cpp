// The file dialog lists a directory on the user-interface thread, inside the
// click on a tile: one tile (a button with an icon and a name label) per
// entry. A directory of 1,000 files against one of 10, in the same run.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "ScratchProject.h"
#include "base/FileDialog.h"
#include "base/internal/Wiring.h"

namespace {

// One graphics layer for both runs: the runtime's font manager keeps the
// fonts the layer made.
zel_bench::ScratchProject& project() {
    static zel_bench::ScratchProject p("filedialog", zel_bench::ScratchProject::kDisplay);
    return p;
}

void listDirectory(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    project();
    zel::base::internal::Wiring::setScreenSize(800, 480);
    const std::string dir = "./files" + std::to_string(files);
    ::mkdir(dir.c_str(), 0755);
    for (int i = 0; i < files; ++i) std::ofstream(dir + "/f" + std::to_string(i) + ".csv") << i;
    auto* dialog = new zel::FileDialog(nullptr, nullptr, "");
    dialog->show();
    for (auto _ : state) {
        std::string path = dir;
        dialog->showPath(path);
    }
    dialog->dismiss();
    state.SetItemsProcessed(state.iterations() * files);
}

}  // namespace

BENCHMARK(listDirectory)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);
