/*
 * Turns changes of a watched variable into alarm raises and ends and records both in the event
 * log. A handler is filled by load and connected to RVAR by start; then captureChange notes value
 * and time on the writing thread and queues evaluate for the handlers' thread, where
 * conditionHolds and the active flag choose raiseAt, endAt or neither. The manual routes
 * execTrigger, resetTrigger and confirm reach raiseAt or endAt without testing the condition. A
 * raise leaves triggerTime, lastLid and raiseDay_ behind, from which endAt works out the duration
 * and finds the log row to complete.
 */
#include "op/EventTaskHandler.h"

#include <cmath>
#include <cstdlib>
#include <thread>

#include "base/Constants.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "core/ZelLooper.h"
#include "core/ZelSignal.h"
#include "core/ZelTask.h"
#include "db/IDatabase.h"
#include "misc/WavePlayer.h"
#include "op/EventHelper.h"
#include "op/EventMgr.h"
#include "op/internal/EventTxn.h"
#include "type/TTable.h"
#include "util/DateUtil.h"
#include "util/Debug.h"
#include "util/StringUtil.h"

namespace zel {
namespace op {

using base::internal::Wiring;
using util::StringUtil;

// Static, so one handler's raise or end excludes those of the other handlers while counters,
// variables and log rows change together.
std::mutex EventTaskHandler::mutexEvent;

namespace {

IVariable* lookupVar(const std::string& name) { return Wiring::varManager()->get(name); }

// Optional minus, then digits only.
bool isIntegerText(const std::string& text) {
    // A lone "-" or an empty text leaves i at the end and fails below; "-12" passes, "+5" does
    // not.
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// Empty text stands for "no row", so callers can't tell it from an empty cell.
std::string firstCellOf(db::IDatabase* db, const std::string& sql) {
    data::TTable t("", "", "");
    db->query(sql, &t);
    return t.size() > 0 ? t.getValue(0, 0) : std::string();
}

// Milliseconds as seconds with six decimals ("%f" of ms / 1000), without the
// process locale.
std::string secondsText(uint64_t ms) {
    // The remainder is padded to three digits: 61005 ms gives "61" and "005", hence "61.005000";
    // unpadded it would read as 61.5 seconds.
    return std::to_string(ms / 1000) + "." + StringUtil::snprintf("%03u", static_cast<unsigned>(ms % 1000)) + "000";
}

// Decides how the texts of value and comparison are parsed before comparing; with None the
// condition never holds.
enum class CondKind { Signed, Unsigned, Float, Text, None };

CondKind condKindOf(uint8_t type) {
    switch (type) {
    case 0: case 3: case 10: case 15: case 16: case 18: case 19:
        return CondKind::Signed;
    case 11: case 14: case 17:
        return CondKind::Unsigned;
    case 1: case 12:
        return CondKind::Float;
    case 2: case 13:
        return CondKind::Text;
    default:
        return CondKind::None;
    }
}

// Codes 0 to 3 test v against zero and ignore c; 4 to 9 compare the two. An unknown code is false,
// so such a definition does not raise through evaluate.
template <class T>
bool compareNumbers(int tric, T v, T c) {
    switch (tric) {
    case 0: case 3: return v == 0;
    case 1: case 2: return v != 0;
    case 4: return v < c;
    case 5: return v > c;
    case 6: return v == c;
    case 7: return v >= c;
    case 8: return v <= c;
    case 9: return v != c;
    default: return false;
    }
}

bool compareFloats(int tric, float v, float c) {
    // Differences below 1e-6 count as equal, so the ordered cases first ask for a real difference
    // and then for its sign. With v = 20.5 and c = 21, d is -0.5: codes 4, 8 and 9 hold, 5, 6 and
    // 7 do not.
    const float d = v - c;
    const double ad = std::fabs(static_cast<double>(d));
    const double dd = static_cast<double>(d);
    switch (tric) {
    case 0: case 3: return std::fabs(static_cast<double>(v)) < 1e-6;
    case 1: case 2: return std::fabs(static_cast<double>(v)) >= 1e-6;
    case 4: return ad >= 1e-6 && dd <= 1e-6;
    case 5: return ad >= 1e-6 && dd > 1e-6;
    case 6: return ad < 1e-6;
    case 7: return ad < 1e-6 || dd > 1e-6;
    case 8: return ad < 1e-6 || dd <= 1e-6;
    case 9: return ad >= 1e-6;
    default: return false;
    }
}

bool compareTexts(int tric, const std::string& v, const std::string& c) {
    switch (tric) {
    // Just "0" and the empty text count as off; "0.0" counts as on. The ordered codes below
    // compare character by character, so "10" is less than "9".
    case 0: case 3: return v == "0" || v.empty();
    case 1: case 2: return !(v == "0" || v.empty());
    case 4: return v < c;
    case 5: return v > c;
    case 6: return v == c;
    case 7: return !(v < c);
    case 8: return !(v > c);
    case 9: return v != c;
    default: return false;
    }
}

void writeAs(EventTaskHandler* sender, IVariable* var, const std::string& text) {
    // Names the handler as the sender, which lets captureChange and evaluate recognise its own
    // writes and skip them.
    if (var) var->setWith(sender, text);
}

void markChanged() {
    // Asks for an existing manager, so that a raise or end never creates one.
    if (EventMgr* mgr = EventMgr::existing()) {
        mgr->dataChanged.store(true, std::memory_order_seq_cst);
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
}

const char* const kCountStanding = "SELECT COUNT(EID) AS C1 FROM S_EVENTS WHERE STAT='1';";

}  // namespace

// The constructing thread becomes the handlers' thread: onHandlersThread compares against it, so a
// handler must be built where its alarm writes belong.
EventTaskHandler::EventTaskHandler(IRuntime* rt) : runtime(rt), home_(std::this_thread::get_id()) {}

EventTaskHandler::~EventTaskHandler() {
    // Also drops the captured changes still queued.
    if (RVAR && connected_) RVAR->changed.disconnect(this, &EventTaskHandler::captureChange);
}

// Resolves variables by name and restores the counters, but connects nothing; changes are not
// captured until start. A switched-off option leaves its variable unresolved, so users test both
// the flag and the pointer.
void EventTaskHandler::load(const std::vector<KV_Str_Str>& row) {
    auto text = [&row](const char* key) { return util::KVUtil::getVal(row, key); };
    auto number = [&text](const char* key) { return StringUtil::safeStoi(text(key)); };
    EID = text("EID");
    ENAME = text("ENAME");
    CLSS = static_cast<uint8_t>(number("CLSS"));
    WLVL = static_cast<uint8_t>(number("WLVL"));
    TRIC = static_cast<int8_t>(number("TRIC"));
    DYNC = number("DYNC") != 0;
    CMPR = text("CMPR");
    ENTF = number("ENTF") != 0;
    ENTS = number("ENTS") != 0;
    ENTR = number("ENTR") != 0;
    EVOI = number("EVOI") != 0;
    EVWV = text("EVWV");
    INFO = text("INFO");
    FONT = text("FONT");
    COLR = text("COLR");
    ECNT = number("ECNT") != 0;
    ECTT = number("ECTT") != 0;
    ASKV = text("ASKV");

    RVAR = lookupVar(text("RVAR"));
    // With DYNC set, CMPR is the name of a variable read at each evaluation; otherwise it is the
    // literal to compare with, and an empty one becomes "0".
    if (DYNC)
        CMPRVAR = lookupVar(CMPR);
    else if (CMPR.empty())
        CMPR = "0";
    if (ENTF) ENTV = lookupVar(text("ENTV"));
    if (ECNT) ECNV = lookupVar(text("ECNV"));
    if (ECTT) ECTV = lookupVar(text("ECTV"));
    const std::string askVar = text("ASKVAR");
    if (!askVar.empty()) ASKVAR = lookupVar(askVar);

    std::vector<std::string> names;
    StringUtil::split(text("WTHS"), ",", names);
    // A name that resolves to null stays in the map, so its placeholder is replaced by empty text
    // instead of showing up in the message.
    for (const std::string& name : names) watches[name] = lookupVar(name);

    // The stored totals are read before they are mirrored, so the variables continue from the
    // saved count and milliseconds.
    ACCE = number("ACCE");
    ACCT = static_cast<uint64_t>(std::strtoull(text("ACCT").c_str(), nullptr, 10));
    if (ECNT && ECNV) writeAs(this, ECNV, std::to_string(ACCE));
    if (ECTT && ECTV) writeAs(this, ECTV, std::to_string(ACCT));

    DELY = StringUtil::safeStoll(text("DELY"));
    if (DELY < 0) {
        // Compared unsigned, a negative delay would keep the alarm silent for good.
        ZLOG(2, "alarm [%s]: DELY %lld below 0 counts as 0", EID.c_str(), static_cast<long long>(DELY));
        DELY = 0;
    }
    SAVE = number("SAVE") != 0;
    // The id goes unquoted into the log's SQL, hence the digits test. Such an alarm still raises,
    // ends, sounds and writes its variables, but gets no connection and leaves the standing count
    // alone.
    if (!isIntegerText(EID)) ZLOG(2, "alarm [%s]: the id is not an integer, nothing is logged", EID.c_str());
}

void EventTaskHandler::start() {
    // Works once per handler; after a pause, resume is the way back. Nothing is evaluated here,
    // and startTime is the moment DELY counts from.
    if (state != kCreated) return;
    // Direct: the value is taken on the writing thread, the moment it changes.
    if (RVAR && !connected_)
        connected_ = RVAR->changed.connect(this, &EventTaskHandler::captureChange, CONNECT_DIRECT);
    state = kRunning;
    startTime = util::DateUtil::getMsTimeStamp2();
}

void EventTaskHandler::pause() {
    // A standing alarm keeps its active flag and triggerTime. Changes are still captured, but
    // evaluate checks the state when the task runs and drops them.
    if (state == kRunning) state = kPaused;
}

void EventTaskHandler::resume() {
    // Changes dropped during the pause are not replayed, and startTime stays, so the delay does
    // not begin again.
    if (state == kPaused) state = kRunning;
}

bool EventTaskHandler::onHandlersThread(std::function<void()> work) {
    // True tells the caller to do the work itself, now; false means it has been queued. Running it
    // in both cases would apply a raise or end twice.
    if (std::this_thread::get_id() == home_) return true;
    // The transaction of the alarm writes belongs to the handlers' thread:
    // begun anywhere else it would never be committed.
    eventLooper()->enqueue(makeZelTask(zelOwnerOf(this), std::move(work)));
    return false;
}

bool EventTaskHandler::checkTriggering() {
    // A pure query on the present value: neither active nor the log is touched.
    return RVAR && conditionHolds(RVAR->toStr(0), util::DateUtil::getMsTimeStamp2());
}

bool EventTaskHandler::conditionHolds(const std::string& value, uint64_t at) {
    // DELY is in seconds, the times in ms: with DELY 5 and startTime 1000000, a change at 1004999
    // is still held back and one at 1005000 is tested.
    if (at - startTime < static_cast<uint64_t>(DELY) * 1000) return false;
    if (!RVAR) return false;
    // The comparison value is read now, while `value` may have been captured earlier. A missing
    // variable gives empty text, which the numeric kinds read as 0.
    const std::string cmp = DYNC ? (CMPRVAR ? CMPRVAR->toStr(0) : std::string()) : CMPR;
    switch (condKindOf(RVAR->type())) {
    case CondKind::Signed:
        // Parsing stops at the first character that doesn't fit: "12.7" compares as 12, and text
        // without a number as 0.
        return compareNumbers<long long>(TRIC, std::strtoll(value.c_str(), nullptr, 10),
                                         std::strtoll(cmp.c_str(), nullptr, 10));
    case CondKind::Unsigned:
        // Both sides are cut to 32 bits, so "-1" compares as 4294967295.
        return compareNumbers<uint32_t>(TRIC, static_cast<uint32_t>(std::strtoull(value.c_str(), nullptr, 10)),
                                        static_cast<uint32_t>(std::strtoull(cmp.c_str(), nullptr, 10)));
    case CondKind::Float: {
        float v = 0, c = 0;
        if (!StringUtil::safeStof(value, v)) v = 0;
        if (!StringUtil::safeStof(cmp, c)) c = 0;
        return compareFloats(TRIC, v, c);
    }
    case CondKind::Text:
        return compareTexts(TRIC, value, cmp);
    case CondKind::None:
        break;
    }
    return false;
}

void EventTaskHandler::captureChange(ZelObject* sender, IVariable* var) {
    // Its own writes (the acknowledgement's ASKV) are not changes to evaluate.
    if (sender == static_cast<ZelObject*>(this) || !var) return;
    // Value and time are taken before queuing: a short pulse 0, 1, 0 yields two tasks with their
    // own values, even when the looper gets to them after the variable is back at 0.
    const std::string value = var->toStr(0);
    const uint64_t at = util::DateUtil::getMsTimeStamp2();
    eventLooper()->enqueue(
        makeZelTask(zelOwnerOf(this), [this, sender, value, at] { evaluate(sender, value, at); }));
}

void EventTaskHandler::onDataChanged(ZelObject* sender, IVariable*) {
    // Reads RVAR whichever variable was reported, so that a change of the comparison variable can
    // use this route too.
    const std::string value = RVAR ? RVAR->toStr(0) : std::string();
    const uint64_t at = util::DateUtil::getMsTimeStamp2();
    if (onHandlersThread([this, sender, value, at] { evaluate(sender, value, at); })) evaluate(sender, value, at);
}

void EventTaskHandler::evaluate(ZelObject* sender, const std::string& value, uint64_t at) {
    if (sender == static_cast<ZelObject*>(this) || state != kRunning) return;
    if (EventMgr* mgr = EventMgr::existing()) mgr->rebind();
    // Acts on transitions alone. With code 5 and a limit of 80, the values 75, 85, 90, 70 give
    // nothing, a raise, nothing, an end.
    if (conditionHolds(value, at)) {
        if (!active) raiseAt(at);
    } else if (active) {
        endAt(at);
    }
}

void EventTaskHandler::onCompareVarDataChanged(ZelObject* sender, IVariable* var) { onDataChanged(sender, var); }

std::string EventTaskHandler::replaceWatches() {
    // Works on a copy, so INFO keeps its placeholders for the next raise: "Level <T1>" with T1 at
    // 85 becomes "Level 85".
    std::string message = INFO;
    for (const auto& w : watches)
        message = StringUtil::replace(message, "<" + w.first + ">", w.second ? w.second->toStr(0) : std::string());
    return message;
}

void EventTaskHandler::createDbtable(db::IDatabase* db) {
    EventHelper::createEventTablesAndViews(db, internal::eventLogManager());
}

// Lock order: a connection's lock (held by an open alarm transaction across
// raises) before mutexEvent; the connections are obtained before either.
void EventTaskHandler::execTrigger() {
    // Taken before a possible hand-over, so a queued raise keeps the time of the call. Neither
    // state nor active is checked: calling this for a standing alarm counts and logs another
    // raise.
    const uint64_t at = util::DateUtil::getMsTimeStamp2();
    if (onHandlersThread([this, at] { raiseAt(at); })) raiseAt(at);
}

void EventTaskHandler::resetTrigger(bool) {
    const uint64_t at = util::DateUtil::getMsTimeStamp2();
    if (onHandlersThread([this, at] { endAt(at); })) endAt(at);
}

// `at`: when the condition began, the time of the log row and of the raise.
void EventTaskHandler::raiseAt(uint64_t at) {
    std::string standing;
    bool counted = false;
    const std::string day = internal::eventToday();
    // Without a connection the raise still updates the count, the variables and the sound; just
    // the database steps are skipped.
    db::IDatabase* db = isIntegerText(EID) ? internal::alarmConnection("", true) : nullptr;
    if (!db) ZLOG(2, "%s", "connect event database fail.");
    {
        // One unit: the refresher's commit lands before or after it.
        std::unique_lock<std::recursive_mutex> unit;
        if (db) unit = std::unique_lock<std::recursive_mutex>(db->connectionLock());
        std::lock_guard<std::mutex> lk(mutexEvent);
        active = true;
        // Incremented before its uses, so the variable, S_EVENTS and the current-alarm row show
        // the same number.
        ++ACCE;
        if (ECNT && ECNV) writeAs(this, ECNV, std::to_string(ACCE));
        // Watched variables are read as the raise runs, which may be later than `at`.
        const std::string message = replaceWatches();
        const std::string user = lookupVar(constant::SysVar::UserName)->toStr(0);
        const uint64_t now = at;
        if (db) {
            // Must come before the first write, so that the statements below share one commit.
            internal::joinAlarmTransaction(db, day);
            db->execute("UPDATE S_EVENTS SET ACCE = '" + std::to_string(ACCE) + "', STAT = '1' WHERE EID = '" + EID +
                        "';");
            if (SAVE) {
                const std::string nowText = std::to_string(now);
                const std::string head = EID + ",?," + nowText + "," + std::to_string(CLSS) + "," +
                                         std::to_string(WLVL);
                // Name, message and user are bound as values, so a quote in them can't end the SQL
                // text. Their order follows the columns: ENME, MEMO, UNME.
                db->executeRows("INSERT INTO S_EVENTLOG(EID,ENME,LTIME,CLSS,WLVL,ACTN,MEMO,UNME,EXT1,EXT2) VALUES(" +
                                    head + ",'触发',?,?,'','');",
                                {{ENAME, message, user}});
                // Read back on the same connection, which sees the row just inserted; endAt finds
                // the row by this number.
                const std::string lid = firstCellOf(db, "SELECT MAX(LID) FROM S_EVENTLOG WHERE EID=" + EID + ";");
                if (!lid.empty()) lastLid = StringUtil::safeStoi(lid);
                // Here UNME comes before MEMO, so the bound values are name, user, message, unlike
                // the insert above.
                db->executeRows("REPLACE INTO S_WARNING_V_TMP (EID,ENAME,ACCE,ACCT,LTIME,UNME,MEMO,CLSS,WLVL,EXT1,"
                                "EXT2,MS) VALUES (" +
                                    EID + ",?,'" + std::to_string(ACCE) + "','" + secondsText(ACCT) + "',datetime(" +
                                    nowText + " / 1000, 'unixepoch', 'localtime'),?,?," + std::to_string(CLSS) + "," +
                                    std::to_string(WLVL) + ",'',''," + nowText + ")",
                                {{ENAME, user, message}});
            }
            // Counted after the update, so this alarm is included although the transaction may
            // still be open.
            standing = firstCellOf(db, kCountStanding);
            counted = true;
        }
        // A nonzero triggerTime marks a standing raise for endAt, and raiseDay_ tells it which
        // day's file holds the row.
        triggerTime = at;
        raiseDay_ = day;
        if (ENTF && ENTV) writeAs(this, ENTV, ENTS ? "1" : "0");
        if (EVOI && !EVWV.empty()) misc::WavePlayer::playWave("./images/" + EVWV, 0, 100);
        markChanged();
    }
    // After the connection's lock: the count's listeners may touch the log.
    if (counted) lookupVar(constant::SysVar::WarningQty)->set(standing);
}

// `at`: when the condition ended, the end of the row's duration.
void EventTaskHandler::endAt(uint64_t at) {
    std::string standing;
    bool counted = false;
    const std::string today = internal::eventToday();
    const bool logged = isIntegerText(EID);
    // False for a reset without a raise: no time is added and no log row touched, but STAT is
    // still cleared. For a standing alarm with ACCT 5000, raised at 100000 and ended at 103500,
    // the new total is 8500.
    const bool wasStanding = triggerTime != 0;
    const uint64_t now = at;
    // A clock set back while the alarm stood adds nothing.
    const uint64_t acct = wasStanding ? ACCT + (now > triggerTime ? now - triggerTime : 0) : ACCT;
    // The raise's row lies in the file of the raise's day; in daily mode
    // that is yesterday's file for an alarm standing across midnight.
    const std::string rowDay = raiseDay_.empty() ? today : raiseDay_;
    // The paths are compared as well as the days: when both days lead to the same file, the row is
    // completed in the ordinary alarm transaction below.
    const bool otherFile = SAVE && wasStanding && logged && rowDay != today &&
                           EventHelper::getPathOfEventDB(rowDay) != EventHelper::getPathOfEventDB("");
    // Has to run before the statement below, which reads EXT1 back. LTIME 100000 and an end at
    // 103500 store 3500 ms here, and 3.5 seconds in the current-alarm row.
    const std::string duration = "UPDATE S_EVENTLOG SET EXT1=" + std::to_string(now) +
                                 "-LTIME WHERE LID=" + std::to_string(lastLid);
    const std::string current = "UPDATE S_WARNING_V_TMP SET ACCT=" + secondsText(acct) +
                                ", EXT1=(SELECT EXT1/1000.0 FROM S_EVENTLOG WHERE LID=" + std::to_string(lastLid) +
                                ") WHERE EID=" + EID;
    if (otherFile) {
        // That file is done with: its row is completed and committed at once.
        if (db::IDatabase* rowDb = internal::alarmConnection(rowDay, false)) {
            std::lock_guard<std::recursive_mutex> unit(rowDb->connectionLock());
            rowDb->begin_transaction();
            rowDb->execute(duration);
            rowDb->execute(current);
            rowDb->commit_transaction();
        } else {
            ZLOG(2, "alarm [%s]: the file of %s is gone, its row keeps no duration", EID.c_str(), rowDay.c_str());
        }
    }
    db::IDatabase* db = logged ? internal::alarmConnection("", true) : nullptr;
    if (!db) ZLOG(2, "%s", "connect event database fail.");
    {
        std::unique_lock<std::recursive_mutex> unit;
        if (db) unit = std::unique_lock<std::recursive_mutex>(db->connectionLock());
        std::lock_guard<std::mutex> lk(mutexEvent);
        active = false;
        ACCT = acct;
        if (wasStanding && ECTT && ECTV) writeAs(this, ECTV, std::to_string(ACCT));
        // Cleared once the total is taken, so a second end adds no time.
        triggerTime = 0;
        if (db) {
            internal::joinAlarmTransaction(db, today);
            db->execute("UPDATE S_EVENTS SET ACCT = '" + std::to_string(ACCT) + "', STAT = '0' WHERE EID = '" + EID +
                        "';");
            if (SAVE && wasStanding && !otherFile) {
                db->execute(duration);
                db->execute(current);
            }
        }
        // ENTS sets the polarity: when set, a raise writes "1" and the end "0", otherwise the
        // reverse. Without ENTR the variable keeps the raise's value.
        if (ENTF && ENTR && ENTV) writeAs(this, ENTV, ENTS ? "0" : "1");
        if (EVOI && !EVWV.empty()) misc::WavePlayer::Pause();
        markChanged();
        if (db) {
            standing = firstCellOf(db, kCountStanding);
            counted = true;
        }
        raiseDay_.clear();
    }
    if (counted) lookupVar(constant::SysVar::WarningQty)->set(standing);
}

void EventTaskHandler::confirm() {
    const uint64_t at = util::DateUtil::getMsTimeStamp2();
    auto apply = [this, at] {
        // Written with this handler as sender, so the change isn't evaluated and the alarm has to
        // be ended explicitly below. If the condition still holds at a later change, the alarm
        // raises again.
        if (!ASKV.empty() && RVAR) RVAR->setWith(this, ASKV);
        endAt(at);
    };
    if (onHandlersThread(apply)) apply();
}

}  // namespace op
}  // namespace zel
