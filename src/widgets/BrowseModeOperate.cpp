/*
 * Pages and zooms through stored trend samples with three windows: the shown one and its two
 * neighbours. enterBrowseMode places them around the latest sample and a background job fills them
 * by SQL; results reach the chart through tasks posted to the user-interface looper. Paging swaps
 * the windows' roles and reloads the one that drops out. A load holds its window's mutex from
 * start to end, so the user-interface thread tries that lock instead of waiting for it. Threads
 * and tasks share the State through a shared_ptr, so a late one can finish after release.
 */
#include "widgets/BrowseModeOperate.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>
#include <utility>

#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "base/IDialog.h"
#include "core/ZelLooper.h"
#include "core/ZelTask.h"
#include "db/IDatabase.h"
#include "type/TTable.h"
#include "type/TVchar.h"
#include "util/DateUtil.h"
#include "util/Debug.h"
#include "util/StringUtil.h"
#include "widgets/HistoryTrendAlive.h"
#include "widgets/ZELHistoryTrend.h"
#include "widgets/ZELLabel.h"
#include "widgets/internal/BrowseLauncher.h"

namespace zel {

using util::StringUtil;

namespace {

constexpr const char* kLoading = "loading...";
// The same number that makeQuerySql's COALESCE writes for a time slot without a sample; the two
// must change together.
constexpr int32_t kNoSample = 2147483647;

}  // namespace

// ------------------------------------------------------------ one window

BrowseModeInfo::BrowseModeInfo() : endTime(static_cast<int64_t>(util::DateUtil::getMsTimeStamp2())) {}

BrowseModeInfo::~BrowseModeInfo() = default;

// Builds an even time grid ending at the last sample not later than endTime, then left-joins the
// samples on exact time, so a slot without one still gives a row. Samples from 8000 to 10000 with
// step 1000 and points 5 give row_cnt = min(2000 / 1000 + 1, 5) = 3 and the grid 8000, 9000,
// 10000. With no sample that early, one row with a NULL time comes back.
std::string BrowseModeInfo::makeQuerySql(int page) const {
    const std::string T = table;
    const std::string E = std::to_string(endTime.load());
    const std::string S = std::to_string(step);
    const std::string N = std::to_string(points);
    const std::string L = std::to_string(pageSize);
    std::string columns;
    for (int i = 1; i <= seriesCount; ++i) {
        if (i > 1) columns += ",";
        const std::string d = "D" + std::to_string(i);
        columns += "COALESCE(s." + d + ", 2147483647) AS " + d;
    }
    std::string sql;
    sql += "WITH RECURSIVE\t\t\tlast_time_cte AS (\t\t\t\tSELECT MAX(STIME) AS last_time, MIN((MAX(STIME)-MIN(STIME))/" +
           S + "+1," + N + ") AS row_cnt FROM " + T + " WHERE STIME<=" + E;
    sql += " \t\t\t),\t\t\ttime_series_cte(generated_time, step, rowcnt) AS (\t\t\t\tSELECT last_time - (row_cnt - 1) * " +
           S;
    sql += ", 0, row_cnt\t\t\t\tFROM last_time_cte\t\t\t\tUNION ALL\t\t\t\tSELECT generated_time + " + S;
    sql += ", step + 1, rowcnt\t\t\t\tFROM time_series_cte\t\t\t\tWHERE step < (rowcnt - 1)\t\t\t)\t\t\tSELECT\t\t\t\t"
           "datetime(ts.generated_time / 1000, 'unixepoch', 'localtime')  AS STIME,\t" +
           columns;
    sql += "\tFROM time_series_cte ts\t\t\tLEFT JOIN " + T + " s ON ts.generated_time = s.STIME\t\t\tORDER BY "
           "ts.generated_time LIMIT  " +
           L + " OFFSET " + std::to_string(static_cast<uint64_t>(page) * pageSize);
    return sql;
}

// Reloads the window page by page under its lock; true means nobody cleared `loading` meanwhile.
// Another thread stops the load by clearing that flag, which needs no lock. The flag is raised
// only once the lock is held, so a load that waited for an earlier one starts with it set.
bool BrowseModeInfo::prepareData() {
    bool complete = false;
    {
        std::lock_guard<std::mutex> lk(lock);
        loading = true;
        times.clear();
        values.assign(seriesCount, std::vector<int32_t>());
        // Without rows per page there is nothing to page through.
        const uint64_t pages = pageSize == 0 ? 0 : (pageSize + points - 1) / pageSize;
        // The page count is rounded up: 100 points at 30 a page make 129 / 30 = 4. A page without
        // rows ends the loop and still counts as a complete load.
        for (uint64_t page = 0; database && page < pages && loading; ++page) {
            data::TTable rows = database->query(makeQuerySql(static_cast<int>(page)));
            if (rows.size() == 0) break;
            for (int r = 0; r < rows.size() && loading; ++r) {
                const std::vector<std::string> row = rows.getRow(r);
                times.push_back(row.empty() ? std::string() : row[0]);
                for (uint16_t j = 0; j < seriesCount && loading; ++j)
                    values[j].push_back(j + 1u < row.size() ? StringUtil::safeStoi(row[j + 1u]) : 0);
            }
        }
        // A load stopped inside a row keeps whole points only: the chart
        // takes every series as long as the first.
        size_t whole = times.size();
        for (const std::vector<int32_t>& v : values) whole = std::min(whole, v.size());
        times.resize(whole);
        for (std::vector<int32_t>& v : values) v.resize(whole);
        complete = loading.exchange(false);
    }
    std::fputs("数据准备完毕\n", stdout);
    std::fflush(stdout);
    return complete;
}

// Takes no lock itself: callers first check through shownTimes or inspect that no load holds the
// window. The chart gets pointers into `values` or `shown`, both members, so the arrays outlive
// this call.
void BrowseModeInfo::showData() {
    if (!trend || times.empty()) return;
    trend->setPointCount(static_cast<int>(values.empty() ? times.size() : values[0].size()));
    shown.resize(values.size());
    for (uint16_t i = 0; i < seriesCount && i < values.size(); ++i) {
        LvChartSeries* s = trend->getSeries(i);
        if (!s) continue;
        // A series with a value range is drawn in the chart's display range,
        // as the trend's own reads draw it; one without shows the samples as
        // they are stored.
        if (trend->getSeriesMin(s) == trend->getSeriesMax(s)) {
            trend->setExtYArray(s, values[i].data());
            continue;
        }
        std::vector<int32_t>& out = shown[i];
        out.resize(values[i].size());
        for (size_t k = 0; k < values[i].size(); ++k) {
            const int32_t v = values[i][k];
            // The gap marker must pass unscaled, or it would turn into an ordinary value on the
            // chart.
            out[k] = v == kNoSample ? kNoSample : trend->chartPoint(s, static_cast<float>(v));
        }
        trend->setExtYArray(s, out.data());
    }
    resetLabelX(1.0f);
}

// Scales the gaps between major ticks by `factor` and spreads the window's times over the ticks. 6
// ticks and factor 2 give 5 * 2 + 1.1 = 11.1, so 11. The extra 0.1 keeps a result just under a
// whole number from losing a tick.
void BrowseModeInfo::resetLabelX(float factor) {
    if (!trend) return;
    const int majorLen = trend->getTickParam(1, 0);
    const int minorLen = trend->getTickParam(1, 1);
    const int majorCount = trend->getTickParam(1, 2);
    const int minorCount = trend->getTickParam(1, 3);
    const bool labelEnable = trend->getTickParam(1, 4) != 0;
    if (baseMajorCount < 0) baseMajorCount = majorCount;
    const int a = static_cast<int>(static_cast<double>(static_cast<float>(majorCount - 1) * factor) + 1.1);
    std::string labels;
    for (int i = 0; i < a && !times.empty(); ++i) {
        // One tick: its label is the first time.
        const uint64_t k = a > 1 ? static_cast<uint64_t>(i) * (times.size() - 1) / static_cast<uint64_t>(a - 1) : 0;
        // The first and last tick get the first and last time: 6 ticks over 101 times pick indexes
        // 0, 20, 40, 60, 80 and 100.
        std::string label = times[k];
        if (label.size() > 2) label.erase(0, 2);  // the century digits
        std::replace(label.begin(), label.end(), ' ', '\r');
        labels += label + "\n";
    }
    trend->setXAxis(majorLen, minorLen, a, minorCount, labelEnable, labels);
}

// Doubles the chart's horizontal zoom factor, up to and including 128; zoomIn halves it again.
// Division lines grow by their gaps: 5 lines have 4 gaps, which become 8, so 2 * 5 - 1 = 9 lines.
void BrowseModeInfo::zoomOut() {
    if (!trend) return;
    const float f = trend->getZoomX();
    if (f * 2 > 128) return;
    trend->setZoomX(f * 2);
    trend->setDivLineCount(static_cast<uint16_t>(trend->getDivLineCountH()),
                           static_cast<uint16_t>(2 * trend->getDivLineCountV() - 1));
    resetLabelX(2.0f);
}

void BrowseModeInfo::zoomIn() {
    if (!trend) return;
    const float f = trend->getZoomX();
    if (f < 1.1f) return;
    trend->setZoomX(f * 0.5f);
    trend->setDivLineCount(static_cast<uint16_t>(trend->getDivLineCountH()),
                           static_cast<uint16_t>((trend->getDivLineCountV() - 1) * 0.5 + 1));
    resetLabelX(0.5f);
}

// Multiplies the current factor by `x` and drops the request when the result leaves 1.1 to 128.
// The lines come from the base count and the total factor: base 6 and a new factor of 4 give 5 * 4
// + 1 = 21. The labels scale from their present count, so they take `x` alone.
void BrowseModeInfo::zoom(float x) {
    // Before any labels were made there is no base to scale.
    if (!trend || baseMajorCount < 0) return;
    const float f = trend->getZoomX() * x;
    if (f > 128 || f < 1.1f) return;
    trend->setZoomX(f);
    trend->setDivLineCount(static_cast<uint16_t>(trend->getDivLineCountH()),
                           static_cast<uint16_t>((baseMajorCount - 1) * f + 1));
    resetLabelX(x);
}

// ------------------------------------------------------------ the controller

struct BrowseModeOperate::State {
    BrowseModeInfo windows[3];
    // Roles, not storage: each points into `windows` and paging moves them round, so a window's
    // index does not tell its role.
    std::atomic<BrowseModeInfo*> previous{nullptr}, current{nullptr}, next{nullptr};
    std::atomic<bool> previousReady{false}, nextReady{false};
    ZELLabel* statusLabel = nullptr;  // user-interface thread only
    std::shared_ptr<bool> labelAlive;  // false once the label went with the trend's children
    data::TVchar* statusText = nullptr;
    int savedPointCount = 0;

    // Set once by the release; read by the threads and the queued steps.
    std::atomic<bool> released{false};
    // Guards statusText against the release while a thread writes it.
    std::mutex statusMutex;
    BrowseModeOperate* owner = nullptr;
    ZELHistoryTrend* trend = nullptr;
    std::string aliveName;
    ZelLooper* looper = nullptr;

    void setStatus(const std::string& text) {
        // Testing `released` under the mutex matters: release sets it under the same one, so the
        // text cannot be deleted between the test and the write.
        std::lock_guard<std::mutex> lk(statusMutex);
        if (!released && statusText) statusText->set(text);
    }
    std::string status() {
        std::lock_guard<std::mutex> lk(statusMutex);
        return statusText ? statusText->toStr(0) : std::string();
    }
    // Hands `fn` to the user-interface looper; it runs only while the trend
    // lives and this controller is still its current one.
    void post(std::function<void()> fn) {
        if (!looper) return;
        std::shared_ptr<State> self = selfRef.lock();
        if (!self) return;
        // Tagged with this State's address, which stopThreads uses to remove what is still queued.
        // The task holds a shared_ptr, so the State outlives the wait in the queue.
        looper->enqueue(makeZelTask(static_cast<void*>(this), [self, fn = std::move(fn)] {
            if (self->released || !self->trend) return;
            // `trend` is a plain pointer, so the lookup by name has to come before the next line
            // uses it.
            if (!runHistoryTrendIfAlive(self->aliveName, [] {})) return;
            if (self->trend->history().browseOperator != self->owner) return;
            fn();
        }));
    }
    std::weak_ptr<State> selfRef;

    // A load of `w` has ended: when it ran to its end, the role `w` has now
    // is ready. A load stopped by another one leaves that to the other.
    void loaded(BrowseModeInfo* w, bool whole) {
        if (!whole) return;
        if (previous == w) previousReady = true;
        if (next == w) nextReady = true;
    }
};

namespace {

// What a waiting command finds in the window it asked for.
enum class Awaited { Wait, Empty, Readable };

// Called on the user-interface thread: a window of another role is read
// only once it is ready and no load holds it.
Awaited inspect(BrowseModeInfo* w, const std::atomic<bool>& ready, std::string* firstTime) {
    if (!w || !ready) return Awaited::Wait;
    // A load keeps the mutex through all its queries; waiting for it here would freeze the screen.
    std::unique_lock<std::mutex> lk(w->lock, std::try_to_lock);
    if (!lk.owns_lock()) return Awaited::Wait;
    if (w->times.empty()) return Awaited::Empty;
    if (firstTime) *firstTime = w->times.front();
    return Awaited::Readable;
}

// The shown window's first and last time; false when it has none (or is
// still being loaded for the first time).
bool shownTimes(BrowseModeInfo* w, std::string* first, std::string* last) {
    if (!w) return false;
    std::unique_lock<std::mutex> lk(w->lock, std::try_to_lock);
    if (!lk.owns_lock() || w->times.empty()) return false;
    if (first) *first = w->times.front();
    if (last) *last = w->times.back();
    return true;
}

}  // namespace

BrowseModeOperate::BrowseModeOperate()
    : s_(std::make_shared<State>()), launcher_(widgets::internal::makeBrowseLauncher()) {
    s_->selfRef = s_;
    s_->owner = this;
}

BrowseModeOperate::~BrowseModeOperate() { release(); }

BrowseModeInfo& BrowseModeOperate::window(int i) { return s_->windows[i < 0 ? 0 : i > 2 ? 2 : i]; }
BrowseModeInfo* BrowseModeOperate::previous() const { return s_->previous; }
BrowseModeInfo* BrowseModeOperate::current() const { return s_->current; }
BrowseModeInfo* BrowseModeOperate::next() const { return s_->next; }
bool BrowseModeOperate::previousReady() const { return s_->previousReady; }
bool BrowseModeOperate::nextReady() const { return s_->nextReady; }
ZELLabel* BrowseModeOperate::statusLabel() const { return s_->statusLabel; }
data::TVchar* BrowseModeOperate::statusText() const { return s_->statusText; }
std::string BrowseModeOperate::status() const { return s_->status(); }
int BrowseModeOperate::savedPointCount() const { return s_->savedPointCount; }

void BrowseModeOperate::message(const std::string& text) {
    IRuntime* rt = s_->trend ? s_->trend->runtime() : nullptr;
    IPageManager* pm = rt ? rt->getIPageMgr() : nullptr;
    if (!pm) {
        ZLOG(2, "browse mode: no page manager for the message \"%s\"", text.c_str());
        return;
    }
    if (IDialog* box = pm->getMessageBox(text, 0)) box->show();
}

void BrowseModeOperate::enterBrowseMode(ZELHistoryTrend* trend, uint16_t points, uint16_t pageSize, uint16_t stepMs) {
    if (!trend || s_->released) return;
    State& s = *s_;
    if (s.trend) {
        // Entered before: the windows change below, so nothing of the last
        // entry may still read or show them.
        stopThreads();
        s.current = nullptr;
        s.previous = nullptr;
        s.next = nullptr;
    }
    s.trend = trend;
    s.aliveName = trend->history().aliveName;
    s.looper = trend->eventLooper();
    if (!s.statusText) s.statusText = new data::TVchar("browsemodebrowsemode" + trend->getId(), "");
    if (!s.statusLabel) {
        ZELLabel* label = new ZELLabel(trend->runtime(), trend, "zel_internal_browsemode_label");
        label->align(LV_ALIGN_TOP_MID, 0, 0);
        label->setMainArg(0, 0, trend->getWidth() / 2, 16, "", 2, 4, 30);
        label->setFonts(0xff0000, 12, "文泉驿微米黑", 0);
        label->setMainStyle(0, 0xffffff, 0xffffff, 0, 0, 0, 0);
        label->bindData(s.statusText);
        s.statusLabel = label;
        s.labelAlive = label->aliveToken();
    }
    s.setStatus("");
    s.savedPointCount = trend->getPointCount();
    s.previousReady = false;
    s.nextReady = false;

    const std::string table = "SAMPLE_" + trend->history().sampleId;
    db::IDatabase* db = trend->getSampleDB();
    long long latest = 0;
    if (db) {
        data::TTable t = db->query("SELECT MAX(STIME) FROM " + table);
        if (t.size() > 0) {
            const std::vector<std::string> row = t.getRow(0);
            if (!row.empty()) StringUtil::safeStoll(row[0], latest);
        }
    }
    // Milliseconds covered by one window. 100 points of 1000 ms make 100000, so the windows end
    // 100000 before the latest sample, at it, and 100000 after it. The cast comes before the
    // product because 65535 * 65535 does not fit a signed 32-bit integer.
    const int64_t span = static_cast<int64_t>(points) * stepMs;
    for (int i = 0; i < 3; ++i) {
        BrowseModeInfo& w = s.windows[i];
        w.trend = trend;
        w.points = points;
        w.pageSize = pageSize;
        w.step = stepMs;
        w.seriesCount = static_cast<uint16_t>(std::max(0, trend->getSeriesCount()));
        w.table = table;
        w.database = db;
        w.endTime = latest + (i - 1) * span;
    }

    std::shared_ptr<State> st = s_;
    // Loads the shown window first, so the chart has data while the neighbours are fetched one
    // after the other. The job captures the shared State, not the controller, and checks
    // `released` between loads.
    launcher_->start([st] {
        State& s = *st;
        BrowseModeInfo* w0 = &s.windows[0];
        BrowseModeInfo* w1 = &s.windows[1];
        BrowseModeInfo* w2 = &s.windows[2];
        s.setStatus(kLoading);
        s.current = w1;
        w1->loading = false;
        if (s.released) return;
        w1->prepareData();
        s.post([st, w1] {
            // Unless paging has moved on meanwhile.
            if (st->current == w1 && shownTimes(w1, nullptr, nullptr)) w1->showData();
        });
        s.setStatus("");
        if (s.released) return;
        // Both neighbours take their roles now: a page back as soon as the
        // window before is ready finds the window after in place.
        s.previous = w0;
        s.next = w2;
        w0->loading = false;
        s.loaded(w0, w0->prepareData());
        // A rotation meanwhile has a loader of its own for this window.
        if (s.released || s.next != w2) return;
        w2->loading = false;
        s.loaded(w2, w2->prepareData());
    });
}

// Reloads `w` on a thread after a page turn. `readyFirst` is the flag of the window just left,
// which still holds its data and can be marked ready at once; the flag for `w` follows through
// loaded() when the load is whole.
void BrowseModeOperate::startLoad(BrowseModeInfo* w, std::atomic<bool>* readyFirst) {
    std::shared_ptr<State> st = s_;
    launcher_->start([st, w, readyFirst] {
        *readyFirst = true;
        // Stops a load of `w` still running; prepareData then waits for the lock that load holds.
        w->loading = false;
        if (st->released) return;
        st->loaded(w, w->prepareData());
    });
}

// Keeps a page command until its window can be read, then repeats it. The loading text doubles as
// a gate: toPrevious and toNext return while it is shown, so further page commands are dropped
// meanwhile.
void BrowseModeOperate::waitThenRepeat(bool forward) {
    State& s = *s_;
    s.setStatus(kLoading);
    std::shared_ptr<State> st = s_;
    launcher_->startWait([st] { return st->released.load(); },
                         [st, forward] {
                             BrowseModeInfo* w = forward ? st->next.load() : st->previous.load();
                             const std::atomic<bool>& ready = forward ? st->nextReady : st->previousReady;
                             if (!w || !ready) return false;
                             // Ready and no load holding it.
                             std::unique_lock<std::mutex> lk(w->lock, std::try_to_lock);
                             return lk.owns_lock();
                         },
                         [st, forward] {
                             st->post([st, forward] {
                                 // Must be cleared first, or the repeated command would see the
                                 // loading text and return.
                                 st->setStatus("");
                                 if (forward)
                                     st->owner->toNext();
                                 else
                                     st->owner->toPrevious();
                             });
                         });
}

BrowseModeInfo* BrowseModeOperate::shownWindow(std::string* first, std::string* last) {
    State& s = *s_;
    if (s.released || !s.trend) return nullptr;
    BrowseModeInfo* cur = s.current;
    if (!shownTimes(cur, first, last)) {
        message("_L(\"未显示数据！\")");
        return nullptr;
    }
    return cur;
}

// True means the window can be read now. On false the command has been dealt with, either set to
// repeat later or answered with the edge message, so the caller just returns.
bool BrowseModeOperate::neighbour(bool forward, std::string* first) {
    State& s = *s_;
    switch (inspect(forward ? s.next.load() : s.previous.load(), forward ? s.nextReady : s.previousReady, first)) {
        case Awaited::Wait:
            waitThenRepeat(forward);
            return false;
        case Awaited::Empty:
            // A failed load: waiting again would never end.
            atEdge(forward);
            return false;
        case Awaited::Readable:
            break;
    }
    return true;
}

void BrowseModeOperate::atEdge(bool forward) {
    message(forward ? "_L(\"已达末页！\")" : "_L(\"已达首页！\")");
    s_->setStatus("");
}

// Turns one page back: previous becomes current, current becomes next, and the old next is
// reloaded as the new previous. With windows 0, 1, 2 as previous, current and next, the roles are
// afterwards held by 2, 0, 1.
void BrowseModeOperate::toPrevious() {
    State& s = *s_;
    if (s.status() == kLoading) return;
    std::string curFirst, curLast, prevFirst;
    BrowseModeInfo* cur = shownWindow(&curFirst, &curLast);
    if (!cur || !neighbour(false, &prevFirst)) return;
    // No older page: the window starts where the shown one does, or has no time at all.
    if (prevFirst == curFirst || prevFirst.empty()) {
        atEdge(false);
        return;
    }
    BrowseModeInfo* prev = s.previous;
    BrowseModeInfo* oldNext = s.next;
    s.current = prev;
    prev->showData();
    std::string newLast;
    shownTimes(prev, nullptr, &newLast);
    if (oldNext) {
        // One window length before the last time now shown: a page ending at 500 s with 100 points
        // of 1 s gives 400 s, so 301 to 400 s comes before 401 to 500 s.
        oldNext->endTime = util::DateUtil::getMsTimeStamp2(newLast, true) -
                           static_cast<int64_t>(prev->points) * static_cast<int64_t>(prev->step);
        // A load of it still running reads the old window: it ends unfinished.
        oldNext->loading = false;
    }
    s.previous = oldNext;
    s.next = cur;
    s.nextReady = false;
    s.previousReady = false;
    if (oldNext) startLoad(oldNext, &s.nextReady);
}

// Turns one page forward with the roles moved the other way, from 0, 1, 2 to 1, 2, 0. The database
// is asked for a later sample before the next window is looked at, so at the end of the data the
// user gets the message without waiting for a load.
void BrowseModeOperate::toNext() {
    State& s = *s_;
    if (s.status() == kLoading) return;
    std::string curFirst, curLast, nextFirst;
    BrowseModeInfo* cur = shownWindow(&curFirst, &curLast);
    if (!cur) return;
    // Is there anything after the shown window's last second?
    int rows = 0;
    std::string after;
    if (db::IDatabase* db = cur->database) {
        // The shown times have whole seconds only. A last sample at 12250 ms reads back as 12000,
        // and adding 999 keeps it, and others of the same second, from being found as later.
        data::TTable t = db->query("SELECT MIN(STIME) FROM " + cur->table + " WHERE STIME>" +
                                   std::to_string(util::DateUtil::getMsTimeStamp2(curLast, true) + 999));
        rows = t.size();
        if (rows == 1) {
            const std::vector<std::string> row = t.getRow(0);
            if (!row.empty()) after = row[0];
        }
    }
    // MIN over no rows still gives one row with a NULL, so the row count alone cannot tell that
    // nothing follows.
    if (rows != 1 || after.empty()) {
        atEdge(true);
        return;
    }
    if (!neighbour(true, &nextFirst)) return;
    // A next window loaded while nothing newer was stored ends at the same sample as the shown
    // one, and so starts at the same time.
    if (nextFirst == curFirst) {
        atEdge(true);
        return;
    }
    BrowseModeInfo* nxt = s.next;
    BrowseModeInfo* oldPrevious = s.previous;
    s.current = nxt;
    nxt->showData();
    if (oldPrevious) {
        oldPrevious->endTime = StringUtil::safeStoll(after) +
                               static_cast<int64_t>(nxt->points) * static_cast<int64_t>(nxt->step);
        oldPrevious->loading = false;
    }
    s.next = oldPrevious;
    s.previous = cur;
    s.nextReady = false;
    s.previousReady = false;
    if (oldPrevious) startLoad(oldPrevious, &s.previousReady);
}

void BrowseModeOperate::zoomIn() {
    if (BrowseModeInfo* w = shownWindow(nullptr, nullptr)) w->zoomIn();
}

void BrowseModeOperate::zoomOut() {
    if (BrowseModeInfo* w = shownWindow(nullptr, nullptr)) w->zoomOut();
}

// Ends the controller for good. It may be called again, as the destructor does; a second call
// returns at the flag. Threads still running see `released` or the cleared `loading` and wind
// down.
void BrowseModeOperate::release() {
    State& s = *s_;
    {
        std::lock_guard<std::mutex> lk(s.statusMutex);
        if (s.released) return;
        s.released = true;
    }
    for (BrowseModeInfo& w : s.windows) w.loading = false;
    // The label first: it is bound to the text.
    if (s.labelAlive && *s.labelAlive) delete s.statusLabel;
    s.statusLabel = nullptr;
    {
        std::lock_guard<std::mutex> lk(s.statusMutex);
        delete s.statusText;
        s.statusText = nullptr;
    }
    stopThreads();
}

void BrowseModeOperate::stopThreads() {
    State& s = *s_;
    for (BrowseModeInfo& w : s.windows) w.loading = false;
    if (!launcher_->joinAll(std::chrono::milliseconds(2000)))
        ZLOG(2, "browse mode: a browse thread is still running after 2 s; it finishes on its own");
    // With the steps the threads handed over meanwhile.
    if (s.looper) s.looper->remove(static_cast<void*>(&s));
}

// ------------------------------------------------------------ launchers

namespace widgets {
namespace internal {

namespace {

std::atomic<int> g_running{0};

// Runs each job on a thread of its own and keeps the handle until the thread can be joined. runs_
// has no lock, so start and joinAll must not run at the same time.
class ThreadLauncher : public BrowseLauncher {
public:
    ~ThreadLauncher() override { joinAll(std::chrono::milliseconds(2000)); }

    void start(std::function<void()> job) override {
        reap();
        // The thread owns the promise as well, so a detached one can still fulfil it after its Run
        // is gone.
        auto done = std::make_shared<std::promise<void>>();
        Run run;
        run.finished = done->get_future();
        g_running.fetch_add(1);
        run.thread = std::thread([job = std::move(job), done]() mutable {
            job();
            job = nullptr;  // the shared state it holds goes before the join returns
            g_running.fetch_sub(1);
            done->set_value();
        });
        runs_.push_back(std::move(run));
    }

    // The loop ends on either condition, hence the second look at stop: `then` must not run for a
    // wait that was called off.
    void startWait(std::function<bool()> stop, std::function<bool()> ready, std::function<void()> then) override {
        start([stop = std::move(stop), ready = std::move(ready), then = std::move(then)] {
            while (!stop() && !ready()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!stop()) then();
        });
    }

    bool joinAll(std::chrono::milliseconds bound) override {
        // One deadline for all threads: three slow ones with a bound of 2000 ms take 2 s together,
        // not 6.
        const auto deadline = std::chrono::steady_clock::now() + bound;
        bool all = true;
        for (Run& r : runs_) {
            if (r.finished.wait_until(deadline) == std::future_status::ready) {
                r.thread.join();
            } else {
                // Destroying a std::thread that is still joinable terminates the program, so a
                // late one is let go before runs_ is cleared.
                r.thread.detach();
                all = false;
            }
        }
        runs_.clear();
        return all;
    }

private:
    struct Run {
        std::thread thread;
        std::future<void> finished;
    };
    // Joins the threads that have ended.
    void reap() {
        for (auto it = runs_.begin(); it != runs_.end();) {
            if (it->finished.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                it->thread.join();
                it = runs_.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::vector<Run> runs_;
};

BrowseLauncherFactory& launcherFactory() {
    // Allocated once and never deleted, so it can still be used while other static objects are
    // being destroyed.
    static BrowseLauncherFactory* f = new BrowseLauncherFactory();
    return *f;
}

}  // namespace

std::unique_ptr<BrowseLauncher> makeThreadLauncher() { return std::make_unique<ThreadLauncher>(); }

int runningBrowseThreads() { return g_running.load(); }

// Returns the old factory so the caller can put it back; setting an empty one brings back plain
// threads.
BrowseLauncherFactory setBrowseLauncherFactory(BrowseLauncherFactory factory) {
    BrowseLauncherFactory previous = std::move(launcherFactory());
    launcherFactory() = std::move(factory);
    return previous;
}

std::unique_ptr<BrowseLauncher> makeBrowseLauncher() {
    if (launcherFactory()) {
        if (std::unique_ptr<BrowseLauncher> l = launcherFactory()()) return l;
    }
    return makeThreadLauncher();
}

}  // namespace internal
}  // namespace widgets

}  // namespace zel
