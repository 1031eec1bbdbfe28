#pragma once
// The settings password page, opened by the name "$PageCode": the old code,
// a new code and its confirmation (each at most kMaxCodeLength characters,
// masked unless the switch shows them), a confirm button that stores the
// new code after a question, and a reset button that, after a question,
// leaves the panel without a code. The code is kept as a salted hash by
// Util, so the old entry is checked against it and never read back; with no
// code kept the old field is disabled and not asked for. The page sits
// behind the settings gate. Codes are never logged, and the fields are
// emptied when the page goes.
//
// The old code and the confirmation are checked when their field's edit
// ends (the keyboard's OK, or leaving a field typed into with keys) and
// again by the confirm button, never per key. Every check of the old code
// runs on the hash worker as a login does: the fields and buttons are
// greyed until the answer, a second press starts nothing, and a page that
// goes meanwhile never sees the answer. User-interface thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "core/LvEvent.h"
#include "op/AuthMgr.h"
#include "pages/PageSet.h"
#include "util/Util.h"

namespace zel {
class ZELButton;
class ZELLabel;
class ZELPanel;
class ZELSwitch;
class ZELTextArea;
}  // namespace zel

class PageCode : public PageSet {
public:
    // The most characters a code may have.
    static constexpr int kMaxCodeLength = zel::util::Util::kCfgPasswordMaxChars;

    PageCode(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name);
    ~PageCode() override;

    void createParts() override;
    // Masks the three fields; without a code kept, disables the old field.
    void onLoad() override;

    // The show switch: all three fields masked unless it is on.
    void wMSwitch1_vch_cb(uint16_t code, zel::LvEvent event);
    // The old field's entry ended: refused when empty or not the code kept
    // (checked on the hash worker). A keystroke alone checks nothing.
    void wMText1_vch_cb(uint16_t code, zel::LvEvent event);
    // The confirmation's entry ended: refused when it differs from the new
    // code (the confirmation is emptied). A keystroke alone checks nothing.
    void wMText3_vch_cb(uint16_t code, zel::LvEvent event);
    // Confirm: every field asked for holds text and the confirmation is the
    // new code, then the overwrite question. Nothing while a check runs.
    void wMButton1_clk_cb(uint16_t code, zel::LvEvent event);
    // Reset: the question whether to go back to no code. Nothing while a
    // check runs.
    void wMButton2_clk_cb(uint16_t code, zel::LvEvent event);

    // A check of the old code (or the change) is on the hash worker.
    bool isChecking() const { return check_ != nullptr; }

    // The parts, null before show().
    zel::ZELPanel* wMPanel1 = nullptr;
    zel::ZELLabel* wMLabel2 = nullptr;      // "原密码："
    zel::ZELTextArea* wMText1 = nullptr;    // old code
    zel::ZELLabel* wMLabel3 = nullptr;      // "新密码："
    zel::ZELTextArea* wMText2 = nullptr;    // new code
    zel::ZELLabel* wMLabel4 = nullptr;      // "确认密码："
    zel::ZELTextArea* wMText3 = nullptr;    // confirmation
    zel::ZELButton* wMButton1 = nullptr;    // confirm
    zel::ZELPanel* wMPanel2 = nullptr;      // separator
    zel::ZELButton* wMButton2 = nullptr;    // reset
    zel::ZELLabel* wMLabel1 = nullptr;      // title
    zel::ZELButton* wMButton3 = nullptr;    // back
    zel::ZELLabel* wMLabel5 = nullptr;      // "密码可见："
    zel::ZELSwitch* wMSwitch1 = nullptr;    // show the codes

private:
    zel::ZELTextArea* codeField(int x, int y);
    zel::ZELButton* formButton(int y, const std::string& title);
    // The old field is asked for only while a code is kept.
    void askForOldCode(bool ask);
    // Refuses a confirmation that differs from the new code; false then.
    bool confirmationMatches();
    // The overwrite question's OK: stores the new code.
    void storeNewCode();
    // The reset question's OK: no code.
    void clearCode();
    // Greys the form while a check runs.
    void showChecking(bool on);

    bool oldCodeAsked_ = true;
    std::shared_ptr<zel::op::AuthMgr::Ticket> check_;
};
