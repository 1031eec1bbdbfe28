#include "pages/PageSet.h"

#include <cstdlib>

#include "base/IDialog.h"
#include "base/IPageManager.h"
#include "base/internal/PageLife.h"
#include "util/StringUtil.h"
#include "util/Util.h"

PageSet::PageSet(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name)
    : zel::ZELPage(runtime, parent, name, ""), fontSizePresets{"15,13,11", "16,16,14", "20,20,18"} {}

PageSet::~PageSet() {
    // Taken out first: each box's dispose callback looks for itself in the
    // list.
    std::vector<zel::IDialog*> boxes;
    boxes.swap(openBoxes_);
    for (zel::IDialog* box : boxes) box->dismiss();
}

void PageSet::close() {
    if (stacked_) {
        zel::ZELPage::close();
        return;
    }
    // Its own button usually asks: it is retired (hidden, dead to dispatch)
    // and freed between two passes of the main loop; its boxes close now.
    zel::base::internal::PageLife::closeBoxesOf(this);
    zel::base::internal::PageLife::retireWithoutDispose(static_cast<zel::ZELWidget*>(this));
}

void PageSet::onBackClicked(uint16_t, zel::LvEvent) {
    if (mPageMgr) mPageMgr->close(getId());
}

void PageSet::show() {
    calcSize();
    zel::IPage* page = this;
    page->onInit();
    page->createParts();
    page->onLoad();
    page->display();
}

void PageSet::calcSize() {
    const uint64_t size = zel::util::Util::getScrSize();
    screenWidth = static_cast<uint16_t>(size);
    screenHeight = static_cast<uint16_t>(size >> 32);
    const size_t preset = screenWidth <= 450 ? 0 : screenWidth < 1080 ? 1 : 2;
    std::vector<std::string> pieces;
    if (preset < fontSizePresets.size()) zel::util::StringUtil::split(fontSizePresets[preset], ",", pieces);
    pieces.resize(3);
    fontSize1 = static_cast<uint8_t>(std::atoi(pieces[0].c_str()));
    fontSize2 = static_cast<uint8_t>(std::atoi(pieces[1].c_str()));
    fontSize3 = static_cast<uint8_t>(std::atoi(pieces[2].c_str()));
}
