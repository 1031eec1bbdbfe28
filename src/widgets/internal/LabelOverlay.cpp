/*
 * Builds a screen-sized page with one label on it in the constructor, hands later texts to that
 * label, and takes both down in the destructor.
 */
#include "widgets/internal/LabelOverlay.h"

#include <cstdint>

#include "util/Util.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPage.h"

namespace zel {
namespace widgets {
namespace internal {

LabelOverlay::LabelOverlay(IRuntime* runtime) {
    // The size comes packed: width in the low 32 bits, height in the high 32.
    const uint64_t size = util::Util::getScrSize();
    const int w = static_cast<int>(static_cast<uint32_t>(size));
    const int h = static_cast<int>(static_cast<uint32_t>(size >> 32));
    page_ = new ZELPage(runtime, 2, "", "");
    page_->setPos(0, 0);
    page_->setSize(w, h);
    page_->setMainStyle(0, 0, 0xFFFFFF, 0, 255, 0, 0xC0C0C0, "");
    label_ = new ZELLabel(runtime, page_, "");
    // On a 1024 x 600 screen the 400 x 38 label starts at 312, 260: centred across, ending just
    // above the middle line.
    label_->setMainArg(w / 2 - 200, h / 2 - 40, 400, 38, "", 2, 4, 30);
    label_->setFonts(0xFFFFFF, 18, "文泉驿微米黑", 0);
    label_->setMainStyle(0, 0xFFFFFF, 0xFFFFFF, 0, 0, 0, 0);
    label_->setFormatText(2, 4, 30);
}

LabelOverlay::~LabelOverlay() {
    delete label_;
    label_ = nullptr;
    delete page_;
    page_ = nullptr;
}

void LabelOverlay::setText(const std::string& text) {
    if (label_) label_->setText(text);
}

}  // namespace internal
}  // namespace widgets
}  // namespace zel
