// The key-beep callback of the on-screen keyboard. The hardware facade
// installs it from whatever thread enables the beep while the user-interface
// thread presses keys, so the pointer is atomic.
#include <atomic>

#include "zel_lvgl_ext.h"

namespace {
std::atomic<zel_lv_beep_cb_t> g_beep{nullptr};
}  // namespace

extern "C" int init_beep_handler(zel_lv_beep_cb_t handler) {
    g_beep.store(handler, std::memory_order_release);
    return 0;
}

extern "C" void zel_lv_key_beep(void) {
    zel_lv_beep_cb_t cb = g_beep.load(std::memory_order_acquire);
    if (cb != nullptr) cb();
}
