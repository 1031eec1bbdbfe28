#pragma once
// The text area's editing record, shared by the widget's files (the field
// itself, the input page, the check and the commit). Two of its bytes are
// packed; they are read and written only through the named accessors here,
// so the bit layout is written down once.
#include <cstdint>
#include <string>

#include "base/IPage.h"
#include "base/IVariable.h"
#include "core/ZelObject.h"
#include "widgets/ZELTextArea.h"
#include "zel_lvgl_ext.h"

namespace zel {

struct ZELTextArea::Input {
    // editFlags: bit 1 editing, bits 2-7 the input method mode.
    static constexpr uint8_t kEditing = 0x02;
    static constexpr int kModeShift = 2;
    // exch: bits 0-1 the unit conversion's state, bit 2 the input page's
    // relative placement, bits 3-7 its placement code.
    enum ExchState : uint8_t { kExchNone = 0, kExchPending = 1, kExchActive = 2, kExchInvalid = 3 };
    static constexpr uint8_t kExchMask = 0x03;
    static constexpr uint8_t kRelativeBit = 0x04;
    static constexpr int kPlaceShift = 3;
    // A limit of exactly -1 means none.
    static constexpr double kNoLimit = -1.0;

    uint8_t editFlags = 3 << kModeShift;
    uint8_t exch = 0;
    uint8_t intDigits = 255;
    int8_t fracDigits = 0;
    double low = kNoLimit;
    double up = kNoLimit;
    // A limit that follows an integer variable is also kept as the integer
    // it is: a double holds no 64-bit integer beyond 2^53.
    bool lowIsInteger = false;
    bool upIsInteger = false;
    long long lowInteger = 0;
    long long upInteger = 0;
    IVariable* lowVar = nullptr;
    IVariable* upVar = nullptr;
    std::string accepted;
    std::string valueText;
    std::string exchJson;
    double no = 0, nv = 0, mo = 0, mv = 0;
    std::string ownPageId;
    // Keypad keystrokes left text that is not written yet (a partial
    // number, or a confirm still to ask): Enter or leaving settles it.
    bool keyTyped = false;
    // Keypad keystrokes were each reported to the handlers: leaving the
    // field ends that edit, as the keyboard's OK ends one.
    bool keysReported = false;
    // A key no number holds was refused: its refusal is on its way (one box
    // however many such keys arrive before it).
    bool refusalQueued = false;
    // The box of this field's last refusal is up. A keyboard keeps typing
    // into the field meanwhile, a key a pass: until the box closes the
    // field takes none, so that one Close gives the screen back.
    bool refusalShown = false;
    bool refusalPending() const { return refusalQueued || refusalShown; }
    // The text the confirm box names: what its OK writes, whatever keys
    // come while it is up.
    std::string askedText;

    // The input page this field opened (mode 7), watched: the page may
    // close itself (its own Cancel) and go without the field hearing of
    // it. Then ZELTextAreaInfo names neither any more and the edit through
    // it is over.
    struct PageWatch final : ZelObjectWatcher {
        ZELTextArea* field = nullptr;
        ZelObject* page = nullptr;
        void watch(ZELTextArea* owner, IPage* opened);
        void forget();
        void watchedDestroyed(ZelObject* object) override;
    };
    PageWatch pageWatch;
    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input() { pageWatch.forget(); }

    // ---- editFlags ----
    bool isEditing() const { return (editFlags & kEditing) != 0; }
    void setEditing(bool on) {
        if (on)
            editFlags |= kEditing;
        else
            editFlags &= static_cast<uint8_t>(~kEditing);
    }
    uint8_t imeMode() const { return static_cast<uint8_t>(editFlags >> kModeShift); }
    // The editing bit stays; bits 0 and 2-7 take the mode.
    void setImeMode(uint8_t mode) { editFlags = static_cast<uint8_t>((editFlags & kEditing) | (mode << kModeShift)); }

    // ---- exch: the unit conversion ----
    uint8_t exchState() const { return exch & kExchMask; }
    void setExchState(ExchState state) { exch = static_cast<uint8_t>((exch & ~kExchMask) | state); }
    bool exchActive() const { return exchState() == kExchActive; }
    // A conversion still being read, or one that failed: the value is neither
    // shown nor written.
    bool exchBlocksValue() const { return exchState() == kExchPending || exchState() == kExchInvalid; }
    // The variable's value as the field shows it, and back.
    double shownOf(double v) const { return (mo - no) * (v - nv) / (mv - nv); }
    double storedOf(double d) const { return d * (mv - nv) / (mo - no) + nv; }

    // ---- exch: where the input page goes ----
    int placeCode() const { return exch >> kPlaceShift; }
    bool placeRelative() const { return (exch & kRelativeBit) != 0; }
    // The conversion's state stays.
    void setPlacement(int code, bool relative) {
        exch = static_cast<uint8_t>((exch & (kExchMask)) | (relative ? kRelativeBit : 0) | ((code & 0x1F) << kPlaceShift));
    }
};

namespace widgets {
namespace internal {

// The type of the input device being processed now; NONE outside input.
inline lv_indev_type_t textAreaActiveDevice() {
    lv_indev_t* act = lv_indev_get_act();
    return act ? lv_indev_get_type(act) : LV_INDEV_TYPE_NONE;
}

}  // namespace internal
}  // namespace widgets
}  // namespace zel
