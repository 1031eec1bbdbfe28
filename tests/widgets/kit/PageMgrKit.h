// For the tests of pages and the page manager: fixtures that start and end
// with an empty page cache, and pages that keep count of themselves.
//
// Pages that keep count of themselves in a book:
// each instance has a record (disposed, destroyed, the handlers that ran on
// it after its onDispose), and the set of live instances tells a page that
// is there from one that is gone. A page of its own fills the 800 x 480
// screen, an embedded page 300 x 200 of its panel.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/GlobalStatic.h"
#include "base/PageMgrBase.h"
#include "widgets/ZELPage.h"

namespace zel_test {

struct PageRecord {
    std::string id;
    int disposed = 0;
    int destroyed = 0;
    std::vector<std::string> late;
};

struct PageBook {
    std::vector<PageRecord> records;
    std::set<const void*> live;
};

class CountedPage : public zel::ZELPage {
public:
    CountedPage(PageBook& book, zel::ZELWidget* parent, const std::string& id)
        : zel::ZELPage(kitRuntime(), parent, id, ""), book_(book), serial_(book.records.size()) {
        book_.records.push_back(PageRecord{id, 0, 0, {}});
        book_.live.insert(this);
        if (parent)
            setMainArg(0, 0, 300, 200, 0);
        else
            setMainArg(0, 0, 800, 480, 0);
    }
    ~CountedPage() override {
        ++book_.records[serial_].destroyed;
        book_.live.erase(this);
    }

    // The record of this instance; by serial once the page may be gone.
    PageRecord& record() const { return book_.records[serial_]; }
    size_t serial() const { return serial_; }

protected:
    PageBook& book_;
    const size_t serial_;
};

// Nothing cached or resident at the start; the cached pages are deleted at
// the end.
class PageCacheTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        zel::GlobalStatic::cachedPages.clear();
        zel::GlobalStatic::residentPageIds.clear();
    }
    void TearDown() override {
        dropCachedPages();
        WidgetTest::TearDown();
    }
};

// A test of the real page manager: the manager made by startManager goes at
// the end, with every page.
class PageMgrTest : public PageCacheTest {
protected:
    void TearDown() override {
        endManager();
        PageCacheTest::TearDown();
    }

    // A manager building the pages of `app`, used by the runtime.
    void startManager(zel::IApplication* app) {
        pm = new zel::PageMgrBase(app);
        usePageManager(pm);
    }
    // Deletes the manager and with it every page it holds, then the cached
    // pages.
    void endManager() {
        delete pm;
        pm = nullptr;
        dropCachedPages();
    }

    zel::PageMgrBase* pm = nullptr;
};

}  // namespace zel_test
