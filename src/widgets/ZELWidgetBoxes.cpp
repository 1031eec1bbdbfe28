// The boxes a widget opens (a confirmation, a login): held until they close,
// closed first when the widget goes.
#include "widgets/ZELWidget.h"

#include "base/AppRuntime.h"
#include "base/IDialog.h"
#include "base/IPageManager.h"

namespace zel {

bool ZELWidget::askConfirm(const std::string& text, LvEventHandler onAnswer) {
    IRuntime* rt = getRuntime();
    IPageManager* pages = rt ? rt->getIPageMgr() : nullptr;
    IDialog* box = pages ? pages->getConfirmBox(text) : nullptr;
    if (!box) return false;
    setFlagBit(WidgetFlag::AwaitConfirm, true);
    holdBox(box);
    box->onEventHandler(0, this, onAnswer);
    box->onEventHandler(1, this, onAnswer);
    box->show();
    return true;
}

void ZELWidget::holdBox(IDialog* box) {
    if (!box) return;
    d_->openBox = box;
    // Whatever closes the box, the widget forgets it; a widget already gone
    // is not touched.
    std::shared_ptr<bool> alive = d_->alive;
    box->onDispose([alive, this, box] {
        if (*alive && d_->openBox == box) d_->openBox = nullptr;
    });
}

void ZELWidget::forgetBox() { d_->openBox = nullptr; }

void ZELWidget::confirmAnswered() {
    forgetBox();
    setFlagBit(WidgetFlag::AwaitConfirm, false);
}

}  // namespace zel
