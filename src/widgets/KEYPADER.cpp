/*
 * Passes two keypad settings on to the board library, converted to small integers.
 */
#include "widgets/KEYPADER.h"

#include <cstdint>

#include "zel_assets.h"

namespace zel {
namespace util {

void KEYPADER::setKeycodeType(int type) { set_keycode_type(static_cast<uint8_t>(type)); }

void KEYPADER::enableInputMode(bool on) { enable_input_mode(on ? 1 : 0); }

}  // namespace util
}  // namespace zel
