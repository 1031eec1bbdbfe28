#pragma once
// The keys of a project's numeric input page, fed into the text area that
// is editing through that page (ZELTextAreaInfo::currentInputTa). Static
// only; user-interface thread only.
#include <cstdint>

namespace zel {
namespace util {

class NumPad {
public:
    // 8 backspace, 13 done (VALUE_CHANGED to the field), 46 ".", 127
    // delete forward, 176 sign toggle, 177 cancel, 32-126 that character;
    // a selection is replaced by what is typed. Nothing without a field.
    static void sendCode(uint8_t code);
};

}  // namespace util
}  // namespace zel
