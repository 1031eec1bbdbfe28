/*
 * Copies a report to a pretended USB disk through the file manager page, acting on its widgets as
 * a user would. FileStep::begin() builds the folders, points the device root at them, opens the
 * page and starts the copy; check() then comes back through the event loop until the copy ends.
 * Success and failure both end in finish(), which closes the pages, restores the device root and
 * calls the callback. While the copy runs, the message watcher is held, and each way out must
 * release it.
 */
#include "file_demo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "core/ZelObject.h"
#include "core/ZelTask.h"
#include "dialog_demo.h"
#include "gallery_demo.h"
#include "lvgl.h"
#include "pages/PageFile.h"
#include "pages/PageSetting.h"
#include "util/FileUtil.h"
#include "util/internal/DevicePath.h"
#include "visible_demo.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELDropdown.h"

namespace demo {

namespace {

constexpr const char* kReport = "fm_report.csv";
constexpr int kCheckMs = 20;
constexpr int kChecks = 500;  // 10 s for a few bytes

void writeText(const std::string& path, const std::string& text) {
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
}

// The page's tiles as "name" entries, folders marked with "/".
std::string listing(PageFile* page) {
    std::string out;
    for (size_t i = 0; i < page->tiles().size(); ++i) {
        const std::string path = page->tilePath(static_cast<int>(i));
        // Cuts the folder and the slash after it from the path: with the folder "." the path
        // "./fm_report.csv" loses two characters and gives "fm_report.csv". The entry ".." has no
        // such prefix and is taken whole.
        std::string name = path == ".." ? path : path.substr(page->currentDir().size() + 1);
        if (page->tileKinds()[i] == PageFile::kKindDirectory) name += "/";
        out += (i ? " " : "") + name;
    }
    return out;
}

void clickWidget(zel::ZELWidget* w) { lv_event_send(w->getObj(), LV_EVENT_CLICKED, nullptr); }

// One run of the step; deletes itself when done.
class FileStep : public zel::ZelObject {
public:
    FileStep(zel::IRuntime* runtime, std::function<void()> then) : runtime_(runtime), then_(std::move(then)) {}

    void begin() {
        // With a null buffer getcwd() allocates the string itself, hence the free() below. If it
        // fails, the path starts at "." instead.
        char* cwd = ::getcwd(nullptr, 0);
        const std::string root = std::string(cwd ? cwd : ".") + "/filedemo-device";
        std::free(cwd);
        ::mkdir(root.c_str(), 0755);
        ::mkdir((root + "/vendor").c_str(), 0755);
        disk_ = root + "/vendor/udisk_demo";
        zel::util::FileUtil::removePath(disk_);  // a disk left by an earlier run
        ::mkdir(disk_.c_str(), 0755);
        // Set before the page is opened, so that the page finds the demo's disk folder; the
        // earlier root is kept for finish().
        oldRoot_ = zel::util::internal::setDeviceRoot(root);
        ::mkdir("fm_docs", 0755);
        writeText("fm_docs/notes.txt", "line one\n");
        writeText(kReport, "day,count\n1,42\n2,17\n");

        zel::IPageManager* pm = runtime_->getIPageMgr();
        auto* menu = dynamic_cast<PageSetting*>(pm->open("$PageSetting", 0, nullptr));
        // A menu that did not open needs no message of its own: the current page is then no
        // PageFile either, and the check below reports it.
        if (menu) clickWidget(menu->wMButton14);
        page_ = dynamic_cast<PageFile*>(pm->getCurrentPage());
        if (!page_) return fail("the file manager did not open from the settings menu");
        std::printf("tour: file manager open, media:");
        for (const std::string& m : page_->media()) std::printf(" %s", m.c_str());
        std::printf("\n");
        // Stays -1 when no tile has the report's path, which ends the step before an index is
        // used.
        int n = -1;
        for (size_t i = 0; i < page_->tiles().size(); ++i)
            if (page_->tilePath(static_cast<int>(i)) == std::string("./") + kReport) n = static_cast<int>(i);
        if (n < 0) return fail("the report is not listed");
        zel::ZELButton* tile = page_->tiles()[static_cast<size_t>(n)];
        // The list may be longer than the page, so the tile is brought into view, without
        // animation, for the picture taken below.
        lv_obj_scroll_to_view_recursive(tile->getObj(), LV_ANIM_OFF);
        clickWidget(tile);
        std::printf("tour: file manager selected %s\n", page_->selectedPath().c_str());
        writeShot("file-manager");
        // The progress box goes by itself when the copy ends; the message
        // watcher's click on its Close would cancel the copy instead.
        holdMessageWatch(true);
        clickWidget(page_->wMButton5);
        if (!page_->copying()) return fail("the copy did not start");
        writeShot("file-copy");  // the waiting box, with Close to cancel
        check();
    }

private:
    void check() {
        // Instead of blocking, the check queues itself again after 20 ms, so the loop stays free
        // to handle the end of the copy. The counter goes up only while the copy runs; at 500 the
        // step gives up.
        if (page_->copying() && ++checks_ < kChecks) {
            auto* task = zel::makeZelTask<zel::ZelDelayTaskPolicy>(zel::zelOwnerOf(this), [this] { check(); });
            task->setTtl(kCheckMs);
            eventLooper()->enqueue(task);
            return;
        }
        holdMessageWatch(false);
        if (page_->copying()) return fail("the copy did not end");
        const bool copied = zel::util::FileUtil::isPathOrFile(disk_ + "/" + kReport) == 0;
        std::printf("tour: file manager copied %s to the disk: %s\n", kReport, copied ? "yes" : "NO");
        if (!copied) countProblem();
        std::printf("tour: internal storage lists: %s\n", listing(page_).c_str());
        // Entry 1 of the media list is used as the disk. The page's change handler is then called
        // by hand, so that the tiles are those of the disk when they are listed.
        page_->wMDropdown1->setSelected(1, false);
        page_->wMDropdown1_vch_cb(LV_EVENT_VALUE_CHANGED, zel::LvEvent{});
        std::printf("tour: the disk lists: %s\n", listing(page_).c_str());
        finish();
    }

    // Releases the watcher even if it was not held yet, so it can be called from any point of the
    // step. The problem is counted, and the callback still runs through finish().
    void fail(const char* what) {
        holdMessageWatch(false);
        std::printf("tour: %s\n", what);
        countProblem();
        finish();
    }

    void finish() {
        zel::IPageManager* pm = runtime_->getIPageMgr();
        pm->close("$PageFile");
        pm->close("$PageSetting");
        // Put back after the pages are closed, as they were opened under the demo's root.
        zel::util::internal::setDeviceRoot(oldRoot_);
        // Taken out of the object first, so the call below does not depend on it, even if the
        // queued delete runs in the meantime.
        std::function<void()> then = std::move(then_);
        // Deleted by a task of its own, never under its own call.
        eventLooper()->enqueue(zel::makeZelTask(nullptr, [this] { delete this; }));
        if (then) then();
    }

    zel::IRuntime* runtime_;
    std::function<void()> then_;
    PageFile* page_ = nullptr;
    std::string disk_;
    std::string oldRoot_;
    int checks_ = 0;
};

}  // namespace

// The object owns itself: no pointer is kept here, and finish() queues its deletion.
void showFilePage(zel::IRuntime* runtime, std::function<void()> then) { (new FileStep(runtime, std::move(then)))->begin(); }

}  // namespace demo
