/*
 * Takes one alarm through its life, from a row in the project database to the printed event log.
 * defineAlarm() writes the row that loadAlarms() has the event manager read, and loadAlarms() also
 * creates a label that stays in g_alarmLabel. showStandingAlarms() prints and deletes that label,
 * so it has to run while the runtime exists. showEventLog() reads the log through the sqlite3
 * command instead of the application's own database layer.
 */
#include "alarm_demo.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "base/Constants.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/EventHelper.h"
#include "op/EventMgr.h"
#include "type/TTableView.h"
#include "util/Util.h"
#include "widgets/ZELLabel.h"

namespace demo {

namespace {

// Shows the current alarms of class 0, level 2 (deleted at onQuit).
zel::ZELLabel* g_alarmLabel = nullptr;

// Runs one statement in the sqlite3 command-line tool; -init /dev/null keeps a user's own start-up
// file from altering the output. Trailing newlines are cut, so a query without rows gives an empty
// string, which showEventLog() relies on.
std::string eventLogTool(const std::string& sql) {
    std::string out;
    zel::util::Util::run({"sqlite3", "-batch", "-init", "/dev/null", "./data/eventlog.db", sql}, out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace

void defineAlarm() {
    ::mkdir("./data", 0755);
    zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    if (!db) {
        std::printf("tour: no project database for the alarm definition\n");
        return;
    }
    // The manager makes the table too, but only once the page manager exists.
    db->execute("CREATE TABLE IF NOT EXISTS S_EVENTS (EID INTEGER PRIMARY KEY, ENAME TEXT, CLSS INTEGER, WLVL INTEGER, "
                "RVAR TEXT, TRIC INTEGER, DYNC INTEGER, CMPR TEXT, ENTF INTEGER, ENTS INTEGER, ENTV TEXT, ENTR INTEGER, "
                "EVOI INTEGER, EVWV TEXT, INFO TEXT, WTHS TEXT, FONT TEXT, COLR TEXT, ECNT INTEGER, ECNV TEXT, "
                "ACCE INTEGER, ECTT INTEGER, ECTV TEXT, ACCT BIGINT, DELY INTEGER, ASKV TEXT, SAVE INTEGER, "
                "STAT INTEGER)");
    // EID is the primary key, so a row left by an earlier run would make the insert fail.
    db->execute("DELETE FROM S_EVENTS WHERE EID=1");
    // Class 0 and level 2 here must match the pair that loadAlarms() gives to
    // setDataSourceOfEvent(), or the label would watch other alarms.
    const bool ok = db->execute(
        "INSERT INTO S_EVENTS (EID, ENAME, CLSS, WLVL, RVAR, TRIC, CMPR, INFO, WTHS, SAVE, DELY) VALUES "
        "(1, 'counter high', 0, 2, 'plc1_counter', 5, '30', 'counter at <plc1_counter>', 'plc1_counter', 1, 0)");
    std::printf("tour: alarm definition 1 (plc1_counter > 30) %s\n", ok ? "written" : "NOT written");
}

void loadAlarms(zel::IRuntime* runtime) {
    zel::op::EventMgr* mgr = zel::op::EventMgr::getInstance(runtime);
    const int loaded = mgr->load();
    std::printf("tour: alarms loaded (%d): %d handler(s)\n", loaded,
                static_cast<int>(zel::op::EventMgr::vct_Event_Handler.size()));
    // The label has no parent widget; showStandingAlarms() deletes it through this pointer.
    g_alarmLabel = new zel::ZELLabel(runtime, nullptr, "demo_alarms");
    g_alarmLabel->setDataSourceOfEvent(0, 2);
    auto* view = dynamic_cast<zel::data::TTableView*>(g_alarmLabel->getVariable());
    std::printf("tour: alarm label bound to %s\n", view ? view->getName().c_str() : "nothing");
}

void showStandingAlarms(zel::IRuntime* runtime) {
    zel::IVarManager* vars = runtime ? runtime->getIVarMgr() : nullptr;
    if (!vars) return;
    std::printf("tour: standing alarms ($warnqty): %s\n", vars->get(zel::constant::SysVar::WarningQty)->toStr(0).c_str());
    if (g_alarmLabel) {
        if (auto* view = dynamic_cast<zel::data::TTableView*>(g_alarmLabel->getVariable())) {
            view->drawData(true);
            std::printf("tour: alarm label's view holds %d current alarm(s)\n", view->getRecordCnt());
        }
        // Clearing the pointer after the delete lets a second call skip the label.
        delete g_alarmLabel;
        g_alarmLabel = nullptr;
    }
    // The export has to come first, since the file it writes is what cat reads back.
    const int exported = zel::op::EventHelper::exportCSV(std::string());
    std::string csv;
    zel::util::Util::run({"cat", "./data/eventlog.csv"}, csv);
    std::printf("tour: event log exported (%d) to ./data/eventlog.csv:\n%s", exported, csv.c_str());
}

bool showEventLog() {
    const std::string rows = eventLogTool("SELECT LID, EID, ENME, ACTN, MEMO, EXT1 FROM S_EVENTLOG");
    std::printf("tour: event log rows:\n%s\n", rows.empty() ? "(none)" : rows.c_str());
    return !rows.empty();
}

}  // namespace demo
