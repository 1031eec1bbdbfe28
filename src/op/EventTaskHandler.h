#pragma once
// One alarm: watches one variable, tests the alarm condition at each change
// of it, and when the condition starts or ends counts, writes the event log
// (EventHelper), recounts the standing alarms into "$warnqty", writes the
// optional output variables and starts or pauses the alarm sound.
//
// Built by EventMgr::load from one row of S_EVENTS and owned by the manager.
// A handler lives on the thread that called load (normally the user-interface
// thread, the handlers' thread): it is deleted there, and every raise and end
// runs there. A change of the alarm variable is captured when it happens
// (value and time, on the writing thread) and evaluated there in order, so a
// condition that rises and falls before that thread runs is still logged as
// a raise and an end. Calls from other threads (an acknowledgement from a
// worker) are carried over to that thread and applied there, in call order.
//
// Event-log writes: a raise and an end obtain and prepare their connection
// first, then run their statements as one unit under the connection's lock,
// inside the alarm transaction of the handlers' thread (EventMgr), so no
// commit ever splits one of them. Text values are bound, never pasted.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/KVUtil.h"
#include "core/ZelObject.h"

namespace zel {

class IRuntime;
class IVariable;

namespace db {
class IDatabase;
}

namespace op {

class EventTaskHandler : public ZelObject {
public:
    enum State : uint8_t { kCreated = 0, kRunning = 1, kPaused = 2 };

    explicit EventTaskHandler(IRuntime* runtime);
    // Disconnects from the alarm variable.
    ~EventTaskHandler() override;

    // Fills the handler from one S_EVENTS row (column, text): texts copied,
    // integers read with safeStoi, variables looked up (unknown names give
    // "$null"), the counters mirrored into ECNV/ECTV. A DELY below 0 counts
    // as 0 (WARN).
    void load(const std::vector<KV_Str_Str>& row);

    // Connects the change slot (queued, once) and starts running: 0 -> 1.
    void start();
    void pause();   // 1 -> 2
    void resume();  // 2 -> 1
    bool isPaused() const { return state == kPaused; }

    // The alarm condition for the variable's current value.
    bool checkTriggering();
    // Raise and end, now; the argument of resetTrigger is not examined.
    // Called elsewhere than on the handlers' thread, they run there later.
    void execTrigger();
    void resetTrigger(bool flag = false);
    // Evaluates the variable's current value now: its own writes and any
    // state but running are ignored; waiting view bindings are retried
    // first. Called elsewhere than on the handlers' thread, the value is
    // taken now and evaluated there later.
    void onDataChanged(ZelObject* sender, IVariable* var);
    // The same; nothing connects it.
    void onCompareVarDataChanged(ZelObject* sender, IVariable* var);
    // The application's acknowledgement: ASKV into the alarm variable (as
    // this handler), then the alarm ends. From another thread it is carried
    // to the handlers' thread.
    void confirm();
    // INFO with every "<name>" of a watched variable replaced by its text.
    std::string replaceWatches();
    // Makes sure the tables and views of `db` exist (EventHelper).
    void createDbtable(db::IDatabase* db);

    // Held by every raise and every end of every alarm.
    static std::mutex mutexEvent;

    std::string EID;
    std::string ENAME;
    uint8_t CLSS = 0;
    uint8_t WLVL = 0;
    IVariable* RVAR = nullptr;
    int8_t TRIC = 0;
    bool DYNC = false;
    std::string CMPR;
    IVariable* CMPRVAR = nullptr;
    bool ENTF = false;
    IVariable* ENTV = nullptr;
    bool ENTS = false;
    bool ENTR = false;
    bool EVOI = false;
    std::string EVWV;
    std::string INFO;
    std::map<std::string, IVariable*> watches;
    std::string FONT;
    std::string COLR;
    bool ECNT = false;
    IVariable* ECNV = nullptr;
    int32_t ACCE = 0;
    bool ECTT = false;
    IVariable* ECTV = nullptr;
    uint64_t ACCT = 0;
    int64_t DELY = 0;
    std::string ASKV;
    IVariable* ASKVAR = nullptr;
    bool SAVE = false;
    bool active = false;
    IRuntime* runtime = nullptr;
    uint8_t state = kCreated;
    uint64_t triggerTime = 0;
    uint64_t startTime = 0;
    int32_t lastLid = -1;

private:
    // Direct slot of the alarm variable, on the writing thread: takes the
    // value and the time and queues their evaluation to this handler.
    void captureChange(ZelObject* sender, IVariable* var);
    // One change of the alarm variable to `value` at `at` (ms since 1970).
    void evaluate(ZelObject* sender, const std::string& value, uint64_t at);
    bool conditionHolds(const std::string& value, uint64_t at);
    void raiseAt(uint64_t at);
    void endAt(uint64_t at);
    // True on the handlers' thread; elsewhere queues `work` there (dropped
    // with the handler) and gives false.
    bool onHandlersThread(std::function<void()> work);

    // The day (yyyymmdd) whose file holds the row of the current raise.
    std::string raiseDay_;
    bool connected_ = false;
    // The handlers' thread: the one that made the handler.
    std::thread::id home_;
};

}  // namespace op
}  // namespace zel
