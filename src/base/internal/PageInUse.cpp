#include "base/internal/PageInUse.h"

#include <algorithm>
#include <vector>

#include "base/IPage.h"
#include "base/internal/PageStack.h"
#include "lvgl.h"
#include "widgets/ZELPage.h"

namespace zel {
namespace base {
namespace internal {

namespace {

// The addresses the live frames of this thread name, oldest frame first.
std::vector<const void*>& marks() {
    thread_local std::vector<const void*> m;
    return m;
}

// What names a page in the marks: its graphics object, or the page itself
// when it has none.
const void* keyOf(IPage* page) {
    ZELPage* p = PageStack::pageOf(page);
    if (p && p->getObj()) return p->getObj();
    return page;
}

}  // namespace

PageInUse::PageInUse(IPage* page) : from_(marks().size()) {
    ZELPage* p = PageStack::pageOf(page);
    if (p && p->getObj())
        mark(p);
    else if (page)
        marks().push_back(page);
}

PageInUse::PageInUse(const ZelObject* widget, const ZelObject* receiver) : from_(marks().size()) {
    mark(dynamic_cast<const ZELWidget*>(widget));
    if (receiver != widget) mark(dynamic_cast<const ZELWidget*>(receiver));
}

PageInUse::~PageInUse() { marks().resize(from_); }

void PageInUse::mark(const ZELWidget* widget) {
    if (!widget) return;
    for (const lv_obj_t* o = widget->getObj(); o; o = lv_obj_get_parent(o)) marks().push_back(o);
}

bool PageInUse::holds(IPage* page) {
    if (!page) return false;
    const std::vector<const void*>& m = marks();
    return std::find(m.begin(), m.end(), keyOf(page)) != m.end();
}

}  // namespace internal
}  // namespace base
}  // namespace zel
