// The style facade allocates nothing once it exists: this executable counts
// every operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "LvTestKit.h"
#include "widgets/ZELStyle.h"

namespace {
std::atomic<long> g_news{0};
}

void* operator new(std::size_t n) {
    g_news.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

class StyleAlloc : public zel::lvkit::LvKitTest {};

TEST_F(StyleAlloc, NoAllocationAfterTheFirstAttach) {
    lv_obj_t* a = lv_obj_create(lv_scr_act());
    lv_obj_t* b = lv_obj_create(lv_scr_act());
    zel::ZELStyle* st = zel::ZELStyleHelper::attach(a, 1);
    // The properties exist once on both objects; the layer then stores
    // new values in place.
    for (lv_obj_t* o : {a, b}) {
        st = zel::ZELStyleHelper::attach(o, 1);
        st->bg->setColor(1, 0)->setOpa(2, 0);
        st->pad->setTop(3, 0);
        st->border->setWidth(1, 0);
    }
    // The layer's own change notification is not the facade's business.
    lv_obj_enable_style_refresh(false);
    const long before = g_news.load();
    for (int i = 0; i < 1000; ++i) {
        st = zel::ZELStyleHelper::attach(i % 2 ? a : b, 1);
        st->bg->setColor(i, 0)->setOpa(i, 0);
        st->pad->setTop(i % 7 + 3, 0);
        st->border->setWidth(i % 3, 0);
        (void)st->bg->getColor(0);
    }
    const long allocated = g_news.load() - before;
    lv_obj_enable_style_refresh(true);
    EXPECT_EQ(allocated, 0);
}
