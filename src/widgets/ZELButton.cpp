/*
 * Implements a button drawn on an LVGL label, with a table of titles and images per state and
 * actions bound to LVGL events. An event enters lvBtnEventHandler, which updates the shown state
 * and then either holds the action for a login or confirm box or passes it to dispatchAction. That
 * runs the variable operation first, then a page open or close, or else the general handlers. Once
 * the box answers, onAuth or onConfirm replays or drops the held events. An action may delete the
 * button, so the code that runs one checks the alive token before touching members again.
 */
#include "widgets/ZELButton.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/Constants.h"
#include "base/IDialog.h"
#include "base/ILanguageManager.h"
#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/PageLife.h"
#include "base/internal/Wiring.h"
#include "core/IVarOperate.h"
#include "core/RTThreadVarOpHelper.h"
#include "op/VarOpHelper.h"
#include "util/Debug.h"
#include "util/FileUtil.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "widgets/ENCODER.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELStyle.h"
#include "zel_lvgl_ext.h"

namespace zel {

using base::internal::Wiring;
using util::StringUtil;

namespace {

// Style selector for the pressed look; the released look uses 0.
constexpr int kBtnPressed = 0x20;
constexpr int kBtnAlignCentre = 2;

// What an operation mode needs and makes.
enum BtnOpClass { kOp1, kOp2, kOp3, kOp4, kOp5 };
// Each setting has its own bit so that a mode can combine them: mode 7 holds 2 | 4 = 6, meaning
// that step and uplimit must be given.
enum BtnNeeds : uint8_t { kNeedSet = 1, kNeedStep = 2, kNeedUp = 4, kNeedLow = 8, kNeedPeriod = 16 };
// cls picks the helper class that opDataObj creates, needs lists the settings that must not be
// empty, and hidden makes the button invisible once the operation is bound.
struct BtnOpMode {
    BtnOpClass cls;
    uint8_t needs;
    bool hidden;
};
constexpr uint8_t kStepUpLow = kNeedStep | kNeedUp | kNeedLow;
// The row index is the mode number, so rows can't be reordered or removed without changing what
// existing settings mean. opDataObj rejects numbers outside 0 to 23 before it indexes here.
const BtnOpMode kBtnOpModes[24] = {
    {kOp1, 0, false},                                    // 0 write 1
    {kOp1, 0, false},                                    // 1 write 0
    {kOp1, 0, false},                                    // 2 toggle
    {kOp1, 0, false},                                    // 3 momentary
    {kOp1, 0, false},                                    // 4 inverted momentary
    {kOp2, kNeedPeriod, true},                           // 5 blink
    {kOp3, kNeedSet, false},                             // 6 write a text
    {kOp3, kNeedStep | kNeedUp, false},                  // 7 step up
    {kOp3, kNeedStep | kNeedLow, false},                 // 8 step down
    {kOp4, kNeedStep | kNeedUp | kNeedPeriod, false},    // 9 repeat up
    {kOp4, kNeedStep | kNeedLow | kNeedPeriod, false},   // 10 repeat down
    {kOp5, kStepUpLow | kNeedPeriod, true},              // 11 bounce
    {kOp5, kNeedStep | kNeedUp | kNeedPeriod, true},     // 12 count up
    {kOp5, kNeedStep | kNeedLow | kNeedPeriod, true},    // 13 count down
    {kOp5, kStepUpLow | kNeedPeriod, true},              // 14 count up, wrap
    {kOp5, kStepUpLow | kNeedPeriod, true},              // 15 count down, wrap
    {kOp5, kStepUpLow, false},                           // 16 ping-pong per click
    {kOp5, kStepUpLow, false},                           // 17
    {kOp4, kStepUpLow | kNeedPeriod, false},             // 18 ping-pong while held
    {kOp4, kStepUpLow | kNeedPeriod, false},             // 19
    {kOp4, kStepUpLow | kNeedPeriod, false},             // 20 wrap while held
    {kOp4, kStepUpLow | kNeedPeriod, false},             // 21
    {kOp5, kStepUpLow, false},                           // 22 wrap per click
    {kOp5, kStepUpLow, false},                           // 23
};

// A whole decimal number, spaces around it allowed; false for anything else
// (a sign, other characters, nothing, more than an int holds).
bool pageNumberOf(const std::string& text, int& out) {
    // Spaces are trimmed at the ends only: " 42 " gives 42, while "4 2" fails on the inner space.
    // On failure out keeps its old value.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return false;
    const size_t last = text.find_last_not_of(' ');
    long long v = 0;
    for (size_t i = first; i <= last; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // Testing after each digit keeps v far below the limit of long long however long the text
        // is: 2147483647 passes, 2147483648 is refused.
        if (v > 2147483647LL) return false;
    }
    out = static_cast<int>(v);
    return true;
}

// The built-in setting pages by index (15 is unassigned).
const char* const kBuiltInPages[17] = {
    "$PageSetting", "$PageSysInfo", "$PageLocTime", "$PageBacklight", "$PageIP",   "$PageWifi",
    "$PageFG",      "$PageWeb",     "$PageUserInfo", "$PageNetTest",   "$PageWifiTest",
    "$rebott",      "$PageOTA",     "$PageFile",     "$PageSerial",    nullptr,     "$PageCode"};

}  // namespace

ZELButton::ZELButton(IRuntime* runtime, ZELWidget* parent, const std::string& id, uint16_t kind)
    : ZELWidget(runtime, parent, id), runtime_(runtime), bi_(new ZELButtonInfo()) {
    setType(WidgetType::Button);
    setFlagBit(WidgetFlag::AwaitConfirm, false);
    // Only the low byte is kept, so 0x102 becomes kind 2.
    bi_->kind = static_cast<uint8_t>(kind & 0xFF);
    // In widget pool mode the label is placed on the active screen even when there is a parent,
    // which is why setPos has to convert to absolute coordinates.
    lv_obj_t* host = (!enWidgetPool && parent && parent->getObj()) ? parent->getObj() : lv_scr_act();
    lv_obj_t* o = host ? lv_label_create(host) : nullptr;
    setObj(o);
    if (o) {
        lv_obj_set_user_data(o, this);
        clearFlag(LV_OBJ_FLAG_SCROLLABLE);
        addFlag(LV_OBJ_FLAG_SCROLL_ON_FOCUS);
        // LVGL labels are not clickable by default; without this flag the label would get no press
        // or click events.
        addFlag(LV_OBJ_FLAG_CLICKABLE);
        // No base click handler: the button dispatches its page handlers.
        lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler, LV_EVENT_ALL, nullptr);
        // Here the button itself is the event data, and lvBtnEventHandler reads it back from
        // there.
        for (lv_event_code_t code : {LV_EVENT_PRESSED, LV_EVENT_RELEASED, LV_EVENT_LONG_PRESSED, LV_EVENT_CLICKED})
            lv_obj_add_event_cb(o, &ZELButton::lvBtnEventHandler, code, this);
        lv_label_set_text(o, "");
    }
    language_ = Wiring::varManager()->get(constant::SysVar::Language);
    // Titles are translated again when the language changes; connect
    // refuses a second connection of this receiver and slot.
    if (language_) language_->changed.connect(this, &ZELButton::onDataChanged, CONNECT_AUTO);
    util::ENCODER::showWidgetOutline(this);
}

ZELButton::~ZELButton() {
    // The inner label was created with this button as its parent, so it goes first, while the
    // button and its LVGL object still exist.
    delete bi_->stateLabel;
    bi_->stateLabel = nullptr;
    lv_obj_t* o = getObj();
    if (o && lv_obj_is_valid(o)) {
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler);
        // One call removes one registration and the constructor made four, so it repeats until
        // LVGL finds no more.
        while (lv_obj_remove_event_cb(o, &ZELButton::lvBtnEventHandler)) {
        }
    }
    // Once removed the ticker never ticks it again, whatever its class. One
    // that is running (its write deleted this button) goes when it returns,
    // and its own destructor takes it off the ticker: it may hold a lock
    // the ticker's pass waits for.
    if (bi_->operation && bi_->operation.use_count() == 1)
        op::_RTThread_VarOpHelper::VarOpHelperThreadInstance().remove(bi_->operation.get());
    bi_->operation.reset();
    // Also drops this button's deliveries still queued.
    if (language_) language_->changed.disconnect(this, &ZELButton::onDataChanged);
    // Freed last, because the steps above still read the label and the operation from it.
    delete bi_;
    bi_ = nullptr;
}

// ------------------------------------------------------------ geometry, style

ZELButton* ZELButton::setMainArg(int x, int y, int w, int h, bool beep) {
    setBeep(beep);
    setSize(w, h);
    setPos(x, y);
    getStyle()->text->setAlign(kBtnAlignCentre, 0);
    bi_->state = "0";
    // Kinds other than 0 show images, so both looks are reset to zero opacity, border and shadow,
    // with no image path.
    if (bi_->kind != 0) {
        setPressedStyle(0, 0, 0, 0, 0, 0, 0, 0, 0, "");
        setReleasedStyle(0, 0, 0, 0, 0, 0, 0, 0, 0, "");
    }
    return this;
}

ZELButton* ZELButton::setPos(int x, int y) {
    ZELWidget::setPos(x, y);
    if (enWidgetPool && getObj()) {
        // The object lies directly on the screen in this mode, so coordinates relative to the
        // parent are turned into absolute ones, replacing the position just set by the base class.
        const LvArea a = getAbsPosition(x, y);
        lv_obj_set_pos(getObj(), a.x1, a.y1);
        std::printf("button pos:%d,%d\n", static_cast<int>(a.x1), static_cast<int>(a.y1));
        std::fflush(stdout);
    }
    return this;
}

ZELButton* ZELButton::setTransform(int w, int h) {
    // The arguments are kept because refresh() calls this method again to work out the transform
    // from the button's current size.
    bi_->transformW = w;
    bi_->transformH = h;
    int tw = 0, th = 0;
    if (bi_->kind == 0) {
        // The arguments are divisors of the button's size: a width of 100 with w = 10 gives -(100
        // / 10) = -10, and LVGL then draws the pressed button 10 pixels narrower on each side.
        // Zero means no transform and also avoids a division by zero.
        tw = w ? -(mW / w) : 0;
        th = h ? -(mH / h) : 0;
    }
    getStyle()->transform->setWidth(tw, kBtnPressed)->setHeight(th, kBtnPressed);
    return this;
}

void ZELButton::applyStyle(int selector, int radius, int bgOpa, int bgColour, int gradColour, int gradDir,
                           int borderWidth, int borderColour, int shadowWidth, int shadowColour,
                           const std::string& image) {
    ZELStyle* st = getStyle();
    st->setRadius(radius, selector);
    st->bg->setOpa(bgOpa, selector)->setColor(bgColour, selector)->setGradColor(gradColour, selector);
    st->bg->setGradDir(gradDir, selector);
    // An empty path or a missing file leaves the image source of this selector as it was.
    if (!image.empty() && util::FileUtil::fileExists(image)) {
        // The style keeps the pointer: it points into the button's copy.
        std::string& kept = selector == kBtnPressed ? pressedImage_ : releasedImage_;
        kept = image;
        st->bg->setImgSrc(kept.c_str(), selector);
    }
    st->border->setWidth(borderWidth, selector)->setColor(borderColour, selector);
    st->shadow->setWidth(shadowWidth, selector)->setColor(shadowColour, selector);
}

ZELButton* ZELButton::setReleasedStyle(int radius, int bgOpa, int bgColour, int gradColour, int gradDir,
                                       int borderWidth, int borderColour, int shadowWidth, int shadowColour,
                                       const std::string& image) {
    applyStyle(0, radius, bgOpa, bgColour, gradColour, gradDir, borderWidth, borderColour, shadowWidth,
               shadowColour, image);
    return this;
}

ZELButton* ZELButton::setPressedStyle(int radius, int bgOpa, int bgColour, int gradColour, int gradDir,
                                      int borderWidth, int borderColour, int shadowWidth, int shadowColour,
                                      const std::string& image) {
    applyStyle(kBtnPressed, radius, bgOpa, bgColour, gradColour, gradDir, borderWidth, borderColour, shadowWidth,
               shadowColour, image);
    getStyle()->text->setAlign(kBtnAlignCentre, kBtnPressed);
    return this;
}

void ZELButton::applyArg(int selector, const std::string& title, int textColour, const std::string& font,
                         int fontSize, int fontStyle) {
    // "1" and "0" are the keys that lvBtnEventHandler passes to setState on press and release, so
    // the title stored here is the one shown then.
    bi_->state = selector == kBtnPressed ? "1" : "0";
    setTitle(bi_->state, title);
    ZELStyle* st = getStyle();
    st->text->setColor(textColour, selector);
    // The font manager's font, else the application's default font.
    if (void* f = getFont(fontSize, font, fontStyle)) st->text->setFont(f, selector);
    st->text->setAlign(kBtnAlignCentre, selector);
}

ZELButton* ZELButton::setReleasedArg(const std::string& title, int textColour, const std::string& font,
                                     int fontSize, int fontStyle) {
    applyArg(0, title, textColour, font, fontSize, fontStyle);
    return this;
}

ZELButton* ZELButton::setPressedArg(const std::string& title, int textColour, const std::string& font,
                                    int fontSize, int fontStyle) {
    applyArg(kBtnPressed, title, textColour, font, fontSize, fontStyle);
    return this;
}

// --------------------------------------------------------------- state table

ZELButton* ZELButton::setTitle(const std::string& key, const std::string& title) {
    // Asked before the entry is fetched, since fetching may add it. The call also makes key the
    // current state. In an entry, key holds the title and value the image path; an image already
    // stored survives a new title unless the kind is 0, for which the answer is false.
    const bool had = hasStateString(key);
    KV_Str_Str& entry = bi_->states[key];
    entry.key = title;
    if (!had) entry.value.clear();
    return this;
}

ZELButton* ZELButton::setImg(const std::string& key, const std::string& image, const std::string& title) {
    // Without an image nothing is stored, not even the title; setTitle is the way to set a title
    // alone.
    if (image.empty()) return this;
    KV_Str_Str& entry = bi_->states[key];
    entry.key = title;
    entry.value = image;
    return this;
}

std::string ZELButton::getTitle(const std::string& value) const {
    // FindState turns the value into a key of the table, or into an empty string when nothing
    // matches. That test is what allows the result of find to be used without a null check.
    const std::string key = ZELButtonInfo::FindState(value, bi_->states);
    if (key.empty()) return "";
    return bi_->states.find(key)->key;
}

std::string ZELButton::getImg(const std::string& value) const {
    const std::string key = ZELButtonInfo::FindState(value, bi_->states);
    if (key.empty()) return "";
    return bi_->states.find(key)->value;
}

bool ZELButton::hasStateString(const std::string& value) {
    // This is more than a query: the value becomes the current state even when it is not in the
    // table or the kind is 0.
    bi_->state = value;
    if (bi_->kind == 0) return false;
    return !ZELButtonInfo::FindState(value, bi_->states).empty();
}

std::string ZELButton::getState() const { return bi_->state; }

int ZELButton::getStateCount() const { return static_cast<int>(bi_->states.size()); }

ZELLabel* ZELButton::getStateLabel() const { return bi_->stateLabel; }

ZELButton* ZELButton::enStateLabel() {
    // Created once and then reused; a button with id "start" gets a label named
    // "start_innerLabel". For kinds other than 0 it carries the title, because setText keeps the
    // button's own text blank.
    if (!bi_->stateLabel) bi_->stateLabel = new ZELLabel(runtime_, this, getId() + "_innerLabel");
    return this;
}

// ------------------------------------------------------------------- showing

void ZELButton::setState(const std::string& value) {
    bi_->state = value;
    // Kind 0 has no images: a state just selects the title, and a value without an entry gives an
    // empty one.
    if (bi_->kind == 0) {
        setText(getTitle(value));
        return;
    }
    const std::string key = ZELButtonInfo::FindState(value, bi_->states);
    const KV_Str_Str* entry = key.empty() ? nullptr : bi_->states.find(key);
    // A value with no entry, or with an entry that has no image, hides the button. It returns with
    // the next value that has an image.
    if (!entry || entry->value.empty()) {
        setHidden(true);
        return;
    }
    setHidden(false);
    // A visibility condition still wins.
    if (ZelObject* helper = getHelper(HelperKind::Visible)) {
        // The condition is evaluated again after the button was made visible, so it can hide it
        // once more; in the other order setHidden(false) would override it.
        auto ops = priv()->helperOps.find(HelperKind::Visible);
        if (ops != priv()->helperOps.end() && ops->second.refresh) ops->second.refresh(helper);
    }
    showImageAndTitle(*entry);
    // centreText uses the top padding to centre the text of kind 0. An image button needs none.
    getStyle()->pad->setTop(0, 0);
}

void ZELButton::showImageAndTitle(const KV_Str_Str& entry) {
    // The path is recorded even if the file is missing; in that case the styles keep the image
    // they had.
    bi_->image = entry.value;
    if (util::FileUtil::fileExists(bi_->image)) {
        // The styles keep the pointer: a copy that changes only with them.
        shownImage_ = bi_->image;
        getStyle()->bg->setImgSrc(shownImage_.c_str(), 0);
        // The pressed look gets the same image, so that pressing doesn't bring back one set
        // earlier for that selector.
        getStyle()->bg->setImgSrc(shownImage_.c_str(), kBtnPressed);
    }
    if (bi_->stateLabel) bi_->stateLabel->setText(entry.key);
}

void ZELButton::showEntry(size_t index) {
    // Shows the entry without making it the current state; an index past the end is ignored.
    if (index < bi_->states.size()) showImageAndTitle(bi_->states.at(index).second);
}

void ZELButton::switchNextState() {
    // A current state that is not in the table gives a negative index and nothing changes. The
    // step wraps round: with three states, index 2 leads to (2 + 1) % 3 = 0.
    const long i = bi_->states.indexOf(bi_->state);
    if (i < 0 || bi_->states.empty()) return;
    setState(bi_->states.at((static_cast<size_t>(i) + 1) % bi_->states.size()).first);
}

ZELButton* ZELButton::setText(const std::string& text) {
    ILanguageManager* lm = runtime_ ? runtime_->getILanguageMgr() : nullptr;
    // The text is used as a tag for the language manager; without a manager it is shown as it is.
    const std::string translated = lm ? lm->getTag(text) : text;
    lv_obj_t* o = getObj();
    if (!o) return this;
    if (bi_->kind != 0) {
        lv_label_set_text(o, "");
        if (bi_->stateLabel) bi_->stateLabel->setText(translated);
        return this;
    }
    lv_label_set_text(o, translated.c_str());
    centreText();
    return this;
}

void ZELButton::centreText() {
    lv_obj_t* o = getObj();
    const char* text = lv_label_get_text(o);
    if (!text) return;
    const lv_font_t* font = lv_obj_get_style_text_font(o, LV_PART_MAIN);
    if (!font) return;
    // An empty title measures one line, as the layer measures every empty
    // text: children placed in a title-less button (icon tiles) sit where
    // they would beside a title.
    lv_point_t size{0, 0};
    // The text is measured with the button's width as the wrapping limit, so a title that needs
    // two lines is centred as a block of two.
    lv_txt_get_size(&size, text, font, lv_obj_get_style_text_letter_space(o, LV_PART_MAIN),
                    lv_obj_get_style_text_line_space(o, LV_PART_MAIN), mW, lv_label_get_text_flags(o));
    lv_obj_refresh_self_size(o);
    const int border = lv_obj_get_style_border_width(o, LV_PART_MAIN);
    // LVGL adds the border to the padding, so it is taken off here: a height of 60, a text of 20
    // and a border of 2 give (60 - 20) / 2 - 2 = 18.
    getStyle()->pad->setTop((mH - static_cast<int>(size.y)) / 2 - border, 0);
    lv_obj_invalidate(o);
}

void ZELButton::refresh() {
    // A bound variable takes the same path as a real change. The null sender can't equal this
    // button, so the call is not ignored as the button's own write.
    if (IVariable* v = getVariable())
        onDataChanged(nullptr, v);
    else
        setState(bi_->state);
    setTransform(bi_->transformW, bi_->transformH);
    refreshHelpers();
}

void ZELButton::onDataChanged(ZelObject* sender, IVariable* variable) {
    if (!getObj() || sender == this) return;
    // This slot serves both the bound variable and the language variable. The title is set again
    // in either case, which is what translates it after a language change.
    setText(getTitle(bi_->state));
    if ((bi_->kind == 2 || bi_->kind == 3) && variable && variable != language_) {
        const std::string text = variable->toStr(0);
        int n = 0;
        // The conversion is just a test that the text is an integer; the text itself is the state
        // key. The language variable was excluded above, as its value is no button state.
        if (StringUtil::safeStoi(text, n)) setState(text);
    }
}

// ------------------------------------------------------------------- actions

void ZELButton::bindOpenFormHandler(int code, const std::string& page, uint8_t kind, ZELWidget* parent) {
    // The first binding for an event code stays; later ones for the same code are ignored.
    if (bi_->openHandlers.count(code)) return;
    IPageManager* pm = runtime_ ? runtime_->getIPageMgr() : nullptr;
    // The panel is watched: the button may outlive it (a resident page's
    // button naming a panel of the page it was embedded in, which closed).
    const base::internal::WatchedObject panel(parent);
    // The lambda holds copies and not the button, so nothing in it depends on the button while a
    // page opens. Its own parameters are unused: page, kind and panel are those given at binding
    // time.
    bi_->openHandlers[code] = [pm, page, kind, parent, panel, id = getId()](std::string, uint8_t, ZELWidget*) {
        if (!panel.runs()) {
            ZLOG(2, "button [%s]: the panel to open page [%s] in is closed or gone; nothing opened", id.c_str(),
                 page.c_str());
            return;
        }
        if (pm) pm->open(page, kind, parent);
    };
}

void ZELButton::bindCloseFormHandler(int code, const std::string& page) {
    if (bi_->closeHandlers.count(code)) return;
    IPageManager* pm = runtime_ ? runtime_->getIPageMgr() : nullptr;
    bi_->closeHandlers[code] = [pm, page](std::string) {
        if (pm) pm->close(page);
    };
}

int ZELButton::opDataObj(uint8_t code, IVariable* variable, const std::string& settings) {
    if (!variable) {
        // Only a page number names a built-in page: settings meant for a
        // variable that is missing must not open one.
        int index = 0;
        if (!pageNumberOf(settings, index)) {
            ZLOG(2, "button [%s]: no variable, and [%s] is no built-in page number: nothing bound", getId().c_str(),
                 settings.c_str());
            return -1;
        }
        // Text such as "3" binds "$PageBacklight". An index above 16 or the empty slot 15 is
        // refused.
        if (index > 16 || !kBuiltInPages[index]) return -1;
        bindOpenFormHandler(code, kBuiltInPages[index], 0, nullptr);
        return 0;
    }
    // A button carries one operation; a second binding is refused and the first stays in force.
    if (bi_->operation) return -1;
    std::vector<KV_Str_Str> kv;
    util::KVUtil::build(kv, "op,initvalue,setvalue,step,lowerlimit,uplimit,period", "");
    if (!util::Util::getValsFromJsonc(settings, kv)) return -1;
    const std::string op = util::KVUtil::getVal(kv, "op");
    if (op.empty()) {
        ZLOG(2, "%s", "invalid arguments");
        return -1;
    }
    const int mode = std::atoi(op.c_str());
    if (mode < 0 || mode > 23) {
        ZLOG(2, "%s", "invalid arguments");
        return -1;
    }
    const std::string init = util::KVUtil::getVal(kv, "initvalue");
    const std::string setv = util::KVUtil::getVal(kv, "setvalue");
    const std::string step = util::KVUtil::getVal(kv, "step");
    const std::string low = util::KVUtil::getVal(kv, "lowerlimit");
    const std::string up = util::KVUtil::getVal(kv, "uplimit");
    const std::string periodText = util::KVUtil::getVal(kv, "period");
    // A missing period becomes -1, which fails the test below for modes that need one and doesn't
    // matter for the others.
    const int period = periodText.empty() ? -1 : std::atoi(periodText.c_str());
    const BtnOpMode& m = kBtnOpModes[mode];
    // Each clause reads "not needed, or given". Mode 8 needs step and lowerlimit, so settings with
    // step 5 and no lowerlimit are refused.
    const bool ok = (!(m.needs & kNeedSet) || !setv.empty()) && (!(m.needs & kNeedStep) || !step.empty()) &&
                    (!(m.needs & kNeedUp) || !up.empty()) && (!(m.needs & kNeedLow) || !low.empty()) &&
                    (!(m.needs & kNeedPeriod) || period >= 1);
    if (!ok) {
        // A blink button stays out of sight even when its settings are refused, just as it would
        // if they were accepted.
        if (mode == 5) setHidden(true);
        ZLOG(2, "%s", "invalid arguments");
        return -1;
    }
    const uint8_t mm = static_cast<uint8_t>(mode);
    switch (m.cls) {
        case kOp1:
            bi_->operation.reset(new op::VarOpHelper(code, variable, mode));
            break;
        case kOp2: {
            auto* blink = new op::VarOpHelper2(code, variable, period);
            // A disabled button's blink waits for its enable condition.
            if (hasState(LV_STATE_DISABLED)) blink->setRunning(false);
            bi_->operation.reset(blink);
            break;
        }
        case kOp3: {
            auto* o = new op::VarOpHelper3(code, variable);
            o->set(code, variable, mm, init, setv, step, low, up);
            bi_->operation.reset(o);
            break;
        }
        case kOp4: {
            auto* o = new op::VarOpHelper4(code, variable, period);
            o->set(code, variable, mm, init, setv, step, low, up, period);
            bi_->operation.reset(o);
            break;
        }
        case kOp5: {
            auto* o = new op::VarOpHelper5(code, variable, period);
            o->set(code, variable, mm, init, setv, step, low, up, period);
            bi_->operation.reset(o);
            break;
        }
    }
    if (m.hidden) setHidden(true);
    return 0;
}

// ---------------------------------------------------------------- event path

void ZELButton::lvBtnEventHandler(lv_event_t* e) {
    auto* b = static_cast<ZELButton*>(lv_event_get_user_data(e));
    if (!b) return;
    const lv_event_code_t code = lv_event_get_code(e);
    // Kinds 0 and 1 show the press itself. This comes before the guard below, so the button reacts
    // to the finger even when its action has to wait for a box.
    if (b->bi_->kind <= 1) {
        if (code == LV_EVENT_PRESSED) b->setState("1");
        if (code == LV_EVENT_RELEASED) b->setState("0");
    }
    LvEvent ev;
    ev.target = b;
    lv_obj_t* current = lv_event_get_current_target(e);
    ev.currentTarget = ZELWidget::widgetOfObj(current);
    ev.code = static_cast<uint16_t>(code);
    const bool needsRights = b->hasFlagBit(WidgetFlag::AuthRequired) && !b->hasFlagBit(WidgetFlag::Authorized);
    // An event that would trigger nothing is not guarded and passes on, so a mere press doesn't
    // raise a box when the action is bound to the click.
    if ((needsRights || b->hasFlagBit(WidgetFlag::Confirm)) && b->isGuarded(ev.code, needsRights)) {
        b->holdForBox(ev);
        return;
    }
    b->lvBtnEventHandlerCb(ev);
}

namespace {

// Operations that act while the button is held: a press switches them on,
// the release off.
bool isHeldOperation(int type) { return type == 3 || type == 4 || type == 9 || type == 10 || (type >= 18 && type <= 21); }

}  // namespace

bool ZELButton::isGuarded(uint16_t code, bool needsRights) const {
    if (IVarOperate* op = bi_->operation.get()) {
        const int t = op->type();
        // These types act once on their own event, so they wait for a confirmation as well as for
        // a login. The held and counting types below wait for a login alone.
        if (op->event() == code && (t == 0 || t == 1 || t == 2 || t == 6 || t == 7 || t == 8)) return true;
        // Without the right no operation acts: the held ones on press and
        // release, the counting ones on each click.
        if (needsRights && isHeldOperation(t) && (code == LV_EVENT_PRESSED || code == LV_EVENT_RELEASED)) return true;
        if (needsRights && (t == 16 || t == 17 || t == 22 || t == 23) && code == LV_EVENT_CLICKED) return true;
    }
    for (size_t i = 0; i < priv()->handlers.size(); ++i) {
        const EHandlerEntry h = priv()->handlers.at(i);
        // An entry without a receiver doesn't count as an action.
        if (h.code == code && h.receiver) return true;
    }
    return bi_->openHandlers.count(code) != 0 || bi_->closeHandlers.count(code) != 0;
}

bool ZELButton::lvBtnEventHandlerCb(LvEvent event) { return dispatchAction(event, true); }

bool ZELButton::dispatchAction(LvEvent event, bool withOperation) {
    // Taken before the first action, because the token can still be read after the button is
    // deleted. A false result tells the caller that the button may be gone.
    const std::shared_ptr<bool> alive = aliveToken();
    const uint16_t code = event.code;
    // An event whose lowest flag bit is set skips the operation but still reaches the log and the
    // handlers.
    if (withOperation && bi_->operation && !(event.flags & 1)) {
        // Its write may reach a receiver that deletes this button: the
        // operation stays until it returns, the button is not touched again.
        const std::shared_ptr<IVarOperate> operation = bi_->operation;
        operation->sendEvent(static_cast<uint8_t>(code), &event);
        if (!*alive) return false;
    }
    if (hasFlagBit(WidgetFlag::OpLog)) {
        IVariable* v = getVariable();
        if (code == LV_EVENT_PRESSED) {
            if (!bi_->states.empty()) bi_->previous = bi_->state;
            // The value at the press is kept for the log entry written at the click and takes
            // precedence over the state: a variable at 5 on the press and 6 by the click is logged
            // as "5 -> 6".
            if (v) bi_->previous = v->toStr(0);
        } else if (code == LV_EVENT_CLICKED) {
            std::string text = "点击按钮";
            if (!bi_->states.empty()) text = bi_->previous + " -> " + bi_->state + getTitle(bi_->state);
            if (v) text = bi_->previous + " -> " + v->toStr(0);
            addOpLog("click", text);
        }
    }
    auto open = bi_->openHandlers.find(code);
    if (open != bi_->openHandlers.end()) {
        // A copy: opening a page may delete this button.
        const auto fn = open->second;
        fn("", 0, nullptr);
        // An open handler ends the chain: a close handler or general handler for the same code is
        // not run.
        return *alive;
    }
    auto close = bi_->closeHandlers.find(code);
    if (close != bi_->closeHandlers.end()) {
        // Copied like the open handler, since closing the button's own page may destroy the map
        // during the call.
        const auto fn = close->second;
        fn("");
        return *alive;
    }
    return dispatchEvent(code, event);
}

void ZELButton::holdForBox(const LvEvent& event) {
    IPageManager* pm = runtime_ ? runtime_->getIPageMgr() : nullptr;
    const bool login = hasFlagBit(WidgetFlag::AuthRequired) && !hasFlagBit(WidgetFlag::Authorized);
    // Login comes first when both are required. Each box has its own waiting flag.
    const uint8_t waiting = login ? WidgetFlag::AwaitLogin : WidgetFlag::AwaitConfirm;
    // A box is already up, so the event joins the queue and is answered along with the one that
    // raised it.
    if (hasFlagBit(waiting)) {
        bi_->held.push_back(event);
        return;
    }
    IDialog* box = nullptr;
    if (pm) box = login ? pm->getLoginBox("") : pm->getConfirmBox(priv()->confirmText);
    if (!box) {
        ZLOG(2, "button [%s]: no %s box, the action is dropped", getId().c_str(), login ? "login" : "confirm");
        return;
    }
    const LvEventHandler h = login ? static_cast<LvEventHandler>(&ZELButton::onAuth)
                                   : static_cast<LvEventHandler>(&ZELButton::onConfirm);
    // The same handler is registered for both answers and tells them apart by the key, where 0
    // means refused.
    box->onEventHandler(0, this, h);
    box->onEventHandler(1, this, h);
    holdBox(box);
    setFlagBit(waiting, true);
    // replay leaves the events it has played in the queue, so they are dropped here before the new
    // one goes in. Flag and queue are ready before show(), in case the answer comes from within
    // that call.
    bi_->held.clear();
    bi_->held.push_back(event);
    box->show();
}

void ZELButton::replay(bool afterLogin) {
    // A held operation's press and release are not played again after a
    // login: nothing may be left switched on without a release the user
    // gave. The user presses again.
    const bool withOperation = !(afterLogin && bi_->operation && isHeldOperation(bi_->operation->type()));
    // By index over a queue that stays: a replayed handler may delete the
    // button, and the queue is emptied only by the next guarded action.
    const std::shared_ptr<bool> alive = aliveToken();
    for (size_t i = 0; i < bi_->held.size(); ++i) {
        const LvEvent e = bi_->held[i];
        // Both tests end the loop before its condition reads bi_ again, which is gone once the
        // button is deleted.
        if (!dispatchAction(e, withOperation) || !*alive) return;
    }
}

void ZELButton::onConfirm(uint16_t key, LvEvent) {
    // The box and the waiting flag are dealt with before the replay, because a replayed action may
    // delete the button and no member may be touched after it.
    forgetBox();
    setFlagBit(WidgetFlag::AwaitConfirm, false);
    if (key != 0)
        replay(false);
    else
        bi_->held.clear();
}

void ZELButton::onAuth(uint16_t key, LvEvent) {
    forgetBox();
    setFlagBit(WidgetFlag::AwaitLogin, false);
    if (key == 0) {
        bi_->held.clear();
        return;
    }
    // An accepted box is not enough: the right itself decides, and without it the user gets a
    // message and the held events are dropped.
    if (hasFlagBit(WidgetFlag::Authorized)) {
        replay(true);
        return;
    }
    IPageManager* pm = runtime_ ? runtime_->getIPageMgr() : nullptr;
    if (IDialog* box = pm ? pm->getMessageBox("_L(\"用户无权限！\")", 0) : nullptr) box->show();
    bi_->held.clear();
}

}  // namespace zel
