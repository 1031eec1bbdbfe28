/*
 * Keeps plain pointers to pages in two places: the open pages in each PageStack object, and the
 * page cache with its resident ids in GlobalStatic, which every PageStack shares. Nothing here
 * deletes a page: the calls that take pages out only drop or hand back pointers, and the caller
 * decides what becomes of them. Cache entries are found by id, then compared by pointer where
 * another page could hold the same id.
 */
#include "base/internal/PageStack.h"

#include <algorithm>

#include "base/GlobalStatic.h"
#include "widgets/ZELPage.h"

namespace zel {
namespace base {
namespace internal {

// The cast turns a null page into null, so idOf gives an empty id for it instead of failing.
ZELPage* PageStack::pageOf(IPage* page) { return dynamic_cast<ZELPage*>(page); }

std::string PageStack::idOf(IPage* page) {
    ZELPage* p = pageOf(page);
    return p ? p->getId() : std::string();
}

bool PageStack::contains(IPage* page) const {
    for (IPage* p : stack_)
        if (p == page) return true;
    return false;
}

size_t PageStack::indexOf(const std::string& id) const {
    size_t at = 0;
    while (at < stack_.size() && idOf(stack_[at]) != id) ++at;
    return at;
}

IPage* PageStack::firstNamed(const std::string& id) const {
    const size_t at = indexOf(id);
    return at < stack_.size() ? stack_[at] : nullptr;
}

void PageStack::push(IPage* page) {
    // Re-pushing moves a page: with A, B, C stacked, pushing A leaves B, C, A.
    remove(page);
    stack_.push_back(page);
    current_ = page;
}

// Leaves current_ as it was, so it still points at a removed page until push or setCurrent changes
// it.
void PageStack::remove(IPage* page) { stack_.erase(std::remove(stack_.begin(), stack_.end(), page), stack_.end()); }

std::vector<IPage*> PageStack::takeAll() {
    std::vector<IPage*> pages;
    // The member is already empty when the caller starts on the pages, so a lookup made while they
    // are closed finds none of them.
    pages.swap(stack_);
    return pages;
}

bool PageStack::isResident(const std::string& id) { return GlobalStatic::residentPageIds.count(id) != 0; }

void PageStack::addResident(const std::string& id) { GlobalStatic::residentPageIds.insert(id); }

void PageStack::removeResident(const std::string& id) { GlobalStatic::residentPageIds.erase(id); }

ZELPage* PageStack::cached(const std::string& id) {
    auto it = GlobalStatic::cachedPages.find(id);
    return it == GlobalStatic::cachedPages.end() ? nullptr : it->second;
}

bool PageStack::isCached(IPage* page) {
    auto it = GlobalStatic::cachedPages.find(idOf(page));
    return it != GlobalStatic::cachedPages.end() && static_cast<IPage*>(it->second) == page;
}

void PageStack::cache(ZELPage* page, bool replace) {
    // A page displaced by the assignment is neither deleted nor returned; emplace does nothing
    // when the id is taken.
    if (replace)
        GlobalStatic::cachedPages[page->getId()] = page;
    else
        GlobalStatic::cachedPages.emplace(page->getId(), page);
}

ZELPage* PageStack::residentPage(ZELWidget* widget) {
    if (!widget || widget->widgetType() != WidgetType::Page) return nullptr;
    if (!isResident(widget->getId())) return nullptr;
    return dynamic_cast<ZELPage*>(widget);
}

ZELPage* PageStack::uncache(const std::string& id) {
    auto it = GlobalStatic::cachedPages.find(id);
    if (it == GlobalStatic::cachedPages.end()) return nullptr;
    ZELPage* page = it->second;
    GlobalStatic::cachedPages.erase(it);
    return page;
}

void PageStack::forget(const ZELWidget* page, const std::string& id) {
    auto it = GlobalStatic::cachedPages.find(id);
    // `page` is only compared, never dereferenced, which is why the id comes as an argument.
    if (it != GlobalStatic::cachedPages.end() && static_cast<const ZELWidget*>(it->second) == page)
        GlobalStatic::cachedPages.erase(it);
}

std::vector<ZELPage*> PageStack::takeCache() {
    std::vector<ZELPage*> pages;
    for (auto& kv : GlobalStatic::cachedPages) pages.push_back(kv.second);
    GlobalStatic::cachedPages.clear();
    return pages;
}

}  // namespace internal
}  // namespace base
}  // namespace zel
