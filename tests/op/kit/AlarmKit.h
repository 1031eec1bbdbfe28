#pragma once
// The alarm tests' fixture: the operations kit with the alarm manager made
// once per process (its refresher held by a process-wide recording waiter,
// so only the test runs passes), S_EVENTS in each test's project database,
// definition rows, and the wave player's calls recorded.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/ZelLooper.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "misc/internal/HardwareHooks.h"
#include "op/EventHelper.h"
#include "op/EventMgr.h"
#include "op/EventTaskHandler.h"
#include "op/internal/EventTxn.h"
#include "op/kit/OpKit.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"

namespace zel_test {

// The wave player's calls, in order ("play <path> <mode> <volume>", "pause").
inline std::vector<std::string>& waveCalls() {
    static std::vector<std::string> calls;
    return calls;
}
inline std::mutex& waveMtx() {
    static std::mutex m;
    return m;
}
inline int recordPlay(const char* path, int mode, int volume) {
    std::lock_guard<std::mutex> lk(waveMtx());
    waveCalls().push_back(std::string("play ") + path + " " + std::to_string(mode) + " " + std::to_string(volume));
    return 0;
}
inline int recordPause() {
    std::lock_guard<std::mutex> lk(waveMtx());
    waveCalls().push_back("pause");
    return 0;
}

// Holds the refresher of the one manager for the whole process.
inline RecordingWaiter& processWaiter() {
    static RecordingWaiter* w = new RecordingWaiter();
    return *w;
}

class AlarmTest : public OpTest {
protected:
    void SetUp() override {
        OpTest::SetUp();
        processWaiter();
        {
            std::lock_guard<std::mutex> lk(waveMtx());
            waveCalls().clear();
        }
        // Null fields keep their defaults.
        zel::misc::internal::HardwareHooks hooks{};
        hooks.playWave = &recordPlay;
        hooks.pauseWave = &recordPause;
        previousHooks_ = zel::misc::internal::installHardwareHooks(hooks);
        def_ = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
        ASSERT_NE(def_, nullptr);
        // The system tables (S_CFG holds the storage mode).
        zel::db::DBMgr::restore(false);
        mgr_ = zel::op::EventMgr::getInstance(&rt_);
        zel::op::internal::setEventRuntime(&rt_);
        zel::op::internal::resetEventMgr();
        ASSERT_TRUE(def_->execute(
            "CREATE TABLE IF NOT EXISTS S_EVENTS (EID INTEGER PRIMARY KEY, ENAME TEXT, CLSS INTEGER, WLVL INTEGER, "
            "RVAR TEXT, TRIC INTEGER, DYNC INTEGER, CMPR TEXT, ENTF INTEGER, ENTS INTEGER, ENTV TEXT, ENTR INTEGER, "
            "EVOI INTEGER, EVWV TEXT, INFO TEXT, WTHS TEXT, FONT TEXT, COLR TEXT, ECNT INTEGER, ECNV TEXT, "
            "ACCE INTEGER, ECTT INTEGER, ECTV TEXT, ACCT BIGINT, DELY INTEGER, ASKV TEXT, SAVE INTEGER, "
            "STAT INTEGER, ASKVAR TEXT)"))
            << def_->errMsg;
        // The manager made S_EVENTS in the first test's folder without it.
        def_->execute("ALTER TABLE S_EVENTS ADD COLUMN ASKVAR TEXT");
    }
    void TearDown() override {
        pump();
        zel::op::internal::resetEventMgr();
        pump();
        zel::misc::internal::installHardwareHooks(previousHooks_);
        OpTest::TearDown();
    }

    // Appends a definition; columns not given stay NULL.
    void addEvent(const std::map<std::string, std::string>& columns) {
        std::string names, values;
        for (const auto& c : columns) {
            names += (names.empty() ? "" : ", ") + c.first;
            values += (values.empty() ? "'" : ", '") + zel::util::StringUtil::sqlEsc(c.second) + "'";
        }
        ASSERT_TRUE(def_->execute("INSERT INTO S_EVENTS (" + names + ") VALUES (" + values + ")")) << def_->errMsg;
    }
    // A usual alarm: EID `eid` over `var`, TRIC 5 against `cmp`, SAVE on.
    void addAlarm(const std::string& eid, const std::string& var, const std::string& cmp,
                  std::map<std::string, std::string> more = {}) {
        std::map<std::string, std::string> row = {{"EID", eid},   {"ENAME", "alarm " + eid}, {"CLSS", "1"},
                                                  {"WLVL", "2"},  {"RVAR", var},             {"TRIC", "5"},
                                                  {"CMPR", cmp},  {"SAVE", "1"},             {"DELY", "0"}};
        for (const auto& m : more) row[m.first] = m.second;
        addEvent(row);
    }
    // Runs what is queued on this thread (deliveries, commits).
    static void pump() { zel::ZelLooper::currentLooper()->exec(0); }
    zel::op::EventTaskHandler* handler(const std::string& eid) {
        for (auto* h : zel::op::EventMgr::vct_Event_Handler)
            if (h->EID == eid) return h;
        return nullptr;
    }
    void byDay(bool on) { zel::util::KVUtil::setVal(zel::op::EventHelper::K_Event_IsByDay, on ? "1" : "0"); }
    std::vector<std::string> waves() {
        std::lock_guard<std::mutex> lk(waveMtx());
        return waveCalls();
    }

    zel::db::IDatabase* def_ = nullptr;
    zel::op::EventMgr* mgr_ = nullptr;

private:
    zel::misc::internal::HardwareHooks previousHooks_{};
};

}  // namespace zel_test
