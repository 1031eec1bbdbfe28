#include "base/UKeyboardWorker.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "base/internal/Wiring.h"
#include "core/RTThreadVarOpHelper.h"
#include "type/TVchar.h"
#include "util/Debug.h"
#include "util/LibNames.h"
#include "util/Util.h"
#include "zel_assets.h"

namespace zel {

UKeyboardWorker* gl_UKeyboardWorker = nullptr;
uint16_t gl_UKeyboardWorker_num = 0;
UKeyboardWorker* gl_UScannerWorker = nullptr;
uint16_t gl_UScannerWorker_num = 0;
void* dl_lib_assets = nullptr;
std::atomic<UKeyboardReadFn> dl_sdl_keyboard_read_driver_handle{nullptr};

namespace {

constexpr size_t kReadBufSize = 256;

// The board library is the copy this core is linked with: opened by that
// copy's path, the lookup neither depends on the search path (a sanitizer's
// dlopen wrapper hides the core's run path from the loader) nor can pick up
// another copy. The table's file name is the fallback.
void* openBoardLibrary() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&ZelPinyinByCode), &info) != 0 && info.dli_fname && info.dli_fname[0])
        return util::Util::loadDll(nullptr, info.dli_fname);
    return util::Util::loadDll(nullptr, util::libnames::kAssets[0]);
}

// Workers alive, the shared ones and any made directly: the reader is
// released when the last one goes.
std::atomic<int> g_live{0};

UKeyboardWorker* acquire(UKeyboardWorker*& slot, uint16_t& count, uint8_t kind) {
    if (!slot) {
        slot = new UKeyboardWorker(kind);
        count = 0;
    }
    if (count == UINT16_MAX) {
        ZLOG(3, "keyboard worker: reference count of kind %u at its limit", static_cast<unsigned>(kind));
        return slot;
    }
    ++count;
    return slot;
}

}  // namespace

UKeyboardWorker* UKeyboardWorker::getUKeyboardWorker(ZelObject*, uint8_t kind) {
    if (kind != 0) return acquire(gl_UScannerWorker, gl_UScannerWorker_num, kind);
    return acquire(gl_UKeyboardWorker, gl_UKeyboardWorker_num, 0);
}

bool UKeyboardWorker::releaseUKeyboardWorker(UKeyboardWorker* worker) {
    if (!worker) return true;
    UKeyboardWorker** slot = nullptr;
    uint16_t* count = nullptr;
    if (worker == gl_UKeyboardWorker) {
        slot = &gl_UKeyboardWorker;
        count = &gl_UKeyboardWorker_num;
    } else if (worker == gl_UScannerWorker) {
        slot = &gl_UScannerWorker;
        count = &gl_UScannerWorker_num;
    } else {
        return true;
    }
    if (*count > 0) --*count;
    if (*count == 0) {
        *slot = nullptr;
        delete worker;
    }
    return true;
}

UKeyboardWorker::UKeyboardWorker(uint8_t kind) : ZelObject(nullptr), keyText(nullptr), kind_(kind) {
    ++g_live;
    if (!dl_lib_assets) dl_lib_assets = openBoardLibrary();
    if (dl_lib_assets && !dl_sdl_keyboard_read_driver_handle.load()) {
        auto fn = reinterpret_cast<UKeyboardReadFn>(util::Util::loadFunc(dl_lib_assets, "sdl_keyboard_read_driver"));
        UKeyboardReadFn none = nullptr;
        // A reader already installed (by a test) stays.
        dl_sdl_keyboard_read_driver_handle.compare_exchange_strong(none, fn);
    }
    keyText = new data::TVchar("", "");
    auto& ticker = op::_RTThread_VarOpHelper::VarOpHelperThreadInstance();
    // Bound to the ticker's looper first, so queued slots and ticks share
    // one thread.
    moveToThread(&ticker);
    ticker.put(this);
}

UKeyboardWorker::~UKeyboardWorker() {
    // Waits for a tick in progress; no tick reaches this worker after it.
    op::_RTThread_VarOpHelper::VarOpHelperThreadInstance().remove(this);
    delete keyText;
    keyText = nullptr;
    if (--g_live == 0) dl_sdl_keyboard_read_driver_handle.store(nullptr);
}

void UKeyboardWorker::sendEvent(uint8_t, void*) {}

void UKeyboardWorker::sendTick(uint64_t) {
    UKeyboardReadFn reader = dl_sdl_keyboard_read_driver_handle.load();
    if (!reader) return;
    char buf[kReadBufSize];
    memset(buf, 0, sizeof buf);
    reader(buf);
    // A reader that filled every byte still gives at most 255 of them.
    buf[kReadBufSize - 1] = '\0';
    const std::string text(buf, strnlen(buf, kReadBufSize));
    if (text.empty()) return;
    // Emptied quietly first, so the same text read twice notifies twice.
    const bool notify = keyText->getNotifier();
    keyText->setNotifier(false);
    keyText->set(std::string());
    keyText->setNotifier(notify);
    keyText->set(text);
    base::internal::Wiring::notifyEvdevInput(false);
}

}  // namespace zel
