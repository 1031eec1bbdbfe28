// The text area: a scrollable box holding a label, with a cursor, filters,
// password and one-line modes, and key input. Only a change made by a KEY
// event is reported (VALUE_CHANGED); program calls are silent.
#include "widgets/lv_textarea_internal.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "font/lv_font_internal.h"
#include "indev/lv_indev_internal.h"
#include "lv_internal.h"
#include "widgets/lv_label_internal.h"

namespace zel::lv {
namespace {

// Edits UTF-8 text that lives in a child label or, in password mode, in a separate string the
// label shows as bullets. Reads go through taText, which picks the right store; insertions pass
// taInsert with its filters, removals pass taCut, and both finish in taSetCursor, which clamps,
// scrolls and restarts the blink. Positions count letters, not bytes, and are turned into byte
// offsets just where the password string is cut. Typed text takes taTypeOver, which can undo a
// replaced selection. The blink animation and the password timer hold the object's pointer and are
// stopped in the destructor.
constexpr uint16_t kPwdShowMs = 1500;
constexpr const char* kBullet = "\xE2\x80\xA2";  // U+2022

struct TextareaExt : ObjExt {
    lv_obj_t* label = nullptr;
    std::string pwd;  // the real text in password mode
    std::string placeholder;
    std::string accepted;  // empty: every character
    // 0 means no limit.
    uint32_t maxLen = 0;
    bool pwdMode = false;
    uint16_t pwdShowMs = kPwdShowMs;
    bool oneLine = false;
    bool clickPos = true;
    bool textSel = false;
    // In letters. The label is open to callers and its text may shrink behind this value, so read
    // it through taCursor.
    uint32_t cursor = 0;
    // The blink's present phase; it counts only while the text area is focused.
    bool cursorShow = true;
    // Set only while password letters show in clear.
    lv_timer_t* pwdTimer = nullptr;
    zel_lv_textarea_pre_input_cb_t preInput = nullptr;
    // Decides whether program insertions run the hook; typed ones run it regardless.
    bool preInputFlag = false;
    // The letter where a selecting press began; off between presses.
    uint32_t selAnchor = LV_LABEL_TEXT_SELECTION_OFF;
};

ObjExt* makeTextareaExt() { return new TextareaExt; }

// The silent check, for callbacks and drawing queries; public calls use taOrWarn.
TextareaExt* taExt(const lv_obj_t* obj) {
    if (obj == nullptr || !lv_obj_has_class(obj, &lv_textarea_class)) return nullptr;
    return static_cast<TextareaExt*>(obj->ext.get());
}

TextareaExt* taOrWarn(const lv_obj_t* obj, const char* func) {
    TextareaExt* x = taExt(obj);
    if (x == nullptr) logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", "not a text area");
    return x;
}

// Returns a reference to the live string, so a caller that edits the text must copy it first. The
// static empty string gives the reference something lasting to name when there is no label data.
const std::string& taText(const TextareaExt* x) {
    static const std::string kEmpty;
    if (x->pwdMode) return x->pwd;
    const LabelExt* l = labelExt(x->label);
    return l ? l->text : kEmpty;
}

uint32_t taLen(const TextareaExt* x) { return utf8Count(taText(x).c_str()); }
uint32_t taCursor(const TextareaExt* x) { return std::min(x->cursor, taLen(x)); }

std::string bullets(uint32_t n) {
    std::string s;
    // A bullet is three bytes in UTF-8.
    s.reserve(n * 3);
    for (uint32_t i = 0; i < n; ++i) s += kBullet;
    return s;
}

void taCursorBlink(void* var, int32_t v);

lv_coord_t cursorAnimTime(const lv_obj_t* obj) { return getStyle(obj, LV_PART_CURSOR, PROP_ANIM_TIME).num; }

// The cursor shows at once after a move or a change, then blinks with the
// cursor part's anim_time while the text area is focused.
void taRestartBlink(lv_obj_t* obj, TextareaExt* x) {
    x->cursorShow = true;
    lv_obj_invalidate(obj);
    // Dropping the old animation makes the blink begin again from the visible phase.
    lv_anim_del(obj, taCursorBlink);
    const lv_coord_t t = cursorAnimTime(obj);
    // Unfocused, or with no animation time, no animation runs at all.
    if (!(obj->state & LV_STATE_FOCUSED) || t <= 0) return;
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, obj);
    lv_anim_set_exec_cb(&a, taCursorBlink);
    // The step path holds the start value until the time is up, so a time of 400 shows the cursor
    // for 400 ms and the playback hides it for 400 ms.
    lv_anim_set_values(&a, 1, 0);
    lv_anim_set_time(&a, static_cast<uint32_t>(t));
    lv_anim_set_playback_time(&a, static_cast<uint32_t>(t));
    lv_anim_set_repeat_count(&a, LV_ANIM_REPEAT_INFINITE);
    lv_anim_set_path_cb(&a, lv_anim_path_step);
    lv_anim_start(&a);
}

void taCursorBlink(void* var, int32_t v) {
    auto* obj = static_cast<lv_obj_t*>(var);
    TextareaExt* x = taExt(obj);
    if (x == nullptr) return;
    // State changes are silent: each step checks that blinking still applies.
    if (!(obj->state & LV_STATE_FOCUSED) || cursorAnimTime(obj) <= 0) {
        // Left visible, so that the cursor does not come back in its hidden phase.
        x->cursorShow = true;
        lv_anim_del(obj, taCursorBlink);
        lv_obj_invalidate(obj);
        return;
    }
    const bool show = v != 0;
    // The animation calls far more often than the value flips; only a flip needs a redraw.
    if (show != x->cursorShow) {
        x->cursorShow = show;
        lv_obj_invalidate(obj);
    }
}

// Scrolls (without animation) so that the cursor's line and place show.
void taScrollToCursor(lv_obj_t* obj, TextareaExt* x) {
    settleFor(obj);
    lv_point_t p;
    labelLetterPos(x->label, taCursor(x), &p);
    auto* font = static_cast<const lv_font_t*>(getStyle(x->label, LV_PART_MAIN, PROP_TEXT_FONT).ptr);
    const lv_coord_t lineH = lv_font_get_line_height(font ? font : LV_FONT_DEFAULT);
    const lv_area_t cb = contentBox(obj);
    const lv_area_t lcb = contentBox(x->label);
    const lv_coord_t sx = lv_obj_get_scroll_x(obj), sy = lv_obj_get_scroll_y(obj);
    // Adding the scroll cancels the label's own shift. With the content box at y 10, a scroll of
    // 40, the label at -30 and the letter at 60, cy is 60, the same as unscrolled.
    const lv_coord_t cx = lcb.x1 - cb.x1 + sx + p.x, cy = lcb.y1 - cb.y1 + sy + p.y;
    const lv_coord_t w = areaWidth(cb), h = areaHeight(cb);
    lv_coord_t nx = sx, ny = sy;
    if (cy < sy) ny = cy;
    else if (cy + lineH > sy + h) ny = cy + lineH - h;
    // The cursor is given one pixel of width, so it still shows after the last letter of a full
    // line.
    if (cx < sx) nx = cx;
    else if (cx + 1 > sx + w) nx = cx + 1 - w;
    if (nx != sx || ny != sy) lv_obj_scroll_to(obj, std::max<lv_coord_t>(0, nx), std::max<lv_coord_t>(0, ny), LV_ANIM_OFF);
}

// Cursor moves end here. A position past the end becomes the end, so callers may pass one too
// many; the clamp must come before the scroll, which looks the letter up.
void taSetCursor(lv_obj_t* obj, TextareaExt* x, uint32_t pos) {
    x->cursor = std::min(pos, taLen(x));
    taScrollToCursor(obj, x);
    taRestartBlink(obj, x);
}

// Rebuilds the label from the password itself, so the number of bullets is right whatever was
// shown before.
void taPwdHide(lv_timer_t* t) {
    auto* obj = static_cast<lv_obj_t*>(t->user_data);
    TextareaExt* x = taExt(obj);
    if (x == nullptr) return;
    x->pwdTimer = nullptr;  // one run: the timer ends itself
    lv_label_set_text(x->label, bullets(utf8Count(x->pwd.c_str())).c_str());
}

// Needed before the label gets other text or the object goes: a timer left running would put
// bullets over it or call back with a dead pointer.
void taPwdTimerStop(TextareaExt* x) {
    if (x->pwdTimer != nullptr) lv_timer_del(x->pwdTimer);
    x->pwdTimer = nullptr;
}

// Shows the password as bullets with the letters [from, from + cnt) in
// clear, and hides them after the show time (none: not shown at all).
void taPwdShow(lv_obj_t* obj, TextareaExt* x, uint32_t from, uint32_t cnt) {
    if (x->pwdShowMs == 0) cnt = 0;
    const char* t = x->pwd.c_str();
    // substr counts bytes while from and cnt count letters, and the two differ for any letter
    // outside ASCII.
    const uint32_t b0 = utf8ByteOf(t, from), b1 = utf8ByteOf(t, from + cnt);
    // The password must already hold the new letters. For "abcd" with from 3 and cnt 1 the label
    // reads three bullets and then "d".
    std::string shown = bullets(from) + x->pwd.substr(b0, b1 - b0) + bullets(utf8Count(t) - from - cnt);
    lv_label_set_text(x->label, shown.c_str());
    // At most one timer exists: a second letter typed soon turns the first into a bullet and gets
    // a full show time of its own.
    taPwdTimerStop(x);
    if (cnt == 0) return;
    x->pwdTimer = lv_timer_create(taPwdHide, x->pwdShowMs, obj);
    lv_timer_set_repeat_count(x->pwdTimer, 1);
}

// The character starting at txt[i] (its byte count; 0 at the end).
uint32_t charLen(const char* txt, uint32_t i) {
    uint32_t j = i;
    if (txt[i] == '\0') return 0;
    utf8Next(txt, &j);
    return j - i;
}

// Inserts `txt` at the cursor as far as the filters let it: characters not
// accepted are skipped, the maximum length stops the rest. `check` runs
// the pre-input hook first. True when the text changed.
bool taInsert(lv_obj_t* obj, TextareaExt* x, const char* txt, bool check) {
    if (txt == nullptr || txt[0] == '\0') return false;
    if (check && x->preInput != nullptr) {
        ObjRef ref(obj);
        const bool ok = x->preInput(obj, txt);
        if (!ref.usable() || !ok) return false;
    }
    std::string ins;
    // Counted after the hook, which could have changed the text.
    uint32_t count = taLen(x), added = 0;
    // Steps by whole characters, so a letter of several bytes is never split by a filter.
    for (uint32_t i = 0; txt[i] != '\0';) {
        const uint32_t n = charLen(txt, i);
        const std::string ch(txt + i, n);
        i += n;
        // Skipped characters do not count towards the maximum. With digits accepted, a maximum of
        // 4 and "12" present, inserting "a3-45" adds 3 and 4 and stops at 5.
        if (!x->accepted.empty() && x->accepted.find(ch) == std::string::npos) continue;
        if (x->maxLen != 0 && count + added >= x->maxLen) break;
        ins += ch;
        ++added;
    }
    if (added == 0) return false;
    const uint32_t pos = taCursor(x);
    if (x->pwdMode) {
        // The string changes first, since taPwdShow builds the label from it.
        x->pwd.insert(utf8ByteOf(x->pwd.c_str(), pos), ins);
        taPwdShow(obj, x, pos, added);
    } else {
        labelInsText(x->label, pos, ins.c_str());
    }
    // Moves by the letters really added, not by the length of `txt`.
    taSetCursor(obj, x, pos + added);
    return true;
}

// Removes `cnt` letters from letter `pos`. True when the text changed.
bool taCut(lv_obj_t* obj, TextareaExt* x, uint32_t pos, uint32_t cnt) {
    const uint32_t len = taLen(x);
    if (pos >= len || cnt == 0) return false;
    // Limiting cnt to what is left also keeps pos + cnt from overflowing below.
    cnt = std::min(cnt, len - pos);
    if (x->pwdMode) {
        const char* t = x->pwd.c_str();
        const uint32_t b0 = utf8ByteOf(t, pos), b1 = utf8ByteOf(t, pos + cnt);
        x->pwd.erase(b0, b1 - b0);
        // Nothing stays in clear after a deletion, and a running show timer is stopped.
        taPwdShow(obj, x, 0, 0);
    } else {
        labelCutText(x->label, pos, cnt);
    }
    taSetCursor(obj, x, pos);
    return true;
}

bool taDelBefore(lv_obj_t* obj, TextareaExt* x) {
    const uint32_t cur = taCursor(x);
    // The test for 0 keeps the unsigned cur - 1 from wrapping.
    return cur > 0 && taCut(obj, x, cur - 1, 1);
}

// At the end of the text taCut finds no letter and answers false.
bool taDelAfter(lv_obj_t* obj, TextareaExt* x) { return taCut(obj, x, taCursor(x), 1); }

// A KEY value as one character: its UTF-8 bytes packed first byte lowest.
// Anything that is not exactly one valid, printable character gives "".
std::string keyChar(uint32_t key) {
    // U+00E9 is the bytes C3 A9 and so arrives as 0xA9C3. C3 gives 3 and A9 gives 0x29, which join
    // to 0xE9.
    uint8_t b[4] = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key >> 16),
                    static_cast<uint8_t>(key >> 24)};
    uint32_t n = 0;
    uint32_t cp = 0;
    // Control codes and 0x7F match no branch, so newline and tab need their own handling in the
    // callers.
    if (b[0] >= 0x20 && b[0] < 0x7F) {
        n = 1;
        cp = b[0];
    } else if (b[0] >= 0xC2 && b[0] <= 0xDF) {
        n = 2;
        cp = b[0] & 0x1F;
    } else if (b[0] >= 0xE0 && b[0] <= 0xEF) {
        n = 3;
        cp = b[0] & 0x0F;
    } else if (b[0] >= 0xF0 && b[0] <= 0xF4) {
        n = 4;
        cp = b[0] & 0x07;
    } else {
        return std::string();
    }
    // Bytes beyond the character's length must be zero: 0x6261, "ab" packed together, is refused.
    for (uint32_t k = 1; k < 4; ++k) {
        if (k < n) {
            if ((b[k] & 0xC0) != 0x80) return std::string();
            cp = (cp << 6) | (b[k] & 0x3F);
        } else if (b[k] != 0) {
            return std::string();
        }
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return std::string();
    return std::string(reinterpret_cast<const char*>(b), n);
}

// Cursor up or down one line: the letter nearest the same x there.
void taCursorVertical(lv_obj_t* obj, TextareaExt* x, int dir) {
    settleFor(obj);
    lv_point_t p;
    labelLetterPos(x->label, taCursor(x), &p);
    auto* font = static_cast<const lv_font_t*>(getStyle(x->label, LV_PART_MAIN, PROP_TEXT_FONT).ptr);
    const lv_coord_t lineH = lv_font_get_line_height(font ? font : LV_FONT_DEFAULT) +
                             styleNum(x->label, PROP_TEXT_LINE_SPACE);
    if (dir < 0 && p.y < lineH / 2) return;  // already on the first line
    // Aims at the middle of the target line: with lines of 20 and the cursor at y 20, down looks
    // at 50 and up at 10.
    lv_point_t q{p.x, static_cast<lv_coord_t>(p.y + dir * lineH + lineH / 2)};
    const uint32_t to = labelLetterOn(x->label, &q);
    lv_point_t check;
    labelLetterPos(x->label, to, &check);
    // An answer on the cursor's own line means the text ends here, so the cursor keeps its place
    // and does not slide sideways.
    if (check.y == p.y) return;  // no line there
    taSetCursor(obj, x, to);
}

// The letter under a pointer's point.
uint32_t taLetterAt(lv_obj_t* obj, TextareaExt* x, lv_indev_t* indev) {
    settleFor(obj);
    lv_point_t p;
    lv_indev_get_point(indev, &p);
    const lv_area_t lcb = contentBox(x->label);
    // From screen to label coordinates; the label's box already carries the scroll.
    lv_point_t rel{static_cast<lv_coord_t>(p.x - lcb.x1), static_cast<lv_coord_t>(p.y - lcb.y1)};
    return labelLetterOn(x->label, &rel);
}

// Removes the selected letters, the cursor where they began. True when
// there was a selection.
bool taCutSelection(lv_obj_t* obj, TextareaExt* x) {
    if (!lv_textarea_text_is_selected(obj)) return false;
    // Read before the selection is cleared, and put in order since either end may be the smaller.
    const uint32_t s = lv_label_get_text_selection_start(x->label), e = lv_label_get_text_selection_end(x->label);
    const uint32_t lo = std::min(s, e), hi = std::max(s, e);
    lv_textarea_clear_selection(obj);
    taCut(obj, x, lo, hi - lo);
    taSetCursor(obj, x, lo);
    return true;
}

// Inserts typed text: a selection goes first (typing over it replaces it),
// then the hook decides; a refusal puts the text and the selection back.
// True when inserted.
bool taTypeOver(lv_obj_t* obj, TextareaExt* x, const char* txt) {
    // All of this must be saved before taCutSelection clears the selection and shortens the text.
    // `before` is a copy because the pointer returned leads into the live string.
    const uint32_t s = lv_label_get_text_selection_start(x->label), e = lv_label_get_text_selection_end(x->label);
    const std::string before = lv_textarea_get_text(obj);
    const uint32_t cursor = taCursor(x);
    if (!taCutSelection(obj, x)) return taInsert(obj, x, txt, true);
    // A refusal by the accepted characters counts like one by the hook: typing "a" over a selected
    // "12" with digits accepted restores "12" and its selection.
    if (taInsert(obj, x, txt, true)) return true;
    // The order matters: setting the text sends the cursor to the end, so the old position and the
    // selection have to follow it.
    lv_textarea_set_text(obj, before.c_str());
    taSetCursor(obj, x, cursor);
    lv_label_set_text_sel_start(x->label, s);
    lv_label_set_text_sel_end(x->label, e);
    return false;
}

void taKey(lv_obj_t* obj, TextareaExt* x, uint32_t key) {
    bool changed = false;
    // A key that moves the cursor ends the selection; one that deletes
    // deletes the selection.
    const bool moves = key == LV_KEY_RIGHT || key == LV_KEY_LEFT || key == LV_KEY_UP || key == LV_KEY_DOWN ||
                       key == LV_KEY_HOME || key == LV_KEY_END;
    // Before the switch, as the cursor branches there return at once.
    if (moves) lv_textarea_clear_selection(obj);
    // With a selection, both keys remove it and leave the neighbouring letters alone.
    if ((key == LV_KEY_BACKSPACE || key == LV_KEY_DEL) && taCutSelection(obj, x)) {
        lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
        return;
    }
    switch (key) {
    case LV_KEY_RIGHT: lv_textarea_cursor_right(obj); return;
    case LV_KEY_LEFT: lv_textarea_cursor_left(obj); return;
    case LV_KEY_UP: lv_textarea_cursor_up(obj); return;
    case LV_KEY_DOWN: lv_textarea_cursor_down(obj); return;
    case LV_KEY_HOME: taSetCursor(obj, x, 0); return;
    case LV_KEY_END: taSetCursor(obj, x, LV_TEXTAREA_CURSOR_LAST); return;
    case LV_KEY_ESC:
    case LV_KEY_NEXT:
    case LV_KEY_PREV: return;
    case LV_KEY_BACKSPACE: changed = taDelBefore(obj, x); break;
    case LV_KEY_DEL: changed = taDelAfter(obj, x); break;
    case LV_KEY_ENTER:
        // One-line mode reports READY and leaves the text as it is.
        if (x->oneLine) {
            lv_event_send(obj, LV_EVENT_READY, nullptr);
            return;
        }
        changed = taInsert(obj, x, "\n", true);
        break;
    default: {
        const std::string ch = keyChar(key);
        // Key codes that are no printable character end here without an event.
        if (ch.empty()) return;
        changed = taTypeOver(obj, x, ch.c_str());
        break;
    }
    }
    // Sent last, when text and cursor agree; a refused or empty edit leaves `changed` false.
    if (changed) lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
}

void taConstructor(const lv_obj_class_t*, lv_obj_t* obj) {
    TextareaExt* x = static_cast<TextareaExt*>(obj->ext.get());
    x->label = lv_label_create(obj);
    // Full width makes long text wrap inside the box; one-line mode replaces this setting.
    lv_obj_set_width(x->label, LV_PCT(100));
    lv_label_set_text(x->label, "");
}

// Timer and animation both carry the object's pointer and would otherwise outlive it.
void taDestructor(const lv_obj_class_t*, lv_obj_t* obj) {
    TextareaExt* x = static_cast<TextareaExt*>(obj->ext.get());
    taPwdTimerStop(x);
    lv_anim_del(obj, taCursorBlink);
}

void taEvent(const lv_obj_class_t* class_p, lv_event_t* e) {
    classEventBase(class_p, e);
    if (e->deleted) return;
    lv_obj_t* obj = e->current_target;
    // Events that bubble up from children such as the label are not the text area's own.
    if (e->target != obj) return;
    TextareaExt* x = static_cast<TextareaExt*>(obj->ext.get());
    switch (e->code) {
    case LV_EVENT_DRAW_MAIN: textareaDrawMain(obj, static_cast<lv_draw_ctx_t*>(e->param)); break;
    case LV_EVENT_DRAW_POST: textareaDrawPost(obj, static_cast<lv_draw_ctx_t*>(e->param)); break;
    case LV_EVENT_FOCUSED: taRestartBlink(obj, x); break;
    case LV_EVENT_DEFOCUSED:
        // The cursor is also reset to visible, ready for the next focus.
        lv_anim_del(obj, taCursorBlink);
        x->cursorShow = true;
        lv_obj_invalidate(obj);
        break;
    case LV_EVENT_STYLE_CHANGED:
        // The cursor's anim_time may have changed, and a running animation keeps its old time.
        if (obj->state & LV_STATE_FOCUSED) taRestartBlink(obj, x);
        break;
    case LV_EVENT_KEY:
        if (e->param != nullptr) taKey(obj, x, *static_cast<const uint32_t*>(e->param));
        break;
    case LV_EVENT_PRESSED:
    case LV_EVENT_PRESSING: {
        lv_indev_t* indev = pointerOf(e);
        // Once the press has become a scroll, it no longer moves the cursor or selects.
        if (indev == nullptr || indevScrollObj(indev) != nullptr) break;
        if (!x->clickPos && !x->textSel) break;
        const uint32_t at = taLetterAt(obj, x, indev);
        if (e->code == LV_EVENT_PRESSED) {
            if (x->textSel) {
                // The anchor stays put while the press moves; later PRESSING events select between
                // it and the letter under the pointer.
                x->selAnchor = at;
                lv_textarea_clear_selection(obj);
            }
            if (x->clickPos) taSetCursor(obj, x, at);
        } else if (x->textSel && x->selAnchor != LV_LABEL_TEXT_SELECTION_OFF && at != x->selAnchor) {
            // Sorted so that dragging backwards works: anchor 5 and letter 2 select from 2 to 5.
            lv_label_set_text_sel_start(x->label, std::min(at, x->selAnchor));
            lv_label_set_text_sel_end(x->label, std::max(at, x->selAnchor));
            if (x->clickPos) taSetCursor(obj, x, at);
        }
        break;
    }
    case LV_EVENT_RELEASED: x->selAnchor = LV_LABEL_TEXT_SELECTION_OFF; break;
    default: break;
    }
}

}  // namespace

// Takes the same path as a typed key, hook included, but sends no VALUE_CHANGED; the result tells
// whether the text changed.
bool textareaTypeText(lv_obj_t* ta, const char* txt) {
    TextareaExt* x = taOrWarn(ta, __func__);
    return x != nullptr && taTypeOver(ta, x, txt);
}

bool textareaCursorShown(const lv_obj_t* ta) {
    const TextareaExt* x = taExt(ta);
    return x != nullptr && (ta->state & LV_STATE_FOCUSED) && x->cursorShow;
}

}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

// The default height given here is also what lv_textarea_set_one_line goes back to.
const lv_obj_class_t lv_textarea_class = {
    &lv_obj_class, taConstructor, taDestructor, taEvent, 260, 130, ZEL_LV_CLASS_ATTR_TRUE, ZEL_LV_CLASS_ATTR_TRUE,
    "lv_textarea", makeTextareaExt,
};

lv_obj_t* lv_textarea_create(lv_obj_t* parent) { return objCreate(&lv_textarea_class, parent); }

// Replaces the text without the accepted characters, the maximum length or the hook, which apply
// to insertions only.
void lv_textarea_set_text(lv_obj_t* obj, const char* txt) {
    TextareaExt* x = taOrWarn(obj, __func__);
    if (x == nullptr) return;
    if (txt == nullptr) txt = "";
    if (x->pwdMode) {
        x->pwd = txt;
        taPwdShow(obj, x, 0, 0);
    } else {
        lv_label_set_text(x->label, txt);
    }
    taSetCursor(obj, x, LV_TEXTAREA_CURSOR_LAST);
}

// Gives the real text in password mode too. The pointer holds only until the next change.
const char* lv_textarea_get_text(const lv_obj_t* obj) {
    TextareaExt* x = taOrWarn(obj, __func__);
    return x ? taText(x).c_str() : "";
}

// `c` is packed like a KEY value, first byte lowest, and is not a code point. Newline, return and
// tab are taken separately because keyChar refuses them.
void lv_textarea_add_char(lv_obj_t* obj, uint32_t c) {
    TextareaExt* x = taOrWarn(obj, __func__);
    if (x == nullptr) return;
    const std::string ch = keyChar(c);
    if (c == '\n' || c == '\r' || c == '\t') {
        const char s[2] = {static_cast<char>(c), '\0'};
        taInsert(obj, x, s, x->preInputFlag);
    } else if (!ch.empty()) {
        taInsert(obj, x, ch.c_str(), x->preInputFlag);
    }
}

void lv_textarea_add_text(lv_obj_t* obj, const char* txt) {
    TextareaExt* x = taOrWarn(obj, __func__);
    if (x != nullptr) taInsert(obj, x, txt, x->preInputFlag);
}

void lv_textarea_del_char(lv_obj_t* obj) {
    TextareaExt* x = taOrWarn(obj, __func__);
    if (x != nullptr) taDelBefore(obj, x);
}

void lv_textarea_del_char_forward(lv_obj_t* obj) {
    TextareaExt* x = taOrWarn(obj, __func__);
    if (x != nullptr) taDelAfter(obj, x);
}

void lv_textarea_set_placeholder_text(lv_obj_t* obj, const char* txt) {
    TextareaExt* x = taOrWarn(obj, __func__);
    if (x == nullptr) return;
    x->placeholder = txt ? txt : "";
    lv_obj_invalidate(obj);
}

const char* lv_textarea_get_placeholder_text(lv_obj_t* obj) {
    TextareaExt* x = taOrWarn(obj, __func__);
    return x ? x->placeholder.c_str() : "";
}

// Null or an empty list lifts the filter. Text already present is not checked again.
void lv_textarea_set_accepted_chars(lv_obj_t* obj, const char* list) {
    TextareaExt* x = taOrWarn(obj, __func__);
    if (x != nullptr) x->accepted = list ? list : "";
}

const char* lv_textarea_get_accepted_chars(lv_obj_t* obj) {
    TextareaExt* x = taOrWarn(obj, __func__);
    // Null stands for no filter, so the result can be handed back to the setter.
    return x == nullptr || x->accepted.empty() ? nullptr : x->accepted.c_str();
}

// A longer text already present is kept; only later insertions are held back.
void lv_textarea_set_max_length(lv_obj_t* obj, uint32_t num) {
    TextareaExt* x = taOrWarn(obj, __func__);
    if (x != nullptr) x->maxLen = num;
}

uint32_t lv_textarea_get_max_length(lv_obj_t* obj) {
    TextareaExt* x = taOrWarn(obj, __func__);
    return x ? x->maxLen : 0;
}

void lv_textarea_set_password_mode(lv_obj_t* obj, bool en) {
    TextareaExt* x = taOrWarn(obj, __func__);
    if (x == nullptr || x->pwdMode == en) return;
    // Read before the switch and set again after it, so the cursor stays at the same letter.
    const uint32_t cur = taCursor(x);
    if (en) {
        // Copied before the flag is set, because from then on taText reads pwd instead of the
        // label.
        x->pwd = taText(x);
        x->pwdMode = true;
        taPwdShow(obj, x, 0, 0);
    } else {
        // A timer still pending would replace the clear text with bullets.
        taPwdTimerStop(x);
        std::string real;
        real.swap(x->pwd);
        x->pwdMode = false;
        lv_label_set_text(x->label, real.c_str());
    }
    taSetCursor(obj, x, cur);
}

bool lv_textarea_get_password_mode(const lv_obj_t* obj) {
    TextareaExt* x = taOrWarn(obj, __func__);
    return x && x->pwdMode;
}

void lv_textarea_set_password_show_time(lv_obj_t* obj, uint16_t time) {
    TextareaExt* x = taOrWarn(obj, __func__);
    if (x == nullptr) return;
    // A letter already in clear keeps the timer it was given, unless the new time is 0.
    x->pwdShowMs = time;
    // A letter shown now goes at once when no time is left for it.
    if (time == 0 && x->pwdTimer != nullptr) taPwdShow(obj, x, 0, 0);
}

uint16_t lv_textarea_get_password_show_time(lv_obj_t* obj) {
    TextareaExt* x = taOrWarn(obj, __func__);
    return x ? x->pwdShowMs : 0;
}

void lv_textarea_set_one_line(lv_obj_t* obj, bool en) {
    TextareaExt* x = taOrWarn(obj, __func__);
    if (x == nullptr || x->oneLine == en) return;
    x->oneLine = en;
    if (en) {
        // A label as wide as its text does not wrap but runs on and is scrolled. The minimum width
        // still makes a short text's label fill the box.
        lv_obj_set_width(x->label, LV_SIZE_CONTENT);
        lv_obj_set_style_min_width(x->label, LV_PCT(100), 0);
        lv_obj_set_height(obj, LV_SIZE_CONTENT);
        lv_obj_scroll_to(obj, 0, 0, LV_ANIM_OFF);
    } else {
        lv_obj_set_width(x->label, LV_PCT(100));
        lv_obj_set_style_min_width(x->label, 0, 0);
        // Goes back to the class default; a height the caller had set before one-line mode is not
        // remembered.
        lv_obj_set_height(obj, lv_textarea_class.height_def);
    }
    // The new width moves the letters, so the cursor is brought into view again.
    taScrollToCursor(obj, x);
}

bool lv_textarea_get_one_line(const lv_obj_t* obj) {
    TextareaExt* x = taOrWarn(obj, __func__);
    return x && x->oneLine;
}

void lv_textarea_set_cursor_pos(lv_obj_t* obj, int32_t pos) {
    TextareaExt* x = taOrWarn(obj, __func__);
    if (x == nullptr) return;
    // Negative counts from the end (LV_TEXTAREA_CURSOR_LAST: the end).
    const uint32_t len = taLen(x);
    // With 5 letters, -1 gives 5, -2 gives 4 and -9 gives 0. The sum is taken in 64 bits so that
    // it cannot wrap.
    uint32_t p = pos < 0 ? static_cast<uint32_t>(std::max<int64_t>(0, static_cast<int64_t>(len) + pos + 1))
                         : static_cast<uint32_t>(pos);
    taSetCursor(obj, x, p);
}

uint32_t lv_textarea_get_cursor_pos(const lv_obj_t* obj) {
    TextareaExt* x = taOrWarn(obj, __func__);
    return x ? taCursor(x) : 0;
}

void lv_textarea_set_cursor_click_pos(lv_obj_t* obj, bool en) {
    TextareaExt* x = taOrWarn(obj, __func__);
    if (x != nullptr) x->clickPos = en;
}

bool lv_textarea_get_cursor_click_pos(lv_obj_t* obj) {
    TextareaExt* x = taOrWarn(obj, __func__);
    return x && x->clickPos;
}

void lv_textarea_set_text_selection(lv_obj_t* obj, bool en) {
    TextareaExt* x = taOrWarn(obj, __func__);
    if (x == nullptr) return;
    x->textSel = en;
    // Without this a selection could stay that the pointer can no longer change.
    if (!en) lv_textarea_clear_selection(obj);
}

bool lv_textarea_get_text_selection(lv_obj_t* obj) {
    TextareaExt* x = taOrWarn(obj, __func__);
    return x && x->textSel;
}

bool lv_textarea_text_is_selected(const lv_obj_t* obj) {
    TextareaExt* x = taOrWarn(obj, __func__);
    if (x == nullptr) return false;
    const uint32_t s = lv_label_get_text_selection_start(x->label), e = lv_label_get_text_selection_end(x->label);
    // Equal ends enclose no letters and count as no selection.
    return s != LV_LABEL_TEXT_SELECTION_OFF && e != LV_LABEL_TEXT_SELECTION_OFF && s != e;
}

void lv_textarea_clear_selection(lv_obj_t* obj) {
    TextareaExt* x = taOrWarn(obj, __func__);
    if (x == nullptr) return;
    lv_label_set_text_sel_start(x->label, LV_LABEL_TEXT_SELECTION_OFF);
    lv_label_set_text_sel_end(x->label, LV_LABEL_TEXT_SELECTION_OFF);
}

void lv_textarea_cursor_right(lv_obj_t* obj) {
    TextareaExt* x = taOrWarn(obj, __func__);
    if (x != nullptr) taSetCursor(obj, x, taCursor(x) + 1);
}

void lv_textarea_cursor_left(lv_obj_t* obj) {
    TextareaExt* x = taOrWarn(obj, __func__);
    // The position is unsigned, so 0 must not be lowered.
    if (x != nullptr && taCursor(x) > 0) taSetCursor(obj, x, taCursor(x) - 1);
}

void lv_textarea_cursor_down(lv_obj_t* obj) {
    TextareaExt* x = taOrWarn(obj, __func__);
    if (x != nullptr) taCursorVertical(obj, x, 1);
}

void lv_textarea_cursor_up(lv_obj_t* obj) {
    TextareaExt* x = taOrWarn(obj, __func__);
    if (x != nullptr) taCursorVertical(obj, x, -1);
}

// In password mode this label holds the bullets, not the text.
lv_obj_t* lv_textarea_get_label(const lv_obj_t* obj) {
    TextareaExt* x = taOrWarn(obj, __func__);
    return x ? x->label : nullptr;
}

// Null removes the hook.
void lv_textarea_set_pre_input_cb(lv_obj_t* obj, zel_lv_textarea_pre_input_cb_t cb) {
    TextareaExt* x = taOrWarn(obj, __func__);
    if (x != nullptr) x->preInput = cb;
}

zel_lv_textarea_pre_input_cb_t lv_textarea_get_pre_input_cb(const lv_obj_t* obj) {
    TextareaExt* x = taOrWarn(obj, __func__);
    return x ? x->preInput : nullptr;
}

void lv_textarea_set_pre_input_flag(lv_obj_t* obj, bool en) {
    TextareaExt* x = taOrWarn(obj, __func__);
    if (x != nullptr) x->preInputFlag = en;
}

bool lv_textarea_get_pre_input_flag(const lv_obj_t* obj) {
    TextareaExt* x = taOrWarn(obj, __func__);
    return x && x->preInputFlag;
}

}  // extern "C"
