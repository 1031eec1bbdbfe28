#pragma once
// Line settings of a serial port, apart from opening the device, so they can
// be checked on a plain termios value (pseudo-terminals keep neither the data
// bits nor the parity bit they are given).
#include <termios.h>

namespace zel {
namespace util {
namespace internal {

// Switches `t` to raw bytes with reads that return at once (VMIN = VTIME = 0)
// and applies the line settings: parity 0 none, 1 even, 2 odd, other values
// keep what `t` holds; stop bits 1 or 2, other values keep it. False, with `t`
// partly changed, for a baud rate or data-bit count the line cannot take.
bool applyLineSettings(termios& t, int baud, int dataBits, int parity, int stopBits);

}  // namespace internal
}  // namespace util
}  // namespace zel
