/*
 * Shows how far a job has come and ends by itself when the variable that drives it says so. The
 * constructor chooses that variable and connects to its changes, createParts() builds the widgets
 * and binds the bar, and onTimeChanged() updates the texts and decides when to call finish().
 * Finishing and cancelling leave the same way: disconnect from the source, run the callback,
 * close, in that order.
 */
#include "base/ProgressDialog.h"

#include "base/Constants.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "util/StringUtil.h"
#include "widgets/ZELBar.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"

namespace zel {

using constant::SysVar;

ProgressDialog::ProgressDialog(IRuntime* runtime, ZELWidget* parent, const std::string& text, int mode,
                               const std::string& source)
    : DialogBoxBase(runtime, parent, "ProgressDialog"),
      progressMode(static_cast<int16_t>(mode)),
      messageText(text),
      sourceText(source),
      varManager(runtime ? runtime->getIVarMgr() : nullptr) {
    if (!varManager) return;
    if (progressMode != 0) {
        source_ = varManager->get(sourceText);
    } else {
        // The step below is a whole percent, rounded down: 3 seconds give 100 / 3 = 33, so the bar
        // stands at 99 when the count reaches 0.
        secondsLeft = static_cast<int16_t>(util::StringUtil::safeStoi(sourceText));
        // No seconds to count: nothing to divide; the first tick ends it.
        progressStep = secondsLeft != 0 ? static_cast<int16_t>(100 / secondsLeft) : 0;
        // onTimeChanged() adds to this variable, so a value left by an earlier countdown has to be
        // cleared first.
        if (IVariable* rat = varManager->get(SysVar::PrgressRat)) rat->set(std::string("0"));
        if (IVariable* msg = varManager->get(SysVar::PrgressMsg)) msg->set(messageText);
        source_ = varManager->get(SysVar::Now);
    }
    // ScreenSaverCalHelper sets `$time` on its ticker's thread; a direct call from there would
    // touch the widgets outside the user-interface thread.
    if (source_) source_->changed.connect(this, &ProgressDialog::onTimeChanged, CONNECT_QUEUED);
}

ProgressDialog::~ProgressDialog() {
    // dismiss() from outside reaches here without the dialog's own end: a
    // later change must not queue a call to the deleted dialog.
    disconnectSource();
    // The parts go before rootPanel, their parent. Without createParts() the pointers are still
    // null, and deleting null does nothing.
    delete bar;
    delete messageLabel;
    delete secondsLabel;
    delete cancelButton;
    delete rootPanel;
}

ZELWidget* ProgressDialog::getRootWidget() { return rootPanel; }

void ProgressDialog::disconnectSource() {
    if (source_) source_->changed.disconnect(this, &ProgressDialog::onTimeChanged);
}

void ProgressDialog::createParts() {
    const int w = boxWidth, h = boxHeight;
    const int f0 = fontSize(0), f1 = fontSize(1);
    rootPanel = makeFrame();
    messageLabel = makeLabel(rootPanel, 10, (f1 - f0 + 15) / 2 + h / 4, w - 20, f0, "", f0, 0);
    secondsLabel = makeLabel(rootPanel, w - 60, 15, 40, f1, "", f1, 0);
    secondsLabel->setFormatText(3, 4, 30);
    bar = new ZELBar(mRuntime, rootPanel, "");
    bar->setMainArg(20, h / 2, w - 40, h / 10, 0, 0, 100);
    bar->setMainStyle(9999, 0xA0A0A0, 0xFFFFFF, 0, 0, 0xA0A0A0, 0, 0, "");
    bar->setIndicStyle(9999, 0x01A2B1, 0xFFFFFF, 0, 0, 0x01A2B1, "");
    // Centres the button: a box 400 wide gives half = 200, a width of 195 and a left edge of 200 -
    // 97 = 103.
    const unsigned half = static_cast<unsigned>(w) / 2;
    cancelButton = makeButton(rootPanel, "cancel", static_cast<int>(half - (half - 5) / 2), (2 * h) / 3 + 5,
                              static_cast<int>(half) - 5, h / 3 - 5, "_L(\"取消\")", 0x01A2B1, 241,
                              static_cast<LvEventHandler>(&ProgressDialog::onbtnCancelClicked));
    // The signal tells only of later changes, so the first text needs the present value read here.
    if (progressMode != 0) {
        // A name no variable has, or a value that is no number, shows 0.
        int value = 0;
        if (varManager) varManager->getInt(sourceText, value, false);
        messageLabel->setText(messageText + std::to_string(value) + "%");
        secondsLabel->setText("");
        if (source_) bar->bindData(source_);
    } else {
        if (varManager) messageLabel->bindData(varManager->get(SysVar::PrgressMsg));
        secondsLabel->setText(std::to_string(secondsLeft) + "s");
        if (varManager) bar->bindData(varManager->get(SysVar::PrgressRat));
    }
}

void ProgressDialog::onTimeChanged(ZelObject*, IVariable* variable) {
    // Before show() there is nothing to fill, and ending would delete a
    // dialog its caller is still configuring.
    if (!rootPanel) return;
    if (progressMode != 0) {
        const std::string text = variable ? variable->toStr(0) : std::string();
        messageLabel->setText(messageText + text + "%");
        secondsLabel->setText("");
        const int p = util::StringUtil::safeStoi(text);
        // 99 or -5 keeps the dialog open; 100, 130 or exactly -1 goes on to finish().
        if (p < 100 && p != -1) return;
        finish();
        return;
    }
    // With 3 seconds, three changes show 2s, 1s and 0s and raise the ratio to 33, 66 and 99; the
    // fourth finds 0 and ends the dialog.
    if (secondsLeft > 0) {
        --secondsLeft;
        secondsLabel->setText(std::to_string(secondsLeft) + "s");
        int rat = 0;
        if (varManager) {
            varManager->getInt(SysVar::PrgressRat, rat, false);
            varManager->setInt(SysVar::PrgressRat, rat + progressStep, false);
        }
        return;
    }
    finish();
}

// The source is disconnected before the callback, so no new change can start a second end. close()
// stays last because the dialog is deleted through it.
void ProgressDialog::finish() {
    beginAnswer();
    disconnectSource();
    runCallback(okCallback);
    close();
}

void ProgressDialog::onbtnCancelClicked(uint16_t, LvEvent event) {
    beginAnswer();
    doEventHandler(0, 0, event);
    disconnectSource();
    runCallback(cancelCallback);
    close();
}

}  // namespace zel
