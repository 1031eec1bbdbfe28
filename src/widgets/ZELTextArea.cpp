#include "widgets/ZELTextArea.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "base/AppRuntime.h"
#include "base/Constants.h"
#include "base/IDialog.h"
#include "base/IPageManager.h"
#include "base/IFontManager.h"
#include "base/ILanguageManager.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "core/ZelTask.h"
#include "type/internal/IntegerText.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "util/internal/LanguageMarker.h"
#include "widgets/ENCODER.h"
#include "widgets/ZELKBUtil.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELStyle.h"
#include "widgets/ZELTextAreaInfo.h"
#include "widgets/internal/TextAreaInput.h"
#include "zel_lvgl_ext.h"

namespace zel {

using base::internal::Wiring;
using util::StringUtil;

namespace {

// The selected text's background and the pre-input hook's pass-through flag.
constexpr uint32_t kTaSelectedBg = 0xFF00FFFFu;
constexpr uint32_t kTaObjFlags = 4864;  // scroll chain both ways, snappable
// The text area events the field listens to.
const lv_event_code_t kTaEvents[] = {LV_EVENT_PRESSED, LV_EVENT_CANCEL, LV_EVENT_VALUE_CHANGED,
                                     LV_EVENT_DEFOCUSED, LV_EVENT_LEAVE, LV_EVENT_CLICKED};

bool taIsTextType(uint8_t t) { return t == 2 || t == 13; }

// A limit from a limit variable: a number; an integer variable's also as
// its integer. A change is taken only when it is not the field's own and
// the variable is no text or table type (the value a variable has when it
// is bound is taken from any type).
bool taLimitFrom(ZelObject* self, ZelObject* sender, IVariable* variable, bool change, double& out,
                 bool& isInteger, long long& integer) {
    if (!variable || sender == self) return false;
    switch (change ? variable->type() : 0) {
    case 2: case 4: case 5: case 6: case 13: case IVariable::kUntyped:
        return false;
    default: {
        const std::string text = variable->toStr(0);
        if (!StringUtil::safeStod(text, out)) return false;
        const data::internal::IntegerText::Reading r = data::internal::IntegerText::read(text);
        isInteger = data::internal::IntegerText::isIntegerCode(variable->type()) &&
                    r.kind == data::internal::IntegerText::Kind::Integer;
        integer = isInteger ? r.value : 0;
        return true;
    }
    }
}

}  // namespace

bool ZELTextArea::isSelectAllOnFocus = true;
bool ZELTextArea::isShowMinMaxInNumberKB = false;

ZELTextArea::ZELTextArea(IRuntime* runtime, ZELWidget* parent, const std::string& id)
    : ZELWidget(runtime, parent, id), runtime_(runtime), in_(new Input()) {
    lv_obj_t* o = lv_textarea_create(parent && parent->getObj() ? parent->getObj() : lv_scr_act());
    setObj(o);
    setType(WidgetType::TextArea);
    if (o) {
        lv_obj_set_user_data(o, this);
        lv_textarea_set_pre_input_cb(o, &ZELTextArea::lvTaPreInputCheckHandler);
        lv_textarea_set_pre_input_flag(o, false);
        lv_obj_add_flag(o, static_cast<lv_obj_flag_t>(kTaObjFlags));
        lv_obj_set_style_width(o, 2, LV_PART_CURSOR);
        lv_obj_set_style_height(o, 11, LV_PART_CURSOR);
        // A password is never on the screen, not even the letter just
        // typed or a text added by code: whatever state the field or its
        // box is in (typing, checking, disabled), it shows bullets.
        lv_textarea_set_password_show_time(o, 0);
    }
    // The input method's fonts follow the size of the page the field is on
    // (the screen's for a field on a layer of its own).
    int w = 0, h = 0;
    if (ZELWidget* root = getRootWidget()) {
        w = root->getWidth();
        h = root->getHeight();
    }
    if (w <= 0 || h <= 0) Wiring::screenSize(w, h);
    int n = std::min(h / 30, w / 30);
    if (n < 12) n = 12;
    if (IFontManager* fonts = runtime_ ? runtime_->getIFntMgr() : nullptr) {
        if (void* f = fonts->getFont(AppRuntime::kDefaultFontName, static_cast<uint16_t>(n), 0))
            zel_fnt_set_def(static_cast<const lv_font_t*>(f));
        if (void* f = fonts->getFont(n)) zel_fnt_set_def_en(static_cast<const lv_font_t*>(f));
    }
    if (o) {
        lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler, LV_EVENT_ALL, nullptr);
        for (lv_event_code_t code : kTaEvents) lv_obj_add_event_cb(o, &ZELTextArea::lvTaEventHandler, code, this);
        lv_obj_clear_state(o, LV_STATE_FOCUSED);
        lv_color_t c;
        c.full = kTaSelectedBg;
        lv_obj_set_style_bg_color(lv_textarea_get_label(o), c, LV_PART_SELECTED);
    }
    util::ENCODER::showWidgetOutline(this);
}

ZELTextArea::~ZELTextArea() {
    lv_obj_t* o = getObj();
    if (o && lv_obj_is_valid(o)) {
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler);
        for (size_t i = 0; i < sizeof kTaEvents / sizeof kTaEvents[0]; ++i)
            lv_obj_remove_event_cb(o, &ZELTextArea::lvTaEventHandler);
    }
    // Only while it serves this field: another field may be in the middle
    // of an edit with it.
    if (o && zel_ime_get_ta() == o) zel_ime_del_def();
    if (in_->lowVar) in_->lowVar->changed.disconnect(this, &ZELTextArea::onLowLimitChanged);
    if (in_->upVar) in_->upVar->changed.disconnect(this, &ZELTextArea::onUpLimitChanged);
    // An input page left open must not write through a field that is gone.
    if (ZELTextAreaInfo::currentInputTa == this) {
        ZELTextAreaInfo::currentInputTa = nullptr;
        ZELTextAreaInfo::currentInputPage = nullptr;
    }
    delete in_;
}

bool ZELTextArea::editing() const { return in_->isEditing(); }

void ZELTextArea::mirror() {
    if (ZELTextAreaInfo::currentInputTa != this || !getObj()) return;
    Wiring::varManager()->setChar(constant::SysVar::CurrentInput, lv_textarea_get_text(getObj()), false);
}

// ---- showing the value ----

void ZELTextArea::onDataChanged(ZelObject* sender, IVariable* variable) {
    lv_obj_t* o = getObj();
    // What the user typed stays while it is being edited or confirmed.
    if (!o || !variable || sender == this || editing() || in_->keyTyped || hasFlagBit(WidgetFlag::AwaitConfirm))
        return;
    const uint8_t type = variable->type();
    if (type == 4 || type == 5 || type == 6 || type == IVariable::kUntyped) return;
    std::string text;
    if (taIsTextType(type)) {
        text = variable->toStr(1);
    } else {
        if (in_->exchBlocksValue()) return;
        double v = 0;
        if (!varToValue<double>(variable, v)) return;
        if (in_->exchActive()) v = in_->shownOf(v);
        text = StringUtil::formatFloat(v, in_->fracDigits, false, 0, false, "", "");
    }
    if (lv_textarea_get_password_mode(o))
        setText(text);
    else
        setTextValue(text);
    lv_textarea_set_cursor_pos(o, LV_TEXTAREA_CURSOR_LAST);
}

// ---- content ----

void ZELTextArea::setText(const std::string& text) {
    if (!getObj()) return;
    lv_textarea_set_text(getObj(), text.c_str());
    mirror();
}

bool ZELTextArea::restartEdit(const std::string& text) {
    if (!getObj() || !editing()) return false;
    setText(text);
    if (isSelectAllOnFocus)
        selectAll();
    else
        lv_textarea_clear_selection(getObj());
    lv_textarea_set_cursor_pos(getObj(), LV_TEXTAREA_CURSOR_LAST);
    return true;
}

void ZELTextArea::setTextValue(const std::string& text) {
    if (!getObj()) return;
    // The label of a masked field holds the bullets, never the text.
    if (lv_textarea_get_password_mode(getObj()))
        lv_textarea_set_text(getObj(), text.c_str());
    else
        lv_label_set_text(lv_textarea_get_label(getObj()), text.c_str());
    in_->valueText = text;
    mirror();
}

std::string ZELTextArea::getText() const { return getObj() ? lv_textarea_get_text(getObj()) : ""; }

void ZELTextArea::addText(const std::string& text) {
    if (!getObj()) return;
    lv_textarea_add_text(getObj(), text.c_str());
    mirror();
}

void ZELTextArea::delChar() {
    if (!getObj()) return;
    lv_textarea_del_char(getObj());
    mirror();
}

void ZELTextArea::delCharForward() {
    if (!getObj()) return;
    lv_textarea_del_char_forward(getObj());
    mirror();
}

void ZELTextArea::clearSelection() {
    if (!getObj()) return;
    lv_textarea_clear_selection(getObj());
    mirror();
}

void ZELTextArea::setPlaceholderText(const std::string& text) {
    if (!getObj()) return;
    ILanguageManager* lm = runtime_ ? runtime_->getILanguageMgr() : nullptr;
    lv_textarea_set_placeholder_text(getObj(), (lm ? lm->getTag(text) : text).c_str());
}

std::string ZELTextArea::getPlaceholderText() const {
    const char* t = getObj() ? lv_textarea_get_placeholder_text(getObj()) : nullptr;
    return t ? t : "";
}

void ZELTextArea::setAcceptedChars(const std::string& chars) {
    in_->accepted = chars;
    if (getObj()) lv_textarea_set_accepted_chars(getObj(), chars.empty() ? nullptr : in_->accepted.c_str());
}

std::string ZELTextArea::getAcceptedChars() const {
    const char* t = getObj() ? lv_textarea_get_accepted_chars(getObj()) : nullptr;
    return t ? t : "";
}

// ---- settings ----

void ZELTextArea::setMainArg(int x, int y, int w, int h, bool password, bool oneLine, uint8_t align, int intDigits,
                             int fracDigits, float low, float up, bool beep) {
    setPos(x, y);
    setSize(w, h);
    setPasswordMode(password);
    setOneLine(oneLine);
    if (getObj()) lv_obj_set_style_text_align(getObj(), static_cast<lv_text_align_t>(align), LV_PART_MAIN);
    in_->intDigits = static_cast<uint8_t>(intDigits);
    in_->fracDigits = static_cast<int8_t>(fracDigits);
    in_->low = low;
    in_->up = up;
    setFlagBit(WidgetFlag::Beep, beep);
    setHeight(h);
}

void ZELTextArea::setMainStyle(int radius, int bgColor, int gradColor, int gradDir, int borderWidth, int borderColor,
                               int padTop, int padBottom, int padLeft, int padRight, int opa) {
    if (!getObj()) return;
    ZELStyle* st = getStyle();
    st->setRadius(radius, 0);
    st->bg->setColor(bgColor, 0)->setGradColor(gradColor, 0)->setGradDir(gradDir, 0)->setOpa(opa, 0);
    st->border->setWidth(borderWidth, 0)->setColor(borderColor, 0)->setOpa(opa, 0);
    st->pad->setTop(padTop, 0)->setBottom(padBottom, 0)->setLeft(padLeft, 0)->setRight(padRight, 0);
}

void ZELTextArea::setFont(int color, int size, const std::string& family, int style) {
    if (!getObj()) return;
    getStyle()->text->setColor(color, 0);
    if (!family.empty()) getStyle()->text->setFont(getFont(size, family, style), 0);
}

void ZELTextArea::setOneLine(bool on) {
    if (!getObj()) return;
    lv_textarea_set_one_line(getObj(), on);
    getStyle()->scrollbar->setMode(0);
    lv_obj_clear_flag(getObj(), LV_OBJ_FLAG_SCROLL_ELASTIC);
}

bool ZELTextArea::getOneLine() const { return getObj() && lv_textarea_get_one_line(getObj()); }
void ZELTextArea::setPasswordMode(bool on) {
    if (getObj()) lv_textarea_set_password_mode(getObj(), on);
}
bool ZELTextArea::getPasswordMode() const { return getObj() && lv_textarea_get_password_mode(getObj()); }
void ZELTextArea::setCursorPos(int pos) {
    if (getObj()) lv_textarea_set_cursor_pos(getObj(), pos);
}
int ZELTextArea::getCursorPos() const { return getObj() ? static_cast<int>(lv_textarea_get_cursor_pos(getObj())) : 0; }
void ZELTextArea::setCursorClickPos(bool on) {
    if (getObj()) lv_textarea_set_cursor_click_pos(getObj(), on);
}
bool ZELTextArea::getCursorClickPos() const { return getObj() && lv_textarea_get_cursor_click_pos(getObj()); }
void ZELTextArea::setMaxLength(int length) {
    if (getObj()) lv_textarea_set_max_length(getObj(), length < 0 ? 0 : static_cast<uint32_t>(length));
}
int ZELTextArea::getMaxLength() const { return getObj() ? static_cast<int>(lv_textarea_get_max_length(getObj())) : 0; }
void ZELTextArea::setTextSelection(bool on) {
    if (getObj()) lv_textarea_set_text_selection(getObj(), on);
}
bool ZELTextArea::getTextSelection() const { return getObj() && lv_textarea_get_text_selection(getObj()); }
bool ZELTextArea::textIsSelected() const { return getObj() && lv_textarea_text_is_selected(getObj()); }
void ZELTextArea::cursorLeft() {
    if (getObj()) lv_textarea_cursor_left(getObj());
}
void ZELTextArea::cursorRight() {
    if (getObj()) lv_textarea_cursor_right(getObj());
}
void ZELTextArea::cursorUp() {
    if (getObj()) lv_textarea_cursor_up(getObj());
}
void ZELTextArea::cursorDown() {
    if (getObj()) lv_textarea_cursor_down(getObj());
}

ZELTextArea* ZELTextArea::setAlign(int align) {
    if (getObj()) lv_obj_set_style_text_align(getObj(), static_cast<lv_text_align_t>(align), LV_PART_MAIN);
    return this;
}

void ZELTextArea::setLabelAlign(uint8_t align) {
    if (getObj()) lv_obj_set_align(lv_textarea_get_label(getObj()), static_cast<lv_align_t>(align));
}

void ZELTextArea::setTextSelStart(uint32_t index) {
    if (getObj()) lv_label_set_text_sel_start(lv_textarea_get_label(getObj()), index);
}
void ZELTextArea::setTextSelEnd(uint32_t index) {
    if (getObj()) lv_label_set_text_sel_end(lv_textarea_get_label(getObj()), index);
}
uint32_t ZELTextArea::getTextSelStart() const {
    return getObj() ? lv_label_get_text_selection_start(lv_textarea_get_label(getObj())) : 0;
}
uint32_t ZELTextArea::getTextSelEnd() const {
    return getObj() ? lv_label_get_text_selection_end(lv_textarea_get_label(getObj())) : 0;
}

void ZELTextArea::setTextSelBgColor(uint32_t color) {
    if (!getObj()) return;
    lv_color_t c;
    c.full = color | 0xFF000000u;
    lv_obj_set_style_bg_color(lv_textarea_get_label(getObj()), c, LV_PART_SELECTED);
}

uint32_t ZELTextArea::getTextSelBgColor() const {
    if (!getObj()) return 0;
    return lv_obj_get_style_bg_color(lv_textarea_get_label(getObj()), LV_PART_SELECTED).full;
}

void ZELTextArea::setIntLen(uint8_t digits) { in_->intDigits = digits; }
uint8_t ZELTextArea::getIntLen() const { return in_->intDigits; }
void ZELTextArea::setFracLen(int8_t digits) { in_->fracDigits = digits; }
int8_t ZELTextArea::getFracLen() const { return in_->fracDigits; }

void ZELTextArea::setLimit(double low, double up) {
    in_->low = low;
    in_->up = up;
    in_->lowIsInteger = in_->upIsInteger = false;
}

void ZELTextArea::takeLimit(bool low, IVariable* variable, ZelObject* sender, bool change) {
    double v = 0;
    bool isInteger = false;
    long long integer = 0;
    if (!taLimitFrom(this, sender, variable, change, v, isInteger, integer)) return;
    (low ? in_->low : in_->up) = v;
    (low ? in_->lowIsInteger : in_->upIsInteger) = isInteger;
    (low ? in_->lowInteger : in_->upInteger) = integer;
}
double ZELTextArea::getLowLimit() const { return in_->low; }
double ZELTextArea::getUpLimit() const { return in_->up; }

void ZELTextArea::bindLimit(IVariable*& held, const std::string& name, bool low) {
    const auto slot = low ? &ZELTextArea::onLowLimitChanged : &ZELTextArea::onUpLimitChanged;
    const bool rebound = held != nullptr;
    if (held) held->changed.disconnect(this, slot);
    held = Wiring::varManager()->get(name);
    if (held) {
        held->changed.connect(this, slot, CONNECT_QUEUED);
        takeLimit(low, held, nullptr, false);
    }
    // Leaving a variable drops every queued delivery to this field, of any
    // signal: read what they would have brought.
    if (rebound) {
        if (in_->lowVar && in_->lowVar != held) onLowLimitChanged(nullptr, in_->lowVar);
        if (in_->upVar && in_->upVar != held) onUpLimitChanged(nullptr, in_->upVar);
        if (IVariable* bound = getVariable()) onDataChanged(nullptr, bound);
    }
}

void ZELTextArea::setVariableLimit(const std::string& lowName, const std::string& upName) {
    if (!lowName.empty()) bindLimit(in_->lowVar, lowName, true);
    if (!upName.empty()) bindLimit(in_->upVar, upName, false);
}

void ZELTextArea::onLowLimitChanged(ZelObject* sender, IVariable* variable) {
    if (getObj()) takeLimit(true, variable, sender, true);
}

void ZELTextArea::onUpLimitChanged(ZelObject* sender, IVariable* variable) {
    if (getObj()) takeLimit(false, variable, sender, true);
}

void ZELTextArea::setImeMode(uint8_t mode) {
    in_->setImeMode(mode);
    if (mode == 6) HideCursor(true);
}

uint8_t ZELTextArea::getImeMode() const { return in_->imeMode(); }

void ZELTextArea::HideCursor(bool hide) {
    lv_obj_t* o = getObj();
    if (!o) return;
    if (hide) {
        // A zero blink time stops the blink within one step.
        lv_obj_set_style_anim_time(o, 0, LV_PART_CURSOR);
        lv_obj_clear_state(o, LV_STATE_FOCUSED);
    }
    const lv_opa_t opa = hide ? LV_OPA_TRANSP : LV_OPA_COVER;
    lv_obj_set_style_bg_opa(o, opa, LV_PART_CURSOR);
    lv_obj_set_style_border_opa(o, opa, LV_PART_CURSOR);
}

// ---- unit conversion ----

bool ZELTextArea::applyExchKeys(const std::string& json) {
    std::vector<KV_Str_Str> keys;
    util::KVUtil::build(keys, "no,nv,mo,mv", "");
    if (!util::Util::getValsFromJsonc(json, keys)) return false;
    double* targets[] = {&in_->no, &in_->nv, &in_->mo, &in_->mv};
    for (size_t i = 0; i < keys.size() && i < 4; ++i) {
        if (keys[i].value.empty()) continue;  // absent: the previous value stays
        double v = 0;
        if (!StringUtil::safeStod(keys[i].value, v)) return false;
        *targets[i] = v;
    }
    return true;
}

void ZELTextArea::setExchRate(const std::string& json) {
    if (json.empty()) return;
    in_->exchJson = json;
    in_->setExchState(Input::kExchPending);
    if (!applyExchKeys(json)) {
        in_->setExchState(Input::kExchInvalid);
        return;
    }
    if (in_->exchState() != Input::kExchPending) return;
    const std::string again = in_->exchJson;
    in_->exchJson.clear();
    in_->setExchState(Input::kExchInvalid);
    if (!applyExchKeys(again)) return;
    if (in_->no != in_->mo && in_->nv != in_->mv) in_->setExchState(Input::kExchActive);
}

std::string ZELTextArea::getExchRate() const { return in_->exchJson; }

// ---- the input method, for every field ----

void ZELTextArea::setCustomKey(const char** map) { init_custom_map(map); }
void ZELTextArea::setCustomKeyCtrl(uint16_t* ctrl) { init_custom_map_ctrl(ctrl); }
void ZELTextArea::setCustomKeyHandler(bool (*handler)(const char* key)) { init_custom_handler(handler); }
void ZELTextArea::setCustomSpecialKey(const std::string& label, const std::string& text, int n) {
    zel_ime_set_special_key(label.c_str(), text.c_str(), n);
}
void ZELTextArea::setCustomKeyFont(void*) {}

ZELStyle* ZELTextArea::getImeStyle(int which) {
    lv_obj_t* ime = ZELKBUtil::ime();
    if (!ime) return nullptr;
    return ZELStyleHelper::attach(which == 1 ? lv_obj_get_child(ime, 0) : ime, 1);
}

// ---- events ----

bool ZELTextArea::eventCallback(lv_event_t* e, uint16_t asCode) {
    const uint16_t code = asCode != 0 ? asCode : static_cast<uint16_t>(lv_event_get_code(e));
    LvEvent ev;
    ev.target = this;
    ev.currentTarget = this;
    ev.code = code;
    ev.userData = lv_event_get_user_data(e);
    ev.param = lv_event_get_param(e);
    const size_t n = priv()->handlers.size();
    for (size_t i = 0; i < n; ++i) {
        const EHandlerEntry entry = priv()->handlers.at(i);
        const bool wanted = entry.code == code || (code == LV_EVENT_LEAVE && entry.code == LV_EVENT_VALUE_CHANGED);
        if (!wanted || !entry.receiver || !entry.handler) continue;
        if (!runHandler(entry, code, ev)) return false;
    }
    return true;
}

void ZELTextArea::lvTaEventHandler(lv_event_t* e) {
    ZELTextArea* f = static_cast<ZELTextArea*>(lv_event_get_user_data(e));
    if (!f || !f->getObj()) return;
    if (f->getImeMode() == 7) {
        f->onInputPageEvent(e);
        return;
    }
    const lv_event_code_t code = lv_event_get_code(e);
    const lv_indev_type_t device = widgets::internal::textAreaActiveDevice();
    switch (code) {
    case LV_EVENT_PRESSED:
        f->onPressed(e, device);
        return;
    case LV_EVENT_VALUE_CHANGED:
        if (device == LV_INDEV_TYPE_KEYPAD) {
            f->onKeyTyped(e);
            return;
        }
        if (device == LV_INDEV_TYPE_ENCODER) util::ENCODER::reset();
        f->onLeave(e);
        return;
    case LV_EVENT_DEFOCUSED:
    case LV_EVENT_LEAVE: {
        const std::shared_ptr<bool> alive = f->aliveToken();
        if (f->in_->keyTyped && !f->editing()) {
            f->settleTyped();
            if (!*alive) return;
        }
        f->onLeave(e);
        if (!*alive) return;
        if (code == LV_EVENT_DEFOCUSED && f->in_->keysReported && !f->editing()) {
            f->in_->keysReported = false;
            // Each key wrote its number; the entry ends showing it.
            f->showAsWritten();
            f->eventCallback(e, LV_EVENT_LEAVE);
        }
        return;
    }
    case LV_EVENT_CANCEL:
        f->onCancel(e, device);
        return;
    case LV_EVENT_CLICKED:
        // A keypad clicks with Enter: what was typed is settled first.
        if (device == LV_INDEV_TYPE_KEYPAD && f->in_->keyTyped && !f->editing()) {
            const std::shared_ptr<bool> alive = f->aliveToken();
            f->settleTyped();
            if (!*alive) return;
        }
        f->eventCallback(e);
        return;
    default:
        f->eventCallback(e);
        return;
    }
}

bool ZELTextArea::boxTakesTheKeys() const {
    return in_->refusalPending() || hasFlagBit(WidgetFlag::AwaitConfirm);
}

void ZELTextArea::onKeyTyped(lv_event_t* e) {
    // A key that changed the text without inserting any (a Backspace)
    // while a box of the field is up: taken back, to what the confirm box
    // names, or to the value a refusal shows.
    if (hasFlagBit(WidgetFlag::AwaitConfirm)) {
        setText(in_->askedText);
        return;
    }
    if (in_->refusalPending()) {
        showValue();
        return;
    }
    base::internal::ICellEditor* cells = Wiring::cellEditor();
    if (cells->isCellEdit()) cells->onTyped();
    // A keystroke writes only a complete, valid entry, and never past a
    // confirm: the rest waits for Enter or leaving.
    if (!getVariable() || (!hasFlagBit(WidgetFlag::Confirm) && textAreaPreInputCheck(this, "", false))) {
        in_->keysReported = true;
        if (lvTaValueChangedEventHandlerCb(this)) eventCallback(e);
        return;
    }
    in_->keyTyped = true;
}

void ZELTextArea::settleTyped() {
    if (lv_textarea_get_text(getObj()) == in_->valueText) {
        in_->keyTyped = false;
        return;
    }
    if (!textAreaPreInputCheck(this, "", false)) {
        refuse();
        return;
    }
    if (hasFlagBit(WidgetFlag::AwaitConfirm)) return;
    showAsWritten();
    if (hasFlagBit(WidgetFlag::Confirm))
        askToConfirm();
    else
        commitAndReport();
}

void ZELTextArea::showAsWritten() {
    IVariable* var = getVariable();
    if (!var || in_->exchBlocksValue()) return;
    const std::string text = lv_textarea_get_text(getObj());
    std::string shown;
    if (shownOfWritten(*in_, var->type(), text, shown) && shown != text) setText(shown);
}

void ZELTextArea::askToConfirm() {
    // A confirm text may name the value to be written ("{value}"): what is
    // confirmed is then what is seen, not what one meant to type (a
    // keystroke past the limits never went in), and the number the field
    // shows is the one written (showAsWritten).
    in_->askedText = lv_textarea_get_text(getObj());
    std::string text = priv()->confirmText;
    const size_t at = text.find(kConfirmValue);
    if (at != std::string::npos) {
        IRuntime* rt = getRuntime();
        ILanguageManager* lm = rt ? rt->getILanguageMgr() : nullptr;
        if (lm) text = lm->getTag(text);
        text = util::StringUtil::replace(text, kConfirmValue, lv_textarea_get_text(getObj()));
    }
    if (!askConfirm(text, static_cast<LvEventHandler>(&ZELTextArea::onConfirm))) {
        // Nobody can confirm: the value comes back, nothing is written.
        LvEvent cancel;
        onConfirm(0, cancel);
    }
}

void ZELTextArea::commitAndReport() {
    if (lvTaValueChangedEventHandlerCb(this)) dispatchEvent(LV_EVENT_VALUE_CHANGED, selfEvent(LV_EVENT_VALUE_CHANGED));
}

void ZELTextArea::showValue() {
    in_->keyTyped = false;
    setText(in_->valueText);
    if (IVariable* v = getVariable()) onDataChanged(nullptr, v);
}

std::string ZELTextArea::refusalTag(bool isNumber) {
    return isNumber ? "_L(\"输入值超出范围\")" : "_L(\"输入值不是数字\")";
}

void ZELTextArea::refuse() {
    double ignored = 0;
    refuse(util::StringUtil::safeStod(lv_textarea_get_text(getObj()), ignored));
}

void ZELTextArea::refuse(bool isNumber) {
    // The range as the field holds it now, before the value comes back.
    std::string range;
    const bool ranged = isNumber && rangeText(range);
    showValue();
    util::DEBUG::LOG(2, __FILE__, __LINE__, "%s", "input number error.");
    // The log is not where the operator looks: the box says why the value
    // came back, and which values the field takes (on a line of its own,
    // so that no line break cuts the range).
    IRuntime* rt = getRuntime();
    IPageManager* pm = rt ? rt->getIPageMgr() : nullptr;
    // One box at a time: a refusal while the last one's box is up says
    // nothing new.
    if (in_->refusalShown) return;
    std::string text = refusalTag(isNumber);
    if (ranged) {
        ILanguageManager* lm = rt ? rt->getILanguageMgr() : nullptr;
        text = (lm ? lm->getTag(text) : util::internal::untranslated(text)) + "\n(" + range + ")";
    }
    IDialog* box = pm ? pm->getMessageBox(text, 0) : nullptr;
    if (!box) return;
    // Held: the field takes no key until the box has closed (however it
    // closes), and a field that goes closes its box.
    holdBox(box);
    in_->refusalShown = true;
    const std::shared_ptr<bool> alive = aliveToken();
    box->onDispose([alive, this, box] {
        if (!*alive) return;
        if (heldBox() == box) forgetBox();
        in_->refusalShown = false;
    });
    box->show();
}

void ZELTextArea::refuseTypedLater() {
    if (boxTakesTheKeys()) return;
    // Not from inside the key's insertion, which puts the text back as it
    // was before the key once the hook has said no.
    ZelLooper* looper = eventLooper();
    if (!looper) return;
    in_->refusalQueued = true;
    looper->enqueue(makeZelTask(zelOwnerOf(this), [this] {
        in_->refusalQueued = false;
        if (!getObj()) return;
        if (getImeMode() == 7) {
            closeInputPage();
            in_->setEditing(false);
        } else if (editing()) {
            endEditing();
        }
        refuse(false);
    }));
}

void ZELTextArea::onPressed(lv_event_t* e, lv_indev_type_t device) {
    lv_obj_t* o = getObj();
    if (editing()) {
        lv_textarea_clear_selection(o);
    } else if (device != LV_INDEV_TYPE_KEYPAD && device != LV_INDEV_TYPE_BUTTON) {
        const uint8_t mode = getImeMode();
        if (mode != 6) {
            lv_obj_t* ime = ZELKBUtil::ime();
            if (ime) {
                lv_obj_clear_flag(ime, LV_OBJ_FLAG_HIDDEN);
                lv_obj_move_foreground(ime);
            }
            // Attached before the keys join the group: the focus moving to
            // them must not defocus the field.
            zel_ime_set_ta(o);
            if (device == LV_INDEV_TYPE_ENCODER) util::ENCODER::addIme();
            zel_ime_set_mode(mode);
            in_->valueText = lv_textarea_get_text(o);
            in_->setEditing(true);
            if (isSelectAllOnFocus) {
                selectAll();
            } else {
                lv_textarea_clear_selection(o);
            }
            lv_textarea_set_cursor_pos(o, LV_TEXTAREA_CURSOR_LAST);
            ZELKBUtil::showIME(this, isShowMinMaxInNumberKB);
            lv_obj_set_style_anim_time(o, 400, LV_PART_CURSOR);
        }
        lv_color_t c;
        c.full = 0xFF212121u;
        lv_obj_set_style_border_color(o, c, LV_PART_CURSOR);
        lv_obj_set_style_border_side(o, LV_BORDER_SIDE_LEFT, LV_PART_CURSOR);
        lv_obj_set_style_border_width(o, mode == 6 ? 0 : 2, LV_PART_CURSOR);
    }
    const std::shared_ptr<bool> alive = aliveToken();
    eventCallback(e);
    // An encoder types on the input method's keys, which it has just put in
    // the group in the field's place.
    if (*alive && editing() && device != LV_INDEV_TYPE_ENCODER) takeKeyboard();
}

// The keyboard types into the field its input method is open for, however
// the editing began: a finger's press focuses the field in its group anyway,
// a press sent by code (a table's cell editor) does not.
void ZELTextArea::takeKeyboard() {
    lv_obj_t* o = getObj();
    lv_group_t* g = o ? lv_obj_get_group(o) : nullptr;
    if (g && lv_group_get_focused(g) != o) lv_group_focus_obj(o);
}

void ZELTextArea::selectAll() {
    lv_obj_t* label = lv_textarea_get_label(getObj());
    uint32_t n = 0;
    for (const char* p = lv_textarea_get_text(getObj()); *p; ++p)
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++n;
    lv_label_set_text_sel_start(label, 0);
    lv_label_set_text_sel_end(label, n);
}

void ZELTextArea::rootToFullHeight() { ZELKBUtil::restorePage(this); }

void ZELTextArea::stopCursor() {
    if (getObj()) lv_obj_set_style_anim_time(getObj(), 0, LV_PART_CURSOR);
}

// The input method leaves this field: detached and hidden, the panel too.
void ZELTextArea::releaseIme() {
    if (zel_ime_get_ta() != getObj()) return;
    zel_ime_set_ta(nullptr);
    if (lv_obj_t* ime = ZELKBUtil::ime()) lv_obj_add_flag(ime, LV_OBJ_FLAG_HIDDEN);
    ZELKBUtil::hideIME();
}

void ZELTextArea::onLeave(lv_event_t* e) {
    lv_obj_t* o = getObj();
    const lv_event_code_t code = lv_event_get_code(e);
    base::internal::ICellEditor* cells = Wiring::cellEditor();
    const bool cellEdit = cells->isCellEdit();
    if (cellEdit && (code == LV_EVENT_DEFOCUSED || code == LV_EVENT_LEAVE)) return;
    lv_obj_set_style_border_width(o, 0, LV_PART_CURSOR);
    if (!editing()) return;
    if (code == LV_EVENT_VALUE_CHANGED && cellEdit) {
        cells->onConfirm(lv_textarea_get_text(o));
        return;
    }
    if (code != LV_EVENT_LEAVE) {
        lv_event_send(o, LV_EVENT_LEAVE, nullptr);
        return;
    }
    endEditing();
    const std::string text = lv_textarea_get_text(o);
    if (text == in_->valueText) {
        eventCallback(e);
        return;
    }
    if (textAreaPreInputCheck(this, "", false)) {
        confirmOrCommit(e);
        return;
    }
    refuse();
}

void ZELTextArea::endEditing() {
    in_->setEditing(false);
    releaseIme();
    stopCursor();
    // No cursor left in a field that no longer edits (under a box, it would
    // read as still taking keys).
    lv_obj_set_style_border_width(getObj(), 0, LV_PART_CURSOR);
    lv_textarea_clear_selection(getObj());
    if (zel_ime_get_ta() == nullptr) rootToFullHeight();
}

void ZELTextArea::confirmOrCommit(lv_event_t* e) {
    if (hasFlagBit(WidgetFlag::AwaitConfirm)) return;
    showAsWritten();
    // Every path that writes asks first: leaving, Enter on a keypad and the
    // input page's Enter alike.
    if (hasFlagBit(WidgetFlag::Confirm)) {
        askToConfirm();
        return;
    }
    if (lvTaValueChangedEventHandlerCb(this)) eventCallback(e);
}

void ZELTextArea::onCancel(lv_event_t* e, lv_indev_type_t device) {
    lv_obj_t* o = getObj();
    in_->keyTyped = false;
    setText(in_->valueText);
    in_->setEditing(false);
    // The input method stays up only for the field that still edits with it.
    releaseIme();
    rootToFullHeight();
    lv_obj_clear_state(o, LV_STATE_FOCUSED);
    stopCursor();
    if (device == LV_INDEV_TYPE_ENCODER) util::ENCODER::reset();
    ZELKBUtil::hideIME();
    base::internal::ICellEditor* cells = Wiring::cellEditor();
    if (cells->isCellEdit()) {
        cells->onCancel();
        return;
    }
    eventCallback(e);
}

void ZELTextArea::onConfirm(uint16_t key, LvEvent) {
    forgetBox();
    setFlagBit(WidgetFlag::AwaitConfirm, false);
    if (!getObj()) return;
    if (key != 0) {
        commitAndReport();
        return;
    }
    in_->setEditing(false);
    // The variable's value as it is now: it may have changed while the box
    // was up.
    showValue();
    if (getImeMode() != 7) rootToFullHeight();
    lv_obj_clear_state(getObj(), LV_STATE_FOCUSED);
}

}  // namespace zel
