// Focus groups: an ordered list of objects, one of them focused, moved by
// keypads, encoders and code.
#include "indev/lv_indev_internal.h"

#include <algorithm>
#include <unordered_map>

struct _lv_group_t {
    std::vector<lv_obj_t*> objs;  // insertion order
    lv_obj_t* focus = nullptr;
    bool frozen = false;
    bool wrap = true;
    bool editing = false;
};

namespace {

std::vector<lv_group_t*> g_groups;
lv_group_t* g_default = nullptr;
// Which group each object belongs to (an object is in at most one).
std::unordered_map<const lv_obj_t*, lv_group_t*> g_objGroup;

bool knownGroup(const lv_group_t* g, const char* func) {
    if (g != nullptr && std::find(g_groups.begin(), g_groups.end(), g) != g_groups.end()) return true;
    zel::lv::logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", g ? "not a live group" : "group is NULL");
    return false;
}

bool liveObj(const lv_obj_t* obj, const char* func) {
    if (zel::lv::isLive(obj)) return true;
    zel::lv::logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", obj ? "not a live object" : "object is NULL");
    return false;
}

bool inGroup(const lv_group_t* g, const lv_obj_t* obj) {
    auto it = g_objGroup.find(obj);
    return it != g_objGroup.end() && it->second == g;
}

// Hidden (itself or through an ancestor), disabled and dying objects do not
// take the focus.
bool focusable(const lv_obj_t* obj) {
    if (obj->state & LV_STATE_DISABLED) return false;
    for (const lv_obj_t* p = obj; p != nullptr; p = p->parent)
        if ((p->flags & LV_OBJ_FLAG_HIDDEN) || p->being_deleted) return false;
    return true;
}

lv_indev_t* actIndev() { return lv_indev_get_act(); }

// Moves the focus to `next` (a member of g): DEFOCUSED to the old object
// (unless `skipOld`, for an object on its way out), then FOCUSED to the new.
zel::lv::FocusFilter g_focusFilter = nullptr;

bool focusEventWanted(lv_obj_t* obj, lv_event_code_t code, lv_obj_t* other) {
    return g_focusFilter == nullptr || g_focusFilter(obj, code, other);
}

void focusTo(lv_group_t* g, lv_obj_t* next, bool skipOld = false) {
    lv_obj_t* old = g->focus;
    if (old != nullptr && old != next && !skipOld && focusEventWanted(old, LV_EVENT_DEFOCUSED, next)) {
        lv_event_send(old, LV_EVENT_DEFOCUSED, actIndev());
        // The handler may have rearranged the group or deleted `next`.
        if (!inGroup(g, next)) return;
    }
    g->focus = next;
    if (focusEventWanted(next, LV_EVENT_FOCUSED, old)) lv_event_send(next, LV_EVENT_FOCUSED, actIndev());
}

// The next focusable object after the focused one in direction `dir`
// (+1/-1); with nothing focused the walk starts at the first (last) object.
// NULL when none qualifies or the edge is reached without wrapping.
lv_obj_t* pickNext(const lv_group_t* g, int dir, bool wrap) {
    const int64_t n = static_cast<int64_t>(g->objs.size());
    if (n == 0) return nullptr;
    int64_t cur = -1;
    if (g->focus != nullptr) cur = std::find(g->objs.begin(), g->objs.end(), g->focus) - g->objs.begin();
    if (cur >= n) cur = -1;
    for (int64_t k = 1; k <= n; ++k) {
        int64_t i;
        if (cur < 0) {
            i = dir > 0 ? k - 1 : n - k;
        } else {
            i = cur + dir * k;
            if (i < 0 || i >= n) {
                if (!wrap) return nullptr;
                i = ((i % n) + n) % n;
            }
        }
        if (i == cur) return nullptr;  // walked all the way round
        if (focusable(g->objs[static_cast<size_t>(i)])) return g->objs[static_cast<size_t>(i)];
    }
    return nullptr;
}

void focusStep(lv_group_t* g, int dir, bool wrap, bool skipOld = false) {
    if (g->frozen) return;
    lv_obj_t* next = pickNext(g, dir, wrap);
    if (next == nullptr || next == g->focus) return;
    focusTo(g, next, skipOld);
}

// Takes obj out of its group; a focused object hands the focus on to the
// next one (a dying object gets no DEFOCUSED).
void removeObj(lv_obj_t* obj, bool dying) {
    auto it = g_objGroup.find(obj);
    if (it == g_objGroup.end()) return;
    lv_group_t* g = it->second;
    if (g->focus == obj) {
        g->frozen = false;
        if (g->objs.size() > 1) focusStep(g, +1, true, dying);
        if (g->focus == obj) {
            // Nothing else could take the focus.
            g->focus = nullptr;
            if (!dying && zel::lv::isLive(obj)) lv_event_send(obj, LV_EVENT_DEFOCUSED, actIndev());
        }
    }
    // Handlers above may already have moved it.
    it = g_objGroup.find(obj);
    if (it == g_objGroup.end() || it->second != g) return;
    g->objs.erase(std::remove(g->objs.begin(), g->objs.end(), obj), g->objs.end());
    if (g->focus == obj) g->focus = nullptr;
    g_objGroup.erase(it);
}

void onObjDeleted(lv_obj_t* obj) { removeObj(obj, true); }

}  // namespace

namespace zel::lv {

void setFocusFilter(FocusFilter filter) { g_focusFilter = filter; }


void groupJoinDefault(lv_obj_t* obj) {
    if (g_default == nullptr || obj->parent == nullptr) return;
    if (classAttr(obj->class_p, &lv_obj_class_t::group_def)) lv_group_add_obj(g_default, obj);
}

void groupsDeleteAll() {
    for (lv_group_t* g : g_groups) delete g;
    g_groups.clear();
    g_objGroup.clear();
    g_default = nullptr;
}

}  // namespace zel::lv

extern "C" {

lv_group_t* lv_group_create(void) {
    ZEL_LV_ASSERT_UI_THREAD();
    zel::lv::addDeleteHook(onObjDeleted);
    auto* g = new _lv_group_t;
    g_groups.push_back(g);
    return g;
}

void lv_group_set_default(lv_group_t* group) {
    if (group != nullptr && !knownGroup(group, __func__)) return;
    g_default = group;
}

lv_group_t* lv_group_get_default(void) { return g_default; }

void lv_group_add_obj(lv_group_t* group, lv_obj_t* obj) {
    ZEL_LV_ASSERT_UI_THREAD();
    if (!knownGroup(group, __func__) || !liveObj(obj, __func__)) return;
    if (inGroup(group, obj)) return;
    removeObj(obj, false);  // an object belongs to one group at a time
    group->objs.push_back(obj);
    g_objGroup[obj] = group;
    if (group->objs.size() == 1) focusStep(group, +1, true);
}

void lv_group_remove_obj(lv_obj_t* obj) {
    ZEL_LV_ASSERT_UI_THREAD();
    if (!liveObj(obj, __func__)) return;
    removeObj(obj, false);
}

void lv_group_remove_all_objs(lv_group_t* group) {
    ZEL_LV_ASSERT_UI_THREAD();
    if (!knownGroup(group, __func__)) return;
    lv_obj_t* old = group->focus;
    group->focus = nullptr;
    if (old != nullptr) lv_event_send(old, LV_EVENT_DEFOCUSED, actIndev());
    for (lv_obj_t* o : group->objs) g_objGroup.erase(o);
    group->objs.clear();
}

void lv_group_focus_obj(lv_obj_t* obj) {
    ZEL_LV_ASSERT_UI_THREAD();
    if (!liveObj(obj, __func__)) return;
    lv_group_t* g = lv_obj_get_group(obj);
    if (g == nullptr || g->frozen) return;
    // Focusing another object ends editing.
    lv_group_set_editing(g, false);
    if (inGroup(g, obj)) focusTo(g, obj);
}

void lv_group_focus_next(lv_group_t* group) {
    ZEL_LV_ASSERT_UI_THREAD();
    if (knownGroup(group, __func__)) focusStep(group, +1, group->wrap);
}

void lv_group_focus_prev(lv_group_t* group) {
    ZEL_LV_ASSERT_UI_THREAD();
    if (knownGroup(group, __func__)) focusStep(group, -1, group->wrap);
}

void lv_group_focus_freeze(lv_group_t* group, bool en) {
    if (knownGroup(group, __func__)) group->frozen = en;
}

void lv_group_set_wrap(lv_group_t* group, bool en) {
    if (knownGroup(group, __func__)) group->wrap = en;
}

// The focused object hears of the change through a repeated FOCUSED event,
// which sets or clears its EDITED state.
void lv_group_set_editing(lv_group_t* group, bool edit) {
    ZEL_LV_ASSERT_UI_THREAD();
    if (!knownGroup(group, __func__)) return;
    if (group->editing == edit) return;
    group->editing = edit;
    if (group->focus != nullptr) lv_event_send(group->focus, LV_EVENT_FOCUSED, actIndev());
}

bool lv_group_get_editing(const lv_group_t* group) {
    if (!knownGroup(group, __func__)) return false;
    return group->editing;
}

lv_res_t lv_group_send_data(lv_group_t* group, uint32_t c) {
    ZEL_LV_ASSERT_UI_THREAD();
    if (!knownGroup(group, __func__)) return LV_RES_INV;
    lv_obj_t* act = group->focus;
    if (act == nullptr || (act->state & LV_STATE_DISABLED)) return LV_RES_OK;
    return lv_event_send(act, LV_EVENT_KEY, &c);
}

lv_obj_t* lv_group_get_focused(const lv_group_t* group) {
    if (!knownGroup(group, __func__)) return nullptr;
    return group->focus;
}

uint32_t lv_group_get_obj_count(lv_group_t* group) {
    if (!knownGroup(group, __func__)) return 0;
    return static_cast<uint32_t>(group->objs.size());
}

lv_obj_t* lv_group_get_obj(lv_group_t* group, uint32_t index) {
    if (!knownGroup(group, __func__)) return nullptr;
    if (index == 0 || index > group->objs.size()) return nullptr;
    return group->objs[index - 1];
}

lv_group_t* lv_obj_get_group(const lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, nullptr);
    auto it = g_objGroup.find(obj);
    return it == g_objGroup.end() ? nullptr : it->second;
}

}  // extern "C"
