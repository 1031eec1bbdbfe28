#pragma once
// A benchmark's project folder: a new folder under /tmp made the working
// directory, with its ./data folder; with kDatabase the project database's
// registry restored there, with kDisplay the graphics layer started on an
// 800 x 480 headless display. All of it is undone, and the folder removed,
// when the object goes.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/DBMgr.h"
#include "lvgl.h"
#include "zel_lvgl_ext.h"

namespace zel_bench {

class ScratchProject {
public:
    enum : unsigned { kDatabase = 1, kDisplay = 2 };

    ScratchProject(const char* name, unsigned what) : what_(what) {
        if (what_ & kDisplay) {
            lv_init();
            zel_lv_headless_display_create(800, 480);
        }
        std::string tmpl = std::string("/tmp/zel") + name + "bench.XXXXXX";
        if (!mkdtemp(tmpl.data())) return;
        dir = tmpl;
        old = std::filesystem::current_path().string();
        std::filesystem::current_path(dir);
        ::mkdir("data", 0755);
        if (what_ & kDatabase) zel::db::DBMgr::restore(false);
    }
    ~ScratchProject() {
        if (!dir.empty()) {
            if (what_ & kDatabase) zel::db::DBMgr::closeAll();
            std::error_code ec;
            std::filesystem::current_path(old, ec);
            std::filesystem::remove_all(dir, ec);
        }
        if (what_ & kDisplay) lv_deinit();
    }
    ScratchProject(const ScratchProject&) = delete;
    ScratchProject& operator=(const ScratchProject&) = delete;

    std::string dir, old;

private:
    unsigned what_;
};

}  // namespace zel_bench
