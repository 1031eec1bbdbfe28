#pragma once
// The numbers the widget base and its classes share: widget type codes,
// binding-helper kinds, the bits of the widget flags and the event codes.
#include <cstdint>

namespace zel {

// The type byte of a widget (ZELWidget::widgetType()).
namespace WidgetType {
enum : uint8_t {
    None = 0,  // a widget whose class has not stored its code
    Arc = 1,
    Bar = 2,
    Button = 3,
    // 4 is carried by no widget class.
    Canvas = 5,
    Chart = 6,  // and the trends derived from it
    Dropdown = 7,
    Image = 8,
    Label = 9,  // and the multi-state label
    Led = 10,
    List = 11,
    Meter = 12,
    Page = 13,  // and every class derived from the page: dialogs, built-in pages
    QRCode = 14,
    Roller = 15,
    Slider = 16,
    Spinner = 17,
    Switch = 18,
    LVTable = 19,
    Table = 20,
    TextArea = 21,
    Media = 22,
    Line = 23,
    Panel = 24,
    Tile = 25,
    TileView = 26,
};
}  // namespace WidgetType

// Keys of a widget's binding helpers; at most one of each kind.
namespace HelperKind {
enum : uint8_t {
    Anim = 0,
    Visible = 1,
    Flick = 2,
    Auth = 3,
    Enable = 4,
};
}  // namespace HelperKind

// Bits of the widget flags.
namespace WidgetFlag {
enum : uint8_t {
    Beep = 1u << 0,          // beep on press
    Confirm = 1u << 1,       // ask for confirmation before acting
    AwaitConfirm = 1u << 2,  // the confirm box is open
    OpLog = 1u << 3,         // write the operation log after acting
    AuthRequired = 1u << 4,  // act only for a user with the rights
    AwaitLogin = 1u << 5,    // the login box is open
    Authorized = 1u << 6,    // the current user has the rights
    Drag = 1u << 7,          // the widget follows the pointer
};
}  // namespace WidgetFlag

// Event codes are the graphics layer's (1 pressed ... 8 released, 28 value
// changed); the system's own events (timer fired, port status, keyboard
// text, variable trigger) use the layer's "ready" code.
constexpr uint16_t kSystemEvent = 31;

}  // namespace zel
