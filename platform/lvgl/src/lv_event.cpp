// Event dispatch: the class handler, then the user callbacks in registration
// order, then bubbling to the parent.
#include "lv_internal.h"

#include <algorithm>
#include <functional>

namespace {

lv_event_t* g_eventHead = nullptr;  // innermost running dispatch

bool bubbles(lv_event_code_t code) {
    // Drawing, hit testing and size queries concern one object only, and so
    // do the notifications about the object itself: a parent that bubbles
    // its children's clicks must not take a child's deletion, size or style
    // change (or a grandchild's change) for its own.
    if (code >= LV_EVENT_HIT_TEST && code <= LV_EVENT_DRAW_PART_END) return false;
    switch (code) {
    case LV_EVENT_DELETE:
    case LV_EVENT_CHILD_CHANGED:
    case LV_EVENT_SIZE_CHANGED:
    case LV_EVENT_STYLE_CHANGED:
    case LV_EVENT_GET_SELF_SIZE:
        return false;
    default:
        return true;
    }
}

void compactEvents(lv_obj_t* obj) {
    if (obj->event_depth != 0 || !obj->events_need_compact) return;
    auto& ev = obj->events;
    ev.erase(std::remove_if(ev.begin(), ev.end(), [](const auto& d) { return d->removed; }), ev.end());
    obj->events_need_compact = false;
}

lv_res_t sendCore(lv_event_t* e) {
    lv_obj_t* obj = e->current_target;
    // A class without a handler of its own uses its nearest base's.
    const lv_obj_class_t* cls = obj->class_p;
    while (cls != nullptr && cls->event_cb == nullptr) cls = cls->base_class;
    // User data belongs to one callback: none while the class handler runs,
    // not the previous object's while the event bubbles.
    e->user_data = nullptr;
    if (cls != nullptr) {
        cls->event_cb(cls, e);
        if (e->deleted) return LV_RES_INV;
    }
    if (!e->stop_processing) {
        const uint64_t serial = obj->serial;
        ++obj->event_depth;
        // Callbacks added during this dispatch sit past `n` and are not called.
        const size_t n = obj->events.size();
        for (size_t i = 0; i < n; ++i) {
            _lv_event_dsc_t* d = obj->events[i].get();
            if (d->removed || d->cb == nullptr) continue;
            if (d->filter != LV_EVENT_ALL && d->filter != e->code) continue;
            e->user_data = d->user_data;
            d->cb(e);
            if (e->deleted) {
                // The target went away; obj itself may be gone too.
                if (zel::lv::isLive(obj) && obj->serial == serial) {
                    --obj->event_depth;
                    compactEvents(obj);
                }
                return LV_RES_INV;
            }
            if (e->stop_processing) break;
        }
        --obj->event_depth;
        compactEvents(obj);
    }
    if ((obj->flags & LV_OBJ_FLAG_EVENT_BUBBLE) && !e->stop_bubbling && bubbles(e->code) && obj->parent) {
        e->current_target = obj->parent;
        return sendCore(e);
    }
    return LV_RES_OK;
}

}  // namespace

namespace zel::lv {

void classEventBase(const lv_obj_class_t* class_p, lv_event_t* e) {
    if (class_p == nullptr) return;
    for (const lv_obj_class_t* base = class_p->base_class; base != nullptr; base = base->base_class) {
        if (base->event_cb != nullptr) {
            base->event_cb(base, e);
            return;
        }
    }
}

void markEventsDeleted(const lv_obj_t* obj) {
    for (lv_event_t* e = g_eventHead; e != nullptr; e = e->prev)
        if (e->target == obj || e->current_target == obj) e->deleted = 1;
}

}  // namespace zel::lv

extern "C" {

lv_event_dsc_t* lv_obj_add_event_cb(lv_obj_t* obj, lv_event_cb_t event_cb, lv_event_code_t filter, void* user_data) {
    ZEL_LV_CHECK_OBJ(obj, nullptr);
    if (event_cb == nullptr) {
        ZEL_LV_LOG_WARN("%s", "no callback given");
        return nullptr;
    }
    auto d = std::make_unique<_lv_event_dsc_t>();
    d->cb = event_cb;
    d->filter = filter;
    d->user_data = user_data;
    d->removed = false;
    obj->events.push_back(std::move(d));
    return obj->events.back().get();
}

bool lv_obj_remove_event_cb(lv_obj_t* obj, lv_event_cb_t event_cb) {
    ZEL_LV_CHECK_OBJ(obj, false);
    auto& ev = obj->events;
    for (size_t i = 0; i < ev.size(); ++i) {
        _lv_event_dsc_t* d = ev[i].get();
        if (d->removed || (event_cb != nullptr && d->cb != event_cb)) continue;
        if (obj->event_depth > 0) {
            // A dispatch is walking the list by index: leave a tombstone.
            d->removed = true;
            obj->events_need_compact = true;
        } else {
            ev.erase(ev.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return true;
    }
    return false;
}

void zel_lv_obj_remove_event_cb_by_user_data(lv_obj_t* obj, const void* user_data) {
    zel_lv_obj_remove_event_cb_by_user_data_in(obj, &user_data, 1);
}

void zel_lv_obj_remove_event_cb_by_user_data_in(lv_obj_t* obj, const void* const* sorted, size_t count) {
    ZEL_LV_CHECK_OBJ(obj);
    auto& ev = obj->events;
    for (size_t i = 0; i < ev.size();) {
        _lv_event_dsc_t* d = ev[i].get();
        if (d->removed || !std::binary_search(sorted, sorted + count, static_cast<const void*>(d->user_data),
                                              std::less<const void*>())) {
            ++i;
        } else if (obj->event_depth > 0) {
            d->removed = true;
            obj->events_need_compact = true;
            ++i;
        } else {
            ev.erase(ev.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

lv_res_t lv_event_send(lv_obj_t* obj, lv_event_code_t event_code, void* param) {
    ZEL_LV_ASSERT_UI_THREAD();
    ZEL_LV_CHECK_OBJ(obj, LV_RES_INV);
    lv_event_t e{};
    e.target = obj;
    e.current_target = obj;
    e.code = event_code;
    e.param = param;
    e.prev = g_eventHead;
    g_eventHead = &e;
    lv_res_t res = sendCore(&e);
    g_eventHead = e.prev;
    return res;
}

lv_event_code_t lv_event_get_code(lv_event_t* e) { return e ? e->code : LV_EVENT_ALL; }
lv_obj_t* lv_event_get_target(lv_event_t* e) { return e ? e->target : nullptr; }
lv_obj_t* lv_event_get_current_target(lv_event_t* e) { return e ? e->current_target : nullptr; }
void* lv_event_get_user_data(lv_event_t* e) { return e ? e->user_data : nullptr; }
void* lv_event_get_param(lv_event_t* e) { return e ? e->param : nullptr; }
void lv_event_stop_bubbling(lv_event_t* e) {
    if (e) e->stop_bubbling = 1;
}

}  // extern "C"
