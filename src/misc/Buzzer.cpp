#include "misc/Buzzer.h"

#include <system_error>
#include <thread>

#include "misc/internal/HardwareHooks.h"
#include "util/Debug.h"

namespace zel {
namespace misc {

namespace {

constexpr int kMinBeepMs = 100;
constexpr int kMaxBeepMs = 5000;

void keyBeepHandler() { Buzzer::beep(kMinBeepMs); }

}  // namespace

int Buzzer::setup() { return 0; }

int Buzzer::close() { return 0; }

int Buzzer::beep(int ms) {
    if (ms < kMinBeepMs || ms > kMaxBeepMs) return -1;
    // The thread gets its own duration and the hook chosen now: beeps started
    // close together must each last as long as asked, and the sound hook
    // blocks for the whole beep.
    int (*sound)(int) = internal::hardwareHooks().sound;
    try {
        std::thread([sound, ms] { sound(ms); }).detach();
    } catch (const std::system_error& e) {
        ZLOG(3, "beep: cannot start the beep thread: %s", e.what());
        return -1;
    }
    return 0;
}

int Buzzer::beeps(int, int) { return 0; }

int Buzzer::enableIMEBeep(bool on) { return internal::hardwareHooks().installKeyBeep(on ? &keyBeepHandler : nullptr); }

}  // namespace misc
}  // namespace zel
