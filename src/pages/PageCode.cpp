/*
 * Lets the user replace or clear the settings password. createParts builds three code fields and
 * their buttons, and onLoad masks the fields and asks for the old code only when one is kept. The
 * field handlers check an entry early, while the confirm button goes through a question to
 * storeNewCode, which hands the old and the new code to the worker together. check_ holds the
 * running job and doubles as the busy flag, so each callback clears it before it touches the form.
 */
#include "pages/PageCode.h"

#include <initializer_list>

#include "misc/EnvVar.h"
#include "pages/internal/CfgCodeCheck.h"
#include "pages/internal/PageKit.h"
#include "util/Debug.h"
#include "util/Util.h"
#include "util/internal/CfgPassword.h"
#include "widgets/ENCODER.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELSwitch.h"
#include "widgets/ZELTextArea.h"

namespace kit = zel::pages::internal;

namespace {

constexpr int kPasswordKeys = 2;
constexpr int kTextCentre = 2;
constexpr int kFieldFont = 22;
constexpr int kGradNone = 0;

}  // namespace

PageCode::PageCode(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name)
    : PageSet(runtime, parent, name) {}

// The worker's callback captures this page, so a running check is cancelled before the members go.
PageCode::~PageCode() {
    if (check_) check_->cancel();
    for (zel::ZELTextArea* f : {wMText1, wMText2, wMText3})
        kit::emptyField(f);
}

// Builds one code field inside wMPanel1, which must exist by then. The length limit set here is
// the one for a new code; onLoad replaces it for the old field.
zel::ZELTextArea* PageCode::codeField(int x, int y) {
    zel::ZELTextArea* f = kit::textField(this, wMPanel1, x, y, 150, 30, kPasswordKeys);
    f->setMainArg(x, y, 150, 30, false, true, kTextCentre, -1, -1, -100000000.0f, 100000000.0f, false);
    f->setMainStyle(0, kit::kPageWhite, kit::kPageWhite, kGradNone, 2, kit::kLineGrey, 1, 1, 1, 1, 255);
    f->setMaxLength(kMaxCodeLength);
    f->setFont(kit::kPageBlack, kFieldFont, kit::kPageFont, 0);
    return f;
}

zel::ZELButton* PageCode::formButton(int y, const std::string& title) {
    auto* button = new zel::ZELButton(kit::pageRuntime(this), wMPanel1, "", 0);
    button->setMainArg(64, y, 115, 42, false);
    button->setReleasedArg(title, kit::kPageBlack, kit::kPageFont, fontSize2, 0);
    button->setPressedArg(title, kit::kPageBlack, kit::kPageFont, fontSize3, 0);
    button->setReleasedStyle(5, 255, kit::kButtonGrey, kit::kPageWhite, kGradNone, 0, kit::kLineGrey, 0, kit::kPageBlack, "");
    button->setPressedStyle(3, 255, kit::kPageWhite, kit::kPageWhite, kGradNone, 0, kit::kLineGrey, 0, kit::kPageBlack,
                            "");
    return button;
}

void PageCode::createParts() {
    const int w = screenWidth;
    const int h = screenHeight;
    kit::pageFrame(this);
    wMPanel1 = kit::contentPanel(this, 9, kit::kBodyTop, w - 20, h - kit::kBodyTop);
    wMLabel2 = kit::textLabel(this, wMPanel1, 9, 47, 92, 47, "_L(\"原密码：\")", kit::kPageWhite, fontSize1);
    wMText1 = codeField(121, 56);
    wMLabel3 = kit::textLabel(this, wMPanel1, 9, 93, 92, 47, "_L(\"新密码：\")", kit::kPageWhite, fontSize1);
    wMText2 = codeField(121, 103);
    wMLabel4 = kit::textLabel(this, wMPanel1, 9, 139, 92, 47, "_L(\"确认密码：\")", kit::kPageWhite, fontSize1);
    wMText3 = codeField(121, 149);
    // Only the old code and the confirmation get a handler: the new code has nothing to be
    // compared with until the confirmation is entered.
    wMText1->onEventHandler(LV_EVENT_VALUE_CHANGED, this, static_cast<zel::LvEventHandler>(&PageCode::wMText1_vch_cb));
    wMText3->onEventHandler(LV_EVENT_VALUE_CHANGED, this, static_cast<zel::LvEventHandler>(&PageCode::wMText3_vch_cb));

    wMButton1 = formButton(203, "_L(\"确认\")");
    wMButton1->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(&PageCode::wMButton1_clk_cb));
    wMPanel2 = kit::separator(this, wMPanel1, 9, 271, w - 45);
    wMButton2 = formButton(296, "_L(\"重置密码\")");
    wMButton2->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(&PageCode::wMButton2_clk_cb));

    wMLabel5 = kit::textLabel(this, wMPanel1, 9, 1, 92, 47, "_L(\"密码可见：\")", kit::kPageWhite, fontSize1);
    wMSwitch1 = new zel::ZELSwitch(kit::pageRuntime(this), wMPanel1, "");
    wMSwitch1->setMainArg(121, 9, 73, 31, false, false);
    wMSwitch1->setMainStyle(9999, kit::kLineGrey, kit::kLineGrey, kGradNone, 0, kit::kLineGrey, 0, kit::kPageBlack);
    wMSwitch1->setIndicStyle(9999, kit::kLineGrey, kit::kLineGrey, kGradNone, 0, kit::kLineGrey, 0, kit::kPageBlack);
    wMSwitch1->setKnobStyle(9999, kit::kPageWhite, kit::kPageWhite, kGradNone, 0, kit::kLineGrey, 0, kit::kPageBlack);
    wMSwitch1->onEventHandler(LV_EVENT_VALUE_CHANGED, this,
                              static_cast<zel::LvEventHandler>(&PageCode::wMSwitch1_vch_cb));

    wMLabel1 = kit::titleLabel(this, "_L(\"密码更新\")", 114, 36);
    wMButton3 = kit::backButton(this, "$PageCode");

    kit::fadeWhenDisabled({wMText1, wMText2, wMText3, wMButton1, wMButton2});
    kit::focusList(this, {wMText1, wMText2, wMText3, wMButton1, wMButton2, wMButton3});
    zel::util::ENCODER::focusObject(wMButton3);
}

void PageCode::onLoad() {
    for (zel::ZELTextArea* f : {wMText1, wMText2, wMText3}) f->setPasswordMode(true);
    // The old code as long as the kept one (a clear one stored by hand may
    // be longer than a new one may be); the new one keeps the limit.
    wMText1->setMaxLength(zel::util::internal::cfgTypedChars());
    // Read on each load rather than once in createParts, so the field follows whether a code is
    // kept now.
    askForOldCode(zel::util::Util::hasCfgPassword());
}

// Keeps the answer in oldCodeAsked_ because showChecking needs it later to give the old field its
// right state back. The field is emptied in both cases.
void PageCode::askForOldCode(bool ask) {
    oldCodeAsked_ = ask;
    kit::emptyField(wMText1);
    wMText1->setEnable(ask);
}

void PageCode::wMSwitch1_vch_cb(uint16_t, zel::LvEvent) {
    const bool masked = !wMSwitch1->isOn();
    for (zel::ZELTextArea* f : {wMText1, wMText2, wMText3}) f->setPasswordMode(masked);
}

void PageCode::showChecking(bool on) {
    // The list names the base type, since text areas and buttons have no common type to deduce.
    for (zel::ZELWidget* w : std::initializer_list<zel::ZELWidget*>{wMText2, wMText3, wMButton1, wMButton2})
        w->setEnable(!on);
    // With no code kept the old field stays disabled even when the form is released: on false and
    // oldCodeAsked_ false still give false.
    wMText1->setEnable(!on && oldCodeAsked_);
}

void PageCode::wMText1_vch_cb(uint16_t code, zel::LvEvent) {
    // A keypad reports every key; the entry is checked once it ends.
    if (code == LV_EVENT_VALUE_CHANGED || !oldCodeAsked_ || check_) return;
    const std::string old = wMText1->getText();
    if (old.empty()) {
        kit::showMessage(this, "_L(\"原密码不可为空!\")", wMText1);
        return;
    }
    showChecking(true);
    check_ = kit::checkCfgCode(old, [this](bool right) {
        check_.reset();
        showChecking(false);
        if (right) return;
        kit::showMessage(this, "_L(\"原密码不一致!\")", wMText1);
        kit::emptyField(wMText1);
    });
}

bool PageCode::confirmationMatches() {
    if (wMText2->getText() == wMText3->getText()) return true;
    kit::showMessage(this, "_L(\"新密码与确认密码不一致!\")", wMText3);
    // Only the confirmation is emptied, so the new code need not be typed again.
    kit::emptyField(wMText3);
    return false;
}

void PageCode::wMText3_vch_cb(uint16_t code, zel::LvEvent) {
    if (code == LV_EVENT_VALUE_CHANGED || check_) return;
    // Tested before the comparison, so one empty field is reported as empty and not as a mismatch.
    if (wMText2->getText().empty() || wMText3->getText().empty()) {
        kit::showMessage(this, "_L(\"新密码或确认密码为空!\")", wMText3);
        return;
    }
    confirmationMatches();
}

void PageCode::wMButton1_clk_cb(uint16_t, zel::LvEvent) {
    if (check_) return;
    // With no code kept the first term is true at once, so an empty old field does not block the
    // confirm button.
    const bool filled = (!oldCodeAsked_ || !wMText1->getText().empty()) && !wMText2->getText().empty() &&
                        !wMText3->getText().empty();
    if (!filled) {
        kit::showMessage(this, "_L(\"有密码为空值!\")", wMButton1);
        return;
    }
    if (!confirmationMatches()) return;
    kit::askToConfirm(this, "_L(\"确认覆盖原密码吗？\")", [this] { storeNewCode(); });
}

void PageCode::storeNewCode() {
    if (check_) return;
    // The fields may have changed while the question was open.
    if (!confirmationMatches()) return;
    const std::string old = oldCodeAsked_ ? wMText1->getText() : std::string();
    showChecking(true);
    // The old code travels with the new one, so an earlier right answer in wMText1_vch_cb is not
    // relied on. Three outcomes follow: a wrong old code empties that field, another failure
    // leaves the entries for a new try, and success clears the form.
    check_ = kit::changeCfgCode(old, wMText2->getText(), [this](zel::util::internal::CfgChange result) {
        using zel::util::internal::CfgChange;
        check_.reset();
        showChecking(false);
        if (result == CfgChange::WrongOld) {
            kit::showMessage(this, "_L(\"原密码不一致!\")", wMText1);
            kit::emptyField(wMText1);
            return;
        }
        if (result != CfgChange::Changed) {
            kit::showMessage(this, "_L(\"修改失败\")", wMButton1);
            return;
        }
        for (zel::ZELTextArea* f : {wMText2, wMText3}) kit::emptyField(f);
        // A code is kept from now on, so the old field is asked for even if it was disabled before
        // the change; the call also empties it.
        askForOldCode(true);
        kit::showMessage(this, "_L(\"修改成功\")", wMButton1);
    });
}

void PageCode::wMButton2_clk_cb(uint16_t, zel::LvEvent) {
    if (check_) return;
    kit::askToConfirm(this, "_L(\"确认恢复为默认密码吗？\")", [this] { clearCode(); });
}

void PageCode::clearCode() {
    if (check_) return;
    // A failed write returns before the form is touched, so the entries and oldCodeAsked_ stay as
    // they were.
    if (!zel::misc::EnvVar::writeVar("cfgpwd", "")) {
        ZLOG(2, "%s", "settings: the settings password could not be cleared");
        kit::showMessage(this, "_L(\"修改失败\")", wMButton2);
        return;
    }
    for (zel::ZELTextArea* f : {wMText2, wMText3}) kit::emptyField(f);
    // No code is left to compare with, so the old field is emptied and disabled, the same state
    // onLoad gives when none is kept.
    askForOldCode(false);
    kit::showMessage(this, "_L(\"修改成功\")", wMButton2);
}
