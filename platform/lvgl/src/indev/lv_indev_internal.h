// Internals of input devices, groups and the base class's input handling,
// shared with the object module (class handler, group-default classes) and
// the library start and stop.
#pragma once

#include "lv_internal.h"

namespace zel::lv {

// The plain object's class handler: pressed, checked, focused and edited
// states driven by input events.
void objEventBase(const lv_obj_class_t* class_p, lv_event_t* e);

// Adds a newly constructed object of a group-default class to the default
// group (no-op for other classes or without a default group).
void groupJoinDefault(lv_obj_t* obj);

// The top-most clickable, not hidden object under `point` (absolute screen
// coordinates) on `disp`: system layer, then top layer, then the active
// screen. A disabled object is returned like any other hit: the caller
// decides that it absorbs the press.
lv_obj_t* indevSearchObj(lv_disp_t* disp, const lv_point_t& point);
lv_obj_t* indevSearchIn(lv_obj_t* obj, const lv_point_t& point);

// The object `indev` drags: set once a press has moved far enough to scroll
// something, kept until that press's release has been processed (so the
// RELEASED handlers see it); NULL otherwise, also while momentum runs.
lv_obj_t* indevScrollObj(const lv_indev_t* indev);
// The axis (LV_DIR_HOR or LV_DIR_VER) along which a pointer drags `obj` or
// its momentum moves it; LV_DIR_NONE when none does.
lv_dir_t indevScrollDirOf(const lv_obj_t* obj);

// Drag-scroll state of one pointer.
struct ScrollProc {
    lv_obj_t* obj = nullptr;  // the object being dragged or thrown
    uint64_t serial = 0;
    lv_dir_t dir = LV_DIR_NONE;  // LV_DIR_HOR or LV_DIR_VER once obj is set
    lv_point_t sum{0, 0};        // movement since the press, until obj is found
    lv_point_t throwVect{0, 0};  // recent movement, the momentum at release
    bool throwing = false;       // released: momentum and settling run
    bool oneLimited = false;     // one child per gesture: the range below
    lv_coord_t oneLo = 0, oneHi = 0;
};

// While pressed, after PRESSING: looks for the object to drag and moves it.
void scrollPressing(ScrollProc& s, lv_obj_t* pressed, lv_point_t vect, const lv_indev_drv_t* drv);
// After the release's RELEASED (and clicks): momentum, or snapping.
void scrollRelease(ScrollProc& s, const lv_indev_drv_t* drv);
// One released reading: the next step of the momentum, then settling.
void scrollThrowStep(ScrollProc& s, const lv_indev_drv_t* drv);
// Ends a drag or momentum at once: back inside the limits (or to the snap
// point) animated, and the device lets go of the object.
void scrollStop(ScrollProc& s);

// Asked before a group's focus move sends `code` (DEFOCUSED to the object
// losing the focus, FOCUSED to the one taking it) to `obj`; `other` is the
// object on the other side of the move. False: that event is not sent.
// NULL (the default) sends both.
using FocusFilter = bool (*)(lv_obj_t* obj, lv_event_code_t code, lv_obj_t* other);
void setFocusFilter(FocusFilter filter);

// True when `p` is a registered input device (event params may be anything).
bool indevIsKnown(const void* p);
// The pointer (or button) device an input event came from; nullptr for
// keypads, encoders and events that name no device.
lv_indev_t* pointerOf(const lv_event_t* e);

// lv_deinit: every input device, then every group, goes; no events are sent.
void indevDeleteAll();
void groupsDeleteAll();

}  // namespace zel::lv
