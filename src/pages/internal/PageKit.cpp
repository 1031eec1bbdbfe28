/*
 * Builds the common parts of the setting pages: frame, title, labels, buttons, fields, encoder
 * focus and message boxes. Builders take the runtime and font sizes from the page and return the
 * new widget for the page to adjust. Boxes are entered in the page's list of open boxes before
 * they show, and their dispose callback takes them out again. A waiting box may also get a timer
 * object that closes it, and the box's closing in turn ends that object.
 */
#include "pages/internal/PageKit.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "base/AppRuntime.h"
#include "base/IDialog.h"
#include "core/ZelDispatch.h"
#include "base/IPageManager.h"
#include "base/MsgBox.h"
#include "base/internal/ShownText.h"
#include "core/ZelTask.h"
#include "pages/PageSet.h"
#include "pages/internal/TextFit.h"
#include "widgets/ENCODER.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELSwitch.h"
#include "widgets/ZELTextArea.h"
#include "widgets/ZELTimer.h"

namespace zel {
namespace pages {
namespace internal {

// What the kit needs of a page beyond its public face.
struct PageSetAccess {
    static IRuntime* runtime(PageSet* page) { return page->mRuntime; }
    static IPageManager* manager(PageSet* page) { return page->mPageMgr; }
    static LvEventHandler backHandler() { return static_cast<LvEventHandler>(&PageSet::onBackClicked); }
    static size_t boxCount(PageSet* page) { return page->openBoxes_.size(); }
    // Compares pointers only and never looks into `box`, so the pointer of a box that has already
    // closed may be asked about.
    static bool keeps(PageSet* page, const IDialog* box) {
        const std::vector<IDialog*>& boxes = page->openBoxes_;
        return std::find(boxes.begin(), boxes.end(), box) != boxes.end();
    }

    // The page keeps `box` until it closes; then `onGone` runs, unless the
    // page went first.
    static void keep(PageSet* page, IDialog* box, std::function<void()> onGone) {
        page->openBoxes_.push_back(box);
        // The callback shares this flag, so it can still read it when the page is gone; `page`
        // itself must not be touched before that test.
        std::shared_ptr<bool> alive = page->aliveToken();
        box->onDispose([alive, page, box, onGone = std::move(onGone)] {
            if (!*alive) return;
            std::vector<IDialog*>& boxes = page->openBoxes_;
            // Taken out before `onGone` runs, so the callback already finds the page without this
            // box.
            boxes.erase(std::remove(boxes.begin(), boxes.end(), box), boxes.end());
            if (onGone) onGone();
        });
    }
};

const char* const kPageFont = AppRuntime::kDefaultFontName;

namespace {

constexpr int kLongClip = 4;
constexpr int kScrollSpeed = 30;
constexpr int kGradVertical = 1;
constexpr int kBackButtonCode = 241;
constexpr int kTitleGap = 10;  // between a title and the back button

// The time-out of one waiting box: a one-shot page timer. It lives until the
// box closes, however that happens, and goes with the page at the latest.
class WaitingTimeout : public ZelObject {
public:
    WaitingTimeout(PageSet* page, IDialog* box, int timeoutMs, std::function<void()> onTimeout)
        : ZelObject(page), box_(box), onTimeout_(std::move(onTimeout)) {
        timer_ = new ZELTimer(pageRuntime(page), nullptr, "", false);
        timer_->onEventHandler(31, this, static_cast<LvEventHandler>(&WaitingTimeout::fired));
        timer_->set(timeoutMs, 1, "")->start();
    }
    // The timer was made with a null parent, so this object deletes it. That is why this
    // destructor must not run inside the timer's own call.
    ~WaitingTimeout() override { delete timer_; }

    // The box closed: nothing more to wait for. Deleted by a task of its
    // own, never under a call that is still running.
    void boxGone() {
        // An expire() may already be queued when the box closes another way; the null makes it
        // return without dismissing a dead box or reporting a time-out.
        box_ = nullptr;
        timer_->stop();
        // The task is owned by this object, so if the page deletes the object first the task goes
        // with it and there is no second delete.
        eventLooper()->enqueue(makeZelTask(zelOwnerOf(this), [this] { delete this; }));
    }

    // Acts from a task of its own: the time-out callback may close the
    // page, and with it this object and its timer, which must not happen
    // inside the timer's own call.
    void fired(uint16_t, LvEvent) {
        eventLooper()->enqueue(makeZelTask(zelOwnerOf(this), [this] { expire(); }));
    }

private:
    void expire() {
        if (!box_) return;
        IDialog* box = box_;
        // Moved to the stack first, since the callback may delete this object and must not be
        // destroyed while it runs.
        std::function<void()> onTimeout = std::move(onTimeout_);
        box->dismiss();  // boxGone() runs from its dispose callback
        // May delete this object: nothing of it is touched afterwards.
        if (onTimeout) onTimeout();
    }

    IDialog* box_;
    std::function<void()> onTimeout_;
    ZELTimer* timer_ = nullptr;
};

}  // namespace

IRuntime* pageRuntime(PageSet* page) { return page ? PageSetAccess::runtime(page) : nullptr; }

IPageManager* pageManager(PageSet* page) { return page ? PageSetAccess::manager(page) : nullptr; }

// ---- the frame -------------------------------------------------------------

void pageFrame(PageSet* page, int colour, int opacity, int scrollbar) {
    page->setMainArg(0, 0, page->screenWidth, page->screenHeight, scrollbar);
    page->setMainStyle(0, colour, kPageWhite, kGradNone, opacity, 0, kLineGrey, "");
}

std::string translate(PageSet* page, const std::string& marker) {
    return base::internal::shownText(pageRuntime(page), marker);
}

// The widest title ends kTitleGap before the back button. On a page 1024 wide the button starts at
// 914, and the title may grow to 1024 - 110 - 10 - 20 = 884, from 20 to 904. The 110 must follow
// backButton() if that one moves.
ZELLabel* titleLabel(PageSet* page, const std::string& text, int w, int h, int y) {
    ZELLabel* title = captionLabel(page, page, 20, y, w, h, text);
    // A longer translation takes the bar up to the back button.
    fitText(title, page->screenWidth - 110 - kTitleGap - 20);
    return title;
}

// Placed 110 from the right edge and 100 wide, which leaves 10 free beside it. The click goes to
// the page's own onBackClicked, so a page needs no handler for it.
ZELButton* backButton(PageSet* page, const std::string& id) {
    ZELButton* button = greyButton(page, page, id, page->screenWidth - 110, 9, 100, 35, "_L(\"返回\")");
    button->onEventHandler(LV_EVENT_CLICKED, page, PageSetAccess::backHandler());
    button->setButtonerCode(kBackButtonCode);
    return button;
}

ZELPanel* contentPanel(PageSet* page, int x, int y, int w, int h) {
    auto* panel = new ZELPanel(pageRuntime(page), page, "");
    panel->setMainArg(x, y, w, h, kScrollbarWhenCut);
    panel->setMainStyle(10, kPanelGrey, kPageWhite, kGradNone, 255, 0, kLineGrey, "");
    return panel;
}

// ---- body widgets ------------------------------------------------------------

ZELLabel* textLabel(PageSet* page, ZELWidget* parent, int x, int y, int w, int h, const std::string& text,
                    int colour, int size, int align) {
    auto* label = new ZELLabel(pageRuntime(page), parent, "");
    label->setMainArg(x, y, w, h, text, align, kLongClip, kScrollSpeed);
    label->setFonts(colour, size, kPageFont, 0);
    label->setMainStyle(0, kPageWhite, kPageWhite, kGradNone, 0, kLineGrey, 0);
    label->setFormatText(align, kLongClip, kScrollSpeed);
    return label;
}

// Differs from valueLabel() in colour only, white here and black there; both take their alignment
// from textLabel()'s default.
ZELLabel* captionLabel(PageSet* page, ZELWidget* parent, int x, int y, int w, int h, const std::string& text) {
    return textLabel(page, parent, x, y, w, h, text, kPageWhite, page->fontSize1);
}

ZELLabel* valueLabel(PageSet* page, ZELWidget* parent, int x, int y, int w, int h, const std::string& text) {
    return textLabel(page, parent, x, y, w, h, text, kPageBlack, page->fontSize1);
}

ZELPanel* separator(PageSet* page, ZELWidget* parent, int x, int y, int w) {
    // Never wider than its panel leaves it (as far from the right edge as
    // from the left): a wider line would make the page scroll sideways.
    const int room = innerWidth(parent) - 2 * x;
    // With 600 inside the parent and x at 20, room is 560, so a w of 580 becomes 560. When the
    // indent leaves no room, w stays as given rather than turning zero or negative.
    if (parent && room > 0) w = std::min(w, room);
    auto* line = new ZELPanel(pageRuntime(page), parent, "");
    line->setMainArg(x, y, w, 2, 0);
    line->setMainStyle(0, kPageWhite, kPageWhite, kGradNone, 255, 1, kLineGrey, "");
    return line;
}

ZELButton* greyButton(PageSet* page, ZELWidget* parent, const std::string& id, int x, int y, int w, int h,
                      const std::string& title) {
    auto* button = new ZELButton(pageRuntime(page), parent, id, 0);
    button->setMainArg(x, y, w, h, true);
    button->setReleasedArg(title, kPageWhite, kPageFont, page->fontSize2, 0);
    // The title takes another of the page's font sizes while pressed, and the grey behind it gets
    // lighter.
    button->setPressedArg(title, kPageWhite, kPageFont, page->fontSize3, 0);
    button->setReleasedStyle(5, 255, 0x575757, kPageWhite, kGradNone, 0, 0x01A2B1, 0, kPageBlack, "");
    button->setPressedStyle(5, 255, 0xACACAC, kPageWhite, kGradNone, 0, 0x01A2B1, 0, kPageBlack, "");
    return button;
}

ZELTextArea* textField(PageSet* page, ZELWidget* parent, int x, int y, int w, int h, int imeMode) {
    auto* field = new ZELTextArea(pageRuntime(page), parent, "");
    field->setMainArg(x, y, w, h, false, true, 0, -1, -1, -100000000.0f, 100000000.0f, true);
    field->setMainStyle(7, kPageWhite, kPageWhite, kGradNone, 1, kPanelGrey, 4, 4, 4, 4, 255);
    field->setPlaceholderText("");
    field->setMaxLength(0);
    field->setAcceptedChars("");
    // Narrowed to eight bits, so a mode has to lie in 0 to 255; 256 would arrive as 0.
    field->setImeMode(static_cast<uint8_t>(imeMode));
    field->setFont(kPageBlack, page->fontSize1, kPageFont, 0);
    return field;
}

// Clears the text and the text value together, so that neither keeps the former entry. A null
// field is accepted.
void emptyField(ZELTextArea* field) {
    if (!field) return;
    field->setText("");
    field->setTextValue("");
}

void switchLook(ZELSwitch* sw) {
    sw->setMainStyle(9999, kPageWhite, kPageWhite, kGradNone, 0, kLineGrey, 0, kPageBlack);
    sw->setIndicStyle(9999, kPageBlue, kPageBlue, kGradNone, 0, kLineGrey, 0, kPageBlack);
    sw->setKnobStyle(9999, kPageBlue, kPageBlue, kGradNone, 0, kLineGrey, 0, kPageBlack);
}

void fadeWhenDisabled(const std::vector<ZELWidget*>& widgets) {
    // The opacity is 255 * 2 / 5 = 102, about 40 %. It is tied to the disabled state, so one call
    // is enough: LVGL applies and drops it as the state changes. A widget that has no LVGL object
    // yet is passed over, so call this after the widgets are built.
    for (ZELWidget* w : widgets)
        if (w && w->getObj())
            lv_obj_set_style_opa(w->getObj(), static_cast<lv_opa_t>(LV_OPA_COVER * 2 / 5),
                                 LV_PART_MAIN | LV_STATE_DISABLED);
}

// ---- sub-pages -----------------------------------------------------------------

ZELPanel* subPagePanel(PageSet* page, int w, int h) {
    auto* panel = new ZELPanel(pageRuntime(page), page, "");
    // Centred across, but with a third of the free height above: 300 high on a 600 screen gives y
    // = 100 and leaves 200 below.
    panel->setMainArg((page->screenWidth - w) / 2, (page->screenHeight - h) / 3, w, h, 0);
    panel->setMainStyle(12, kLineGrey, 0x9B9B9B, kGradVertical, 255, 1, 0x808080, "");
    return panel;
}

ZELButton* actionButton(PageSet* page, ZELWidget* parent, const std::string& id, int x, int y, int w, int h,
                        const std::string& title, bool beep) {
    auto* button = new ZELButton(pageRuntime(page), parent, id, 0);
    button->setMainArg(x, y, w, h, beep);
    // The size is fixed at 16 in both states, where greyButton() follows the page's font sizes.
    button->setReleasedArg(title, kPageBlack, kPageFont, 16, 0);
    button->setPressedArg(title, kPageBlack, kPageFont, 16, 0);
    button->setReleasedStyle(5, 255, 0xEBEBEB, 0x999999, kGradVertical, 1, 0x999999, 1, 0xEBEBEB, "");
    // Only the first value differs from the released style, 8 in place of 5; the colours stay the
    // same.
    button->setPressedStyle(8, 255, 0xEBEBEB, 0x999999, kGradVertical, 1, 0x999999, 1, 0xEBEBEB, "");
    return button;
}

// ---- focus -------------------------------------------------------------------

void focusList(PageSet* page, const std::vector<ZELWidget*>& widgets) {
    // The encoder's list is shared by whatever is on screen, so the former entries go first;
    // otherwise the new widgets would join them.
    util::ENCODER::clearObjects();
    ZELWidget* first = nullptr;
    for (ZELWidget* w : widgets) {
        if (!w) continue;
        util::ENCODER::addObject(w, page);
        if (!first) first = w;
    }
    // The first widget that is not null gets the focus. With an empty list, or one of nulls only,
    // this passes null.
    util::ENCODER::focusObject(first);
}

// ---- boxes ---------------------------------------------------------------------

std::string unstorableField(PageSet* page, const std::string& caption) {
    // Translated before the ending is added, so translate() gets the caption alone.
    return translate(page, caption) + "：格式不正确";
}

void showMessage(PageSet* page, const std::string& text, ZELWidget* lastFocused, int kind) {
    // Recorded before the manager is looked for, so it is set even when no box can be shown.
    page->setLastFocused(lastFocused);
    IPageManager* pm = pageManager(page);
    if (!pm) return;
    // The box is the page's, whoever asks for it: it closes with the page.
    ZelDispatch::Frame asPage(page);
    showKeptBox(page, pm->getMessageBox(text, kind));
}

IDialog* askToConfirm(PageSet* page, const std::string& text, std::function<void()> onOk,
                    std::function<void()> onCancel) {
    IPageManager* pm = pageManager(page);
    ZelDispatch::Frame asPage(page);
    IDialog* box = pm ? pm->getConfirmBox(text) : nullptr;
    // Null tells the caller that nothing was asked: neither callback will run.
    if (!box) return nullptr;
    // Both callbacks are in place before the box shows, so no answer can come ahead of them.
    box->onOK(std::move(onOk))->onCancel(std::move(onCancel));
    return showKeptBox(page, box);
}

// Shows a box that closes by the caller's dismissal or by the time-out. With `timeoutMs` at zero
// or below there is no timer, `onTimeout` is dropped, and the caller must close the box itself.
IDialog* showWaitingBox(PageSet* page, const std::string& text, int timeoutMs, std::function<void()> onTimeout) {
    IPageManager* pm = pageManager(page);
    ZelDispatch::Frame asPage(page);
    IDialog* box = pm ? pm->getMessageBox(text, 0) : nullptr;
    if (!box) return nullptr;
    if (timeoutMs > 0) {
        auto* timeout = new WaitingTimeout(page, box, timeoutMs, std::move(onTimeout));
        // The raw pointer holds for as long as the callback can use it: before the page goes, the
        // object is deleted only through boxGone(), and after that keep() no longer calls back.
        PageSetAccess::keep(page, box, [timeout] { timeout->boxGone(); });
    } else {
        PageSetAccess::keep(page, box, nullptr);
    }
    box->show();
    // The user cannot close it: the reply or the time-out does.
    if (auto* msg = dynamic_cast<MsgBox*>(box))
        if (ZELButton* close = msg->getCloseButton()) close->setHidden(true);
    // The box can close while the caller still holds this pointer; keepsBox() tells whether it is
    // still open.
    return box;
}

IDialog* showKeptBox(PageSet* page, IDialog* box) {
    if (!box) return nullptr;
    // Kept before it is shown, so a box that closes during show() is already in the list and gets
    // taken out properly.
    PageSetAccess::keep(page, box, nullptr);
    box->show();
    return box;
}

// Needs a page, unlike keepsBox(), which answers false for a null page or box.
size_t keptBoxCount(PageSet* page) { return PageSetAccess::boxCount(page); }

bool keepsBox(PageSet* page, const IDialog* box) { return page && box && PageSetAccess::keeps(page, box); }

}  // namespace internal
}  // namespace pages
}  // namespace zel
