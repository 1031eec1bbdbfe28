// test-labels: threads
// A refresher thread reloads a paged view while this thread navigates it and
// reads its cells, as the event manager and a table widget do.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TableDbTestSupport.h"
#include "type/TInt.h"
#include "type/TTableView.h"

using namespace zel;
using zel::data::TInt;
using zel::data::TTableView;
using zel_test::RecordingDb;

namespace {

struct Counter : ZelObject {
    std::atomic<int> n{0};
    void on(ZelObject*, IVariable*) { n.fetch_add(1); }
};

// True when `csv` is a whole page of the numbered table T (120 rows, pages
// of 50): the rows of one page, consecutive, none torn.
bool wholePage(const std::string& csv, std::string& why) {
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);
    if (line != "ID,NAME") {
        why = "header " + line;
        return false;
    }
    std::vector<int> ids;
    while (std::getline(in, line)) {
        const std::size_t comma = line.find(',');
        const int id = std::stoi(line.substr(0, comma));
        if (comma == std::string::npos || line.substr(comma + 1) != "n" + std::to_string(id)) {
            why = "row " + line;
            return false;
        }
        ids.push_back(id);
    }
    if (ids.empty() || (ids.front() - 1) % 50 != 0) {
        why = "first row";
        return false;
    }
    const std::size_t expected = ids.front() == 101 ? 20u : 50u;
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] != ids.front() + static_cast<int>(i)) {
            why = "gap";
            return false;
        }
    if (ids.size() != expected) why = "size " + std::to_string(ids.size());
    return ids.size() == expected;
}

class ViewThreads : public zel_test::TableDbTest {
protected:
    void SetUp() override {
        TableDbTest::SetUp();
        numbered("T", 120);
    }
};

TEST_F(ViewThreads, RefresherReloadsWhileTheUiNavigatesAndReads) {
    TInt index("index");
    Counter listener;
    TTableView v("v", "T", "ID", "NAME", db_, "", false, "");
    v.bindPageIndex(&index);
    ASSERT_TRUE(v.changed.connect(&listener, &Counter::on, CONNECT_DIRECT));
    v.drawData(true);

    std::atomic<bool> stop{false};
    std::atomic<int> reloads{0};
    std::thread refresher([&] {
        while (!stop.load()) {
            v.drawData(true);
            reloads.fetch_add(1);
        }
    });
    ASSERT_TRUE(zel_test::waitFor([&] { return reloads.load() > 0; }));
    for (int i = 0; i < 400; ++i) {
        switch (i % 4) {
        case 0: v.navNext(); break;
        case 1: v.navLast(); break;
        case 2: v.navBack(); break;
        default: v.navFirst(); break;
        }
        std::string why;
        const std::string page = v.toStr(0);
        ASSERT_TRUE(wholePage(page, why)) << why << "\n" << page;
        const int index = v.getPageIndex();
        ASSERT_TRUE(index >= 0 && index <= 2) << index;
        (void)v.getValue(0, "NAME");
    }
    stop = true;
    refresher.join();

    // Settled, without one more reload: the page held is the page of the
    // index.
    EXPECT_EQ(v.getValue(0, "ID"), std::to_string(v.getPageIndex() * 50 + 1));
    EXPECT_EQ(index.get(0), v.getPageIndex());
    EXPECT_GT(listener.n.load(), 400);
}

// A reload requested while another one runs returns at once, without a
// statement of its own; the running reload then loads once more with the
// newest paging state before it publishes, so the page held is the page of
// the index when it ends.
TEST_F(ViewThreads, RequestDuringAReloadIsLoadedBeforeThatReloadPublishes) {
    RecordingDb rec(db_, 0);
    std::mutex m;
    std::condition_variable cv;
    bool armed = false, entered = false, release = false;
    rec.beforeQuery = [&](const std::string& sql) {
        if (sql.find("LIMIT") == std::string::npos) return;
        std::unique_lock<std::mutex> lk(m);
        if (!armed || entered) return;  // only the first armed page load is held
        entered = true;
        cv.notify_all();
        cv.wait_for(lk, std::chrono::seconds(10), [&] { return release; });
    };
    Counter listener;
    TInt index("index");
    TTableView v("v", "T", "ID", "NAME", &rec, "", false, "");
    ASSERT_TRUE(v.changed.connect(&listener, &Counter::on, CONNECT_DIRECT));
    v.bindPageIndex(&index);
    v.drawData(true);
    ASSERT_EQ(v.getPageCnt(), 3);
    rec.clear();
    listener.n = 0;
    {
        std::lock_guard<std::mutex> lk(m);
        armed = true;
    }

    std::thread first([&] { v.drawData(true); });
    {
        std::unique_lock<std::mutex> lk(m);
        ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(10), [&] { return entered; }));
    }
    v.navNext();  // page 1, while the running reload reads page 0
    v.drawData(true);
    EXPECT_EQ(rec.statements().size(), 1u);  // the running count; the held page is not logged yet
    EXPECT_EQ(listener.n.load(), 1);         // navigation's own signal
    EXPECT_EQ(v.getPageIndex(), 1);
    {
        std::lock_guard<std::mutex> lk(m);
        release = true;
    }
    cv.notify_all();
    first.join();

    const std::vector<std::string> log = rec.statements();
    ASSERT_EQ(log.size(), 4u);  // count and page, then both again for the newest index
    EXPECT_NE(log[1].find("OFFSET 0"), std::string::npos) << log[1];
    EXPECT_NE(log[3].find("OFFSET 50"), std::string::npos) << log[3];
    EXPECT_EQ(v.getPageIndex(), 1);
    EXPECT_EQ(v.getValue(0, "ID"), "51");
    EXPECT_EQ(index.get(0), 1);
    EXPECT_EQ(listener.n.load(), 2);  // and the reload's, once the page is in place
    EXPECT_EQ(v.size(), 50);
}

}  // namespace
