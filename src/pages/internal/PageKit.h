#pragma once
// What every built-in setting page builds the same way: the page frame
// (background, title, back button, content panel), the labels, fields,
// switches and buttons in the pages' common looks, the focus list, and the
// message, confirm and waiting boxes the page keeps until they close.
//
//   // An alias, not a using-directive: sources share unity batches.
//   namespace kit = zel::pages::internal;
//
//   void PageFoo::createParts() {
//       kit::pageFrame(this);
//       wMLabel1 = kit::titleLabel(this, "_L(\"标题\")", 116);
//       wMButton1 = kit::backButton(this);
//       wMPanel1 = kit::contentPanel(this, 9, 53, screenWidth - 18, screenHeight - 63);
//       kit::captionLabel(this, wMPanel1, 23, 20, 150, 30, "_L(\"名称\")");
//       kit::focusList(this, {wMButton1});
//   }
//
// Sizes 1-3 are the page's fontSize1..3, taken in show(): build after it.
// Texts go to the widgets unchanged, so "_L(\"...\")" keys are translated
// there and other texts shown as they are. User-interface thread only.
#include <functional>
#include <string>
#include <vector>

class PageSet;

namespace zel {
class IDialog;
class IPageManager;
class IRuntime;
class ZELButton;
class ZELLabel;
class ZELPanel;
class ZELSwitch;
class ZELTextArea;
class ZELWidget;

namespace pages {
namespace internal {

// The font family of every page text.
extern const char* const kPageFont;

// Colours the pages share.
constexpr int kPageBlack = 0x000000;
constexpr int kPageWhite = 0xFFFFFF;
constexpr int kPageDarkGrey = 0x3D3D3D;  // background of the information page
constexpr int kPanelGrey = 0x7C7C7C;
constexpr int kLineGrey = 0xC0C0C0;
constexpr int kPageBlue = 0x0080FF;
constexpr int kButtonGrey = 0xEBEBEB;  // face of the plain buttons

// Text alignments of the label helpers.
constexpr int kAlignLeft = 1;
constexpr int kAlignCentre = 2;

// The top of the body panels; a body panel that runs down to the screen's
// bottom edge is the screen's height less this high. (Drawn 10 pixels
// taller it would run past the edge, and only let the page scroll by that
// much.)
constexpr int kBodyTop = 53;

// A plain background (no gradient).
constexpr int kGradNone = 0;

// Scrollbar modes. Whatever may hold more than the screen shows (body
// panels, lists of tiles, a page taller than the screen) has its bar
// standing while part of the content is out of view, so a page cut at the
// screen's edge says that it scrolls; one that fits shows none. A page
// whose body merely runs past the screen's edge shows its bar only while
// it scrolls.
constexpr int kScrollbarWhileScrolling = 2;
constexpr int kScrollbarWhenCut = 3;

// The hardware-button codes of the OK and cancel buttons.
constexpr int kOkCode = 240;
constexpr int kCancelCode = 241;

// The page's runtime and page manager (null when the runtime has none).
IRuntime* pageRuntime(PageSet* page);
IPageManager* pageManager(PageSet* page);
// A "_L(\"...\")" key's text in the current language, for a text that adds
// to it (widgets translate only a text that is one whole key).
std::string translate(PageSet* page, const std::string& marker);

// ---- the frame -------------------------------------------------------------

// Covers the screen: (0, 0), screenWidth x screenHeight, scrollbar mode
// `scrollbar`; background `colour` at `opacity`, square, no border.
void pageFrame(PageSet* page, int colour = kPageBlack, int opacity = 255, int scrollbar = kScrollbarWhileScrolling);
// The page title at (20, y) on the page: white, size 1; a text longer than
// `w` takes the width up to the back button, and wraps beyond it.
ZELLabel* titleLabel(PageSet* page, const std::string& text, int w, int h = 30, int y = 6);
// The back button at (W - 110, 9), 100 x 35, hardware-button code 241; its
// click asks the page manager to close the page by its id.
ZELButton* backButton(PageSet* page, const std::string& id = "返回");
// The grey body panel: radius 10, #7C7C7C, no border; a scrollbar only
// while part of the body is out of view.
ZELPanel* contentPanel(PageSet* page, int x, int y, int w, int h);

// ---- body widgets ------------------------------------------------------------

// A text on a transparent background in the page font: clipped, scroll
// speed 30.
ZELLabel* textLabel(PageSet* page, ZELWidget* parent, int x, int y, int w, int h, const std::string& text,
                    int colour, int size, int align = kAlignLeft);
// Captions are white, values black; both size 1, left aligned.
ZELLabel* captionLabel(PageSet* page, ZELWidget* parent, int x, int y, int w, int h, const std::string& text);
ZELLabel* valueLabel(PageSet* page, ZELWidget* parent, int x, int y, int w, int h, const std::string& text);
// A separator line: 2 pixels high, white, 1-pixel #C0C0C0 border; no
// wider than its parent leaves it with x on both sides.
ZELPanel* separator(PageSet* page, ZELWidget* parent, int x, int y, int w);
// A button in the back button's look (white title, size 2 released and 3
// pressed; #575757, #ACACAC pressed; radius 5), beep on press.
ZELButton* greyButton(PageSet* page, ZELWidget* parent, const std::string& id, int x, int y, int w, int h,
                      const std::string& title);
// A one-line text field: white, 1-pixel #7C7C7C border, radius 7, inner
// spacing 4, black text at size 1, no length limit, every character,
// beep on press; `imeMode` is the keyboard the field opens.
ZELTextArea* textField(PageSet* page, ZELWidget* parent, int x, int y, int w, int h, int imeMode);
// Empties a field, the text it holds as well as what it shows: in password
// mode the label is only the row of dots.
void emptyField(ZELTextArea* field);
// Fully rounded, white track, #0080FF indicator and knob, no border.
void switchLook(ZELSwitch* sw);
// Faded to two fifths while disabled, as the login box's parts are, so that
// a form greyed during a password check shows it.
void fadeWhenDisabled(const std::vector<ZELWidget*>& widgets);

// ---- sub-pages (nameless pages a page shows above itself) -----------------------

// The dialog-like panel of a sub-page, centred across and a third down:
// radius 12, #C0C0C0 to #9B9B9B from the top, 1-pixel #808080 border.
ZELPanel* subPagePanel(PageSet* page, int w, int h);
// The action buttons of a sub-page: black title at 16; #EBEBEB to #999999,
// 1-pixel #999999 border and shadow #EBEBEB, radius 5 (8 pressed); a beep
// on press unless `beep` is false.
ZELButton* actionButton(PageSet* page, ZELWidget* parent, const std::string& id, int x, int y, int w, int h,
                        const std::string& title, bool beep = true);

// ---- focus -------------------------------------------------------------------

// Empties the keypad and encoder group, adds the widgets in order (null
// ones skipped) to it and to the page's focus list, and focuses the first.
void focusList(PageSet* page, const std::vector<ZELWidget*>& widgets);

// ---- boxes the page keeps ------------------------------------------------------
// Each box below is kept by the page until it closes: a page that goes
// first dismisses it, so none of its callbacks reaches the page afterwards.
// The kit sets each box's dispose callback; callers leave it alone.

// The confirmation message: `lastFocused` gets the focus back afterwards;
// kind 0 plain, 1 red.
void showMessage(PageSet* page, const std::string& text, ZELWidget* lastFocused, int kind = 0);
// The message for a field whose text the settings file cannot hold: the
// field's caption (a "_L(\"...\")" key) in the current language, then
// "：格式不正确".
std::string unstorableField(PageSet* page, const std::string& caption);
// A question with OK and Cancel; null when there is no page manager. (Not
// "askConfirm": inside a page that name is the widget's own, which holds
// one box and answers through a handler.)
IDialog* askToConfirm(PageSet* page, const std::string& text, std::function<void()> onOk,
                    std::function<void()> onCancel = {});
// A message without a Close button for the time a reply takes. The page
// dismisses it when the reply comes; otherwise after `timeoutMs` (at least
// 100) it goes by itself and `onTimeout` runs once; with `timeoutMs` 0 it
// stays until the page dismisses it. Null when there is no page manager.
IDialog* showWaitingBox(PageSet* page, const std::string& text, int timeoutMs, std::function<void()> onTimeout);
// Keeps a box the page made itself and shows it (null: nothing).
IDialog* showKeptBox(PageSet* page, IDialog* box);
// The boxes `page` keeps open, oldest first.
size_t keptBoxCount(PageSet* page);
// Whether `box` is one of them (false once it has closed).
bool keepsBox(PageSet* page, const IDialog* box);

}  // namespace internal
}  // namespace pages
}  // namespace zel
