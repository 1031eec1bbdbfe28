/*
 * Range-checks single beeps and passes them to the hardware hooks, while patterns go straight to
 * the board library.
 */
#include "misc/Buzzer.h"

#include "misc/internal/HardwareHooks.h"
#include "zel_board_pwm.h"

namespace zel {
namespace misc {

namespace {

constexpr int kMinBeepMs = 100;
constexpr int kMaxBeepMs = 5000;

void keyBeepHandler() { Buzzer::beep(kMinBeepMs); }

}  // namespace

int Buzzer::setup() { return internal::onBoard() ? beep_setup() : 0; }

int Buzzer::close() { return internal::onBoard() ? beep_close() : 0; }

int Buzzer::beep(int ms) {
    if (ms < kMinBeepMs || ms > kMaxBeepMs) return -1;
    return internal::hardwareHooks().sound(ms);
}

int Buzzer::beeps(int onTime, int totalTime) { return internal::onBoard() ? set_beep(onTime, totalTime) : 0; }

// Passing null removes the callback. The installed handler asks for kMinBeepMs, the shortest
// length beep() accepts.
int Buzzer::enableIMEBeep(bool on) { return internal::hardwareHooks().installKeyBeep(on ? &keyBeepHandler : nullptr); }

}  // namespace misc
}  // namespace zel
