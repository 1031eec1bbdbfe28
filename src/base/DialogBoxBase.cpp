/*
 * Takes a dialog from opening to disposal. show() admits a box once, derives its size and fonts
 * from the screen, lets the subclass build its parts, runs the open callback and displays the
 * page. An answer runs the handlers of its key, then the matching callback, then close(), which
 * retires the box instead of deleting it on the spot. Callbacks go through opener_, which ties
 * them to the page that opened the box; the dispose callback alone runs regardless. The make...
 * helpers read the geometry and fonts, so they are of use only after calcDialogSize().
 */
#include "base/DialogBoxBase.h"

#include <algorithm>
#include <cstdlib>

#include "base/internal/PageLife.h"
#include "util/Debug.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "widgets/ENCODER.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELStyle.h"

namespace zel {

namespace {
// `fonts` lists three sizes that fontSize(0) to fontSize(2) hand out. Rows are found by position,
// so inserting or moving one shifts the offsets in dialogSizeRow().
struct DialogSizeRow {
    int w, h;
    const char* fonts;
};
// Rows 26, 36 and 40 are not in line with their neighbours; kept as they are.
const DialogSizeRow kDialogSizeRows[42] = {
    {160, 90, "18,16,12"},  {220, 116, "16,16,14"}, {240, 136, "18,16,14"}, {260, 156, "22,20,18"},
    {280, 176, "24,22,20"}, {260, 156, "20,20,18"}, {280, 176, "22,20,18"}, {300, 196, "24,22,20"},
    {320, 216, "26,24,22"}, {340, 236, "22,22,20"}, {360, 256, "24,22,20"}, {380, 276, "26,24,22"},
    {400, 296, "28,26,24"}, {360, 256, "24,22,20"}, {380, 276, "26,24,22"}, {400, 296, "28,26,24"},
    {420, 316, "30,28,26"}, {500, 340, "26,24,22"}, {530, 360, "28,26,24"}, {560, 390, "30,28,26"},
    {600, 410, "32,30,28"}, {120, 80, "12,10,10"},  {150, 170, "20,20,18"}, {160, 180, "22,20,18"},
    {170, 190, "24,22,20"}, {180, 200, "26,24,22"}, {160, 90, "22,20,18"},  {270, 320, "24,22,20"},
    {280, 330, "26,24,22"}, {300, 350, "28,26,24"}, {360, 400, "24,22,20"}, {380, 420, "26,24,22"},
    {390, 410, "28,26,24"}, {400, 440, "30,28,26"}, {450, 510, "26,24,22"}, {470, 530, "28,26,24"},
    {460, 540, "30,28,26"}, {470, 550, "32,30,28"}, {450, 510, "28,26,24"}, {470, 530, "30,28,26"},
    {460, 540, "32,30,28"}, {470, 550, "34,32,30"},
};

// The size table's row for a screen `w` wide and a box-size column (0-3).
// Bands look at the width only, in both orientations.
int dialogSizeRow(bool landscape, int w, int column) {
    // A landscape screen 800 wide with column 1 gets row 5 + 1 = 6, a 280 x 176 box with fonts 22,
    // 20 and 18. A width between the bands, such as 600, gets row 0.
    if (landscape) {
        if (w >= 451 && w <= 499) return 1 + column;
        if (w >= 751 && w <= 849) return 5 + column;
        if (w >= 951 && w <= 1099) return 9 + column;
        if (w >= 1201 && w <= 1299) return 13 + column;
        if (w >= 1300) return 17 + column;
        return 0;
    }
    // The narrowest screens have a single row whatever the column. The last band ends at 38 + 3 =
    // 41, the final row of the table.
    if (w <= 260) return 21;
    if (w <= 299) return 22 + column;
    if (w >= 451 && w <= 499) return 26 + column;
    if (w >= 551 && w <= 649) return 30 + column;
    if (w >= 751 && w <= 849) return 34 + column;
    if (w >= 850) return 38 + column;
    return 0;
}
}  // namespace

DialogBoxBase::DialogBoxBase(IRuntime* runtime, ZELWidget* parent) : DialogBoxBase(runtime, parent, "") {}

DialogBoxBase::DialogBoxBase(IRuntime* runtime, ZELWidget* parent, const std::string& id)
    : ZELPage(runtime, parent, id, ""), opener_(std::make_unique<base::internal::BoxOpener>(this)) {
    buildTable();
}

// The table holds owning raw pointers, one set for each dialog.
DialogBoxBase::~DialogBoxBase() {
    for (GT* row : sizeTable) delete row;
    sizeTable.clear();
}

void DialogBoxBase::buildTable() {
    sizeTable.reserve(42);
    for (const DialogSizeRow& r : kDialogSizeRows) sizeTable.push_back(new GT(r.w, r.h, r.fonts));
}

void DialogBoxBase::calcDialogSize() {
    const uint64_t size = util::Util::getScrSize();
    // The width is in the low 32 bits and the height in the high 32. A square screen counts as
    // portrait below.
    screenWidth = static_cast<uint16_t>(static_cast<uint32_t>(size));
    screenHeight = static_cast<uint16_t>(size >> 32);
    const bool landscape = screenWidth > screenHeight;
    // Any value other than 0, 2 or 3 becomes column 1, which keeps the row index inside the table.
    const int column = boxSize == 0 ? 0 : boxSize == 2 ? 2 : boxSize == 3 ? 3 : 1;
    const int row = dialogSizeRow(landscape, screenWidth, column);
    const GT* g = sizeTable[static_cast<size_t>(row)];
    boxWidth = g->width;
    boxHeight = g->height;
    // Levels 0 to 2 take the row's own list; a larger level is itself the size for all three
    // entries, so 24 gives 24, 24, 24. Entries are appended without clearing, which works because
    // show() gets here at most once for a box.
    if (fontLevel < 3) {
        std::vector<std::string> pieces;
        util::StringUtil::split(g->fonts, ",", pieces);
        for (const std::string& piece : pieces) fontSizes.push_back(static_cast<uint8_t>(std::atoi(piece.c_str())));
    } else {
        fontSizes.insert(fontSizes.end(), 3, fontLevel);
    }
    // A screen smaller than the box: the box keeps its size from the
    // screen's corner instead of landing far off screen.
    const int x = (int(screenWidth) - int(boxWidth)) / 2;
    const int y = (int(screenHeight) - int(boxHeight)) / 2;
    // Clamped before narrowing: an x of -10 would become 65526 as uint16_t. On an 800 x 480 screen
    // a 280 x 176 box lands at 260, 152.
    boxX = static_cast<uint16_t>(x < 0 ? 0 : x);
    boxY = static_cast<uint16_t>(y < 0 ? 0 : y);
}

bool DialogBoxBase::startShow() {
    if (shown_) {
        ZLOG(2, "dialog %s: shown once already", getId().c_str());
        return false;
    }
    // Set before the opener is checked, so a refused box has used up its one showing too.
    shown_ = true;
    if (!opener_->runs()) {
        // Code of a page that closed itself asked for it (a "saved" box
        // after close() in the same handler): it never shows, which is said.
        auto* page = dynamic_cast<ZELWidget*>(opener_->page());
        ZLOG(2, "dialog %s: opened by page %s after that page was closed; it is not shown", getId().c_str(),
             page ? page->getId().c_str() : "?");
        // The dispose callback still runs, so a caller that frees things there is served even
        // though the box never appeared.
        close();
        return false;
    }
    return true;
}

// The order matters: createParts() needs the size and fonts, and the open callback may touch the
// parts.
void DialogBoxBase::show() {
    if (!startShow()) return;
    calcDialogSize();
    createParts();
    onLoad();
    ZELPage::display();
}

void DialogBoxBase::onLoad() { runCallback(openCallback); }

void DialogBoxBase::runCallback(const std::function<void()>& fn) { opener_->run(fn); }

IDialog* DialogBoxBase::onEventHandler(uint16_t key, ZelObject* receiver, LvEventHandler handler) {
    handlers.add(key, receiver, handler);
    return this;
}

// An empty function keeps the earlier callback; otherwise the last one set wins. The other three
// setters do the same.
IDialog* DialogBoxBase::onOK(std::function<void()> fn) {
    if (fn) okCallback = std::move(fn);
    return this;
}

IDialog* DialogBoxBase::onCancel(std::function<void()> fn) {
    if (fn) cancelCallback = std::move(fn);
    return this;
}

IDialog* DialogBoxBase::onOpen(std::function<void()> fn) {
    if (fn) openCallback = std::move(fn);
    return this;
}

IDialog* DialogBoxBase::onDispose(std::function<void()> fn) {
    if (fn) disposeCallback = std::move(fn);
    return this;
}

// Read by calcDialogSize(), so it has to be set before show(); the same goes for setFontSize().
IDialog* DialogBoxBase::setBoxSize(int size) {
    boxSize = static_cast<uint8_t>(size);
    return this;
}

IDialog* DialogBoxBase::setFontSize(int size) {
    fontLevel = static_cast<uint8_t>(size);
    return this;
}

ZELWidget* DialogBoxBase::getRootWidget() { return nullptr; }

void DialogBoxBase::doEventHandler(int key, uint16_t, LvEvent event) {
    opener_->callHandlers(handlers, static_cast<uint16_t>(key), event);
}

// retired_ is set before the dispose callback runs, so a close() from inside that callback returns
// at once and the callback runs only once.
void DialogBoxBase::close() {
    if (retired_) return;
    retired_ = true;
    closing_ = true;
    // The box stays until the next sweep; what its code left running in the
    // layer would meanwhile reach what the dispose callback frees.
    base::internal::PageLife::endLayerWork(this);
    // It tells that the box is gone, so it runs whatever became of the page
    // that opened the box.
    opener_->runAlways(disposeCallback);
    base::internal::PageLife::retireWithoutDispose(static_cast<ZELWidget*>(this));
}

// Backs off as soon as closing_ is set, whereas close() looks at retired_ alone.
void DialogBoxBase::dismiss() {
    if (closing_) return;
    close();
}

// Handlers registered for key 1 run before the OK callback, and both before the dispose callback.
// answerCancel() does the same with key 0.
void DialogBoxBase::answerOK(LvEvent event) {
    beginAnswer();
    doEventHandler(1, 0, event);
    runCallback(okCallback);
    close();
}

void DialogBoxBase::answerCancel(LvEvent event) {
    beginAnswer();
    doEventHandler(0, 0, event);
    runCallback(cancelCallback);
    close();
}

const char* DialogBoxBase::kDialogFontFamily() { return "文泉驿微米黑"; }

// The encoder's list is emptied first, so it then holds just these parts, in the order given; null
// parts are skipped.
void DialogBoxBase::focusParts(std::initializer_list<ZELWidget*> parts, ZELWidget* focused) {
    util::ENCODER::clearObjects();
    for (ZELWidget* w : parts)
        if (w) util::ENCODER::addObject(w, nullptr);
    util::ENCODER::focusObject(focused);
}

// Gives 0 for an entry that does not exist, as for every entry before calcDialogSize() has run.
int DialogBoxBase::fontSize(size_t entry) const { return entry < fontSizes.size() ? fontSizes[entry] : 0; }

// The page itself covers the whole screen as a dark backdrop, and the panel on it is the visible
// box. The caller keeps the returned panel and deletes it, as ConfirmDialog does.
ZELPanel* DialogBoxBase::makeFrame() {
    setSize(screenWidth, screenHeight);
    ZELStyleHelper::attach(this, 0)->bg->setOpa(80, 0)->setColor(0x111111, 0);
    auto* root = new ZELPanel(mRuntime, this, "");
    root->setMainArg(boxX, boxY, boxWidth, boxHeight, 0);
    root->setMainStyle(10, 0xFFFFFF, 0xFFFFFF, 0, 255, 0, 0xC0C0C0, "");
    return root;
}

ZELLabel* DialogBoxBase::makeLabel(ZELWidget* parent, int x, int y, int w, int h, const std::string& text,
                                   int fontSize, int borderColour) {
    auto* label = new ZELLabel(mRuntime, parent, "");
    label->setMainArg(x, y, w, h, text, 2, 0, 0);
    label->setFonts(0x000000, fontSize, kDialogFontFamily(), 0);
    label->setMainStyle(0, 0xFFFFFF, 0xFFFFFF, 0, 0, borderColour, 0);
    label->setFormatText(2, 0, 30);
    return label;
}

ZELButton* DialogBoxBase::makeButton(ZELWidget* parent, const std::string& id, int x, int y, int w, int h,
                                     const std::string& text, int borderColour, uint8_t code,
                                     LvEventHandler handler) {
    const int size = fontSize(2);
    auto* button = new ZELButton(mRuntime, parent, id, 0);
    button->setMainArg(x, y, w, h, true);
    button->setPressedArg(text, 0x000000, kDialogFontFamily(), size, 0);
    button->setPressedStyle(10, 255, 0xFFFFFF, 0xFFFFFF, 0, 0, borderColour, 0, 0, "");
    button->setReleasedArg(text, 0x0000FF, kDialogFontFamily(), size, 0);
    button->setReleasedStyle(10, 255, 0xFFFFFF, 0xFFFFFF, 0, 0, borderColour, 0, 0, "");
    button->setButtonerCode(code);
    // The dialog is the receiver, so `handler` must be a method of its own class, cast to
    // LvEventHandler as in ConfirmDialog. The qualified name calls ZELWidget's version directly,
    // whatever ZELButton declares.
    button->ZELWidget::onEventHandler(7, this, handler);
    return button;
}

}  // namespace zel
