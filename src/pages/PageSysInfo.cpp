/*
 * Shows eight caption and value rows, seven filled from the SysInfo getters and the last from the
 * environment store. createParts makes the labels with preset texts and onLoad replaces those. The
 * two buttons touch the last row only: each leads through a box to a callback that writes the
 * store, reads the key again and passes the result to showProjectCode.
 */
#include "pages/PageSysInfo.h"

#include "base/IDialog.h"
#include "base/IPageManager.h"
#include "misc/EnvVar.h"
#include "pages/internal/PageKit.h"
#include "pages/internal/TextFit.h"
#include "util/SysInfo.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"

namespace kit = zel::pages::internal;

namespace {

// Reading, setting and clearing share this key; under another one, a code stored earlier would not
// be found.
constexpr const char* kProjectCodeKey = "prj_code";

struct InfoRow {
    const char* caption;
    const char* preset;
};

// From y 20 on, 30 apart.
const InfoRow kInfoRows[PageSysInfo::kRowCount] = {
    {"_L(\"HMI型号\")", "----"},  {"_L(\"序列号\")", "----"},      {"_L(\"系统版本\")", "----"},
    {"_L(\"系统发布时间\")", "----"}, {"_L(\"操作系统\")", "LINUX"}, {"_L(\"固件版本\")", "----"},
    {"_L(\"固件发布时间\")", "----"}, {"_L(\"项目编码\")", "----"},
};

std::string storedProjectCode() {
    std::string code;
    zel::misc::EnvVar::readVar(kProjectCodeKey, code);
    return code;
}

}  // namespace

PageSysInfo::PageSysInfo(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name)
    : PageSet(runtime, parent, name) {}

PageSysInfo::~PageSysInfo() = default;

void PageSysInfo::createParts() {
    const int w = screenWidth;
    const int h = screenHeight;
    kit::pageFrame(this, kit::kPageDarkGrey);
    wMPanel1 = kit::contentPanel(this, 10, 53, w - 20, h - 63);
    for (size_t i = 0; i < kRowCount; ++i) {
        // The last row starts at 20 + 30 * 7 = 230 and is 30 high, so it ends at 260, just where
        // the buttons begin. A ninth row would need them moved down.
        const int y = 20 + 30 * static_cast<int>(i);
        captions_[i] = kit::captionLabel(this, wMPanel1, 23, y, 150, 30, kInfoRows[i].caption);
        values_[i] = kit::valueLabel(this, wMPanel1, 176, y, 255, 30, kInfoRows[i].preset);
    }
    // The limit repeats the captions' left distance of 23 on the right side.
    kit::fitCaptionColumn({captions_.begin(), captions_.end()}, {values_.begin(), values_.end()},
                          kit::innerWidth(wMPanel1) - 23);
    wMButton2 = kit::greyButton(this, wMPanel1, "", 23, 260, 100, 35, "_L(\"设置\")");
    wMButton2->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(&PageSysInfo::wMButton2_clk_cb));
    wMButton3 = kit::greyButton(this, wMPanel1, "", 150, 260, 100, 35, "_L(\"清除\")");
    wMButton3->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(&PageSysInfo::wMButton3_clk_cb));
    wMLabel1 = kit::titleLabel(this, "_L(\"系统信息\")", 116, 30, 10);
    wMButton1 = kit::backButton(this);
    kit::focusList(this, {wMButton1});
}

void PageSysInfo::onLoad() {
    using zel::util::SysInfo;
    // Matched to kInfoRows by position only, so both must change together. The seven entries fill
    // rows 0 to 6, and kProjectCodeRow ends the loop below.
    const std::string info[] = {SysInfo::getHMIModel(), SysInfo::getSerialNumber(), SysInfo::getSysVersion(),
                                SysInfo::getSysDay(),   SysInfo::getOS(),           SysInfo::getFwVersion(),
                                SysInfo::getFwDay()};
    for (size_t i = 0; i < kProjectCodeRow; ++i) values_[i]->setText(info[i]);
    showProjectCode(storedProjectCode());
}

void PageSysInfo::wMButton2_clk_cb(uint16_t, zel::LvEvent) {
    zel::IPageManager* pm = kit::pageManager(this);
    zel::IDialog* box = pm ? pm->getInputBox("_L(\"项目编码\")", storedProjectCode()) : nullptr;
    // A missing page manager and a missing box both end here, with the stored code untouched.
    if (!box) return;
    box->onEventHandler(1, this, static_cast<zel::LvEventHandler>(&PageSysInfo::doSetPrjCode_cb));
    kit::showKeptBox(this, box);
}

void PageSysInfo::wMButton3_clk_cb(uint16_t, zel::LvEvent) {
    // The callback ignores both arguments, so the code and the empty event only satisfy its
    // signature.
    kit::askToConfirm(this, "_L(\"确认清除项目编码吗？\")", [this] { doClearPrjCode_cb(1, zel::LvEvent{}); });
}

void PageSysInfo::doSetPrjCode_cb(uint16_t, zel::LvEvent event) {
    if (!event.userData) return;
    std::string code = static_cast<const char*>(event.userData);
    zel::misc::EnvVar::writeVar(kProjectCodeKey, code);
    zel::misc::EnvVar::readVar(kProjectCodeKey, code);
    showProjectCode(code);
}

void PageSysInfo::doClearPrjCode_cb(uint16_t, zel::LvEvent) {
    zel::misc::EnvVar::writeVar(kProjectCodeKey, "");
    showProjectCode(storedProjectCode());
}

void PageSysInfo::showProjectCode(const std::string& code) {
    // The label is null until createParts has run; a callback called before that still changes the
    // store.
    if (values_[kProjectCodeRow]) values_[kProjectCodeRow]->setText(code);
}
