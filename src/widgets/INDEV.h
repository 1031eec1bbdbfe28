#pragma once
// The graphics layer's input devices switched by type (2 keypad, 3 button,
// 4 encoder; pointers are never switched here), the whole hardware-input
// set on or off, and the encoder keys posted from project code.
//
// Static members only; user-interface thread only, no locks.

namespace zel {
namespace util {

class INDEV {
public:
    // Deletes every input device of that type.
    static void deleteIndev(int type);
    // Every input device of that type read (on) or not.
    static void enableIndev(int type, bool on);
    // Encoder, buttons and keypads on, the encoder cursor shown, keypad code
    // type 2.
    static void enableExtDriver();
    // Encoder, buttons and keypads off, the encoder cursor hidden, keypad
    // code type 0.
    static void disableExtDriver();
    // While the encoder is on: next (3) / previous (2).
    static void encoderNext();
    static void encoderPrev();
    // The focused widget becomes its page's last focused one; then, while
    // the encoder is on, enter (1).
    static void encoderEnter();
};

}  // namespace util
}  // namespace zel
