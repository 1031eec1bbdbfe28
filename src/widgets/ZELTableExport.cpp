// The table widget's export of what it shows, by source kind: live samples,
// stored samples, the alarm history, current alarms, the recipe, the
// operation log and a query view. Kinds 1 and 2 run in the background and
// report through their managers; the others write here.
#include <string>

#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/EventMgr.h"
#include "op/OpLogMgr.h"
#include "op/SampleMgr.h"
#include "type/TTable.h"
#include "type/TTableView.h"
#include "util/DateUtil.h"
#include "util/Debug.h"
#include "util/FileUtil.h"
#include "util/StringUtil.h"
#include "util/TransPY.h"
#include "util/internal/ExportDir.h"
#include "widgets/ZELTable.h"
#include "widgets/internal/TableMessage.h"

namespace zel {

using util::FileUtil;
using widgets::internal::showTableMessage;

namespace {

const char* const kExportOkText = "_L(\"导出成功\")";
const char* const kExportFailedText = "_L(\"导出失败\")";

std::string inExportDir(const std::string& dir, const std::string& file) {
    return dir.back() == '/' ? dir + file : dir + "/" + file;
}

// The sample id as the sampling manager's id list takes it: digits as they
// are, anything else one quoted SQL text.
std::string sampleIdItem(const std::string& id) {
    const bool digits = !id.empty() && id.find_first_not_of("0123456789") == std::string::npos;
    return digits ? id : "'" + util::StringUtil::sqlEsc(id) + "'";
}

}  // namespace

bool ZELTable::exportCSV2UDisk() {
    IVariable* bound = getVariable();
    // The inner table stands for "nothing bound".
    if (!bound || bound == tp_->inner) return false;
    const uint8_t kind = tp_->sourceKind;
    if (kind > TableSource::Query) return false;
    const std::string dir = FileUtil::getExportDir(kind == TableSource::LiveSamples ? "sample" : "");
    if (dir.empty()) {
        showTableMessage(runtime_, "_L(\"未发现U盘\")");
        return false;
    }
    auto report = [this](bool ok) {
        showTableMessage(runtime_, ok ? kExportOkText : kExportFailedText);
        return ok;
    };
    switch (kind) {
    case TableSource::LiveSamples: {
        const std::string file = "sample_" + tp_->sourceName + "_now.csv";
        data::TTable* table = getData();
        if (!table || !util::internal::isPlainFileName(file)) {
            ZLOG(2, "table: live samples of [%s] not exported", tp_->sourceName.c_str());
            return report(false);
        }
        return report(FileUtil::exportTableToFile(*table, inExportDir(dir, file), true) == 0);
    }
    case TableSource::StoredSamples: {
        int day = util::DateUtil::today();
        if (!tp_->sourceFilter.empty() && !util::StringUtil::safeStoi(tp_->sourceFilter, day)) day = 0;
        if (day <= 0) return false;
        op::SampleMgr::getInstance(runtime_)->exportCSV(sampleIdItem(tp_->sourceName), day, day, "sample", true);
        return true;
    }
    case TableSource::EventLog:
        op::EventMgr::exportCSV();
        return true;
    case TableSource::CurrentAlarms: {
        std::string error;
        const bool ok =
            FileUtil::exportDB2CSV("./data/eventlog.db", "S_WARNING_V", inExportDir(dir, "warninglog.csv"), error);
        if (!ok) ZLOG(2, "table: current alarms not exported: %s", error.c_str());
        return report(ok);
    }
    case TableSource::Recipe:
        return rcpExportAs("rcp_" + util::TransPY::getPinyin(bound->getName(), 1) + ".csv");
    case TableSource::OperationLog:
        return op::OpLogMgr::getInstance(runtime_)->exportAs("operationlog.csv");
    case TableSource::Query: {
        auto* view = bound->type() == 6 ? dynamic_cast<data::TTableView*>(bound) : nullptr;
        if (!view) return false;
        db::IDatabase* db = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
        if (!db) return report(false);
        data::TTable result("", "", "");
        db->query(view->combineSql(false), &result);
        return report(FileUtil::exportTableToFile(result, inExportDir(dir, "query.csv"), true) == 0);
    }
    default:
        return false;
    }
}

}  // namespace zel
