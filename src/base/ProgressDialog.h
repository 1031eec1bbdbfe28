#pragma once
// The progress of a job in a box: a message, a bar from 0 to 100 and a
// Cancel button.
//
// Variable mode (mode not 0): `source` names a variable holding the percent;
// the message shows the text followed by the value and "%", and the dialog
// ends by itself (OK callback, close) at 100 or more, or at exactly -1. A
// name no variable has follows the variable manager's null variable: the
// dialog shows 0 and never ends by itself.
//
// Countdown mode (mode 0): `source` is a number of seconds. Every change of
// `$time` counts one second down and adds 100 / seconds to `$prgressrat`;
// the tick after zero ends the dialog. A count of 0 or less (empty, "0", not
// a number, negative) ends it at the first tick.
//
// Changes reach the dialog queued on its own thread and do nothing until
// show() has built the parts. Whatever deletes the dialog (its end, Cancel,
// dismiss() from outside) disconnects it from its source first.
// User-interface thread only.
#include <cstdint>
#include <string>

#include "base/DialogBoxBase.h"

namespace zel {

class IVarManager;
class IVariable;
class ZELBar;

class ProgressDialog : public DialogBoxBase {
public:
    ProgressDialog(IRuntime* runtime, ZELWidget* parent, const std::string& text, int mode,
                   const std::string& source);
    ~ProgressDialog() override;

    void createParts() override;
    ZELWidget* getRootWidget() override;

    // The source (variable mode) or `$time` (countdown mode) changed.
    void onTimeChanged(ZelObject* sender, IVariable* variable);
    void onbtnCancelClicked(uint16_t code, LvEvent event);

protected:
    ZELPanel* rootPanel = nullptr;
    ZELLabel* messageLabel = nullptr;
    ZELLabel* secondsLabel = nullptr;
    ZELBar* bar = nullptr;
    ZELButton* cancelButton = nullptr;
    int16_t progressMode = 0;
    int16_t progressStep = 0;
    int16_t secondsLeft = 0;
    std::string messageText;
    std::string sourceText;
    IVarManager* varManager = nullptr;

private:
    void disconnectSource();
    // The dialog's own end: the OK callback, then close().
    void finish();

    // The variable whose changes drive the dialog (null without a manager).
    IVariable* source_ = nullptr;
};

}  // namespace zel
