#include "widgets/internal/LayerHooks.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "widgets/LVTimer.h"
#include "widgets/ZELWidget.h"
#include "zel_lvgl_ext.h"

namespace zel {
namespace widgets {
namespace internal {

namespace {

struct Hook {
    const ZELWidget* owner;
    bool anim;
    void* target;  // the animated variable, or the object of the callback
    void* cb;
};

std::vector<Hook>& hooks() {
    static auto* list = new std::vector<Hook>();
    return *list;
}

// An animation that ended by itself, or an object deleted since (its
// callbacks went with it), is no longer the layer's.
bool stillHeld(const Hook& h) {
    if (h.anim) return lv_anim_get(h.target, reinterpret_cast<lv_anim_exec_xcb_t>(h.cb)) != nullptr;
    return lv_obj_is_valid(static_cast<lv_obj_t*>(h.target));
}

void add(const Hook& h) {
    auto& all = hooks();
    all.erase(std::remove_if(all.begin(), all.end(), [](const Hook& e) { return !stillHeld(e); }), all.end());
    all.push_back(h);
}

// `keys` sorted: a page holds many widgets, each a key.
void removeCallbacksWith(lv_obj_t* obj, const std::vector<const void*>& keys) {
    zel_lv_obj_remove_event_cb_by_user_data_in(obj, keys.data(), keys.size());
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(obj); ++i)
        removeCallbacksWith(lv_obj_get_child(obj, static_cast<int32_t>(i)), keys);
}

}  // namespace

void LayerHooks::animStarted(const lv_obj_t* styleObj, void* var, lv_anim_exec_xcb_t exec) {
    if (const ZELWidget* owner = ZELWidget::ownerOf(styleObj)) add(Hook{owner, true, var, reinterpret_cast<void*>(exec)});
}

void LayerHooks::eventCbAdded(lv_obj_t* obj, lv_event_cb_t cb) {
    if (const ZELWidget* owner = ZELWidget::ownerOf(obj)) add(Hook{owner, false, obj, reinterpret_cast<void*>(cb)});
}

void LayerHooks::endFor(const ZELWidget* owner) {
    if (!owner) return;
    std::vector<Hook> ended;
    auto& all = hooks();
    for (auto it = all.begin(); it != all.end();) {
        if (it->owner == owner) {
            ended.push_back(*it);
            it = all.erase(it);
        } else {
            ++it;
        }
    }
    // A deleted callback may start or stop others: the list is settled first.
    for (const Hook& h : ended) {
        if (h.anim) {
            lv_anim_del(h.target, reinterpret_cast<lv_anim_exec_xcb_t>(h.cb));
        } else {
            auto* obj = static_cast<lv_obj_t*>(h.target);
            if (lv_obj_is_valid(obj)) lv_obj_remove_event_cb(obj, reinterpret_cast<lv_event_cb_t>(h.cb));
        }
    }
}

void LayerHooks::endKeyedBy(const std::vector<const void*>& keys) {
    for (const void* key : keys) {
        lv_anim_del(const_cast<void*>(key), nullptr);
        zel_lv_timer_del_by_user_data(key, &LVTimer::lvTimerHandler);
    }
}

void LayerHooks::endCallbacksWith(const std::vector<const void*>& keys) {
    if (keys.empty() || !lv_disp_get_default()) return;
    std::vector<const void*> sorted(keys);
    std::sort(sorted.begin(), sorted.end(), std::less<const void*>());
    // Page code may build on a screen that is not shown.
    for (uint32_t i = 0; lv_obj_t* screen = zel_lv_screen_at(i); ++i) removeCallbacksWith(screen, sorted);
}

}  // namespace internal
}  // namespace widgets
}  // namespace zel
