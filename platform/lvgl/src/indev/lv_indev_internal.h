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

// The object `indev` is scrolling, or NULL. Drag-scrolling is not built yet:
// always NULL, and a press never turns into a scroll.
lv_obj_t* indevScrollObj(const lv_indev_t* indev);

// True when `p` is a registered input device (event params may be anything).
bool indevIsKnown(const void* p);

// lv_deinit: every input device, then every group, goes; no events are sent.
void indevDeleteAll();
void groupsDeleteAll();

}  // namespace zel::lv
