// Scenes the screenshot tool renders and the tests compare: each builds
// its objects on a given screen of a started library.
#pragma once

#include "lvgl.h"

#include <cstddef>

namespace zel::lvscenes {

struct Scene {
    const char* name;
    const char* what;
    void (*build)(lv_obj_t* scr);
};

// Every scene, in a fixed order.
const Scene* all(size_t* count);
// The scene called `name`, or nullptr.
const Scene* find(const char* name);

}  // namespace zel::lvscenes
