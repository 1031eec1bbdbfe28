#pragma once
// Text typed on an external keyboard, or delivered by a barcode scanner that
// acts as one, published through a text variable. At most two shared
// workers exist, one for the keyboard and one for the scanner; the keyboard
// page obtains the worker of its kind, connects to keyText's change signal
// and releases the worker when it goes. Each worker is ticked on "varop" and
// polls the board library's reader on every tick.
#include <atomic>
#include <cstdint>

#include "core/IVarOperate.h"
#include "core/ZelObject.h"

namespace zel {

namespace data {
class TVchar;
}

// The board library's reader: writes the text read since its previous call
// zero-terminated into a 256-byte buffer that is all zero on entry, leaves
// it empty when nothing arrived, never blocks. The result is not used.
using UKeyboardReadFn = int (*)(char* buf);

class UKeyboardWorker : public ZelObject, public IVarOperate {
public:
    // Kind 0: the keyboard worker; any other kind: the scanner worker.
    // Creates it on first use; every call counts one reference. `owner` is
    // not used. Call on the user-interface thread.
    static UKeyboardWorker* getUKeyboardWorker(ZelObject* owner, uint8_t kind);
    // Drops one reference of the keyboard or the scanner worker and deletes
    // it at zero; any other pointer is ignored. Always true.
    static bool releaseUKeyboardWorker(UKeyboardWorker* worker);

    // Obtain workers through getUKeyboardWorker.
    explicit UKeyboardWorker(uint8_t kind);
    ~UKeyboardWorker() override;

    void sendEvent(uint8_t event, void* param) override;
    // Polls the reader; new text goes into keyText (notifying even when it
    // repeats the last text) and is reported as input activity.
    void sendTick(uint64_t nowMs) override;
    int type() override { return 101; }
    int event() override { return 101; }

    // Owned by the worker; connect to its change signal.
    zel::data::TVchar* keyText;

private:
    [[maybe_unused]] uint8_t kind_;
};

// The shared workers and their reference counts.
extern UKeyboardWorker* gl_UKeyboardWorker;
extern uint16_t gl_UKeyboardWorker_num;
extern UKeyboardWorker* gl_UScannerWorker;
extern uint16_t gl_UScannerWorker_num;
// The board library, loaded once and never unloaded.
extern void* dl_lib_assets;
// The reader resolved from it while any worker exists; null when none does
// or the library has no reader.
extern std::atomic<UKeyboardReadFn> dl_sdl_keyboard_read_driver_handle;

}  // namespace zel
