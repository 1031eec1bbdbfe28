/*
 * Forwards print operations to one of two driver objects, chosen once in the constructor and owned
 * until destruction. kind_ and the matching pointer are set together, and each operation tests
 * both, so a null from getPrinter also ends in a result of 0.
 */
#include "widgets/ZELBarcodePrinter.h"

#include "misc/IBarcodePrinter.h"
#include "misc/ILabelPrinter.h"
#include "widgets/ZELWidget.h"

namespace zel {

ZELBarcodePrinter::ZELBarcodePrinter(IRuntime* /*runtime*/, ZELWidget* parent, const std::string& name)
    : ZelObject(parent) {
    // The match is exact and case-sensitive: "tsc" leaves kind_ at -1.
    if (name == "TSC") {
        kind_ = 0;
        label_ = misc::ILabelPrinter::getPrinter();
    } else if (name == "POS") {
        kind_ = 1;
        receipt_ = misc::IBarcodePrinter::getPrinter();
    }
}

ZELBarcodePrinter::~ZELBarcodePrinter() {
    // At most one pointer was set, and deleting a null one does nothing.
    delete label_;
    delete receipt_;
}

int ZELBarcodePrinter::set(const std::string& settings) {
    // The driver's answer is reduced to 1 or 0 here; the other operations return the driver's own
    // number.
    if (kind_ == 0 && label_) return label_->set(settings) ? 1 : 0;
    if (kind_ == 1 && receipt_) return receipt_->set(settings) ? 1 : 0;
    return 0;
}

int ZELBarcodePrinter::open() {
    if (kind_ == 0 && label_) return label_->open();
    if (kind_ == 1 && receipt_) return receipt_->open();
    return 0;
}

int ZELBarcodePrinter::pause() {
    if (kind_ == 0 && label_) return label_->pause();
    if (kind_ == 1 && receipt_) return receipt_->pause();
    return 0;
}

int ZELBarcodePrinter::resume() {
    if (kind_ == 0 && label_) return label_->resume();
    if (kind_ == 1 && receipt_) return receipt_->resume();
    return 0;
}

int ZELBarcodePrinter::close() {
    if (kind_ == 0 && label_) return label_->close();
    if (kind_ == 1 && receipt_) return receipt_->close();
    return 0;
}

void ZELBarcodePrinter::onEventHandler(uint16_t, ZelObject*, LvEventHandler) {}

void ZELBarcodePrinter::onDataReceiveHandler(ZelObject*, IVariable*) {}

}  // namespace zel
