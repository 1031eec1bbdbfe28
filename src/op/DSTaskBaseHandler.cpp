#include "op/DSTaskBaseHandler.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <map>
#include <string_view>
#include <vector>

#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "core/ZelSignal.h"
#include "core/ZelTask.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/SampleMgrHelper.h"
#include "op/internal/Console.h"
#include "op/internal/SampleSchema.h"
#include "op/internal/SampleStore.h"
#include "op/internal/SampleTaskState.h"
#include "type/TTable.h"
#include "type/Variant.h"
#include "type/internal/SqlName.h"
#include "util/DateUtil.h"
#include "util/Debug.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "util/internal/FloatText.h"

namespace zel {
namespace op {

using base::internal::Wiring;
using util::StringUtil;

namespace {

// Live-table columns before the value columns.
constexpr int kColSid = 0;
constexpr int kColStime = 1;
// The first value column.
constexpr int kColValues = 4;
// The most a save's batch keeps of its space for the next save.
constexpr size_t kKeptSaveBytes = 256 * 1024;
// How long destruction waits for the task's threads.
constexpr std::chrono::milliseconds kJoinBound(2000);

// The row counter a live-table row was taken with.
uint32_t rowCounter(const Variant& cell) {
    unsigned int counter = 0;
    // An SQL NULL cell reads as the text it shows, as the table's own
    // getters read it.
    if (cell.getType() == Variant::EMPTY)
        return static_cast<uint32_t>(StringUtil::safeStoll(cell.toString()));
    cell.get(counter);
    return counter;
}

// True for a live-table row not saved yet: its flag cell shows "0".
bool unsavedFlag(const Variant& cell) {
    if (cell.getType() != Variant::BOOL || cell.size() <= 0) return cell.toString() == "0";
    bool saved = true;
    cell.get(saved);
    return !saved;
}

// Adds the value to store of a value's text: an integer bound as a number
// when `integer` allows it and the text is one in its plainest decimal form
// (as the live table writes them), which the library stores as it would the
// text while saving the parse; otherwise the text.
void addStored(db::IDatabase::BoundRows& rows, std::string_view text, bool integer) {
    const char* first = text.data();
    const char* last = first + text.size();
    const char* digits = first + (first != last && *first == '-');
    long long value = 0;
    if (integer && digits != last && (*digits != '0' || (digits + 1 == last && digits == first))) {
        // A number beyond 64 bits stays text (the library stores it as it
        // would the text), never the 0 a failed parse leaves.
        const std::from_chars_result parsed = std::from_chars(first, last, value);
        if (parsed.ec == std::errc() && parsed.ptr == last) {
            rows.addInteger(value);
            return;
        }
    }
    rows.addText(text);
}

// A cell's text as toString gives it; a text cell's own, without a copy.
std::string_view cellText(const Variant& cell, std::string& scratch) {
    if (const char* text = cell.text()) return text;
    scratch = cell.toString();
    return scratch;
}

// Adds the row's STIME: a time cell's number as it is, without its text.
void addTime(db::IDatabase::BoundRows& rows, const Variant& cell, bool integer, std::string& scratch) {
    if (integer && cell.getType() == Variant::UINT64 && cell.size() > 0) {
        unsigned long long ms = 0;
        cell.get(ms);
        if (ms <= static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
            rows.addInteger(static_cast<long long>(ms));
            return;
        }
    }
    addStored(rows, cellText(cell, scratch), integer);
}

}  // namespace

struct DSTaskBaseHandler::Batch {
    explicit Batch(size_t width) : rows(width) {}
    // Where the rows were in the live table and their row counters, to find
    // them again: rows arrive at row 0 and leave at the end while the batch
    // is written, so a row has moved down by the number of rows taken since.
    uint64_t takenBefore = 0;
    std::vector<std::pair<int, uint32_t>> places;
    // STIME, TVAR, TVAL and the values of each row.
    db::IDatabase::BoundRows rows;
    // The columns whose values were read as integers where they could be.
    std::vector<char> integers;
};

// The ticker's own clock: the last save time is compared with the `now` the
// ticker hands to sendTick.
DSTaskBaseHandler::DSTaskBaseHandler(IRuntime* rt)
    : runtime(rt), lastSaveTime_(static_cast<uint64_t>(util::Util::getCurrentTimerMS(nullptr))),
      shared_(std::make_shared<internal::SampleTaskState>()) {}

DSTaskBaseHandler::~DSTaskBaseHandler() { shutdown(); }

void DSTaskBaseHandler::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    {
        // A reader holding either lock (a trend's background read, a table
        // paging) finishes with the live table first; one that looked the
        // task up and waits for a lock finds it gone once it gets it.
        std::lock_guard<internal::TaskLock> nav(shared_->nav);
        std::lock_guard<internal::TaskLock> live(shared_->live);
        shared_->gone = true;
    }
    shared_->startWait.stop();
    shared_->saverWait.stop();
    if (!shared_->waitThreads(kJoinBound))
        ZLOG(2, "sample [%s]: a thread of the task still runs after %lld ms", SID.c_str(),
             static_cast<long long>(kJoinBound.count()));
    // Waits for a save in progress; no thread reaches the task afterwards.
    shared_->bury();
    // Purges the queued calls of these connections too.
    if (pauseVar) pauseVar->changed.disconnect(this, &DSTaskBaseHandler::onPauseVarChanged);
    if (clearVar) clearVar->changed.disconnect(this, &DSTaskBaseHandler::onClearVarChanged);
    std::shared_ptr<data::TTable> share;
    {
        std::lock_guard<std::mutex> lk(tvMtx_);
        share = std::move(tvShare_);
    }
    tv_.store(nullptr, std::memory_order_release);
    internal::keepLiveTable(std::move(share));
}

std::shared_ptr<data::TTable> DSTaskBaseHandler::liveTableShare() const {
    std::lock_guard<std::mutex> lk(tvMtx_);
    return tvShare_;
}

void DSTaskBaseHandler::start(int) {}

void DSTaskBaseHandler::pause() {
    uint8_t running = kRunning;
    state_.compare_exchange_strong(running, kPaused, std::memory_order_acq_rel);
}

void DSTaskBaseHandler::resume() {
    uint8_t paused = kPaused;
    state_.compare_exchange_strong(paused, kRunning, std::memory_order_acq_rel);
}

bool DSTaskBaseHandler::startAfter(int delayS, std::function<void()> begin) {
    if (state() != kCreated || started_.exchange(true)) return false;
    createTVtable();
    std::shared_ptr<internal::SampleTaskState> state = shared_;
    internal::SampleTaskState::spawn(state, [state, this, delayS, begin = std::move(begin)] {
        if (delayS > 0 && state->startWait.wait(std::chrono::seconds(delayS)) == internal::StopWaiter::kStopped)
            return;
        // Handed to the task's thread as work the task owns, so its
        // destruction drops it if it has not run yet.
        state->whileAlive([&] { eventLooper()->enqueue(makeZelTask(zelOwnerOf(this), begin)); });
    });
    return true;
}

void DSTaskBaseHandler::connectPauseAndClear(bool pauseFirst) {
    if (pauseCtrl && pauseVar) {
        if (pauseFirst) onPauseVarChanged(nullptr, pauseVar);
        pauseVar->changed.connect(this, &DSTaskBaseHandler::onPauseVarChanged, CONNECT_QUEUED);
        if (!pauseFirst) onPauseVarChanged(nullptr, pauseVar);
    }
    if (clearCtrl && clearVar) {
        clearVar->changed.connect(this, &DSTaskBaseHandler::onClearVarChanged, CONNECT_QUEUED);
        const std::string text = clearVar->toStr(0);
        if (!text.empty()) lastClearValue = static_cast<int8_t>(StringUtil::safeStoi(text));
    }
}

void DSTaskBaseHandler::onPauseVarChanged(ZelObject*, IVariable* var) {
    if (!pauseCtrl || !var) return;
    if (StringUtil::safeStoi(var->toStr(0)) == pauseValue)
        pause();
    else
        resume();
}

void DSTaskBaseHandler::onClearVarChanged(ZelObject*, IVariable* var) {
    if (!clearCtrl || !var) return;
    const int v = StringUtil::safeStoi(var->toStr(0));
    if (v == lastClearValue) return;
    lastClearValue = static_cast<int8_t>(v);
    if (v != clearValue || !data::internal::isPlainSqlName(STBL)) return;
    // Between two batches of a save, never inside one.
    std::lock_guard<internal::TaskLock> nav(shared_->nav);
    db::IDatabase* db = getdb("", false);
    if (!db) return;
    if (internal::closeIfFileReplaced(db)) schemaHandle_ = nullptr;
    if (!db->execute("DELETE FROM " + STBL))
        ZLOG(2, "sample [%s]: stored rows not cleared: %s", SID.c_str(), db->errMsg.c_str());
    db->close();
}

internal::TaskLock& DSTaskBaseHandler::liveMutex() { return shared_->live; }

internal::TaskLock& DSTaskBaseHandler::navMutex() { return shared_->nav; }

void DSTaskBaseHandler::setScaling(IVariable* var, double factor, double offset) {
    std::lock_guard<std::mutex> lk(scalingMtx_);
    scaling_[var] = Scaling{factor, offset};
}

db::IDatabase* DSTaskBaseHandler::getdb(std::string date, bool mustExist) {
    return SampleMgrHelper::getSampleDB(SID, date, STOREPLACE, STOREFOLDER, mustExist, STORERULE);
}

void DSTaskBaseHandler::createTVtable() {
    if (liveTable()) return;
    auto* table = new data::TTable(STBL + "realtime", "SID", "STIME");
    table->setNotifier(false);
    table->addColumn("SID", "1", Variant::INT32);
    table->addColumn("STIME", std::to_string(util::DateUtil::getMsTimeStamp2()), Variant::UINT64);
    table->addColumn("TVAR", "", Variant::TEXT);
    table->addColumn("TVAL", "", Variant::TEXT);
    for (const auto& column : vars) table->addColumn("D" + std::to_string(column.first), "", Variant::TEXT);
    table->addColumn("SAVED", "0", Variant::BOOL);
    table->setNotifier(true);
    table->reserveRows(kLiveRows + 1);
    {
        std::lock_guard<std::mutex> lk(tvMtx_);
        tvShare_.reset(table);
    }
    tv_.store(table, std::memory_order_release);
}

std::string DSTaskBaseHandler::valueText(IVariable* var) {
    if (!var) return std::string();
    const uint8_t type = var->type();
    if (internal::isTextType(type)) return var->toStr(0);
    IVarManager* vm = Wiring::varManager();
    const std::string name = var->getName();
    bool scaled = false;
    Scaling scaling{1, 0};
    {
        std::lock_guard<std::mutex> lk(scalingMtx_);
        auto it = scaling_.find(var);
        if (it != scaling_.end()) {
            scaled = true;
            scaling = it->second;
        }
    }
    // A value that does not read as a number leaves an empty cell (NULL in
    // the file), never a made-up 0.
    if (scaled || type == 1 || type == 12) {
        float value = 0;
        if (!vm->getFloat(name, value, false)) return "";
        if (scaled) value = static_cast<float>(scaling.factor) * value + static_cast<float>(scaling.offset);
        return util::internal::floatText(value);
    }
    int value = 0;
    if (!vm->getInt(name, value, false)) return "";
    return std::to_string(value);
}

void DSTaskBaseHandler::takeRow(uint64_t stime, const std::string& tvar, const std::string& tval) {
    data::TTable* table = liveTable();
    if (!table) return;
    std::vector<std::string> row;
    row.reserve(vars.size() + 5);
    row.emplace_back();  // the row's number, given under the live lock below
    row.push_back(std::to_string(stime));
    row.push_back(tvar);
    row.push_back(tval);
    for (const auto& column : vars) row.push_back(valueText(column.second));
    row.push_back("0");
    {
        std::lock_guard<internal::TaskLock> lk(shared_->live);
        // Numbered under the lock: a save finds its rows again by this
        // number, so two takers (the ticker and a caller of its own) must
        // never hand out one number twice.
        row[0] = std::to_string(++rowCnt_);
        if (rowCnt_ > 1000000) rowCnt_ = 1;
        table->setNotifier(false);
        table->insertRow(0, row);
        ++taken_;
        ++unsaved_;
        if (table->size() > kLiveRows) {
            const int last = table->size() - 1;
            bool saved = false;
            table->getValue(last, kColValues + static_cast<int>(vars.size()), saved);
            if (!saved) {
                --unsaved_;
                ++dropped_;
            }
            table->delRow(last);
        }
        table->setNotifier(true);
    }
    table->notify();
}

bool DSTaskBaseHandler::writeBatch(const std::string& day, Batch& batch) {
    db::IDatabase* db = getdb(day, false);
    if (!db) {
        internal::consoleLine("[zel sample] the sample DB is null");
        return false;
    }
    // A file removed or replaced while its connection stayed open would
    // swallow the rows unseen: the rows go to the file now at the path.
    if (internal::closeIfFileReplaced(db)) schemaHandle_ = nullptr;
    // The schema is checked once per open connection of a file; a failed
    // batch checks it again.
    if (!db->getDb() || db->getDb() != schemaHandle_ || day != schemaDay_) {
        internal::createSampleTableAndViews(this, db);
        integerColumns_ = internal::integerColumns(this, db);
        schemaHandle_ = db->getDb();
        schemaDay_ = day;
    }
    // A column that does not take integers as integers (a file made when
    // its variable had another type) gets the text, as it always did.
    const size_t width = batch.rows.width();
    for (size_t c = 0; c < width; ++c) {
        if (!batch.integers[c] || (c < integerColumns_.size() && integerColumns_[c])) continue;
        for (size_t i = c; i < batch.rows.rows() * width; i += width) batch.rows.integerToText(i);
    }
    std::string columns = "STIME , TVAR , TVAL";
    std::string marks = "?,?,?";
    for (const auto& column : vars) {
        columns += " , D" + std::to_string(column.first);
        marks += ",?";
    }
    const bool ok = db->executeRows("INSERT INTO " + STBL + " (" + columns + ") values(" + marks + ")", batch.rows);
    if (!ok) {
        ZLOG(2, "sample [%s]: %d rows not saved, kept for the next save: %s", SID.c_str(),
             static_cast<int>(batch.rows.rows()), db->errMsg.c_str());
        schemaHandle_ = nullptr;
    }
    // The file the next save writes to stays open: closing the last
    // connection of a file checkpoints its write-ahead log into it, which
    // costs several times the batch (and a flash write) every minute. A
    // daily file of another day is closed at once.
    if (STORERULE != 0 && day != internal::dayText(util::DateUtil::today()))
        db->close();
    else
        openDay_ = day;
    return ok;
}

void DSTaskBaseHandler::closeStaleFile() {
    if (STORERULE == 0 || openDay_.empty() || openDay_ == internal::dayText(util::DateUtil::today())) return;
    if (db::IDatabase* db = db::DBMgr::isDbConnected(internal::sampleFilePath(SID, openDay_, STORERULE))) db->close();
    openDay_.clear();
}

void DSTaskBaseHandler::markSaved(const Batch& batch) {
    data::TTable* table = liveTable();
    std::lock_guard<internal::TaskLock> lk(shared_->live);
    const size_t saved = kColValues + vars.size();
    const uint64_t moved = taken_ - batch.takenBefore;
    int marked = 0;
    table->withRows([&](std::vector<data::TTable::Row>& rows) {
        for (const auto& place : batch.places) {
            const uint64_t r = static_cast<uint64_t>(place.first) + moved;
            if (r >= rows.size()) continue;  // dropped meanwhile
            data::TTable::Row& cells = rows[static_cast<size_t>(r)];
            if (cells.size() <= saved || rowCounter(cells[kColSid]) != place.second) continue;
            // A cell that held SQL NULL becomes a cell of its (flag) column.
            if (cells[saved].getType() == Variant::EMPTY) cells[saved].setType(Variant::BOOL);
            cells[saved].set(true);
            ++marked;
        }
    });
    unsaved_ -= marked;
}

bool DSTaskBaseHandler::saveToDB() {
    data::TTable* table = liveTable();
    if (!table) {
        internal::consoleLine("[zel sample] no tableview.");
        return true;
    }
    if (!data::internal::isPlainSqlName(STBL)) {
        ZLOG(2, "sample [%s]: table name [%s] refused", SID.c_str(), STBL.c_str());
        return false;
    }
    std::vector<bool> textColumn;
    for (const auto& column : vars) textColumn.push_back(column.second && internal::isTextType(column.second->type()));

    std::lock_guard<internal::TaskLock> nav(shared_->nav);
    closeStaleFile();
    if (const int dropped = dropped_.exchange(0))
        ZLOG(2, "sample [%s]: %d unsaved rows dropped from the full live table since the last save", SID.c_str(),
             dropped);
    // Unsaved rows, newest first, grouped by the file they belong in: one
    // group for a single file, one per local day of STIME for daily files.
    // Keyed by yyyymmdd, so the oldest day comes first.
    std::map<std::string, Batch> groups;
    {
        std::lock_guard<internal::TaskLock> lk(shared_->live);
        const size_t saved = kColValues + vars.size();
        const size_t width = saved - kColStime;
        // Integers are worth parsing only for columns the open file stores
        // them in as integers (all of them before the first open).
        std::vector<char> integer(width, 1);
        for (size_t c = 0; c < width; ++c) {
            const size_t cell = c + kColStime;
            if (cell > kColStime && (cell < static_cast<size_t>(kColValues) || textColumn[cell - kColValues]))
                integer[c] = 0;
            else if (c < integerColumns_.size())
                integer[c] = integerColumns_[c];
        }
        // Room for the texts of a row: a float's round-trip text is at
        // most 15 characters.
        size_t textBytes = 0;
        for (size_t c = 0; c < width; ++c) textBytes += integer[c] ? 0 : 16;
        std::string scratch;
        table->withRows([&](std::vector<data::TTable::Row>& rows) {
            Batch* batch = nullptr;
            std::string batchDay;
            for (size_t r = 0; r < rows.size(); ++r) {
                const data::TTable::Row& cells = rows[r];
                if (cells.size() <= saved || !unsavedFlag(cells[saved])) break;
                // Rows of one day follow each other: the map is searched
                // only where the day changes. The day comes from the row's
                // time, so the row is added once its batch is known.
                const Variant& time = cells[kColStime];
                std::string day;
                if (STORERULE != 0) {
                    unsigned long long ms = 0;
                    if (time.getType() == Variant::UINT64 && time.size() > 0)
                        time.get(ms);
                    else
                        ms = static_cast<unsigned long long>(StringUtil::safeStoll(time.toString()));
                    day = internal::dayTextOf(ms);
                }
                if (!batch || day != batchDay) {
                    auto made = groups.try_emplace(day, width);
                    batch = &made.first->second;
                    if (made.second && keptBatch_) {
                        *batch = std::move(*keptBatch_);
                        keptBatch_.reset();
                        batch->rows.clear(width);
                        batch->places.clear();
                    }
                    batch->takenBefore = taken_;
                    if (batch->rows.rows() == 0) {
                        const size_t expected =
                            std::min(rows.size(), static_cast<size_t>(std::max(unsaved_.load(), 1)));
                        batch->integers = integer;
                        batch->rows.reserve(expected, expected * textBytes);
                        batch->places.reserve(expected);
                    }
                    batchDay = std::move(day);
                }
                batch->places.emplace_back(static_cast<int>(r), rowCounter(cells[kColSid]));
                db::IDatabase::BoundRows& values = batch->rows;
                addTime(values, time, integer[0], scratch);
                for (size_t c = kColStime + 1; c < saved; ++c) {
                    const std::string_view text = cellText(cells[c], scratch);
                    // An empty numeric value is NULL: the column's affinity
                    // would keep '' as text, which aggregates would count.
                    if (c >= static_cast<size_t>(kColValues) && text.empty() && !textColumn[c - kColValues])
                        values.addNull();
                    else
                        addStored(values, text, integer[c - kColStime]);
                }
            }
        });
    }
    if (groups.empty()) return true;
    // Oldest day first, stopping at the first failure: the saved rows then
    // stay older than every unsaved one, which the next save relies on when
    // it stops at the first saved row.
    bool ok = true;
    for (auto& group : groups) {
        ok = writeBatch(group.first, group.second);
        if (!ok) break;
        markSaved(group.second);
    }
    Batch& spent = groups.begin()->second;
    if (spent.rows.capacityBytes() <= kKeptSaveBytes) keptBatch_ = std::make_unique<Batch>(std::move(spent));
    return ok;
}

}  // namespace op
}  // namespace zel
