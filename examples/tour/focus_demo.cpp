// Focus navigation as a panel without a touch screen uses it: the buttons
// join the board's focus group, the encoder moves the focus, and hardware
// buttons get one point per focusable widget. The demo's input devices keep
// their state (a window's keyboard drives them): only the navigation flags
// are switched, and the group's earlier objects are put back afterwards.
#include "focus_demo.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/AppRuntime.h"
#include "widgets/BUTTONER.h"
#include "widgets/ENCODER.h"
#include "widgets/ZELButton.h"

void showFocusNavigation() {
    using zel::util::BUTTONER;
    using zel::util::ENCODER;
    const bool encoderWas = ENCODER::enabled;
    const bool buttonsWere = BUTTONER::enabled;
    ENCODER::enabled = true;
    BUTTONER::enabled = true;
    const std::vector<void*> before = ENCODER::clearObjects();

    std::vector<zel::ZELWidget*> buttons;
    for (int i = 0; i < 3; ++i) {
        auto* b = new zel::ZELButton(zel::getRuntime(), nullptr, "demo_focus" + std::to_string(i), 0);
        b->setPos(20 + 130 * i, 400);
        b->setSize(120, 40);
        buttons.push_back(b);
    }
    // Buttons join the default group as they are made; a project adds
    // exactly the ones it wants, in its own order.
    ENCODER::clearObjects();
    ENCODER::addObjects(std::vector<zel::ZELWidget*>{buttons[2], buttons[0], buttons[1]});
    zel::ZELWidget* first = ENCODER::getFocused();
    ENCODER::focusNext();
    zel::ZELWidget* next = ENCODER::getFocused();
    BUTTONER::resetPoints();
    const zel::LvPoint p = zel::util::btn_points ? zel::util::btn_points[0] : zel::LvPoint{-1, -1};
    std::printf("tour: focus group of 3 buttons: first focused %s, one step on %s; hardware button 0 presses (%d, %d)\n",
                first ? first->getId().c_str() : "none", next ? next->getId().c_str() : "none", p.x, p.y);

    ENCODER::clearObjects();
    for (zel::ZELWidget* b : buttons) delete b;
    ENCODER::addObjects(before);
    ENCODER::enabled = encoderWas;
    BUTTONER::enabled = buttonsWere;
}
