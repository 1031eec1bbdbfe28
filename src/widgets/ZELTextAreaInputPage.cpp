// The text area in input method mode 7: instead of the input method, a
// project page is opened to type on, placed by the field's placement code,
// with the limits and the text mirrored to system variables; its Enter and
// cancel come back here. One field at a time owns the page, which is why
// this flow stands apart from the field's own editing.
#include <memory>
#include <string>

#include "base/Constants.h"
#include "base/IPage.h"
#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/internal/Wiring.h"
#include "util/Debug.h"
#include "util/StringUtil.h"
#include "widgets/ZELTextArea.h"
#include "widgets/ZELTextAreaInfo.h"
#include "widgets/internal/TextAreaInput.h"
#include "zel_lvgl_ext.h"

namespace zel {

using base::internal::Wiring;
using util::StringUtil;

void ZELTextArea::setCustomImePosition(int code, bool relative) { in_->setPlacement(code, relative); }

// A non-empty id here wins over the shared currentInputPageId when the field is pressed.
void ZELTextArea::setprivCustInputPageId(const std::string& id) { in_->ownPageId = id; }

// Drives one entry on the page: a press claims the shared slot and opens the page, a cancel
// restores the saved text, and a value change closes the page and then checks and commits the
// text.
void ZELTextArea::onInputPageEvent(lv_event_t* e) {
    lv_obj_t* o = getObj();
    IPageManager* pages = runtime_ ? runtime_->getIPageMgr() : nullptr;
    switch (lv_event_get_code(e)) {
    case LV_EVENT_PRESSED: {
        if (editing() || widgets::internal::textAreaActiveDevice() == LV_INDEV_TYPE_KEYPAD) return;
        if (ZELTextAreaInfo::currentInputTa && ZELTextAreaInfo::currentInputTa != this) return;
        // The slot is claimed before the page opens, so a press on another field meanwhile is
        // turned away by the test above; a failed open gives it back.
        ZELTextAreaInfo::currentInputTa = this;
        IVarManager* vars = Wiring::varManager();
        const int digits = in_->fracDigits;
        vars->setChar(constant::SysVar::InputLL, StringUtil::formatFloat(in_->low, digits, false, 0, false, "", ""),
                      false);
        vars->setChar(constant::SysVar::InputUL, StringUtil::formatFloat(in_->up, digits, false, 0, false, "", ""),
                      false);
        vars->setChar(constant::SysVar::CurrentInput, lv_textarea_get_text(o), false);
        const std::string id = in_->ownPageId.empty() ? ZELTextAreaInfo::currentInputPageId : in_->ownPageId;
        // Opening a page may run code that deletes this field, so the token is tested before any
        // member is touched again.
        const std::shared_ptr<bool> alive = aliveToken();
        IPage* page = pages ? pages->open(id, 1, nullptr) : nullptr;
        if (!*alive) return;
        if (!page) {
            // Nothing to type on: the field stays as it was, and the next
            // press (of this field or another) may try again.
            if (ZELTextAreaInfo::currentInputTa == this) ZELTextAreaInfo::currentInputTa = nullptr;
            ZELTextAreaInfo::currentInputPage = nullptr;
            ZLOG(2, "text area [%s]: input page [%s] did not open", getId().c_str(), id.c_str());
            return;
        }
        ZELTextAreaInfo::currentInputPage = page;
        in_->pageWatch.watch(this, page);
        placeInputPage(page);
        // The text kept here is what a cancel puts back and what the value change compares with to
        // see whether anything was typed.
        in_->valueText = lv_textarea_get_text(o);
        in_->setEditing(true);
        selectAll();
        return;
    }
    case LV_EVENT_CANCEL: {
        setText(in_->valueText);
        in_->setEditing(false);
        if (lv_textarea_get_password_mode(o)) lv_textarea_set_password_mode(o, true);
        closeInputPage();
        lv_obj_clear_state(o, LV_STATE_FOCUSED);
        lv_textarea_clear_selection(o);
        stopCursor();
        return;
    }
    case LV_EVENT_VALUE_CHANGED: {
        // With no page open, a change of text did not come from page typing and is left alone.
        if (!ZELTextAreaInfo::currentInputPage) return;
        if (editing() && ZELTextAreaInfo::currentInputTa == this) {
            // Closing clears the shared page pointer first, so further changes of text during the
            // commit or refusal stop at the test above.
            closeInputPage();
            in_->setEditing(false);
        }
        if (lv_textarea_get_text(o) == in_->valueText) return;
        // Nothing is inserted and partial is false, so the text is judged as a complete entry: "-"
        // passes while typing but is refused here for a number.
        if (textAreaPreInputCheck(this, "", false))
            confirmOrCommit(e);
        else
            refuse();
        return;
    }
    default:
        return;
    }
}

void ZELTextArea::closeInputPage() {
    // Only the field that opened the page closes it.
    if (ZELTextAreaInfo::currentInputTa != this) return;
    // The shared pointers and the watch are dropped before close(), so a page destroyed by closing
    // does not call back into watchedDestroyed, and a nested call returns at once.
    IPage* page = ZELTextAreaInfo::currentInputPage;
    ZELTextAreaInfo::currentInputTa = nullptr;
    ZELTextAreaInfo::currentInputPage = nullptr;
    in_->pageWatch.forget();
    if (page) page->close();
}

void ZELTextArea::Input::PageWatch::watch(ZELTextArea* owner, IPage* opened) {
    forget();
    field = owner;
    // A page that is not a ZelObject leaves this null and is simply not watched.
    page = dynamic_cast<ZelObject*>(opened);
    if (page) page->addWatcher(this);
}

void ZELTextArea::Input::PageWatch::forget() {
    if (page) ZelObject::unwatch(page, this);
    page = nullptr;
}

// The page went away by itself: the field leaves editing without a commit, and the slot is freed
// only if this field still holds it.
void ZELTextArea::Input::PageWatch::watchedDestroyed(ZelObject* object) {
    if (object != page) return;
    page = nullptr;
    if (ZELTextAreaInfo::currentInputTa == field) {
        ZELTextAreaInfo::currentInputTa = nullptr;
        ZELTextAreaInfo::currentInputPage = nullptr;
    }
    field->in_->setEditing(false);
}

// Moves the page's first child, not the page; with no such child or a code outside 1 to 9 the
// layout stays as it is.
void ZELTextArea::placeInputPage(IPage* page) {
    auto* pageWidget = dynamic_cast<ZELWidget*>(page);
    ZELWidget* child = pageWidget ? pageWidget->getChildWidget(0) : nullptr;
    const int code = in_->placeCode();
    if (!child || !child->getObj() || code < 1 || code > 9) return;
    lv_obj_t* c = child->getObj();
    if (!in_->placeRelative()) {
        static const lv_align_t kAligns[] = {LV_ALIGN_CENTER,      LV_ALIGN_TOP_MID,    LV_ALIGN_BOTTOM_MID,
                                             LV_ALIGN_LEFT_MID,    LV_ALIGN_RIGHT_MID,  LV_ALIGN_TOP_LEFT,
                                             LV_ALIGN_TOP_RIGHT,   LV_ALIGN_BOTTOM_LEFT, LV_ALIGN_BOTTOM_RIGHT};
        lv_obj_align(c, kAligns[code - 1], 0, 0);
        return;
    }
    lv_area_t a;
    lv_obj_get_coords(getObj(), &a);
    const int x1 = a.x1, y1 = a.y1, x2 = a.x2, y2 = a.y2;
    const int w = child->storedWidth(), h = child->storedHeight();
    const int cx = (x1 + x2) / 2 - w / 2, cy = (y1 + y2) / 2 - h / 2;
    // Entry code - 1 of both tables gives the child's top left corner. For a field from (100, 50)
    // to (200, 90) and a 60 by 40 child, cx is 120 and cy is 50: code 3 gives (120, 90), just
    // below, and code 4 gives (40, 50), to the left.
    const int xs[] = {cx, cx, cx, x1 - w, x2, x1 - w, x2, x1 - w, x2};
    const int ys[] = {cy, y1 - h, y2, cy, cy, y1 - h, y1 - h, y2, y2};
    lv_obj_align(c, LV_ALIGN_TOP_LEFT, static_cast<lv_coord_t>(xs[code - 1]), static_cast<lv_coord_t>(ys[code - 1]));
}

}  // namespace zel
