#pragma once
// A receipt printer ("POS", ESC/POS) or a label printer ("TSC", TSPL) chosen
// by name, owned by a page; any other name gives no printer, and then every
// operation returns 0. Page code builds its print jobs through the getters.
// Not a widget: a child object of the widget given, deleted with it.
#include <cstdint>
#include <string>

#include "core/LvEvent.h"
#include "core/ZelObject.h"

namespace zel {

class IRuntime;
class IVariable;
class ZELWidget;

namespace misc {
class IBarcodePrinter;
class ILabelPrinter;
}  // namespace misc

class ZELBarcodePrinter : public ZelObject {
public:
    ZELBarcodePrinter(IRuntime* runtime, ZELWidget* parent, const std::string& name);
    ~ZELBarcodePrinter() override;

    int set(const std::string& settings);
    int open();
    int pause();
    int resume();
    int close();
    // Null unless the printer is of that kind.
    misc::ILabelPrinter* getLabelPrinter() const { return kind_ == 0 ? label_ : nullptr; }
    misc::IBarcodePrinter* getBarcodePrinter() const { return kind_ == 1 ? receipt_ : nullptr; }
    // A printer reports nothing: these do nothing.
    void onEventHandler(uint16_t code, ZelObject* receiver, LvEventHandler handler);
    void onDataReceiveHandler(ZelObject* sender, IVariable* variable);

private:
    int32_t kind_ = -1;  // 0 label, 1 receipt, else none
    misc::IBarcodePrinter* receipt_ = nullptr;
    misc::ILabelPrinter* label_ = nullptr;
};

}  // namespace zel
