// Library start and stop, the log hook, the tick and the memory functions.
#include "lv_internal.h"
#include "font/lv_font_internal.h"
#include "indev/lv_indev_internal.h"
#include "img/lv_img_cache_internal.h"

#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

bool g_initialized = false;
std::thread::id g_uiThread;
lv_log_print_g_cb_t g_logCb = nullptr;
uint32_t (*g_tickSource)(void) = nullptr;
std::chrono::steady_clock::time_point g_tickOrigin = std::chrono::steady_clock::now();

}  // namespace

namespace zel::lv {

bool initialized() { return g_initialized; }

void assertUiThread(const char* func) {
    if (g_initialized && std::this_thread::get_id() != g_uiThread) {
        std::fprintf(stderr, "zel_lvgl: %s called outside the user-interface thread\n", func);
        assert(!"graphics call outside the user-interface thread");
    }
}

void logf(int level, const char* file, int line, const char* func, const char* fmt, ...) {
    lv_log_print_g_cb_t cb = g_logCb;
    if (cb == nullptr) return;
    // Formatted here so the callback only ever sees plain text.
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    cb(static_cast<int8_t>(level), file ? file : "", static_cast<uint32_t>(line), func ? func : "", buf);
}

}  // namespace zel::lv

extern "C" {

void lv_init(void) {
    if (g_initialized) return;
    g_initialized = true;
    g_uiThread = std::this_thread::get_id();
    g_tickOrigin = std::chrono::steady_clock::now();
    // Registered in a fixed order so the ids are the same after every start.
    zel::lv::flexRegister();
}

void lv_deinit(void) {
    if (!g_initialized) return;
    ZEL_LV_ASSERT_UI_THREAD();
    // Input devices and groups go first and quietly: nothing is processed
    // or focused while the objects are deleted.
    zel::lv::indevDeleteAll();
    zel::lv::groupsDeleteAll();
    // Objects first: their DELETE handlers may still use timers.
    zel::lv::displaysDeleteAll();
    zel::lv::animDeinit();
    zel::lv::themeDeinit();
    zel::lv::timersDeleteAll();
    zel::lv::layoutRegistryClear();
    zel::lv::fontDeinit();
    zel::lv::drawMasksClear();
    zel::lv::img::cacheClear();
    zel::lv::refrDeinit();
    g_initialized = false;
}

bool lv_is_initialized(void) { return g_initialized; }

void* lv_mem_alloc(size_t size) { return std::malloc(size ? size : 1); }
void lv_mem_free(void* data) { std::free(data); }
void* lv_mem_realloc(void* data, size_t new_size) {
    if (new_size == 0) {
        std::free(data);
        return nullptr;
    }
    return std::realloc(data, new_size);
}

int lv_snprintf(char* buffer, size_t count, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buffer, count, format, ap);
    va_end(ap);
    return n;
}

void lv_log_register_print_cb(lv_log_print_g_cb_t print_cb) { g_logCb = print_cb; }

uint32_t lv_tick_get(void) {
    if (g_tickSource != nullptr) return g_tickSource();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_tickOrigin);
    return static_cast<uint32_t>(ms.count());
}

uint32_t lv_tick_elaps(uint32_t prev_tick) { return lv_tick_get() - prev_tick; }

void zel_lv_tick_set_source(uint32_t (*source)(void)) { g_tickSource = source; }

}  // extern "C"
