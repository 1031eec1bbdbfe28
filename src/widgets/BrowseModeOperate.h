#pragma once
// Browse mode of a history trend: the user pages through the stored samples
// one window at a time. A window (BrowseModeInfo) is a fixed number of points
// at a fixed step ending at a chosen time, read from the trend's sample file
// with one recursive query per page; the controller (BrowseModeOperate)
// holds three of them - the one shown, the one before and the one after -
// and loads the neighbours in the background so that paging usually
// switches at once. A small red status label on the trend says
// "loading..." while a requested window is not ready.
//
// The controller is made, used and released on the user-interface thread
// (the history trend owns it). Its loaders and waiting threads share its
// state, which outlives them; whatever they have to show (a window, a
// repeated command) goes back to the user-interface looper and runs only
// while the trend lives and the controller is still its current one.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zel {

class ZELHistoryTrend;
class ZELLabel;
namespace data {
class TVchar;
}
namespace db {
class IDatabase;
}
namespace widgets {
namespace internal {
class BrowseLauncher;
}
}  // namespace widgets

// One window of browse mode.
class BrowseModeInfo {
public:
    BrowseModeInfo();
    ~BrowseModeInfo();
    BrowseModeInfo(const BrowseModeInfo&) = delete;
    BrowseModeInfo& operator=(const BrowseModeInfo&) = delete;

    // The query of one page of the window: a grid of at most `points`
    // times `step` apart ending at the last sample at or before the end
    // time, each with the values of the sample exactly at that time
    // (2147483647 where none is).
    std::string makeQuerySql(int page) const;
    // Loads the window from `database`, page by page; stops at the next row
    // once `loading` is cleared by another thread. True when the load ran to
    // its end (was not stopped). Any thread.
    bool prepareData();
    // Shows the window on the trend's chart when it has times.
    // User-interface thread.
    void showData();
    // The X labels for the current major tick count times `factor`.
    void resetLabelX(float factor);
    // The horizontal zoom in powers of two, 1 to 128 (zoomOut magnifies).
    void zoomIn();
    void zoomOut();
    void zoom(float factor);

    ZELHistoryTrend* trend = nullptr;
    std::atomic<int64_t> endTime;  // ms since 1970; set while a stale load may still read it
    uint64_t step = 100;           // ms between two points
    uint16_t points = 43200;
    uint64_t pageSize = 864;  // rows per query
    std::string table;        // "SAMPLE_" + the trend's sample id
    uint16_t seriesCount = 1;
    std::vector<std::string> times;             // time text of every loaded point
    std::vector<std::vector<int32_t>> values;   // per series; 2147483647: no sample
    // What the chart draws of a series with a value range: its values in
    // the chart's display range (user-interface thread only).
    std::vector<std::vector<int32_t>> shown;
    int baseMajorCount = -1;  // the X major tick count when labels were first made
    std::mutex lock;          // held for a whole load
    std::atomic<bool> loading{false};
    // The trend's sample file, taken on the user-interface thread when the
    // window is set up: loaders never touch the trend.
    db::IDatabase* database = nullptr;
};

class BrowseModeOperate {
public:
    BrowseModeOperate();
    // Releases the controller when that has not happened yet.
    ~BrowseModeOperate();
    BrowseModeOperate(const BrowseModeOperate&) = delete;
    BrowseModeOperate& operator=(const BrowseModeOperate&) = delete;

    // Shows the window of `points` points `stepMs` apart ending at the
    // newest sample, and loads its neighbours.
    void enterBrowseMode(ZELHistoryTrend* trend, uint16_t points, uint16_t pageSize, uint16_t stepMs);
    void toPrevious();
    void toNext();
    void zoomIn();
    void zoomOut();

    // Ends browse mode for this controller: running loads are told to stop,
    // queued steps are dropped, the status label and text go, waiting
    // threads stop at their next check and every browse thread is joined
    // (2 s at most; a thread past that finishes on the shared state alone,
    // with a WARN). Idempotent.
    void release();

    // ---- state, for the trend and for tests ----
    BrowseModeInfo& window(int i);
    BrowseModeInfo* previous() const;
    BrowseModeInfo* current() const;
    BrowseModeInfo* next() const;
    bool previousReady() const;
    bool nextReady() const;
    ZELLabel* statusLabel() const;
    data::TVchar* statusText() const;
    std::string status() const;
    int savedPointCount() const;

    // The state the controller shares with its threads.
    struct State;

private:
    // Loads `w` in the background: `readyFirst` (the window moved into the
    // other role, loaded before) is set at the start; once the load has run
    // to its end the role `w` then has is ready.
    void startLoad(BrowseModeInfo* w, std::atomic<bool>* readyFirst);
    // Shows "loading..." and repeats toNext (forward) or toPrevious once
    // the awaited window is ready.
    void waitThenRepeat(bool forward);
    void message(const std::string& text);
    // The shown window with its first and last time; null (after the
    // message "未显示数据！") when none is shown.
    BrowseModeInfo* shownWindow(std::string* first, std::string* last);
    // The window after (`forward`) or before the shown one, with its first
    // time, when it can be read; otherwise the command waits for it or, when
    // it is ready without data, ends at the edge. False then.
    bool neighbour(bool forward, std::string* first);
    // The message of the last or first page; the status emptied.
    void atEdge(bool forward);
    // Tells running loads to stop, joins every browse thread (2 s at most)
    // and drops the steps handed to the user-interface looper.
    void stopThreads();

    std::shared_ptr<State> s_;
    std::unique_ptr<widgets::internal::BrowseLauncher> launcher_;
};

}  // namespace zel
