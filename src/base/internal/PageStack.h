#pragma once
// Where the pages that outlive a single showing are kept: the page manager's
// stack of open pages, and the page cache with the set of resident ids
// (GlobalStatic::cachedPages and GlobalStatic::residentPageIds). Both the
// page manager and the widget base (a panel letting its resident pages go, a
// page losing its object) change them; the rules live here once, so that
// "which pages are kept" has a single home:
//   - a page is on the stack at most once, and the top one is current;
//   - a cached page is filed under its own id and has a live object;
//   - a page that is destroyed, or loses its object, leaves the cache.
// Deciding when a page is disposed or deleted stays with the page manager.
// User-interface thread only: nothing here is locked.
#include <cstddef>
#include <string>
#include <vector>

namespace zel {

class IPage;
class ZELPage;
class ZELWidget;

namespace base {
namespace internal {

class PageStack {
public:
    // ---- the stack of open pages ----------------------------------------
    // The page's widget form; null for a page that is no widget.
    static ZELPage* pageOf(IPage* page);
    // The stacked page's id (its widget id); empty for a page without one.
    static std::string idOf(IPage* page);

    bool empty() const { return stack_.empty(); }
    size_t size() const { return stack_.size(); }
    IPage* top() const { return stack_.back(); }
    bool contains(IPage* page) const;
    // The index of the lowest page with this id; size() when none.
    size_t indexOf(const std::string& id) const;
    // The lowest stacked page with this id, or null.
    IPage* firstNamed(const std::string& id) const;
    // Puts the page on top; an entry it already has goes, so that it is
    // never stacked (and later deleted) twice.
    void push(IPage* page);
    // Takes the page off the stack (found by identity: a hook may have
    // changed the stack since the page was looked up).
    void remove(IPage* page);
    // Empties the stack, handing back its pages bottom first.
    std::vector<IPage*> takeAll();

    // The page shown: the last one pushed, or what the manager set.
    IPage* current() const { return current_; }
    void setCurrent(IPage* page) { current_ = page; }

    // ---- resident ids and the page cache --------------------------------
    static bool isResident(const std::string& id);
    static void addResident(const std::string& id);
    static void removeResident(const std::string& id);
    // The page cached under `id`, or null.
    static ZELPage* cached(const std::string& id);
    // True when this very page is the one cached under its id.
    static bool isCached(IPage* page);
    // Files a page under its id: replacing an older entry when `replace`,
    // else an existing entry stays.
    static void cache(ZELPage* page, bool replace);
    // `widget` when it is a page whose id is resident, else null.
    static ZELPage* residentPage(ZELWidget* widget);
    // The cache entry under `id` goes; returns the page it held (null:
    // none).
    static ZELPage* uncache(const std::string& id);
    // The cache entry of this very page goes (an entry of another instance
    // with the same id stays): for a page destroyed or left without its
    // object.
    static void forget(const ZELWidget* page, const std::string& id);
    // Empties the cache first (so that a page's destruction does not find
    // itself cached), handing back the pages it held.
    static std::vector<ZELPage*> takeCache();

private:
    std::vector<IPage*> stack_;
    IPage* current_ = nullptr;
};

}  // namespace internal
}  // namespace base
}  // namespace zel
