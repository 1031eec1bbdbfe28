// Alarms: the condition table, the start delay, raises and ends written to a
// real event log (checked from outside with the sqlite3 tool), quoting,
// acknowledgement, the manager's handler control, colours and fonts, the
// retry queue, refresher passes, midnight in daily mode and the counters
// across restarts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "base/Constants.h"
#include "base/IFontManager.h"
#include "base/IVariable.h"
#include "core/ZelSignal.h"
#include "op/kit/AlarmKit.h"
#include "type/DInt.h"
#include "type/TTable.h"
#include "type/TTableView.h"
#include "util/Debug.h"

using namespace zel;
using op::EventMgr;
using op::EventTaskHandler;
using zel_test::sqlite3;

namespace {

// The sqlite3 tool opens this file on a connection of its own, so it sees committed rows only.
// Many checks below rely on that to tell a row written inside the open transaction from one
// already on disk.
const char* const kLog = "./data/eventlog.db";

class Alarms : public zel_test::AlarmTest {
protected:
    // A running handler over `var` built from a row, without the manager's list.
    std::unique_ptr<EventTaskHandler> bare(IVariable* var, int tric, const std::string& cmp, bool dync = false) {
        auto h = std::make_unique<EventTaskHandler>(&rt_);
        // The row carries the variable's name, not its pointer, so the variable has to be
        // registered with the variable manager before this load.
        h->load({{"EID", "9"}, {"RVAR", var->getName()}, {"TRIC", std::to_string(tric)}, {"CMPR", cmp},
                 {"DYNC", dync ? "1" : "0"}});
        h->start();
        return h;
    }
    std::string warnqty() { return vm_->get(constant::SysVar::WarningQty)->toStr(0); }
};

// ----------------------------------------------------------- condition

TEST_F(Alarms, ConditionTableByKindAndCode) {
    // One character of expect per entry of codes, in the same order. Read together, the rows give
    // the table: TRIC 0 and 3 hold for zero or empty, 1 and 2 for anything else, 4 is below, 5
    // above, 6 equal, 7 at least, 8 at most, 9 unequal. So 5 against 3 is true for 1, 2, 5, 7 and
    // 9, which is 01100101010.
    struct Case {
        uint8_t type;
        const char* value;
        const char* cmp;
        // expected for TRIC 0..9 and 12
        const char* expect;
    } cases[] = {
        // signed: value 5 against 3
        {0, "5", "3", "01100101010"},
        // signed equal, zero
        {3, "0", "0", "10010011100"},
        // unsigned: the comparison "-1" is 4294967295, the register's value
        {11, "", "-1", "01100011100"},
        // float equal within 1e-6
        {1, "1.0000005", "1", "01100011100"},
        // float below
        {1, "0.5", "1", "01101000110"},
        // text: a proper prefix sorts first
        {2, "ab", "abc", "01101000110"},
        // text empty counts as zero
        {2, "", "x", "10011000110"},
        // none: a table variable never raises
        {5, "", "", "00000000000"},
        // the placeholder of unknown names neither
        {60, "", "", "00000000000"},
    };
    // 12 is a code outside the table; it must be false in every row, whatever the value.
    const int codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12};
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "V" + std::to_string(n++);
        IVariable* v = nullptr;
        if (c.type == 5) {
            v = new data::TTable(name, "", "");
            vm_->reg(v);
        } else if (c.type == 11) {
            // A device register the driver delivered as 0xFFFFFFFF.
            auto* d = new data::DInt(11, name, "{}");
            // Raw bytes go in through write, as from a driver. Four times 0xFF is 4294967295
            // unsigned, and the comparison text -1 has to wrap to the same number for TRIC 6 to
            // hold and 5 to fail.
            std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0xFF};
            d->write(bytes);
            vm_->reg(d);
            v = d;
        } else if (c.type == 60) {
            // An unknown name yields a placeholder object of type 60 and not null, so a caller
            // cannot detect a missing variable with a null check.
            v = vm_->get("NOPE");
        } else {
            v = addVar(name, c.type);
            v->set(c.value);
        }
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->type(), c.type);
        for (size_t i = 0; i < sizeof codes / sizeof codes[0]; ++i) {
            // A handler takes its TRIC from the row at load, so each code needs a new one.
            auto h = bare(v, codes[i], c.cmp);
            EXPECT_EQ(h->checkTriggering(), c.expect[i] == '1')
                << "type " << int(c.type) << " value [" << c.value << "] cmp [" << c.cmp << "] TRIC " << codes[i];
        }
    }
}

TEST_F(Alarms, FloatTolerance) {
    // The value lies 0.0000005 above the limit, within the tolerance of 0.000001. It therefore
    // counts as equal (TRIC 6) and not as above (TRIC 5), so a rounding error does not raise an
    // alarm.
    IVariable* f = addVar("F", 1, "1.0000005");
    EXPECT_TRUE(bare(f, 6, "1")->checkTriggering());
    EXPECT_FALSE(bare(f, 5, "1")->checkTriggering());
}

TEST_F(Alarms, DynamicComparisonReadsTheCompareVariable) {
    IVariable* v = addVar("V", 0, "10");
    IVariable* limit = addVar("LIMIT", 0, "20");
    // With DYNC on, CMPR is the name of a variable whose value is read at each check. 10 against
    // 20 is false; once LIMIT becomes 5 the same handler answers true, without a reload.
    auto h = bare(v, 5, "LIMIT", true);
    EXPECT_FALSE(h->checkTriggering());
    limit->set("5");
    EXPECT_TRUE(h->checkTriggering());
    // An unknown variable is "$null": the condition is always false.
    auto unknown = std::make_unique<EventTaskHandler>(&rt_);
    // TRIC 0 holds for zero or empty values, so this row would raise if the placeholder were read
    // as an empty value.
    unknown->load({{"EID", "3"}, {"RVAR", "NOPE"}, {"TRIC", "0"}});
    unknown->start();
    EXPECT_FALSE(unknown->checkTriggering());
}

TEST_F(Alarms, StartDelayCountsFromStart) {
    addVar("V", 0, "9");
    // DELY is in seconds and after in milliseconds: with a delay of 5, 4000 ms is too early and
    // 6000 ms is late enough. Zero and negative delays mean no wait. The condition itself, 9 above
    // 1, is true throughout, so only the delay decides.
    struct Case {
        const char* dely;
        int64_t after;
        bool raises;
    } cases[] = {{"5", 4000, false}, {"5", 6000, true}, {"0", 0, true}, {"-3", 0, true}};
    for (const Case& c : cases) {
        auto h = std::make_unique<EventTaskHandler>(&rt_);
        h->load({{"EID", "9"}, {"RVAR", "V"}, {"TRIC", "5"}, {"CMPR", "1"}, {"DELY", c.dely}});
        // The delay is measured from this call, so start has to come before the clock moves.
        h->start();
        advance(c.after);
        EXPECT_EQ(h->checkTriggering(), c.raises) << "DELY " << c.dely << " after " << c.after;
    }
}

// --------------------------------------------------------- raise and end

TEST_F(Alarms, RaiseAndEndWriteTheLog) {
    IVariable* v = addVar("V", 0, "0");
    addVar("W", 2, "hot");
    IVariable* out = addVar("OUT", 0, "7");
    IVariable* cnt = addVar("CNT", 0);
    IVariable* tim = addVar("TIM", 3);
    vm_->get(constant::SysVar::UserName)->set("bob");
    // INFO is a template: the variables listed in WTHS replace their names in angle brackets at
    // the raise. OUT is driven by the alarm, CNT receives the number of raises and TIM the time
    // the alarm stood, in milliseconds.
    addAlarm("4", "V", "10",
             {{"INFO", "value <V> and <W>"}, {"WTHS", "V,W"}, {"ENTF", "1"}, {"ENTS", "1"}, {"ENTR", "1"},
              {"ENTV", "OUT"}, {"EVOI", "1"}, {"EVWV", "horn.wav"}, {"ECNT", "1"}, {"ECNV", "CNT"},
              {"ECTT", "1"}, {"ECTV", "TIM"}});
    ASSERT_EQ(mgr_->load(), 1);
    EventTaskHandler* h = handler("4");
    ASSERT_NE(h, nullptr);
    // The test clock moves only when told to, so this reading equals the time the raise stores and
    // can be compared exactly.
    const int64_t raisedAt = static_cast<int64_t>(nowMs());

    v->set("11");
    // Calling the handler directly skips the queued delivery, whose round would end with a commit.
    // That keeps the transaction open for the check of the empty table below.
    h->onDataChanged(nullptr, v);
    EXPECT_TRUE(h->active);
    EXPECT_EQ(warnqty(), "1");
    EXPECT_EQ(out->toStr(0), "1");
    EXPECT_EQ(cnt->toStr(0), "1");
    // Not yet on disk: the transaction is open until the pass commits it.
    EXPECT_EQ(sqlite3(kLog, "SELECT COUNT(*) FROM S_EVENTLOG"), "0\n");
    op::internal::refresherPass(mgr_);
    EXPECT_EQ(sqlite3(kLog, "SELECT EID,LTIME,ACTN,MEMO,UNME,EXT1,EXT2,ENME,CLSS,WLVL FROM S_EVENTLOG"),
              "4|" + std::to_string(raisedAt) + "|触发|value 11 and hot|bob|||alarm 4|1|2\n");
    // The two tables keep the raise time differently: S_EVENTLOG has milliseconds in LTIME, while
    // S_WARNING_V_TMP has local date and time as text there and the milliseconds in MS.
    EXPECT_EQ(sqlite3(kLog, "SELECT LTIME,ACCE,ACCT,MS FROM S_WARNING_V_TMP WHERE EID=4"),
              "2024-03-05 09:00:00|1|0|" + std::to_string(raisedAt) + "\n");
    EXPECT_EQ(sqlite3(kLog, "SELECT ACCE,STAT FROM S_EVENTS WHERE EID=4"), "1|1\n");

    // A second change that keeps the condition true raises nothing.
    v->set("12");
    h->onDataChanged(nullptr, v);
    // An alarm is raised on the change from false to true, not on each true evaluation: 11 and
    // then 12 are both above 10, yet the count stays 1.
    EXPECT_EQ(h->ACCE, 1);

    advance(2500);
    v->set("3");
    h->onDataChanged(nullptr, v);
    EXPECT_FALSE(h->active);
    EXPECT_EQ(warnqty(), "0");
    // The end writes 0 and does not bring back the 7 that OUT held before the raise.
    EXPECT_EQ(out->toStr(0), "0");
    EXPECT_EQ(tim->toStr(0), "2500");
    op::internal::refresherPass(mgr_);
    // The end completes the row of the raise and adds none. The same 2500 ms is stored as 2500 in
    // S_EVENTLOG and S_EVENTS but as 2.5 seconds in S_WARNING_V_TMP.
    EXPECT_EQ(sqlite3(kLog, "SELECT COUNT(*),EXT1 FROM S_EVENTLOG"), "1|2500\n");
    EXPECT_EQ(sqlite3(kLog, "SELECT ACCT,EXT1 FROM S_WARNING_V_TMP WHERE EID=4"), "2.5|2.5\n");
    EXPECT_EQ(sqlite3(kLog, "SELECT ACCE,ACCT,STAT FROM S_EVENTS WHERE EID=4"), "1|2500|0\n");
    EXPECT_EQ(sqlite3(kLog, "PRAGMA integrity_check"), "ok\n");
    // The sound starts with the raise and is paused by the end; the folder is put before the name
    // given in EVWV.
    EXPECT_EQ(waves(), (std::vector<std::string>{"play ./images/horn.wav 0 128", "pause"}));

    // The next raise logs the value of that moment.
    v->set("20");
    h->onDataChanged(nullptr, v);
    op::internal::refresherPass(mgr_);
    EXPECT_EQ(sqlite3(kLog, "SELECT MEMO FROM S_EVENTLOG ORDER BY LID"), "value 11 and hot\nvalue 20 and hot\n");
}

TEST_F(Alarms, WithoutEndingRestoreTheOutputStays) {
    IVariable* v = addVar("V", 0, "0");
    IVariable* out = addVar("OUT", 0, "5");
    // ENTR is left out here, unlike in the test above, so the end leaves OUT at the 1 written by
    // the raise.
    addAlarm("1", "V", "0", {{"ENTF", "1"}, {"ENTS", "1"}, {"ENTV", "OUT"}, {"SAVE", "0"}});
    mgr_->load();
    EventTaskHandler* h = handler("1");
    v->set("1");
    h->onDataChanged(nullptr, v);
    v->set("0");
    h->onDataChanged(nullptr, v);
    EXPECT_EQ(out->toStr(0), "1");
    op::internal::refresherPass(mgr_);
    // SAVE off: counters, no log row.
    EXPECT_EQ(sqlite3(kLog, "SELECT COUNT(*) FROM S_EVENTLOG"), "0\n");
    EXPECT_EQ(sqlite3(kLog, "SELECT ACCE,STAT FROM S_EVENTS"), "1|0\n");
}

TEST_F(Alarms, TextsAreStoredVerbatim) {
    IVariable* v = addVar("V", 0, "0");
    // The quote in this text would end an SQL literal early if it were pasted into a statement
    // unescaped. The texts come from three sources, the definition, a variable and the user name,
    // and each must arrive unchanged in both tables.
    addVar("T", 2, "x'); DROP TABLE S_EVENTLOG;--");
    vm_->get(constant::SysVar::UserName)->set("o'neil");
    addAlarm("2", "V", "0", {{"ENAME", "it's hot"}, {"INFO", "<T>"}, {"WTHS", "T"}});
    mgr_->load();
    v->set("1");
    handler("2")->onDataChanged(nullptr, v);
    op::internal::refresherPass(mgr_);
    EXPECT_EQ(sqlite3(kLog, "SELECT ENME,MEMO,UNME FROM S_EVENTLOG"),
              "it's hot|x'); DROP TABLE S_EVENTLOG;--|o'neil\n");
    EXPECT_EQ(sqlite3(kLog, "SELECT ENAME,MEMO,UNME FROM S_WARNING_V_TMP WHERE EID=2"),
              "it's hot|x'); DROP TABLE S_EVENTLOG;--|o'neil\n");
    EXPECT_EQ(sqlite3(kLog, "PRAGMA integrity_check"), "ok\n");
}

TEST_F(Alarms, QueuedChangesReachTheHandlerAndOwnWritesAreIgnored) {
    IVariable* v = addVar("V", 0, "0");
    addAlarm("1", "V", "0", {{"ASKV", "0"}});
    mgr_->load();
    EventTaskHandler* h = handler("1");
    v->set("3");
    // Setting the variable only queues the change; the handler sees it when the looper runs here.
    pump();
    EXPECT_TRUE(h->active);
    // The application's acknowledgement: ASKV into the variable, the alarm ends.
    EXPECT_TRUE(mgr_->confirm("1"));
    EXPECT_FALSE(h->active);
    EXPECT_EQ(v->toStr(0), "0");
    // The acknowledgement wrote 0 into V, which queued a change of its own. Delivering it must
    // neither raise nor count again.
    pump();
    EXPECT_FALSE(h->active);
    EXPECT_EQ(h->ACCE, 1);
    EXPECT_FALSE(mgr_->confirm("8"));
    // The queued round ended with its commit.
    EXPECT_EQ(sqlite3(kLog, "SELECT COUNT(*),EXT1 FROM S_EVENTLOG"), "1|0\n");
    // Paused: changes are not evaluated.
    mgr_->pause("1");
    // 4 is above 0 and would raise if the handler were not paused.
    v->set("4");
    pump();
    EXPECT_FALSE(h->active);
}

// ------------------------------------------------------- acknowledgement

TEST_F(Alarms, ConfirmWarnStampsTheNewestRowAndWritesTheAckVariable) {
    IVariable* v = addVar("V", 0, "0");
    IVariable* ack = addVar("ACK", 0, "0");
    // With ASKVAR set, ASKV goes into ACK and not into V. The condition on V therefore stays true
    // and the acknowledged alarm remains active.
    addAlarm("3", "V", "0", {{"ASKV", "1"}, {"ASKVAR", "ACK"}});
    mgr_->load();
    EventTaskHandler* h = handler("3");
    // Raise, end, raise: this leaves row 1 completed and row 2 standing, so the newest row can be
    // told from an older one of the same alarm.
    for (const char* value : {"1", "0", "1"}) {
        v->set(value);
        h->onDataChanged(nullptr, v);
    }
    op::internal::refresherPass(mgr_);
    const std::string before = sqlite3(kLog, "SELECT LID,EXT2 FROM S_EVENTLOG ORDER BY LID");

    EventMgr::confirmWarn("3", "done");  // already acknowledged: nothing
    // The id has to be a plain number; with anything else the call changes no row and does not
    // write ACK.
    EventMgr::confirmWarn("3 OR 1=1", "");
    EXPECT_EQ(sqlite3(kLog, "SELECT LID,EXT2 FROM S_EVENTLOG ORDER BY LID"), before);
    EXPECT_EQ(ack->toStr(0), "0");

    advance(1000);
    EventMgr::confirmWarn("3", "");
    // Committed at once, only the newest row of that alarm.
    EXPECT_EQ(sqlite3(kLog, "SELECT LID,EXT2 FROM S_EVENTLOG ORDER BY LID"),
              "1|\n2|" + std::to_string(nowMs()) + "\n");
    EXPECT_EQ(sqlite3(kLog, "SELECT EXT2 FROM S_WARNING_V_TMP WHERE EID=3"), "2024-03-05 09:00:01\n");
    EXPECT_EQ(ack->toStr(0), "1");
    EXPECT_TRUE(h->active);  // acknowledged, still standing
}

TEST_F(Alarms, ConfirmEventStampsOneRowOnTheViewsConnection) {
    IVariable* v = addVar("V", 0, "0");
    addAlarm("3", "V", "0");
    mgr_->load();
    EventTaskHandler* h = handler("3");
    for (const char* value : {"1", "0", "1"}) {
        v->set(value);
        h->onDataChanged(nullptr, v);
    }
    op::internal::refresherPass(mgr_);
    data::TTableView view("ev", "S_EVENTLOG_V", "LID", "LID", EventMgr::getdb("", false), "", false, "");
    struct Case {
        const char* lid;
        const char* eid;
        const char* ext2;
    } refused[] = {{"1", "", ""}, {"1", "3", "x"}, {"1 OR 1=1", "3", ""}, {"1", "3;--", ""}};
    // Each of these must be ignored: no alarm id, a row whose EXT2 is already filled, and a row id
    // or alarm id that is not a plain number.
    for (const Case& c : refused) EventMgr::confirmEvent(&view, c.lid, c.eid, c.ext2);
    // The pass commits first, so a stamp written by mistake would show up in the tool's count
    // instead of staying hidden in an open transaction.
    op::internal::refresherPass(mgr_);
    EXPECT_EQ(sqlite3(kLog, "SELECT COUNT(*) FROM S_EVENTLOG WHERE EXT2<>''"), "0\n");

    EventMgr::confirmEvent(&view, "1", "3", "");
    // Taken before the clock moves on. The second confirmation comes 1000 ms later, so finding
    // this value at the end proves that the first stamp was not overwritten.
    const std::string stamp = std::to_string(nowMs());
    advance(1000);
    EventMgr::confirmEvent(&view, "1", "3", "");  // only while EXT2 is ''
    op::internal::refresherPass(mgr_);
    EXPECT_EQ(sqlite3(kLog, "SELECT LID,EXT2 FROM S_EVENTLOG ORDER BY LID"), "1|" + stamp + "\n2|\n");
}

// ------------------------------------------------------------- manager

TEST_F(Alarms, LoadSkipsRowsWithoutVariableAndReloadsOnce) {
    IVariable* v = addVar("V", 0, "0");
    addAlarm("1", "V", "0");
    addAlarm("2", "", "0");
    addAlarm("3", "V", "5");
    mgr_->load();
    mgr_->load();
    ASSERT_EQ(EventMgr::vct_Event_Handler.size(), 2u);
    EXPECT_EQ(EventMgr::vct_Event_Handler[0]->EID, "1");
    EXPECT_EQ(EventMgr::vct_Event_Handler[1]->EID, "3");
    // Each connected once: one change, one delivery each.
    EXPECT_EQ(v->changed.connectionCount(), 2u);
    v->set("1");
    pump();
    EXPECT_EQ(handler("1")->ACCE, 1);
    EXPECT_EQ(handler("3")->ACCE, 0);
}

TEST_F(Alarms, PauseResumeTable) {
    addVar("V", 0, "0");
    for (const char* eid : {"7", "8"}) addAlarm(eid, "V", "0");
    mgr_->load();
    // The steps build on each other, and an empty id addresses every handler. Resuming 8 after
    // pausing all therefore leaves 7 paused.
    struct Step {
        const char* op;
        const char* eid;
        bool paused7, paused8;
    } steps[] = {{"pause", "7", true, false}, {"resume", "", false, false}, {"pause", "", true, true},
                 {"resume", "8", true, false}};
    for (const Step& s : steps) {
        std::string(s.op) == "pause" ? mgr_->pause(s.eid) : mgr_->resume(s.eid);
        EXPECT_EQ(mgr_->isPaused("7"), s.paused7) << s.op << " " << s.eid;
        EXPECT_EQ(mgr_->isPaused("8"), s.paused8) << s.op << " " << s.eid;
    }
    // For a query the empty id does not mean all: the answer is false although 7 is still paused
    // here.
    EXPECT_FALSE(mgr_->isPaused(""));
    EXPECT_FALSE(mgr_->getStat("9"));
}

class RecordingFonts : public IFontManager {
public:
    void* getFont(const std::string& name, const uint16_t& size, const uint16_t& style) override {
        asked.push_back(name + "/" + std::to_string(size) + "/" + std::to_string(style));
        // Any pointer that is not null will do, since the test only checks that a font was
        // returned; it must not be used as a font.
        return &asked;
    }
    std::vector<std::string> asked;
};

class FontRuntime : public zel_test::VarRuntime {
public:
    IFontManager* getIFntMgr() override { return &fonts; }
    RecordingFonts fonts;
};

TEST_F(Alarms, ColoursAndFontsFromTheDefinition) {
    FontRuntime frt;
    frt.vm = vm_.get();
    // Fonts are now asked of frt, a local object. The fixture's runtime has to be put back before
    // this test ends, or the pointer would outlive it.
    op::internal::setEventRuntime(&frt);
    addVar("V", 0, "0");
    // FONT is name, size and colour, or name, size, style and colour when it has four parts. With
    // five parts the third is again read as the colour, so 1 becomes 0xFF000001 and the style
    // stays 0. A name without a size falls back to the default font and black. COLR is hex read up
    // to the first bad digit: 12zz gives 0x12. The alpha byte is FF in all cases.
    struct Case {
        const char* eid;
        const char* font;
        const char* colr;
        uint32_t fore, back;
        const char* asked;
    } cases[] = {
        {"1", "Sans,16,FF0000", "", 0xFFFF0000u, 0xFFFFFFFFu, "Sans/16/0"},
        {"2", "Sans,16,2,00FF00", "FFFF00", 0xFF00FF00u, 0xFFFFFF00u, "Sans/16/2"},
        {"3", "Sans", "12zz", 0xFF000000u, 0xFF000012u, "文泉驿微米黑/12/0"},
        {"4", "", "", 0xFF000000u, 0xFFFFFFFFu, "文泉驿微米黑/12/0"},
        {"5", "A,10,1,0000FF,x", "", 0xFF000001u, 0xFFFFFFFFu, "A/10/0"},
    };
    for (const Case& c : cases) addAlarm(c.eid, "V", "0", {{"FONT", c.font}, {"COLR", c.colr}});
    mgr_->load();
    for (const Case& c : cases) {
        frt.fonts.asked.clear();
        EXPECT_EQ(mgr_->getForeColor(c.eid), c.fore) << c.eid;
        EXPECT_EQ(mgr_->getBackColor(c.eid), c.back) << c.eid;
        EXPECT_NE(mgr_->getFont(c.eid), nullptr);
        EXPECT_EQ(frt.fonts.asked, std::vector<std::string>{c.asked}) << c.eid;
        // Indexing the map would insert 0 for a missing id, and no expected colour is 0, so a
        // missing entry fails here.
        EXPECT_EQ(mgr_->mapBgColor[c.eid], c.back);
    }
    EXPECT_EQ(mgr_->getBackColor("99"), 0xFFFFFFFFu);
    EXPECT_EQ(mgr_->getForeColor("99"), 0xFF000000u);
    op::internal::setEventRuntime(&rt_);
}

TEST_F(Alarms, RetryQueueRunsEachOncePerRebind) {
    std::vector<std::string> ran;
    bool ready = false;
    for (const char* name : {"a", "b", "c"})
        mgr_->queueRetry([&ran, &ready, name] {
            ran.push_back(name);
            // The return value decides: true takes the entry off the queue, false keeps it for the
            // next round. Only b fails while ready is false. ran and ready are captured by
            // reference and must outlive the queued entries.
            return ready || std::string(name) != "b";
        });
    mgr_->rebind();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(mgr_->retryCount(), 1u);
    mgr_->rebind();
    EXPECT_EQ(mgr_->retryCount(), 1u);
    ready = true;
    // A change of an alarm variable retries first.
    IVariable* v = addVar("V", 0, "0");
    addAlarm("1", "V", "9");
    mgr_->load();
    // 1 is not above 9, so no alarm is raised; the change alone is enough to trigger the retry of
    // b.
    v->set("1");
    pump();
    EXPECT_EQ(mgr_->retryCount(), 0u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c", "b", "b"}));
}

TEST_F(Alarms, DateModeAndUnitMakeTheViewsStale) {
    // Reading the flag also clears it, and a new manager starts with it set. The setters return
    // the previous setting and set the flag only on a real change, which is why going from 2 to 2
    // leaves it clear.
    EXPECT_TRUE(mgr_->takeViewsStale());
    EXPECT_EQ(mgr_->setDateMode(2), 2);
    EXPECT_FALSE(mgr_->takeViewsStale());
    EXPECT_EQ(mgr_->setDateMode(1), 2);
    EXPECT_TRUE(mgr_->takeViewsStale());
    EXPECT_EQ(mgr_->setDurationUnit(3), 1);
    EXPECT_TRUE(mgr_->takeViewsStale());
    // A single file forces date and time at load.
    mgr_->load();
    // The mode was 1 before the load, so the 2 comes from load itself.
    EXPECT_EQ(mgr_->dateMode(), 2);
}

TEST_F(Alarms, ConfirmTwoUsesTheConfirmId) {
    IVariable* v = addVar("V", 0, "0");
    addAlarm("6", "V", "0");
    mgr_->load();
    v->set("1");
    handler("6")->onDataChanged(nullptr, v);
    // The id is static state shared by all callers. confirm2 takes no alarm id and reads this one,
    // so it has to be set first.
    EventMgr::setConfirmEID("6");
    EXPECT_EQ(EventMgr::getConfirmEID(), "6");
    zel_test::StdoutCapture out;
    util::DEBUG::set(1, false);
    mgr_->confirm2(7, LvEvent());
    EXPECT_NE(out.take().find("ConfirmEID is 6"), std::string::npos);
    EXPECT_FALSE(handler("6")->active);
}

// ------------------------------------------------------ refresher passes

class CountingListener : public ZelObject {
public:
    void onChanged(ZelObject*, IVariable*) { ++count; }
    int count = 0;
};

TEST_F(Alarms, PassRedrawsAfterAlarmsAndCommits) {
    IVariable* v = addVar("V", 0, "0");
    addAlarm("1", "V", "0");
    mgr_->load();
    auto a = std::make_shared<data::TTableView>("a", "S_EVENTLOG", "LID", "LID", EventMgr::getdb("", false), "",
                                                false, "");
    auto b = std::make_shared<data::TTableView>("b", "S_EVENTLOG", "LID", "LID", EventMgr::getdb("", false), "",
                                                true, "");
    CountingListener la, lb;
    // A direct connection runs the listener inside the emission, so the counts are final when the
    // pass returns and no looper has to run.
    a->changed.connect(&la, &CountingListener::onChanged, CONNECT_DIRECT);
    b->changed.connect(&lb, &CountingListener::onChanged, CONNECT_DIRECT);
    {
        // The map is shared with the refresher and is changed only under this lock.
        std::lock_guard<std::mutex> lk(mgr_->viewsMutex());
        mgr_->mapTableView["1_a"] = a;
        mgr_->mapTableView["0_b"] = b;
    }
    op::internal::refresherPass(mgr_);
    EXPECT_EQ(la.count + lb.count, 0);  // nothing changed

    v->set("1");
    handler("1")->onDataChanged(nullptr, v);
    EXPECT_TRUE(mgr_->dataChanged.load());
    EXPECT_EQ(sqlite3(kLog, "SELECT COUNT(*) FROM S_EVENTLOG"), "0\n");
    // One pass does three things: it commits the open row, reloads and announces each view once,
    // and clears dataChanged so that the next pass stays idle.
    op::internal::refresherPass(mgr_);
    EXPECT_EQ(la.count, 1);
    EXPECT_EQ(lb.count, 1);
    EXPECT_EQ(a->size(), 1);
    EXPECT_FALSE(mgr_->dataChanged.load());
    EXPECT_EQ(sqlite3(kLog, "SELECT COUNT(*) FROM S_EVENTLOG"), "1\n");
    {
        std::lock_guard<std::mutex> lk(mgr_->viewsMutex());
        // The map shares ownership of the views. Without this they would live on in the manager,
        // still connected to listeners that are gone.
        mgr_->mapTableView.clear();
    }
}

TEST_F(Alarms, WithoutAlarmsOnlyTheSixtiethPassCommits) {
    addVar("V", 0, "0");
    addAlarm("1", "V", "0");
    mgr_->load();
    ASSERT_NE(op::internal::alarmConnection("", true), nullptr);
    ASSERT_EQ(op::internal::refresherCount(), 0);
    // Passes on the refresher's own thread hand their commits to this one.
    ZelLooper* here = ZelLooper::currentLooper();
    const size_t before = here->pending();
    // Runs the passes on a thread of their own and joins it, so pending and the counter can be
    // read afterwards without a race.
    auto passes = [this](int n) {
        std::thread t([this, n] {
            for (int i = 0; i < n; ++i) op::internal::refresherPass(mgr_);
        });
        t.join();
    };
    passes(59);
    EXPECT_EQ(here->pending(), before);
    EXPECT_EQ(op::internal::refresherCount(), 59);
    // The sixtieth pass posts exactly one commit to this thread's looper and starts the count
    // again at 0.
    passes(1);
    EXPECT_EQ(here->pending(), before + 1);
    EXPECT_EQ(op::internal::refresherCount(), 0);
    // A row written inside the alarm transaction reaches the disk with it.
    db::IDatabase* db = op::internal::alarmConnection("", true);
    {
        // The lock is held over joining and inserting, so no commit on another thread can come
        // between the two and leave the row outside the transaction.
        std::lock_guard<std::recursive_mutex> lk(db->connectionLock());
        op::internal::joinAlarmTransaction(db, op::internal::eventToday());
        ASSERT_TRUE(db->execute("INSERT INTO S_EVENTLOG(EID,LTIME) VALUES(5,1)"));
    }
    EXPECT_EQ(sqlite3(kLog, "SELECT COUNT(*) FROM S_EVENTLOG"), "0\n");
    // Runs the commit posted by the sixtieth pass, which takes along the row inserted after it was
    // posted.
    pump();
    EXPECT_EQ(sqlite3(kLog, "SELECT COUNT(*) FROM S_EVENTLOG"), "1\n");
}

TEST_F(Alarms, DailyModeWithoutTodaysFileDrawsAndCommitsNothing) {
    byDay(true);
    mgr_->dataChanged.store(true);
    // Sixty passes reach the point where a commit would be due, so both drawing and committing are
    // covered.
    for (int i = 0; i < 60; ++i) op::internal::refresherPass(mgr_);
    // The flag stays set, so the change is still there to be drawn once today's file exists.
    EXPECT_TRUE(mgr_->dataChanged.load());
    EXPECT_EQ(op::internal::refresherCount(), 0);
    struct stat st;
    // The passes must not create the daily file either.
    EXPECT_NE(::stat("./data/20240305_EVENTLOG.db", &st), 0);
}

// ---------------------------------------------------- midnight and restarts

TEST_F(Alarms, AlarmStandingOverMidnightCompletesYesterdaysRow) {
    byDay(true);
    IVariable* a = addVar("A", 0, "0");
    IVariable* b = addVar("B", 0, "0");
    addAlarm("1", "A", "0");
    addAlarm("2", "B", "0");
    setLocal(2024, 3, 5, 23, 59, 50);
    mgr_->load();
    a->set("1");
    handler("1")->onDataChanged(nullptr, a);
    setLocal(2024, 3, 6, 0, 0, 5);
    b->set("1");
    // This raise is the first row in the new day's file, where LID starts again at 1.
    handler("2")->onDataChanged(nullptr, b);
    setLocal(2024, 3, 6, 0, 0, 10);
    a->set("0");
    // The alarm stood from 23:59:50 to 00:00:10, which is 20 seconds. The end has to find its row
    // in yesterday's file, because that is where the raise was written.
    handler("1")->onDataChanged(nullptr, a);
    op::internal::refresherPass(mgr_);
    const std::string yesterday = "./data/20240305_EVENTLOG.db", today = "./data/20240306_EVENTLOG.db";
    EXPECT_EQ(sqlite3(yesterday, "SELECT LID,EID,EXT1 FROM S_EVENTLOG"), "1|1|20000\n");
    EXPECT_EQ(sqlite3(yesterday, "SELECT EXT1 FROM S_WARNING_V_TMP WHERE EID=1"), "20\n");
    EXPECT_EQ(sqlite3(today, "SELECT LID,EID,EXT1 FROM S_EVENTLOG"), "1|2|\n");
    // The state of both alarms is kept in today's file, including alarm 1, whose log row is in
    // yesterday's.
    EXPECT_EQ(sqlite3(today, "SELECT EID,STAT FROM S_EVENTS ORDER BY EID"), "1|0\n2|1\n");
    EXPECT_EQ(warnqty(), "1");
    EXPECT_EQ(sqlite3(today, "PRAGMA integrity_check"), "ok\n");
}

TEST_F(Alarms, CountersAcrossRestarts) {
    IVariable* v = addVar("V", 0, "0");
    addAlarm("1", "V", "0");
    mgr_->load();
    for (const char* value : {"1", "0", "1", "0"}) {
        v->set(value);
        handler("1")->onDataChanged(nullptr, v);
    }
    EXPECT_EQ(handler("1")->ACCE, 2);
    op::internal::refresherPass(mgr_);
    // Reloading the same single file starts the counters again.
    mgr_->load();
    EXPECT_EQ(handler("1")->ACCE, 0);
    EXPECT_EQ(sqlite3(kLog, "SELECT ACCE,ACCT FROM S_EVENTS"), "0|0\n");
}

TEST_F(Alarms, FirstLoadOfADailyFileCarriesTheCountersOver) {
    byDay(true);
    IVariable* v = addVar("V", 0, "0");
    addAlarm("1", "V", "0");
    mgr_->load();
    // Three raises, each ended, so the counter to carry over is 3 and no alarm stands at the
    // change of day.
    for (const char* value : {"1", "0", "1", "0", "1", "0"}) {
        v->set(value);
        handler("1")->onDataChanged(nullptr, v);
    }
    op::internal::refresherPass(mgr_);
    setLocal(2024, 3, 6, 8, 0, 0);
    // A load on a new day starts a new file. Here the counters continue, unlike a reload of the
    // single file, which sets them to 0.
    mgr_->load();
    EXPECT_EQ(handler("1")->ACCE, 3);
    EXPECT_EQ(sqlite3("./data/20240306_EVENTLOG.db", "SELECT ACCE FROM S_EVENTS"), "3\n");
}

TEST_F(Alarms, NoManagerIsMadeByTheShutdownHookOrDestroyWhenItExists) {
    // destroy pauses and deletes the handlers; the manager stays.
    addVar("V", 0, "0");
    addAlarm("1", "V", "0");
    mgr_->load();
    EventMgr::destroy(&rt_);
    EXPECT_TRUE(EventMgr::vct_Event_Handler.empty());
    // existing returns the manager without making one, so this shows that destroy kept it;
    // getInstance could not tell the difference.
    EXPECT_EQ(EventMgr::existing(), mgr_);
}

}  // namespace
