// Input devices: registration, periodic reading and the processing of
// pointer, button, keypad and encoder readings into object events.
#include "indev/lv_indev_internal.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

struct Proc {
    lv_indev_state_t state = LV_INDEV_STATE_RELEASED;  // of the last reading
    bool disabled = false;
    // Set when an object this device acts on is deleted (or the device
    // itself): the running processing stops and its state is reset.
    bool reset_query = false;
    // Pointer and button: a press that must end before anything is pressed
    // again (a press absorbed by a disabled object, or one whose object was
    // deleted while it was held).
    bool wait_release = false;

    // Pointer and button.
    lv_point_t act_point{0, 0};
    lv_point_t last_point{0, 0};
    lv_point_t vect{0, 0};
    lv_point_t raw_point{0, 0};       // as last reported, unrotated
    lv_point_t prev_raw_point{0, 0};  // the reading before it while held
    lv_obj_t* act_obj = nullptr;      // the pressed object
    lv_obj_t* last_focused = nullptr; // the object a press focused last
    uint32_t pr_timestamp = 0;
    uint32_t longpr_rep_timestamp = 0;
    bool long_pr_sent = false;
    zel::lv::ScrollProc scroll;

    // Keypad and encoder.
    uint32_t last_key = 0;
    lv_obj_t* key_obj = nullptr;  // the object that got the ENTER press
};

// More continue_reading requests than this in one pass means a broken reader.
constexpr int kMaxReadsPerPass = 1024;

}  // namespace

struct _lv_indev_t {
    lv_indev_drv_t* driver = nullptr;
    lv_timer_t* read_timer = nullptr;
    lv_group_t* group = nullptr;
    lv_obj_t* cursor = nullptr;
    const lv_point_t* btn_points = nullptr;
    Proc proc;
    bool reading = false;  // its reading is being processed
    bool zombie = false;   // deleted while reading: freed when that ends
};

namespace {

std::vector<lv_indev_t*> g_indevs;  // registration order
lv_indev_t* g_act = nullptr;

bool known(const lv_indev_t* i) { return i != nullptr && std::find(g_indevs.begin(), g_indevs.end(), i) != g_indevs.end(); }

bool knownOrWarn(const lv_indev_t* i, const char* func) {
    if (known(i)) return true;
    zel::lv::logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", i ? "not a registered input device" : "input device is NULL");
    return false;
}

lv_indev_type_t typeOf(const lv_indev_t* i) { return i->driver->type; }
bool pointerLike(const lv_indev_t* i) { return typeOf(i) == LV_INDEV_TYPE_POINTER || typeOf(i) == LV_INDEV_TYPE_BUTTON; }

bool disabledObj(const lv_obj_t* o) { return (o->state & LV_STATE_DISABLED) != 0; }

// Sends an input event carrying the device; false when processing must stop
// because something it acts on (or the device) went away.
bool send(lv_indev_t* i, lv_obj_t* obj, lv_event_code_t code) {
    lv_event_send(obj, code, i);
    return !i->proc.reset_query;
}

void resetProc(lv_indev_t* i) {
    Proc& p = i->proc;
    p.reset_query = false;
    zel::lv::scrollStop(p.scroll);
    // A press whose object vanished ends here; the finger must lift first.
    if (pointerLike(i) && p.state == LV_INDEV_STATE_PRESSED && p.act_obj != nullptr) p.wait_release = true;
    p.act_obj = nullptr;
    p.key_obj = nullptr;
    p.long_pr_sent = false;
    p.pr_timestamp = 0;
    p.longpr_rep_timestamp = 0;
    p.vect = {0, 0};
}

// ------------------------------------------------------------------ pointer

// A press focuses a click-focusable object: the one focused by the last
// press loses its focus (DEFOCUSED outside any group, LEAVE when it is in
// another group than the new one; its group handles it otherwise), then
// the new one is focused through its group, or directly without one.
// False when processing must stop.
bool clickFocus(lv_indev_t* i, lv_obj_t* obj) {
    Proc& p = i->proc;
    if (!(obj->flags & LV_OBJ_FLAG_CLICK_FOCUSABLE) || obj == p.last_focused) return true;
    lv_group_t* gNew = lv_obj_get_group(obj);
    lv_obj_t* last = p.last_focused;
    p.last_focused = obj;
    if (last != nullptr) {
        lv_group_t* gLast = lv_obj_get_group(last);
        if (gLast == nullptr) {
            if (!send(i, last, LV_EVENT_DEFOCUSED)) return false;
        } else if (gLast != gNew) {
            if (!send(i, last, LV_EVENT_LEAVE)) return false;
        }
    }
    if (p.last_focused != obj) return true;  // a handler deleted it
    if (gNew != nullptr) {
        lv_group_focus_obj(obj);
        return !p.reset_query;
    }
    return send(i, obj, LV_EVENT_FOCUSED);
}

void pointerRelease(lv_indev_t* i) {
    Proc& p = i->proc;
    if (p.wait_release) {
        p.wait_release = false;
        p.act_obj = nullptr;
        p.long_pr_sent = false;
        return;
    }
    lv_obj_t* obj = p.act_obj;
    if (obj == nullptr) {
        zel::lv::scrollThrowStep(p.scroll, i->driver);
        return;
    }
    if (!send(i, obj, LV_EVENT_RELEASED)) return;
    if (zel::lv::indevScrollObj(i) == nullptr) {
        if (!p.long_pr_sent && !send(i, obj, LV_EVENT_SHORT_CLICKED)) return;
        if (!send(i, obj, LV_EVENT_CLICKED)) return;
    }
    zel::lv::scrollRelease(p.scroll, i->driver);
    if (p.reset_query) return;
    p.act_obj = nullptr;
    p.pr_timestamp = 0;
    p.longpr_rep_timestamp = 0;
    p.long_pr_sent = false;
}

void pointerPress(lv_indev_t* i) {
    Proc& p = i->proc;
    if (p.wait_release) return;
    // A new press stops the momentum of the last drag.
    if (p.scroll.throwing) {
        zel::lv::scrollStop(p.scroll);
        if (p.reset_query) return;
    }
    lv_obj_t* obj = p.act_obj;
    bool search = obj == nullptr || (zel::lv::indevScrollObj(i) == nullptr && !(obj->flags & LV_OBJ_FLAG_PRESS_LOCK));
    if (search) {
        lv_obj_t* found = zel::lv::indevSearchObj(i->driver->disp, p.act_point);
        if (found != nullptr && disabledObj(found)) {
            // A disabled object takes the press for itself and passes
            // nothing on: no event to it or to anything beneath it.
            if (p.act_obj != nullptr) {
                lv_obj_t* lost = p.act_obj;
                if (!send(i, lost, LV_EVENT_PRESS_LOST)) return;
                p.act_obj = nullptr;
            }
            p.wait_release = true;
            return;
        }
        obj = found;
    }
    if (obj != p.act_obj) {
        p.last_point = p.act_point;
        if (p.act_obj != nullptr) {
            lv_obj_t* lost = p.act_obj;
            if (!send(i, lost, LV_EVENT_PRESS_LOST)) return;
        }
        p.act_obj = obj;
        if (obj != nullptr) {
            p.pr_timestamp = lv_tick_get();
            p.long_pr_sent = false;
            p.vect = {0, 0};
            p.scroll.sum = {0, 0};
            if (!send(i, obj, LV_EVENT_PRESSED)) return;
            if (!clickFocus(i, obj)) return;
        }
    }
    p.vect = {p.act_point.x - p.last_point.x, p.act_point.y - p.last_point.y};
    obj = p.act_obj;
    if (obj == nullptr) return;
    if (!send(i, obj, LV_EVENT_PRESSING)) return;
    zel::lv::scrollPressing(p.scroll, obj, p.vect, i->driver);
    if (p.reset_query) return;
    if (zel::lv::indevScrollObj(i) != nullptr) return;
    if (!p.long_pr_sent) {
        if (lv_tick_elaps(p.pr_timestamp) > i->driver->long_press_time) {
            if (!send(i, obj, LV_EVENT_LONG_PRESSED)) return;
            p.long_pr_sent = true;
            p.longpr_rep_timestamp = lv_tick_get();
        }
    } else if (lv_tick_elaps(p.longpr_rep_timestamp) > i->driver->long_press_repeat_time) {
        if (!send(i, obj, LV_EVENT_LONG_PRESSED_REPEAT)) return;
        p.longpr_rep_timestamp = lv_tick_get();
    }
}


void processPointer(lv_indev_t* i, const lv_indev_data_t& data) {
    Proc& p = i->proc;
    const bool held = p.state == LV_INDEV_STATE_PRESSED && data.state == LV_INDEV_STATE_PRESSED;
    p.prev_raw_point = held ? p.raw_point : data.point;
    p.raw_point = data.point;
    lv_disp_t* d = i->driver->disp;
    lv_point_t pt = zel::lv::panelToScreen(d->driver, data.point);
    const lv_coord_t w = lv_disp_get_hor_res(d);
    const lv_coord_t h = lv_disp_get_ver_res(d);
    pt.x = std::clamp<lv_coord_t>(pt.x, 0, w - 1);
    pt.y = std::clamp<lv_coord_t>(pt.y, 0, h - 1);
    if (i->cursor != nullptr && (pt.x != p.last_point.x || pt.y != p.last_point.y)) lv_obj_set_pos(i->cursor, pt.x, pt.y);
    p.act_point = pt;
    p.state = data.state;
    if (data.state == LV_INDEV_STATE_PRESSED)
        pointerPress(i);
    else
        pointerRelease(i);
    if (p.reset_query) return;
    p.last_point = p.act_point;
}

void processButton(lv_indev_t* i, const lv_indev_data_t& data) {
    Proc& p = i->proc;
    p.state = data.state;
    if (data.state == LV_INDEV_STATE_PRESSED) {
        if (i->btn_points == nullptr) {
            ZEL_LV_LOG_WARN("button %u pressed but the device has no button points", static_cast<unsigned>(data.btn_id));
            return;
        }
        const lv_point_t pt = i->btn_points[data.btn_id];
        // A different button is a new press: end the previous one first.
        if (pt.x != p.last_point.x || pt.y != p.last_point.y) {
            pointerRelease(i);
            if (p.reset_query) return;
        }
        p.act_point = pt;
        pointerPress(i);
    } else {
        pointerRelease(i);
    }
    if (p.reset_query) return;
    p.last_point = p.act_point;
}

// ------------------------------------------------------------------ keypad and encoder

void clickSequence(lv_indev_t* i, lv_obj_t* obj, bool shortClick) {
    if (!send(i, obj, LV_EVENT_RELEASED)) return;
    if (shortClick && !send(i, obj, LV_EVENT_SHORT_CLICKED)) return;
    send(i, obj, LV_EVENT_CLICKED);
}

// Runs `f` with the reset flag watched: a group operation may delete or
// defocus the object this device acts on.
template <typename F>
bool groupOp(lv_indev_t* i, F f) {
    f();
    return !i->proc.reset_query;
}

void processKeypad(lv_indev_t* i, const lv_indev_data_t& data) {
    Proc& p = i->proc;
    const lv_indev_state_t prev_state = p.state;
    const uint32_t prev_key = p.last_key;
    p.state = data.state;
    p.last_key = data.key;
    lv_group_t* g = i->group;
    if (g == nullptr) return;

    if (data.state == LV_INDEV_STATE_PRESSED && prev_state == LV_INDEV_STATE_RELEASED) {
        if (data.key == LV_KEY_NEXT) {
            lv_group_set_editing(g, false);
            lv_group_focus_next(g);
            return;
        }
        if (data.key == LV_KEY_PREV) {
            lv_group_set_editing(g, false);
            lv_group_focus_prev(g);
            return;
        }
        lv_obj_t* obj = lv_group_get_focused(g);
        if (obj == nullptr || disabledObj(obj)) return;
        p.act_obj = obj;
        if (data.key == LV_KEY_ENTER) {
            if (!groupOp(i, [&] { lv_group_send_data(g, LV_KEY_ENTER); })) return;
            p.key_obj = obj;
            send(i, obj, LV_EVENT_PRESSED);
        } else if (data.key == LV_KEY_ESC) {
            if (!groupOp(i, [&] { lv_group_send_data(g, LV_KEY_ESC); })) return;
            send(i, obj, LV_EVENT_CANCEL);
        } else {
            lv_group_send_data(g, data.key);
        }
    } else if (data.state == LV_INDEV_STATE_RELEASED && prev_state == LV_INDEV_STATE_PRESSED) {
        // The release belongs to the key that was pressed and goes to the
        // object that got the press, even if the focus moved meanwhile.
        lv_obj_t* obj = p.key_obj;
        p.key_obj = nullptr;
        if (prev_key != LV_KEY_ENTER || obj == nullptr || disabledObj(obj)) return;
        p.act_obj = obj;
        clickSequence(i, obj, true);
    }
}

void processEncoder(lv_indev_t* i, const lv_indev_data_t& data) {
    Proc& p = i->proc;
    const lv_indev_state_t last_state = p.state;
    p.state = data.state;
    p.last_key = data.key;
    lv_group_t* g = i->group;
    if (g == nullptr) return;
    lv_obj_t* obj = lv_group_get_focused(g);
    if (obj == nullptr) return;
    // Steps count only while the button is up.
    int32_t diff = data.state == LV_INDEV_STATE_RELEASED ? data.enc_diff : 0;
    const bool dis = disabledObj(obj);
    const bool editable = zel::lv::classAttr(obj->class_p, &lv_obj_class_t::editable);

    if (data.state == LV_INDEV_STATE_PRESSED && last_state == LV_INDEV_STATE_RELEASED) {
        p.pr_timestamp = lv_tick_get();
        p.long_pr_sent = false;
        if (data.key == LV_KEY_ENTER && !dis) {
            p.key_obj = obj;
            p.act_obj = obj;
            if ((lv_group_get_editing(g) || !editable) && !send(i, obj, LV_EVENT_PRESSED)) return;
        }
    } else if (data.state == LV_INDEV_STATE_PRESSED && last_state == LV_INDEV_STATE_PRESSED) {
        if (!p.long_pr_sent && lv_tick_elaps(p.pr_timestamp) > i->driver->long_press_time) {
            p.long_pr_sent = true;
            p.longpr_rep_timestamp = lv_tick_get();
            if (data.key == LV_KEY_ENTER && p.key_obj == obj && !dis) {
                p.act_obj = obj;
                if (editable) {
                    // A long press switches between editing and navigating,
                    // unless there is nowhere to navigate to.
                    if (lv_group_get_obj_count(g) > 1) {
                        if (!groupOp(i, [&] { lv_group_set_editing(g, !lv_group_get_editing(g)); })) return;
                        lv_obj_clear_state(obj, LV_STATE_PRESSED);
                    }
                } else if (!send(i, obj, LV_EVENT_LONG_PRESSED)) {
                    return;
                }
            }
        }
    } else if (data.state == LV_INDEV_STATE_RELEASED && last_state == LV_INDEV_STATE_PRESSED) {
        lv_obj_t* pressed = p.key_obj;
        p.key_obj = nullptr;
        const bool long_sent = p.long_pr_sent;
        p.pr_timestamp = 0;
        p.long_pr_sent = false;
        if (data.key == LV_KEY_ENTER && pressed == obj && !dis) {
            p.act_obj = obj;
            if (!editable) {
                clickSequence(i, obj, !long_sent);
                if (p.reset_query) return;
            } else if (lv_group_get_editing(g)) {
                if (!long_sent || lv_group_get_obj_count(g) <= 1) {
                    clickSequence(i, obj, true);
                    if (p.reset_query) return;
                    if (!groupOp(i, [&] { lv_group_send_data(g, LV_KEY_ENTER); })) return;
                } else {
                    lv_obj_clear_state(obj, LV_STATE_PRESSED);
                }
            } else if (!long_sent) {
                if (!groupOp(i, [&] { lv_group_set_editing(g, true); })) return;
            }
        }
    }

    if (diff == 0) return;
    if (lv_group_get_editing(g)) {
        const uint32_t key = diff < 0 ? LV_KEY_LEFT : LV_KEY_RIGHT;
        for (int32_t s = 0; s < std::abs(diff); ++s)
            if (!groupOp(i, [&] { lv_group_send_data(g, key); })) return;
    } else {
        for (int32_t s = 0; s < std::abs(diff); ++s) {
            if (diff < 0)
                lv_group_focus_prev(g);
            else
                lv_group_focus_next(g);
        }
    }
}

// ------------------------------------------------------------------ reading

void readOnce(lv_indev_t* i, lv_indev_data_t& data) {
    data = lv_indev_data_t{};
    if (typeOf(i) == LV_INDEV_TYPE_POINTER)
        data.point = i->proc.raw_point;  // readers that report no point on release keep the last one
    else if (typeOf(i) == LV_INDEV_TYPE_KEYPAD)
        data.key = i->proc.last_key;
    i->driver->read_cb(i->driver, &data);
}

void freeIndev(lv_indev_t* i) {
    if (i->read_timer != nullptr) lv_timer_del(i->read_timer);
    delete i;
}

void readTimerCb(lv_timer_t* t) {
    auto* i = static_cast<lv_indev_t*>(t->user_data);
    if (i->proc.disabled || i->zombie) return;
    if (i->proc.reset_query) resetProc(i);
    lv_indev_t* prevAct = g_act;
    g_act = i;
    i->reading = true;
    lv_indev_data_t data;
    for (int n = 0;; ++n) {
        if (n == kMaxReadsPerPass) {
            ZEL_LV_LOG_WARN("input device reader asked to be read again %d times in one pass: stopped", n);
            break;
        }
        readOnce(i, data);
        if (i->zombie) break;  // its reader deleted it
        if (i->proc.reset_query) resetProc(i);
        switch (typeOf(i)) {
        case LV_INDEV_TYPE_POINTER: processPointer(i, data); break;
        case LV_INDEV_TYPE_BUTTON: processButton(i, data); break;
        case LV_INDEV_TYPE_KEYPAD: processKeypad(i, data); break;
        case LV_INDEV_TYPE_ENCODER: processEncoder(i, data); break;
        default: break;
        }
        i->proc.act_obj = pointerLike(i) ? i->proc.act_obj : nullptr;
        if (i->zombie) break;
        if (i->proc.reset_query) resetProc(i);
        if (!data.continue_reading || i->proc.disabled) break;
    }
    i->reading = false;
    g_act = prevAct;
    if (i->zombie) {
        i->read_timer = nullptr;  // already deleted with the device
        delete i;
    }
}

// Forgets a deleted object wherever a device still refers to it.
void onObjDeleted(lv_obj_t* obj) {
    for (lv_indev_t* i : g_indevs) {
        Proc& p = i->proc;
        if (p.act_obj == obj || p.key_obj == obj) {
            if (p.key_obj == obj) p.key_obj = nullptr;
            p.reset_query = true;
        }
        if (i->cursor == obj) i->cursor = nullptr;
        if (p.last_focused == obj) p.last_focused = nullptr;
        if (p.scroll.obj == obj) p.scroll = zel::lv::ScrollProc{};
    }
}

}  // namespace

namespace zel::lv {

lv_obj_t* indevScrollObj(const lv_indev_t* indev) {
    if (indev == nullptr || indev->proc.scroll.throwing) return nullptr;
    return indev->proc.scroll.obj;
}

lv_dir_t indevScrollDirOf(const lv_obj_t* obj) {
    for (const lv_indev_t* i : g_indevs)
        if (i->proc.scroll.obj == obj) return i->proc.scroll.dir;
    return LV_DIR_NONE;
}

bool indevIsKnown(const void* p) { return known(static_cast<const lv_indev_t*>(p)); }

lv_indev_t* pointerOf(const lv_event_t* e) {
    if (!indevIsKnown(e->param)) return nullptr;
    auto* indev = static_cast<lv_indev_t*>(e->param);
    const lv_indev_type_t t = lv_indev_get_type(indev);
    return (t == LV_INDEV_TYPE_POINTER || t == LV_INDEV_TYPE_BUTTON) ? indev : nullptr;
}

void indevDeleteAll() {
    while (!g_indevs.empty()) lv_indev_delete(g_indevs.back());
    g_act = nullptr;
}

}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

void lv_indev_drv_init(lv_indev_drv_t* driver) {
    if (driver == nullptr) {
        ZEL_LV_LOG_WARN("%s", "no input device driver given");
        return;
    }
    *driver = lv_indev_drv_t{};
    driver->type = LV_INDEV_TYPE_NONE;
    driver->long_press_time = 400;
    driver->long_press_repeat_time = 100;
    driver->scroll_limit = 10;
    driver->scroll_throw = 10;
}

lv_indev_t* lv_indev_drv_register(lv_indev_drv_t* driver) {
    ZEL_LV_ASSERT_UI_THREAD();
    if (driver == nullptr) {
        ZEL_LV_LOG_WARN("%s", "no input device driver given");
        return nullptr;
    }
    // Read as a plain number: a C caller may have stored any value there.
    uint32_t rawType = 0;
    static_assert(sizeof rawType == sizeof driver->type, "enum layout");
    std::memcpy(&rawType, &driver->type, sizeof rawType);
    if (rawType < LV_INDEV_TYPE_POINTER || rawType > LV_INDEV_TYPE_ENCODER) {
        ZEL_LV_LOG_WARN("unknown input device type %u", static_cast<unsigned>(rawType));
        return nullptr;
    }
    if (driver->read_cb == nullptr) {
        ZEL_LV_LOG_WARN("%s", "input device driver without read callback");
        return nullptr;
    }
    if (driver->disp == nullptr) driver->disp = lv_disp_get_default();
    if (driver->disp == nullptr) {
        ZEL_LV_LOG_WARN("%s", "no display registered: input device not registered");
        return nullptr;
    }
    addDeleteHook(onObjDeleted);
    auto* i = new _lv_indev_t;
    i->driver = driver;
    if (driver->type == LV_INDEV_TYPE_KEYPAD || driver->type == LV_INDEV_TYPE_ENCODER) i->proc.act_point = {-1, -1};
    i->read_timer = lv_timer_create(readTimerCb, LV_INDEV_DEF_READ_PERIOD, i);
    g_indevs.push_back(i);
    return i;
}

void lv_indev_delete(lv_indev_t* indev) {
    ZEL_LV_ASSERT_UI_THREAD();
    if (!knownOrWarn(indev, __func__)) return;
    g_indevs.erase(std::find(g_indevs.begin(), g_indevs.end(), indev));
    if (indev->reading) {
        // Deleted by a handler of its own events: the processing up the
        // stack stops and frees it.
        indev->zombie = true;
        indev->proc.reset_query = true;
        lv_timer_del(indev->read_timer);
        return;
    }
    freeIndev(indev);
}

void lv_indev_enable(lv_indev_t* indev, bool en) {
    if (indev == nullptr) {
        for (lv_indev_t* i : g_indevs) i->proc.disabled = !en;
        return;
    }
    if (knownOrWarn(indev, __func__)) indev->proc.disabled = !en;
}

lv_indev_drv_t* zel_lv_indev_get_driver(lv_indev_t* indev) { return indev ? indev->driver : nullptr; }

lv_indev_t* lv_indev_get_next(lv_indev_t* indev) {
    if (indev == nullptr) return g_indevs.empty() ? nullptr : g_indevs.front();
    auto it = std::find(g_indevs.begin(), g_indevs.end(), indev);
    if (it == g_indevs.end()) {
        ZEL_LV_LOG_WARN("%s", "not a registered input device");
        return nullptr;
    }
    ++it;
    return it == g_indevs.end() ? nullptr : *it;
}

lv_indev_t* lv_indev_get_act(void) { return g_act; }

lv_indev_type_t lv_indev_get_type(const lv_indev_t* indev) {
    if (indev == nullptr) return LV_INDEV_TYPE_NONE;
    if (!knownOrWarn(indev, __func__)) return LV_INDEV_TYPE_NONE;
    return indev->driver->type;
}

void lv_indev_get_point(const lv_indev_t* indev, lv_point_t* point) {
    if (point == nullptr) {
        ZEL_LV_LOG_WARN("%s", "point is NULL");
        return;
    }
    *point = {0, 0};
    if (indev == nullptr || !knownOrWarn(indev, __func__)) return;
    if (pointerLike(indev))
        *point = indev->proc.act_point;
    else
        *point = {-1, -1};
}

void lv_indev_get_vect(const lv_indev_t* indev, lv_point_t* point) {
    if (point == nullptr) {
        ZEL_LV_LOG_WARN("%s", "point is NULL");
        return;
    }
    *point = {0, 0};
    if (indev == nullptr || !knownOrWarn(indev, __func__)) return;
    if (pointerLike(indev)) *point = indev->proc.vect;
}

void lv_indev_get_last_raw_point(const lv_indev_t* indev, lv_point_t* point) {
    if (point == nullptr) {
        ZEL_LV_LOG_WARN("%s", "point is NULL");
        return;
    }
    *point = {0, 0};
    if (indev == nullptr || !knownOrWarn(indev, __func__)) return;
    if (typeOf(indev) == LV_INDEV_TYPE_POINTER) *point = indev->proc.prev_raw_point;
}

void lv_indev_set_cursor(lv_indev_t* indev, lv_obj_t* cur_obj) {
    ZEL_LV_ASSERT_UI_THREAD();
    if (!knownOrWarn(indev, __func__)) return;
    if (cur_obj != nullptr && !isLive(cur_obj)) {
        ZEL_LV_LOG_WARN("%s", "cursor is not a live object");
        return;
    }
    indev->cursor = cur_obj;
    if (cur_obj == nullptr || typeOf(indev) != LV_INDEV_TYPE_POINTER) return;
    // The cursor floats above everything and must never catch the presses
    // of the pointer it follows.
    lv_obj_t* sys = lv_disp_get_layer_sys(indev->driver->disp);
    if (sys != nullptr && lv_obj_get_parent(cur_obj) != sys) lv_obj_set_parent(cur_obj, sys);
    lv_obj_clear_flag(cur_obj, LV_OBJ_FLAG_CLICKABLE);
    lv_obj_add_flag(cur_obj, LV_OBJ_FLAG_IGNORE_LAYOUT | LV_OBJ_FLAG_FLOATING);
    lv_obj_set_pos(cur_obj, indev->proc.act_point.x, indev->proc.act_point.y);
}

void lv_indev_set_group(lv_indev_t* indev, lv_group_t* group) {
    if (!knownOrWarn(indev, __func__)) return;
    indev->group = group;
}

void lv_indev_set_button_points(lv_indev_t* indev, const lv_point_t points[]) {
    if (!knownOrWarn(indev, __func__)) return;
    if (typeOf(indev) != LV_INDEV_TYPE_BUTTON) {
        ZEL_LV_LOG_WARN("%s", "button points set on a device that is not a button device");
        return;
    }
    indev->btn_points = points;
}

}  // extern "C"
