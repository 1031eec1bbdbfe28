#include "textarea_demo.h"

#include <cstdio>
#include <string>

#include "type/TInt.h"
#include "widgets/ZELTextArea.h"

namespace demo {

bool showTextArea() {
    zel::data::TInt raw("demo_ta_raw");
    raw.set(2000);
    zel::ZELTextArea field(nullptr, nullptr, "demo_ta");
    // 0..100 % on screen for a raw 0..4000.
    field.setMainArg(40, 400, 200, 40, false, true, 0, 3, 0, 0, 100, false);
    field.setExchRate(R"({"no":0,"mo":100,"nv":0,"mv":4000})");
    field.bindData(&raw);
    field.onDataChanged(nullptr, &raw);
    const std::string shown = field.getText();
    std::printf("demo: text area shows %s %% for the raw value 2000\n", shown.c_str());
    field.setText("150");
    const bool refused = !zel::ZELTextArea::textAreaPreInputCheck(&field, "", false);
    std::printf("demo: text area %s 150 (up limit 100)\n", refused ? "refuses" : "ACCEPTS");
    field.setText("25");
    const bool accepted = zel::ZELTextArea::textAreaPreInputCheck(&field, "", false);
    if (accepted) zel::ZELTextArea::lvTaValueChangedEventHandlerCb(&field);
    std::printf("demo: text area takes 25 %%, the raw value is now %d\n", raw.get());
    field.disBindData();
    return shown == "50" && refused && accepted && raw.get() == 1000;
}

}  // namespace demo
