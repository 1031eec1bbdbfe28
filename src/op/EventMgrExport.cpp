// The alarm manager's export with message boxes: a progress box while the
// event log is written to CSV in the background, then the result box. The
// boxes and their texts are a user-interface matter the rest of the manager
// never touches, so they stand apart.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/AsynWorker.h"
#include "base/internal/WorkerCompletions.h"
#include "base/HmiAppBase.h"
#include "base/IDialog.h"
#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "base/MsgBox.h"
#include "op/EventHelper.h"
#include "op/EventMgr.h"
#include "op/internal/EventLogExport.h"
#include "op/internal/EventTxn.h"
#include "util/Debug.h"
#include "widgets/ZELButton.h"

namespace zel {
namespace op {

namespace {

// What the result box says when the log holds no record yet.
const char kNothingToExport[] = "_L(\"暂无可导出的记录\")";

// The texts of the running export with message boxes.
std::mutex g_exportTextMtx;
std::string g_tmpMsg1, g_tmpMsg2, g_tmpMsg3;

IDialog* showEventBox(IRuntime* runtime, const std::string& text) {
    IPageManager* pages = runtime ? runtime->getIPageMgr() : nullptr;
    IDialog* box = pages ? pages->getMessageBox(text, 0) : nullptr;
    if (box)
        box->show();
    else
        ZLOG(2, "event export: no message box for [%s]", text.c_str());
    return box;
}

}  // namespace

namespace internal {

void hideCloseButton(IDialog* box) {
    // Only the message box has one; the progress of an export is not closed
    // by the user.
    auto* msg = dynamic_cast<MsgBox*>(box);
    if (!msg) return;
    if (ZELButton* close = msg->getCloseButton()) close->setHidden(true);
}

}  // namespace internal

void EventMgr::exportCSV(const std::string& path, const std::string& progress, const std::string& failure,
                         const std::string& success) {
    {
        std::lock_guard<std::mutex> lk(g_exportTextMtx);
        g_tmpMsg1 = progress;
        g_tmpMsg2 = failure;
        g_tmpMsg3 = success;
    }
    IRuntime* rt = runtime();
    IDialog* box = showEventBox(rt, progress);
    internal::hideCloseButton(box);
    exportBox = box;
    exportPath = path;
    exportOk = false;
    // What this thread's open alarm transaction holds belongs in the export.
    if (internal::isAlarmThread()) internal::commitAlarmTransaction();
    HmiAppBase* app = rt ? rt->getAppInstance(std::this_thread::get_id()) : nullptr;
    if (!app) {
        ZLOG(2, "%s", "event export: no application to report to, not started");
        if (box) box->dismiss();
        exportBox = showEventBox(rt, failure);
        return;
    }
    using internal::LogExport;
    auto found = std::make_shared<std::atomic<LogExport>>(LogExport::Failed);
    base::internal::libraryWorker(app)
        ->invoke([found] { found->store(internal::exportEventLog()); })
        ->onFinished([this, found, box, rt, failure, success] {
            // Each export closes its own progress box.
            if (box) box->dismiss();
            if (exportBox == box) exportBox = nullptr;
            const LogExport result = found->load();
            exportOk = result == LogExport::Written;
            // A log with no record yet is no failure: the operator is told
            // there is nothing to export, not that something broke.
            exportBox = showEventBox(rt, exportOk                       ? success
                                         : result == LogExport::Nothing ? std::string(kNothingToExport)
                                                                        : failure);
        })
        ->start();
}

void EventMgr::exportCSV() {
    getInstance(nullptr)->exportCSV("", "_L(\"正在导出csv...\")", "_L(\"导出csv文件失败!\")",
                                    "_L(\"导出csv文件成功!\")");
}

}  // namespace op
}  // namespace zel
