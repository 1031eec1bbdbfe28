// The sampling manager's CSV export: the selection of the sample files to
// write, the background job that writes them, the progress and result boxes,
// and the gate tests hold the job at. It shares nothing with the sampling
// itself but the stored files, so it stands in a file of its own.
#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/AppRuntime.h"
#include "base/AsynWorker.h"
#include "base/internal/WorkerCompletions.h"
#include "base/HmiAppBase.h"
#include "base/IDialog.h"
#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "db/IDatabase.h"
#include "db/internal/DefaultDb.h"
#include "op/SampleMgr.h"
#include "op/internal/SampleExportGate.h"
#include "op/internal/SampleIds.h"
#include "op/internal/SampleSchema.h"
#include "op/internal/SampleStore.h"
#include "type/TTable.h"
#include "type/internal/SqlName.h"
#include "util/Debug.h"
#include "util/FileUtil.h"

namespace zel {
namespace op {

std::vector<std::string> SampleMgr::vec1;
std::vector<std::string> SampleMgr::vec2;
std::vector<std::string> SampleMgr::vec3;
std::map<std::string, std::string> SampleMgr::mapExportStatus;
std::atomic<bool> SampleMgr::isexporting{false};
std::mutex SampleMgr::mtxExport;
IDialog* SampleMgr::msg = nullptr;

namespace {

// The status map is read by other threads while the job writes it.
std::mutex g_exportStatusMtx;
// From the start of an export to its completion: the lists are in use.
std::atomic<bool> g_exportBusy{false};
std::mutex g_exportGateMtx;
std::function<void()> g_exportGate;

const char* const kExportOk = "_L(\"导出成功\")";
const char* const kExportFailed = "_L(\"导出失败\")";
const char* const kNoSample = "_L(\"采样不存在\")";

IDialog* showExportBox(const std::string& text) {
    IRuntime* rt = zel::getRuntime();
    IPageManager* pages = rt ? rt->getIPageMgr() : nullptr;
    IDialog* box = pages ? pages->getMessageBox(text, 0) : nullptr;
    if (box) {
        // Its Close button deletes it: the manager must not dismiss it later.
        box->onDispose([box] {
            if (SampleMgr::msg == box) SampleMgr::msg = nullptr;
        });
        box->show();
    } else
        ZLOG(2, "sample export: no message box for [%s]", text.c_str());
    return box;
}

void closeExportProgress() {
    if (SampleMgr::msg) SampleMgr::msg->dismiss();
    SampleMgr::msg = nullptr;
}

// Ends an export that starts no job: the progress box goes, `text` shows.
void abandonExport(const char* text, const char* why) {
    closeExportProgress();
    SampleMgr::msg = showExportBox(text);
    util::DEBUG::setLastErrorString(why);
    g_exportBusy.store(false, std::memory_order_release);
}

}  // namespace

std::function<void()> internal::installSampleExportGate(std::function<void()> gate) {
    std::lock_guard<std::mutex> lk(g_exportGateMtx);
    std::swap(g_exportGate, gate);
    return gate;
}

void SampleMgr::exportCSV(const std::string& ids, int fromDate, int toDate, const std::string&, bool) {
    if (g_exportBusy.exchange(true, std::memory_order_acq_rel)) {
        ZLOG(2, "%s", "sample export refused: an export is running");
        util::DEBUG::setLastErrorString("export is running.");
        return;
    }
    // No close button to hide: the boxes offer none to the core yet.
    msg = showExportBox("Exporting csv...");
    std::string list;
    const bool parsed = internal::parseSampleIds(ids, list);
    if (!parsed) ZLOG(2, "sample export: [%s] is not a list of sample ids", ids.c_str());
    db::IDatabase* db = db::internal::defaultDb();
    if (!db) {
        ZLOG(2, "%s", "sample export: project database not open");
        abandonExport(kExportFailed, "DB open failed.");
        return;
    }
    data::TTable rows("", "", "");
    if (parsed) {
        std::string sql = "SELECT SID, STBL, STORERULE, STORELIMIT, STOREFOLDER, STOREPLACE FROM S_SAMPLES";
        if (!list.empty()) sql += " WHERE SID IN (" + list + ")";
        db->query(sql, &rows);
    }
    if (rows.size() == 0) {
        abandonExport(kNoSample, "sample id is not exists.");
        return;
    }
    vec1.clear();
    vec2.clear();
    vec3.clear();
    const std::string dir = internal::kDataDir;
    for (int r = 0; r < rows.size(); ++r) {
        const std::string sid = rows.getValue(r, "SID");
        const std::string view = rows.getValue(r, "STBL") + "_V";
        if (!data::internal::isPlainSqlName(sid)) continue;
        if (std::atoi(rows.getValue(r, "STORERULE").c_str()) < 1) {
            vec1.push_back(dir + "/SAMPLE_" + sid + ".db");
            vec2.push_back(view);
            vec3.push_back(dir + "/SAMPLE_" + sid + ".csv");
            continue;
        }
        for (const auto& f : internal::dailySampleFiles(sid, false)) {
            if (f.second < fromDate || f.second > toDate) continue;
            vec1.push_back(dir + "/" + f.first);
            vec2.push_back(view);
            vec3.push_back(dir + "/" + f.first.substr(0, f.first.size() - 3) + ".csv");
        }
    }
    IRuntime* rt = zel::getRuntime();
    HmiAppBase* app = rt ? rt->getAppInstance(std::this_thread::get_id()) : nullptr;
    if (!app) {
        ZLOG(2, "%s", "sample export: no application to report to, not started");
        abandonExport(kExportFailed, "no application for the background export.");
        return;
    }
    // Set before this returns, so a caller polling it never reads the end
    // of the previous export as the end of this one; the job clears it.
    isexporting.store(true, std::memory_order_release);
    base::internal::libraryWorker(app)
        ->invoke([] {
            std::lock_guard<std::mutex> lk(mtxExport);
            {
                std::lock_guard<std::mutex> st(g_exportStatusMtx);
                mapExportStatus.clear();
            }
            std::function<void()> gate;
            {
                std::lock_guard<std::mutex> g(g_exportGateMtx);
                gate = g_exportGate;
            }
            if (gate) gate();
            for (size_t i = 0; i < vec1.size(); ++i) {
                std::string status = "1";
                util::FileUtil::exportDB2CSV(vec1[i], "tmpExportView", "", vec3[i], status);
                std::lock_guard<std::mutex> st(g_exportStatusMtx);
                mapExportStatus[vec3[i]] = status;
            }
            if (vec1.empty()) {
                std::lock_guard<std::mutex> st(g_exportStatusMtx);
                mapExportStatus["csv"] = "0";
            }
            isexporting.store(false, std::memory_order_release);
        })
        ->onFinished([] {
            closeExportProgress();
            std::map<std::string, std::string> result;
            {
                std::lock_guard<std::mutex> st(g_exportStatusMtx);
                result = mapExportStatus;
            }
            const char* text = kExportFailed;
            for (const auto& entry : result) text = entry.second == "1" ? kExportOk : kExportFailed;
            msg = showExportBox(text);
            g_exportBusy.store(false, std::memory_order_release);
        })
        ->start();
}

bool SampleMgr::isExporting() { return isexporting.load(std::memory_order_acquire); }

std::map<std::string, std::string> SampleMgr::getExportResult() {
    std::lock_guard<std::mutex> st(g_exportStatusMtx);
    return mapExportStatus;
}

}  // namespace op
}  // namespace zel
