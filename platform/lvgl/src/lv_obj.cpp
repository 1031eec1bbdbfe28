// The object tree: creation, deletion, children, flags, states and classes.
#include "lv_internal.h"
#include "indev/lv_indev_internal.h"

#include <algorithm>
#include <unordered_set>

// Plain objects are 100 x 100 until something sizes them; screens and layers
// always take their display's size.
extern "C" const lv_obj_class_t lv_obj_class = {
    nullptr, nullptr, nullptr, zel::lv::objEventBase, 100, 100, ZEL_LV_CLASS_ATTR_FALSE, ZEL_LV_CLASS_ATTR_FALSE, "lv_obj",
    nullptr,
};

namespace {

// Holds the address of each object from objCreate until delCore frees it. Liveness is decided by
// looking the address up here, so a stale pointer can be tested without reading the memory behind
// it.
std::unordered_set<const lv_obj_t*> g_live;
// Only ever counts up, so an object that lands on a freed object's address still gets a different
// serial.
uint64_t g_nextSerial = 1;
std::vector<zel::lv::DeleteHook> g_deleteHooks;

// Starting flags for a new object. Screens get exactly these; objects with a parent also get
// kChildExtraFlags in objCreate.
constexpr uint32_t kScreenFlags = LV_OBJ_FLAG_CLICKABLE | LV_OBJ_FLAG_CLICK_FOCUSABLE | LV_OBJ_FLAG_SCROLLABLE |
                                  LV_OBJ_FLAG_SCROLL_ELASTIC | LV_OBJ_FLAG_SCROLL_MOMENTUM |
                                  LV_OBJ_FLAG_SCROLL_WITH_ARROW | LV_OBJ_FLAG_SCROLL_ON_FOCUS | LV_OBJ_FLAG_SNAPPABLE;
constexpr uint32_t kChildExtraFlags = LV_OBJ_FLAG_PRESS_LOCK | LV_OBJ_FLAG_SCROLL_CHAIN_HOR |
                                      LV_OBJ_FLAG_SCROLL_CHAIN_VER | LV_OBJ_FLAG_GESTURE_BUBBLE;
// Flags whose change moves or resizes something.
constexpr uint32_t kLayoutFlags = LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_FLOATING | LV_OBJ_FLAG_IGNORE_LAYOUT;

// Recurses to the root of the class chain before calling anything, so base constructors run first
// and a derived one can build on their work. Each callback receives the class it belongs to, which
// may be a base of the object's own class.
void construct(const lv_obj_class_t* c, lv_obj_t* obj) {
    if (c == nullptr) return;
    construct(c->base_class, obj);
    if (c->constructor_cb) c->constructor_cb(c, obj);
}

// Walks from the object's own class towards the base, the reverse of construct, so a derived
// destructor still finds the base part intact.
void destruct(lv_obj_t* obj) {
    for (const lv_obj_class_t* c = obj->class_p; c != nullptr; c = c->base_class)
        if (c->destructor_cb) c->destructor_cb(c, obj);
}

// Deletes a subtree without the checks and parent notification of lv_obj_del. The order matters:
// the DELETE event and the hooks see the object with its children still attached, then the
// children go, then the destructors run, and the memory is freed last.
void delCore(lv_obj_t* obj) {
    // Set before the event goes out, so a DELETE handler that deletes the same object again
    // returns early instead of entering delCore twice.
    obj->being_deleted = true;
    lv_event_send(obj, LV_EVENT_DELETE, nullptr);
    for (auto hook : g_deleteHooks) hook(obj);
    // Parent first, then the children in order.
    while (!obj->children.empty()) {
        // The front child is read afresh on each pass because handlers can change the list. The
        // loop advances because a deleted child removes itself from this vector near the end of
        // its own delCore.
        lv_obj_t* c = obj->children.front();
        if (c->being_deleted) {
            // Its own deletion is further up the stack (a DELETE handler
            // deleted this ancestor): let that finish it, detached from us.
            obj->children.erase(obj->children.begin());
            // With no parent, the child's pending delCore skips the sibling removal and does not
            // touch this object, which will be freed by then. Its disp is also null, as objCreate
            // sets that for screens, so it is not detached as a screen either.
            c->parent = nullptr;
            continue;
        }
        delCore(c);
    }
    destruct(obj);
    zel::lv::markEventsDeleted(obj);
    if (obj->parent != nullptr) {
        auto& sib = obj->parent->children;
        sib.erase(std::remove(sib.begin(), sib.end(), obj), sib.end());
    } else if (obj->disp != nullptr) {
        zel::lv::displayDetachScreen(obj);
    }
    g_live.erase(obj);
    delete obj;
}

// The object itself counts as its own descendant, which lets lv_obj_set_parent refuse both kinds
// of cycle with one test.
bool isDescendantOrSelf(const lv_obj_t* obj, const lv_obj_t* ancestor) {
    for (const lv_obj_t* p = obj; p != nullptr; p = p->parent)
        if (p == ancestor) return true;
    return false;
}

}  // namespace

namespace zel::lv {

// Accepts null and stale pointers, since it compares addresses and does not dereference.
bool isLive(const lv_obj_t* obj) { return obj != nullptr && g_live.count(obj) != 0; }
bool isScreen(const lv_obj_t* obj) { return obj->parent == nullptr; }

lv_obj_t* screenOf(const lv_obj_t* obj) {
    while (obj->parent != nullptr) obj = obj->parent;
    return const_cast<lv_obj_t*>(obj);
}

// Null and already registered hooks are ignored, so repeated initialisation does not make a hook
// run twice per deletion.
void addDeleteHook(DeleteHook hook) {
    if (hook && std::find(g_deleteHooks.begin(), g_deleteHooks.end(), hook) == g_deleteHooks.end())
        g_deleteHooks.push_back(hook);
}

// The nearest class that does not say INHERIT decides. For example, a derived class with INHERIT
// above lv_obj_class takes the FALSE stored there. A chain that says INHERIT to the end gives
// false.
bool classAttr(const lv_obj_class_t* c, uint8_t lv_obj_class_t::*attr) {
    for (; c != nullptr; c = c->base_class)
        if (c->*attr != ZEL_LV_CLASS_ATTR_INHERIT) return c->*attr == ZEL_LV_CLASS_ATTR_TRUE;
    return false;
}

// Shared creation path for objects and screens: a null parent makes a screen on `disp`, or on the
// default display if that is null too. Returns null when refused, and also when a handler deletes
// the new object before the call ends.
lv_obj_t* objCreate(const lv_obj_class_t* class_p, lv_obj_t* parent, lv_disp_t* disp) {
    ZEL_LV_ASSERT_UI_THREAD();
    if (class_p == nullptr) {
        ZEL_LV_LOG_WARN("%s", "no object class given");
        return nullptr;
    }
    // isLive comes first so that being_deleted is not read through a dead pointer. A parent on its
    // way out is refused because it is already emptying its child list.
    if (parent != nullptr && (!isLive(parent) || parent->being_deleted)) {
        ZEL_LV_LOG_WARN("%s", "the parent is not a live object");
        return nullptr;
    }
    if (parent == nullptr) {
        if (disp == nullptr) disp = lv_disp_get_default();
        if (disp == nullptr) {
            ZEL_LV_LOG_WARN("%s", "no display registered: cannot create a screen");
            return nullptr;
        }
    }
    auto* obj = new _lv_obj_t;
    obj->class_p = class_p;
    obj->serial = g_nextSerial++;
    obj->flags = kScreenFlags;
    if (parent != nullptr) {
        obj->flags |= kChildExtraFlags;
        obj->parent = parent;
        parent->children.push_back(obj);
        // Start at the parent's content origin until the layout places it.
        obj->coords = {parent->coords.x1, parent->coords.y1, parent->coords.x1 - 1, parent->coords.y1 - 1};
    } else {
        obj->disp = disp;
        disp->screens.push_back(obj);
        // Area ends are inclusive, hence the minus one: a 320 x 240 display gives 0, 0, 319, 239.
        obj->coords = {0, 0, lv_disp_get_hor_res(disp) - 1, lv_disp_get_ver_res(disp) - 1};
    }
    g_live.insert(obj);
    // Just the most derived class that has an ext_create supplies the extension data. The base
    // versions are not called as well, so a derived extension has to serve the base class code
    // too.
    for (const lv_obj_class_t* c = class_p; c != nullptr; c = c->base_class)
        if (c->ext_create != nullptr) {
            obj->ext.reset(c->ext_create());
            break;
        }
    // Theme and constructors work on a half-built object: no STYLE_CHANGED
    // reaches it (or anything else) meanwhile.
    styleQuietBegin();
    // The theme is applied before the constructors run, so constructors can override what it set.
    themeApply(obj);
    construct(class_p, obj);
    styleQuietEnd();
    refreshExtDrawSize(obj, false);
    invalidateObj(obj);
    groupJoinDefault(obj);
    if (parent != nullptr) {
        markLayoutDirty(obj);
        markLayoutDirty(parent);
        // The parent's CHILD_CHANGED handler may delete the new object. The reference detects
        // that, and the caller gets null instead of a dangling pointer.
        ObjRef ref(obj);
        lv_event_send(parent, LV_EVENT_CHILD_CHANGED, obj);
        if (!ref.alive()) return nullptr;
    }
    return obj;
}

// Quieter than lv_obj_del: it logs nothing, sends no CHILD_CHANGED to the parent, and does not
// refuse layers. Objects already being deleted are left to the call that started it.
void deleteTree(lv_obj_t* obj) {
    if (isLive(obj) && !obj->being_deleted) delCore(obj);
}

}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

lv_obj_t* lv_obj_create(lv_obj_t* parent) { return objCreate(&lv_obj_class, parent); }

void lv_obj_del(lv_obj_t* obj) {
    ZEL_LV_ASSERT_UI_THREAD();
    ZEL_LV_CHECK_OBJ(obj);
    if (!isLive(obj)) {
        ZEL_LV_LOG_WARN("%s", "not a live object: nothing deleted");
        return;
    }
    if (obj->being_deleted) return;  // already on its way out
    if (obj->is_layer) {
        ZEL_LV_LOG_WARN("%s", "the top and system layers belong to their display and are not deleted");
        return;
    }
    // Taken before the deletion because obj cannot be read afterwards. DELETE handlers may delete
    // the parent as well, so it is checked again before it is notified.
    ObjRef parent(obj->parent);
    // Has to come before delCore, while the object still has an area to redraw.
    invalidateObj(obj);
    delCore(obj);
    if (parent.alive() && !parent.obj->being_deleted) {
        markLayoutDirty(parent.obj);
        lv_event_send(parent.obj, LV_EVENT_CHILD_CHANGED, nullptr);
    }
}

void lv_obj_clean(lv_obj_t* obj) {
    ZEL_LV_ASSERT_UI_THREAD();
    ZEL_LV_CHECK_OBJ(obj);
    if (!isLive(obj)) {
        ZEL_LV_LOG_WARN("%s", "not a live object: nothing cleaned");
        return;
    }
    ObjRef self(obj);
    // Stays put after a deletion, because the next child slides into the same slot. It moves past
    // children that are already being deleted: lv_obj_del does nothing for those, so without the
    // step the loop would not end.
    size_t i = 0;
    while (self.alive() && i < obj->children.size()) {
        lv_obj_t* c = obj->children[i];
        if (c->being_deleted) {
            ++i;
            continue;
        }
        lv_obj_del(c);
    }
    if (self.alive()) setScrollOffset(obj, 0, 0);
}

void lv_obj_set_parent(lv_obj_t* obj, lv_obj_t* parent) {
    ZEL_LV_ASSERT_UI_THREAD();
    ZEL_LV_CHECK_OBJ(obj);
    ZEL_LV_CHECK_OBJ(parent);
    if (!isLive(obj) || !isLive(parent)) {
        ZEL_LV_LOG_WARN("%s", "not a live object: parent not changed");
        return;
    }
    if (obj->parent == nullptr) {
        ZEL_LV_LOG_WARN("%s", "a screen has no parent to change");
        return;
    }
    // A cycle in the parent links would make upward walks such as screenOf run forever.
    if (isDescendantOrSelf(parent, obj)) {
        ZEL_LV_LOG_WARN("%s", "refused: the new parent is the object itself or one of its descendants");
        return;
    }
    if (obj->parent == parent) return;
    // Marks the place the object leaves; the second call below does the same once it hangs under
    // the new parent.
    invalidateObj(obj);
    ObjRef oldParent(obj->parent);
    auto& sib = obj->parent->children;
    sib.erase(std::remove(sib.begin(), sib.end(), obj), sib.end());
    obj->parent = parent;
    parent->children.push_back(obj);
    obj->w_layout = obj->h_layout = false;  // the old parent's layout gave those
    markLayoutDirty(oldParent.obj);
    markLayoutDirty(parent);
    markLayoutDirty(obj);
    invalidateObj(obj);
    // Children positions are relative: the whole subtree follows.
    for (lv_obj_t* c : obj->children) markLayoutDirty(c);
    // The old parent's handler runs first and may delete the new parent, so that one is checked
    // before its own event.
    ObjRef newParent(parent);
    lv_event_send(oldParent.obj, LV_EVENT_CHILD_CHANGED, obj);
    if (newParent.alive()) lv_event_send(parent, LV_EVENT_CHILD_CHANGED, obj);
}

lv_obj_t* lv_obj_get_parent(const lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, nullptr);
    return obj->parent;
}

lv_obj_t* lv_obj_get_screen(const lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, nullptr);
    return screenOf(obj);
}

lv_disp_t* lv_obj_get_disp(const lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, nullptr);
    return screenOf(obj)->disp;
}

lv_obj_t* lv_obj_get_child(const lv_obj_t* obj, int32_t id) {
    ZEL_LV_CHECK_OBJ(obj, nullptr);
    int64_t cnt = static_cast<int64_t>(obj->children.size());
    // Negative ids count from the end. With 3 children, -1 gives index 2 and -4 gives -1, which is
    // out of range and returns null. The 64-bit sum cannot overflow.
    int64_t i = id < 0 ? cnt + id : id;
    if (i < 0 || i >= cnt) return nullptr;
    return obj->children[static_cast<size_t>(i)];
}

uint32_t lv_obj_get_child_cnt(const lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, 0);
    return static_cast<uint32_t>(obj->children.size());
}

uint32_t lv_obj_get_index(const lv_obj_t* obj) {
    // 0xFFFFFFFF stands for "no index", for a failed object check as well as for a screen.
    ZEL_LV_CHECK_OBJ(obj, 0xFFFFFFFFu);
    if (obj->parent == nullptr) return 0xFFFFFFFFu;
    const auto& sib = obj->parent->children;
    return static_cast<uint32_t>(std::find(sib.begin(), sib.end(), obj) - sib.begin());
}

void lv_obj_move_to_index(lv_obj_t* obj, int32_t index) {
    ZEL_LV_CHECK_OBJ(obj);
    lv_obj_t* parent = obj->parent;
    if (parent == nullptr) {
        ZEL_LV_LOG_WARN("%s", "a screen has no siblings to reorder");
        return;
    }
    auto& sib = parent->children;
    int64_t cnt = static_cast<int64_t>(sib.size());
    // Same counting from the end as lv_obj_get_child, but an index out of range is logged and the
    // order is left alone.
    int64_t to = index < 0 ? cnt + index : index;
    if (to < 0 || to >= cnt) {
        ZEL_LV_LOG_WARN("index %d is out of range (%d children)", static_cast<int>(index), static_cast<int>(cnt));
        return;
    }
    auto it = std::find(sib.begin(), sib.end(), obj);
    int64_t from = it - sib.begin();
    if (from == to) return;
    sib.erase(it);
    // `to` is the final position, counted after the removal. Moving A to 2 in A B C D leaves B C
    // D, then gives B C A D. The last index is still valid, as it then equals end().
    sib.insert(sib.begin() + to, obj);
    invalidateObj(obj);
    markLayoutDirty(parent);
    lv_event_send(parent, LV_EVENT_CHILD_CHANGED, nullptr);
}

void lv_obj_move_foreground(lv_obj_t* obj) { lv_obj_move_to_index(obj, -1); }

bool lv_obj_is_valid(const lv_obj_t* obj) { return isLive(obj); }

// Tells whether some part of the object lies inside its ancestors on a screen or layer being
// shown. Siblings drawn over it are not considered.
bool lv_obj_is_visible(const lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, false);
    // Pending layout is settled first, since the test below relies on current coordinates.
    settleFor(obj);
    lv_obj_t* scr = screenOf(obj);
    lv_disp_t* d = scr->disp;
    if (d == nullptr || (scr != d->act_scr && scr != d->top_layer && scr != d->sys_layer)) return false;
    lv_area_t a = obj->coords;
    if (a.x2 < a.x1 || a.y2 < a.y1) return false;
    for (const lv_obj_t* p = obj; p != nullptr; p = p->parent) {
        if (p->flags & LV_OBJ_FLAG_HIDDEN) return false;
        // Ancestors with OVERFLOW_VISIBLE do not clip, but their HIDDEN flag was still tested
        // above. Otherwise the area shrinks level by level: x 90..120 in a parent at 0..99 becomes
        // 90..99, while a parent at 0..89 leaves 90..89, which is empty.
        if (p == obj || (p->flags & LV_OBJ_FLAG_OVERFLOW_VISIBLE)) continue;
        a.x1 = std::max(a.x1, p->coords.x1);
        a.y1 = std::max(a.y1, p->coords.y1);
        a.x2 = std::min(a.x2, p->coords.x2);
        a.y2 = std::min(a.y2, p->coords.y2);
        if (a.x2 < a.x1 || a.y2 < a.y1) return false;
    }
    return true;
}

void lv_obj_set_user_data(lv_obj_t* obj, void* user_data) {
    ZEL_LV_CHECK_OBJ(obj);
    obj->user_data = user_data;
}

void* lv_obj_get_user_data(lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, nullptr);
    return obj->user_data;
}

bool lv_obj_check_type(const lv_obj_t* obj, const lv_obj_class_t* class_p) {
    ZEL_LV_CHECK_OBJ(obj, false);
    // Exact match only; lv_obj_has_class also accepts base classes.
    return obj->class_p == class_p;
}

bool lv_obj_has_class(const lv_obj_t* obj, const lv_obj_class_t* class_p) {
    ZEL_LV_CHECK_OBJ(obj, false);
    for (const lv_obj_class_t* c = obj->class_p; c != nullptr; c = c->base_class)
        if (c == class_p) return true;
    return false;
}

const lv_obj_class_t* lv_obj_get_class(const lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, nullptr);
    return obj->class_p;
}

void lv_obj_invalidate(const lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj);
    invalidateObj(obj);
}

void lv_obj_add_flag(lv_obj_t* obj, lv_obj_flag_t f) {
    ZEL_LV_CHECK_OBJ(obj);
    // Only bits that really flip count, so setting a flag twice causes no redraw or layout.
    uint32_t changed = f & ~obj->flags;
    if (changed & LV_OBJ_FLAG_HIDDEN) invalidateObj(obj);  // while it still shows
    obj->flags |= f;
    if (changed & kLayoutFlags) {
        markLayoutDirty(obj);
        if (obj->parent) markLayoutDirty(obj->parent);
    }
}

void lv_obj_clear_flag(lv_obj_t* obj, lv_obj_flag_t f) {
    ZEL_LV_CHECK_OBJ(obj);
    uint32_t changed = f & obj->flags;
    // Cleared before the redraw request, the opposite order to lv_obj_add_flag, because the object
    // has to count as shown by then.
    obj->flags &= ~f;
    if (changed & LV_OBJ_FLAG_HIDDEN) invalidateObj(obj);  // now that it shows
    if (changed & kLayoutFlags) {
        markLayoutDirty(obj);
        if (obj->parent) markLayoutDirty(obj->parent);
    }
}

bool lv_obj_has_flag(const lv_obj_t* obj, lv_obj_flag_t f) {
    ZEL_LV_CHECK_OBJ(obj, false);
    // All the given bits must be set, unlike lv_obj_has_state, where one is enough.
    return (obj->flags & f) == f;
}

// State changes from code are silent: no VALUE_CHANGED or other event.
void lv_obj_add_state(lv_obj_t* obj, lv_state_t state) {
    ZEL_LV_CHECK_OBJ(obj);
    lv_state_t prev = obj->state;
    obj->state = static_cast<lv_state_t>(obj->state | state);
    // Styles are told only about a real change, and get the previous state to compare with.
    if (obj->state != prev) styleStateChanged(obj, prev);
}

void lv_obj_clear_state(lv_obj_t* obj, lv_state_t state) {
    ZEL_LV_CHECK_OBJ(obj);
    lv_state_t prev = obj->state;
    obj->state = static_cast<lv_state_t>(obj->state & ~state);
    if (obj->state != prev) styleStateChanged(obj, prev);
}

bool lv_obj_has_state(const lv_obj_t* obj, lv_state_t state) {
    ZEL_LV_CHECK_OBJ(obj, false);
    return (obj->state & state) != 0;  // any of the bits
}

lv_state_t lv_obj_get_state(const lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, LV_STATE_DEFAULT);
    return obj->state;
}

}  // extern "C"
