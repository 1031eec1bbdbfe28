// Emptying a widget: which of the objects under it go, with which widget,
// and the pages embedded in a panel, which are never freed here.
#include "widgets/ZELWidget.h"

#include <memory>
#include <utility>
#include <vector>

#include "base/internal/PageLife.h"
#include "base/internal/PageStack.h"
#include "widgets/InternalUtil.h"
#include "widgets/ZELPage.h"

namespace zel {

using base::internal::PageLife;
using base::internal::PageStack;
using util::InternalUtil;

void ZELWidget::keepResidentPages(bool replaceCached) {
    if (d_->type != WidgetType::Panel || !obj_ || !lv_obj_is_valid(obj_)) return;
    // Collected first: each one leaves the panel's children.
    std::vector<std::pair<ZELWidget*, ZELPage*>> pages;
    const uint32_t n = lv_obj_get_child_cnt(obj_);
    for (uint32_t i = 0; i < n; ++i) {
        ZELWidget* w = ownerOf(lv_obj_get_child(obj_, static_cast<int32_t>(i)));
        if (ZELPage* page = PageStack::residentPage(w)) pages.emplace_back(w, page);
    }
    for (const auto& [w, page] : pages) {
        w->setHidden(true);
        lv_obj_set_parent(w->getObj(), lv_obj_get_screen(obj_));
        removeAchild(w);
        // The page no longer lives in this panel: nothing may reach the
        // panel through it once the panel is gone.
        if (w->d_->parent == this) w->d_->parent = nullptr;
        PageStack::cache(page, replaceCached);
    }
}

namespace {

// The objects under `obj` (not `obj` itself), parents before children.
void collectDescendants(lv_obj_t* obj, std::vector<lv_obj_t*>& out) {
    const uint32_t n = lv_obj_get_child_cnt(obj);
    for (uint32_t i = 0; i < n; ++i) {
        lv_obj_t* c = lv_obj_get_child(obj, static_cast<int32_t>(i));
        out.push_back(c);
        collectDescendants(c, out);
    }
}

using WidgetList = std::vector<std::pair<ZELWidget*, std::shared_ptr<bool>>>;

void addOnce(WidgetList& list, ZELWidget* w) {
    for (const auto& e : list)
        if (e.first == w) return;
    list.emplace_back(w, w->aliveToken());
}

// Each widget still alive, in order: deleting one may delete others.
void deleteAll(const WidgetList& list) {
    for (const auto& e : list)
        if (*e.second) delete e.first;
}

}  // namespace

ZELWidget* ZELWidget::goesWith(const lv_obj_t* obj, bool& kept) const {
    ZELWidget* holder = holderOf(obj);
    kept = holder == this;
    if (kept) return nullptr;
    return holder ? holder : ownerOf(obj);
}

void ZELWidget::deletePlainChild(lv_obj_t* obj) {
    std::vector<lv_obj_t*> under;
    collectDescendants(obj, under);
    WidgetList widgets;
    for (lv_obj_t* o : under) {
        bool kept = false;
        ZELWidget* w = goesWith(o, kept);
        if (kept) return;  // something of ours is in it: it stays
        if (w) addOnce(widgets, w);
    }
    deleteAll(widgets);
    if (!lv_obj_is_valid(obj)) return;
    // No registry entry may outlive its object.
    under.clear();
    collectDescendants(obj, under);
    for (lv_obj_t* o : under) InternalUtil::erase(static_cast<void*>(o));
    InternalUtil::erase(static_cast<void*>(obj));
    lv_obj_del(obj);
}

ZELWidget* ZELWidget::clean() {
    if (!obj_) return this;
    // What goes, in this order: resident pages leave first (kept in the page
    // cache, the older entry staying); then every child goes with its widget
    // (goesWith: the objects this widget holds stay); plain children without
    // a widget go only when no widget child went, each with the widgets
    // inside it unless it holds something of ours. No page is freed here:
    // the pages embedded in it are retired (their code may be running).
    keepResidentPages(false);
    PageLife::retireEmbedded(this);
    // Collected first: deleting one widget may delete others.
    WidgetList widgets;
    std::vector<lv_obj_t*> plain;
    const uint32_t n = lv_obj_get_child_cnt(obj_);
    for (uint32_t i = 0; i < n; ++i) {
        lv_obj_t* child = lv_obj_get_child(obj_, static_cast<int32_t>(i));
        bool kept = false;
        ZELWidget* w = goesWith(child, kept);
        if (kept) continue;
        if (w)
            addOnce(widgets, w);
        else
            plain.push_back(child);
    }
    deleteAll(widgets);
    if (!widgets.empty()) return this;  // children without a widget stay
    for (lv_obj_t* o : plain)
        if (lv_obj_is_valid(o) && lv_obj_get_parent(o) == obj_) deletePlainChild(o);
    return this;
}

}  // namespace zel
