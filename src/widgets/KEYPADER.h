#pragma once
// Keypad settings handed to the board library (which ignores them on the
// boards supported here). Static members only; user-interface thread.

namespace zel {
namespace util {

class KEYPADER {
public:
    static void setKeycodeType(int type);
    static void enableInputMode(bool on);
};

}  // namespace util
}  // namespace zel
