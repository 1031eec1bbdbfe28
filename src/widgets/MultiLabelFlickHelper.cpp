/*
 * Blinks a label by flipping its hidden flag on timer ticks, at a rate fixed when the helper is
 * made.
 */
#include "widgets/MultiLabelFlickHelper.h"

#include "widgets/ZELWidget.h"

namespace zel {

MultiLabelFlickHelper::MultiLabelFlickHelper(ZELWidget* label, uint8_t speed) : LVTimer(label, 500, 0), label_(label) {
    setPeriod(speed == 2 ? 250 : speed == 1 ? 500 : 1000);
    onTimerHandler(this, static_cast<LvEventHandler>(&MultiLabelFlickHelper::doFlick));
    start();
}

MultiLabelFlickHelper::~MultiLabelFlickHelper() = default;

void MultiLabelFlickHelper::doFlick(uint16_t, LvEvent) {
    if (!label_ || label_->helperHoldsHidden()) return;
    // toggle_ starts true, so the first tick passes false and unhides.
    label_->setHidden(!toggle_);
    toggle_ = !toggle_;
}

}  // namespace zel
