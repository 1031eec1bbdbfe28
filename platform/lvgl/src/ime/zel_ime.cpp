// The on-screen input method: one default object with a key area (child 0)
// and a candidate area (child 1), keyboard modes, and typing into the
// attached text area through its pre-input hook. Showing, hiding and
// placing it are the callers'. In pinyin mode letters collect in a syllable
// buffer and the candidate area offers the characters read that way.
#include "lv_internal.h"
#include "indev/lv_indev_internal.h"
#include "widgets/lv_textarea_internal.h"
#include "ime/zel_ime_internal.h"

#include <cctype>
#include <string>
#include <vector>

namespace zel::lv {
namespace {

// Turns button presses into text, cursor moves or events on the attached text area, with the state
// held in the one global g_ime. A press in the key area reaches onKey, which offers it first to
// the custom handler, then to the mode switch, then to pinyinKey, and last acts on the text area
// itself. Letters taken by pinyinKey go through lookUpLetters to showCandidates, and a press on a
// candidate comes back through onCandidate and commitPinyin. Maps, fonts, mode and pinyin source
// may be set before the object exists: they wait in g_ime until zel_ime_get_def builds the areas.
constexpr uint16_t kKey = LV_BTNMATRIX_CTRL_CLICK_TRIG | LV_BTNMATRIX_CTRL_NO_REPEAT;
constexpr int kSpecialKeys = 8;
// Candidates per page of the candidate area.
constexpr size_t kCandidatesPerPage = 8;
// Longer than any syllable; letters beyond it are not collected.
constexpr size_t kMaxPinyinLetters = 16;
// What a candidate-area button stands for besides a candidate's index.
constexpr int kCandPrev = -1;
constexpr int kCandNext = -2;
// The three marks are negative so that none can equal a candidate's index, which starts at 0.
constexpr int kCandLetters = -3;

struct Ime {
    ObjRef obj{nullptr};
    ObjRef ta{nullptr};
    // 0 lower case, 1 upper case, 2 numbers, 3 pinyin, 4 symbols, 5 the caller's custom map.
    uint8_t mode = 0;
    const char** customMap = nullptr;
    const uint16_t* customCtrl = nullptr;
    // Returning true uses up the key, and onKey then does nothing more with it.
    bool (*handler)(const char* key) = nullptr;
    // The label is what the button shows and the text is what it types; the two may differ.
    std::string specialLabel[kSpecialKeys];
    std::string specialText[kSpecialKeys];
    bool specialShown[kSpecialKeys] = {};
    bool openOnce = false;
    // Font of the candidate area, while fontEn is that of the key area. Null means none was set,
    // and the area keeps the font it was created with.
    const lv_font_t* font = nullptr;
    const lv_font_t* fontEn = nullptr;
    const char* (*pinyin)(unsigned code) = nullptr;
    // The map in use and what each of its buttons types.
    std::vector<std::string> texts;
    // Pointers into label strings stored elsewhere, so those strings must stay in place as long as
    // this map is in use.
    std::vector<const char*> map;
    std::vector<uint16_t> ctrl;
    // Pinyin: the letters typed, the codes they read, the page shown, and
    // the candidate area's map with what each button stands for.
    std::string letters;
    std::vector<uint16_t> codes;
    size_t page = 0;
    std::vector<std::string> candLabels;
    std::vector<const char*> candMap;
    std::vector<uint16_t> candCtrl;
    // Runs parallel to candLabels and candCtrl, one entry per button; 0 or more is an index into
    // codes.
    std::vector<int> candKind;
};
Ime g_ime;

const char* const kLower[] = {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p", "\n",
                              "a", "s", "d", "f", "g", "h", "j", "k", "l", "\n",
                              "ABC", "z", "x", "c", "v", "b", "n", "m", LV_SYMBOL_BACKSPACE, "\n",
                              "#+=", "123", "PY", LV_SYMBOL_LEFT, " ", LV_SYMBOL_RIGHT, LV_SYMBOL_OK, LV_SYMBOL_CLOSE, ""};
const char* const kUpper[] = {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "\n",
                              "A", "S", "D", "F", "G", "H", "J", "K", "L", "\n",
                              "abc", "Z", "X", "C", "V", "B", "N", "M", LV_SYMBOL_BACKSPACE, "\n",
                              "#+=", "123", "PY", LV_SYMBOL_LEFT, " ", LV_SYMBOL_RIGHT, LV_SYMBOL_OK, LV_SYMBOL_CLOSE, ""};
const char* const kPinyin[] = {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p", "\n",
                               "a", "s", "d", "f", "g", "h", "j", "k", "l", "\n",
                               "ABC", "z", "x", "c", "v", "b", "n", "m", LV_SYMBOL_BACKSPACE, "\n",
                               "#+=", "123", "abc", LV_SYMBOL_LEFT, " ", LV_SYMBOL_RIGHT, LV_SYMBOL_OK, LV_SYMBOL_CLOSE, ""};
const char* const kNumber[] = {"1", "2", "3", LV_SYMBOL_BACKSPACE, "\n", "4", "5", "6", "-", "\n",
                               "7", "8", "9", ".", "\n", "abc", LV_SYMBOL_LEFT, "0", LV_SYMBOL_RIGHT,
                               LV_SYMBOL_OK, LV_SYMBOL_CLOSE, ""};
// The eight null entries are the slots of the special keys, filled in order by buildMap: the first
// null is special key 0.
const char* const kSymbols[] = {"!", "@", "#", "$", "%", "&", "*", "(", ")", "\n",
                                "+", "-", "=", "/", ":", ";", ",", ".", "?", "\n",
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                LV_SYMBOL_BACKSPACE, "\n",
                                "abc", "123", LV_SYMBOL_LEFT, " ", LV_SYMBOL_RIGHT, LV_SYMBOL_OK, LV_SYMBOL_CLOSE, ""};

lv_obj_t* keysOf() { return g_ime.obj.usable() ? lv_obj_get_child(g_ime.obj.obj, 0) : nullptr; }
lv_obj_t* candsOf() { return g_ime.obj.usable() ? lv_obj_get_child(g_ime.obj.obj, 1) : nullptr; }

// A custom mode without a map falls back to lower case, but g_ime.mode stays 5, so a map supplied
// later takes effect at once.
uint8_t effectiveMode() { return (g_ime.mode == 5 && g_ime.customMap == nullptr) ? 0 : g_ime.mode; }
// Without a source the pinyin layout still shows, and its letters are typed directly.
bool collectsPinyin() { return effectiveMode() == 3 && g_ime.pinyin != nullptr; }

bool isMarker(const char* t) { return t[0] == '\n' && t[1] == '\0'; }

// Copies a stock map into the IME's own arrays (the special keys of the
// symbols map filled in), with the key controls.
void buildMap(const char* const* src) {
    g_ime.texts.clear();
    g_ime.map.clear();
    g_ime.ctrl.clear();
    std::vector<std::string> labels;
    int special = 0;
    // Null is a special-key slot and must be tested before the entry is read; the empty string
    // ends the map.
    for (size_t i = 0; src[i] == nullptr || src[i][0] != '\0'; ++i) {
        if (src[i] == nullptr) {
            // Indexes the special-key arrays, so a stock map may hold at most kSpecialKeys nulls.
            const int n = special++;
            // A hidden key is labelled with a space because an empty label would end the map
            // there.
            labels.push_back(g_ime.specialShown[n] ? g_ime.specialLabel[n] : " ");
            g_ime.texts.push_back(g_ime.specialShown[n] ? g_ime.specialText[n] : "");
            g_ime.ctrl.push_back(g_ime.specialShown[n] ? kKey : static_cast<uint16_t>(kKey | LV_BTNMATRIX_CTRL_HIDDEN));
            continue;
        }
        labels.push_back(src[i]);
        // A row break is no button, so it gets a label but no text or control entry. This keeps
        // texts indexed by button id: in kLower "a" is map entry 11 but button 10, and texts[10]
        // is "a".
        if (isMarker(src[i])) continue;
        g_ime.texts.push_back(src[i]);
        // Backspace goes without the no-repeat control, so holding it keeps deleting.
        g_ime.ctrl.push_back(std::string(src[i]) == LV_SYMBOL_BACKSPACE ? 0 : kKey);
    }
    // The labels live in `texts`' neighbour storage: keep them in one list.
    static std::vector<std::string> s_labels;
    // Pointers are taken only once the list has stopped growing, since growth can move the strings
    // and short ones keep their characters inside the object. The assignment frees the previous
    // map's labels, so the new map has to be given to the key area right after this call.
    s_labels = std::move(labels);
    for (const std::string& l : s_labels) g_ime.map.push_back(l.c_str());
    g_ime.map.push_back("");
}

void applyMode() {
    lv_obj_t* keys = keysOf();
    // With no key area yet the mode is merely remembered; zel_ime_get_def calls this again once
    // the area exists.
    if (keys == nullptr) return;
    const uint8_t m = effectiveMode();
    if (m == 5) {
        // The caller's array is used in place and applied again on later mode changes, so it must
        // outlive its use here.
        lv_btnmatrix_set_map(keys, g_ime.customMap);
        if (g_ime.customCtrl != nullptr) lv_btnmatrix_set_ctrl_map(keys, g_ime.customCtrl);
        g_ime.texts.clear();
        // A custom button types its own label, so the texts are read back from the key area by
        // button id.
        for (uint16_t i = 0; i < lv_btnmatrix_get_btn_count(keys); ++i)
            g_ime.texts.push_back(lv_btnmatrix_get_btn_text(keys, i));
        return;
    }
    buildMap(m == 1 ? kUpper : m == 2 ? kNumber : m == 3 ? kPinyin : m == 4 ? kSymbols : kLower);
    // The map goes first because the control array is matched to its buttons, one entry each.
    lv_btnmatrix_set_map(keys, g_ime.map.data());
    lv_btnmatrix_set_ctrl_map(keys, g_ime.ctrl.data());
    lv_obj_invalidate(keys);
}

// Shows the page of candidates (the letters first, then previous, the
// candidates and next), or hides the area while there are none. The shown
// area joins the key area's group and leaves it when hidden.
void showCandidates() {
    lv_obj_t* cands = candsOf();
    lv_obj_t* keys = keysOf();
    if (cands == nullptr) return;
    // Rounds up: 17 codes give (17 + 7) / 8 = 3 pages, the last holding only index 16. A page
    // number past the end is pulled back to the last page.
    const size_t pages = (g_ime.codes.size() + kCandidatesPerPage - 1) / kCandidatesPerPage;
    if (g_ime.page >= pages) g_ime.page = pages == 0 ? 0 : pages - 1;
    g_ime.candLabels.clear();
    g_ime.candKind.clear();
    g_ime.candCtrl.clear();
    g_ime.candMap.clear();
    if (g_ime.codes.empty()) {
        // Leaving the group keeps focus from landing on a hidden area; the keys then take back the
        // full height.
        lv_group_remove_obj(cands);
        lv_obj_add_flag(cands, LV_OBJ_FLAG_HIDDEN);
        lv_obj_set_size(keys, LV_PCT(100), LV_PCT(100));
        lv_obj_invalidate(g_ime.obj.obj);
        return;
    }
    auto push = [](std::string label, int kind, uint16_t ctrl) {
        g_ime.candLabels.push_back(std::move(label));
        g_ime.candKind.push_back(kind);
        g_ime.candCtrl.push_back(ctrl);
    };
    // Disabled because it only displays what was typed. It is button 0, and since this map has no
    // row breaks, button ids match candKind directly.
    push(g_ime.letters, kCandLetters, LV_BTNMATRIX_CTRL_DISABLED);
    // This button shifts the ids after it, which is why candKind is needed: on page 1, button 0 is
    // the letters, button 1 is "<" and button 2 is normally codes[8].
    if (g_ime.page > 0) push("<", kCandPrev, kKey);
    const size_t first = g_ime.page * kCandidatesPerPage;
    for (size_t i = first; i < g_ime.codes.size() && i < first + kCandidatesPerPage; ++i) {
        std::string text = ime::gb2312ToUtf8(g_ime.codes[i]);
        // A code without a UTF-8 form is left out, so a page can show fewer than eight candidates.
        if (!text.empty()) push(std::move(text), static_cast<int>(i), kKey);
    }
    if (g_ime.page + 1 < pages) push(">", kCandNext, kKey);
    // Done after the last push for the same reason as in buildMap: a growing vector may move its
    // strings.
    for (const std::string& l : g_ime.candLabels) g_ime.candMap.push_back(l.c_str());
    g_ime.candMap.push_back("");
    lv_btnmatrix_set_map(cands, g_ime.candMap.data());
    lv_btnmatrix_set_ctrl_map(cands, g_ime.candCtrl.data());
    lv_obj_set_size(cands, LV_PCT(100), LV_PCT(20));
    lv_obj_align(cands, LV_ALIGN_TOP_MID, 0, 0);
    lv_obj_set_size(keys, LV_PCT(100), LV_PCT(80));
    lv_obj_align(keys, LV_ALIGN_BOTTOM_MID, 0, 0);
    lv_obj_clear_flag(cands, LV_OBJ_FLAG_HIDDEN);
    lv_group_t* group = lv_obj_get_group(keys);
    // Reached on each refresh, so an area that already has a group is not added again.
    if (group != nullptr && lv_obj_get_group(cands) == nullptr) lv_group_add_obj(group, cands);
    lv_obj_invalidate(g_ime.obj.obj);
}

// Looks the letters up again and shows the first page.
void lookUpLetters() {
    // The codes are copied, so a later rebuild of the syllable index does not disturb the page on
    // show. When pinyin is not being collected the list is empty, which hides the area.
    g_ime.codes = collectsPinyin() ? ime::pinyinCodes(g_ime.pinyin, g_ime.letters) : std::vector<uint16_t>{};
    g_ime.page = 0;
    showCandidates();
}

void clearLetters() {
    // Nothing typed and nothing offered means the layout is already right, so the refresh is
    // skipped.
    if (g_ime.letters.empty() && g_ime.codes.empty()) return;
    g_ime.letters.clear();
    lookUpLetters();
}

// Types a candidate or the letters themselves; the buffer empties only when
// the text area took the text.
void commitPinyin(lv_obj_t* ta, const std::string& text) {
    // `text` may refer to g_ime.letters or to an entry of candLabels, both of which clearLetters
    // empties, so it must not be read after that call.
    if (textareaTypeText(ta, text.c_str())) clearLetters();
}

bool isLetter(const std::string& key) {
    // The length test rules out labels such as "abc" and multi-byte symbols; the cast keeps bytes
    // above 0x7F valid for isalpha.
    return key.size() == 1 && std::isalpha(static_cast<unsigned char>(key[0]));
}

// A key of the pinyin map while a source is set; false when it is not a
// pinyin matter and is handled as in the other modes.
bool pinyinKey(lv_obj_t* ta, const std::string& label) {
    if (isLetter(label)) {
        if (g_ime.letters.size() < kMaxPinyinLetters) {
            g_ime.letters += label;
            lookUpLetters();
        }
        // A letter beyond the limit is swallowed too, so it does not slip into the text area past
        // the buffer.
        return true;
    }
    // With nothing buffered, space, backspace and OK keep their ordinary meaning.
    if (g_ime.letters.empty()) return false;
    if (label == " ") {
        // Space takes the first candidate of the whole list, whichever page is showing, or the
        // bare letters when no syllable matches.
        commitPinyin(ta, g_ime.codes.empty() ? g_ime.letters : ime::gb2312ToUtf8(g_ime.codes.front()));
    } else if (label == LV_SYMBOL_BACKSPACE) {
        // Removing the last letter leaves an empty lookup, which hides the candidate area.
        g_ime.letters.pop_back();
        lookUpLetters();
    } else if (label == LV_SYMBOL_OK) {
        // Types the letters as Latin text. The press is used up here, so the OK branch in onKey
        // does not run.
        commitPinyin(ta, g_ime.letters);
    } else {
        // Close drops the letters and still lets onKey send the cancel event; the cursor keys pass
        // through with the buffer kept.
        if (label == LV_SYMBOL_CLOSE) clearLetters();
        return false;
    }
    return true;
}

void onCandidate(lv_event_t* e) {
    lv_obj_t* cands = lv_event_get_target(e);
    const uint16_t id = lv_btnmatrix_get_selected_btn(cands);
    if (id == LV_BTNMATRIX_BTN_NONE || id >= g_ime.candKind.size()) return;
    const int kind = g_ime.candKind[id];
    if (kind == kCandLetters) return;
    zel_lv_key_beep();
    if (kind == kCandPrev || kind == kCandNext) {
        // Neither step can leave the range, because "<" is offered only after the first page and
        // ">" only before the last.
        g_ime.page = kind == kCandPrev ? g_ime.page - 1 : g_ime.page + 1;
        showCandidates();
        return;
    }
    if (!g_ime.ta.usable()) return;
    commitPinyin(g_ime.ta.obj, g_ime.candLabels[id]);
}

void onKey(lv_event_t* e) {
    lv_obj_t* keys = lv_event_get_target(e);
    const uint16_t id = lv_btnmatrix_get_selected_btn(keys);
    if (id == LV_BTNMATRIX_BTN_NONE || id >= g_ime.texts.size()) return;
    // Both strings are copied because the handler or a mode switch below can rebuild the map and
    // free the originals.
    const std::string key = g_ime.texts[id];
    const std::string label = lv_btnmatrix_get_btn_text(keys, id) ? lv_btnmatrix_get_btn_text(keys, id) : "";
    zel_lv_key_beep();
    // Asked before the mode keys, so a handler can take over those as well. It gets the label, not
    // the text the key types.
    if (g_ime.handler != nullptr && g_ime.handler(label.c_str())) return;
    if (label == "abc" || label == "ABC" || label == "123" || label == "PY" || label == "#+=") {
        // The label decides, so a custom or special key labelled "123" switches mode too.
        zel_ime_set_mode(label == "abc" ? 0 : label == "ABC" ? 1 : label == "123" ? 2 : label == "PY" ? 3 : 4);
        return;
    }
    if (!g_ime.ta.usable()) return;
    lv_obj_t* ta = g_ime.ta.obj;
    // A password field takes the letters as they are: composing them would
    // show them in the candidate area.
    if (collectsPinyin() && !lv_textarea_get_password_mode(ta) && pinyinKey(ta, label)) return;
    if (label == LV_SYMBOL_OK) {
        // OK changes no text; the event only tells the text area's listeners that input is
        // confirmed.
        lv_event_send(ta, LV_EVENT_VALUE_CHANGED, nullptr);
    } else if (label == LV_SYMBOL_CLOSE) {
        lv_event_send(ta, LV_EVENT_CANCEL, nullptr);
    } else if (label == LV_SYMBOL_BACKSPACE) {
        lv_textarea_del_char(ta);
    } else if (label == LV_SYMBOL_LEFT) {
        lv_textarea_cursor_left(ta);
    } else if (label == LV_SYMBOL_RIGHT) {
        lv_textarea_cursor_right(ta);
    } else if (!key.empty()) {
        // Uses the key's text, not its label, so a special key can show one thing and type
        // another. A hidden slot has empty text and types nothing.
        textareaTypeText(ta, key.c_str());
    }
}

void onObjDeletedIme(lv_obj_t* obj) {
    // Drops whichever reference names the deleted object; without an IME object the next
    // zel_ime_get_def builds a new one.
    if (g_ime.ta.obj == obj) g_ime.ta = ObjRef(nullptr);
    if (g_ime.obj.obj == obj) g_ime.obj = ObjRef(nullptr);
}

// Only direct children count: the container itself and null give false.
bool isImeArea(const lv_obj_t* o) { return o != nullptr && g_ime.obj.usable() && o->parent == g_ime.obj.obj; }

// A focus move between the attached text area and the IME's own areas
// leaves the text area focused: it gets neither DEFOCUSED nor FOCUSED.
bool imeFocusFilter(lv_obj_t* obj, lv_event_code_t, lv_obj_t* other) {
    if (!g_ime.ta.usable() || obj != g_ime.ta.obj) return true;
    return !isImeArea(other);
}

lv_obj_t* makeArea(lv_obj_t* parent, bool candidates) {
    lv_obj_t* a = lv_btnmatrix_create(parent);
    themeApplyIme(a, candidates);
    // A tap on a button must not move focus away from the text area being typed into.
    lv_obj_clear_flag(a, LV_OBJ_FLAG_CLICK_FOCUSABLE);
    return a;
}

}  // namespace

// The qualified name is needed: a bare isImeArea would find this function itself and recurse
// without end.
bool ime::isImeArea(const lv_obj_t* obj) { return zel::lv::isImeArea(obj); }

}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

lv_obj_t* zel_ime_get_def(void) {
    // Created on first use and shared afterwards. The new object starts hidden, and the result is
    // null when there is no active screen.
    if (g_ime.obj.usable()) return g_ime.obj.obj;
    addDeleteHook(onObjDeletedIme);
    setFocusFilter(imeFocusFilter);
    lv_obj_t* scr = lv_scr_act();
    if (scr == nullptr) return nullptr;
    // The areas are group-default classes; they join no group here.
    lv_group_t* def = lv_group_get_default();
    lv_group_set_default(nullptr);
    lv_obj_t* ime = lv_obj_create(scr);
    lv_obj_clear_flag(ime, LV_OBJ_FLAG_CLICK_FOCUSABLE);
    lv_obj_add_flag(ime, LV_OBJ_FLAG_HIDDEN);
    lv_obj_set_size(ime, lv_disp_get_hor_res(nullptr), lv_disp_get_ver_res(nullptr) / 2);
    lv_obj_align(ime, LV_ALIGN_BOTTOM_MID, 0, 0);
    // Creation order matters: the key area must become child 0 and the candidate area child 1,
    // since other functions find them by index.
    lv_obj_t* keys = makeArea(ime, false);
    lv_obj_set_size(keys, LV_PCT(100), LV_PCT(100));
    lv_obj_t* cands = makeArea(ime, true);
    lv_obj_add_flag(cands, LV_OBJ_FLAG_HIDDEN);
    // Restored only after both areas exist, so that neither joins the caller's default group.
    lv_group_set_default(def);
    lv_obj_add_event_cb(keys, onKey, LV_EVENT_VALUE_CHANGED, nullptr);
    lv_obj_add_event_cb(cands, onCandidate, LV_EVENT_VALUE_CHANGED, nullptr);
    if (g_ime.fontEn != nullptr) lv_obj_set_style_text_font(keys, g_ime.fontEn, LV_PART_ITEMS);
    if (g_ime.font != nullptr) lv_obj_set_style_text_font(cands, g_ime.font, LV_PART_ITEMS);
    // Must come before applyMode, which finds the key area through this reference.
    g_ime.obj = ObjRef(ime);
    applyMode();
    return ime;
}

void zel_ime_set_ta(lv_obj_t* ta) {
    if (ta != nullptr && !lv_obj_has_class(ta, &lv_textarea_class)) {
        ZEL_LV_LOG_WARN("%s", "not a text area");
        return;
    }
    addDeleteHook(onObjDeletedIme);
    // Compared before the reference is replaced: letters meant for another text area are dropped,
    // while setting the same one again keeps them. Null detaches.
    if (ta != zel_ime_get_ta()) clearLetters();
    g_ime.ta = ObjRef(ta);
}

lv_obj_t* zel_ime_get_ta(void) { return g_ime.ta.usable() ? g_ime.ta.obj : nullptr; }

void zel_ime_set_mode(uint8_t mode) {
    // Numbers above 5 select lower case.
    g_ime.mode = mode <= 5 ? mode : 0;
    g_ime.letters.clear();
    applyMode();
    lookUpLetters();
}

void zel_ime_del_def(void) {
    if (!g_ime.obj.usable()) return;
    lv_obj_t* ime = g_ime.obj.obj;
    // Sent while the IME still exists. A listener may delete the IME in response, so it is checked
    // again before being deleted here.
    if (g_ime.ta.usable()) lv_event_send(g_ime.ta.obj, LV_EVENT_CANCEL, nullptr);
    if (ObjRef(ime).usable() && g_ime.obj.obj == ime) lv_obj_del(ime);
    g_ime.obj = ObjRef(nullptr);
    // The lists are emptied directly, as there is no area left to refresh. Mode, maps, fonts and
    // text area stay for the next zel_ime_get_def.
    g_ime.letters.clear();
    g_ime.codes.clear();
}

void zel_ime_group_add(lv_group_t* group) {
    lv_obj_t* keys = keysOf();
    if (group == nullptr || keys == nullptr) return;
    lv_group_add_obj(group, keys);
    lv_obj_t* cands = candsOf();
    // A hidden candidate area is left out; showCandidates adds it to the key area's group when it
    // appears.
    if (!lv_obj_has_flag(cands, LV_OBJ_FLAG_HIDDEN) && lv_obj_get_group(cands) == nullptr) lv_group_add_obj(group, cands);
    lv_group_focus_obj(keys);
    // In editing mode an encoder moves between the buttons instead of to the next object in the
    // group.
    lv_group_set_editing(group, true);
}

void zel_ime_group_remove(void) {
    lv_obj_t* keys = keysOf();
    if (keys == nullptr) return;
    lv_group_remove_obj(keys);
    lv_group_remove_obj(lv_obj_get_child(g_ime.obj.obj, 1));
}

void zel_ime_set_special_key(const char* label, const char* text, int n) {
    if (n < 0 || n >= kSpecialKeys) return;
    g_ime.specialShown[n] = label != nullptr;
    g_ime.specialLabel[n] = label ? label : "";
    // Without a text the key types its label. A null label hides the key, whatever the text.
    g_ime.specialText[n] = text ? text : (label ? label : "");
    // In other modes the values just wait until buildMap next builds the symbols map.
    if (g_ime.mode == 4) applyMode();
}

void init_custom_map(const char** map) {
    g_ime.customMap = map;
    // Tests the requested mode, not the effective one, so a map that arrives after mode 5 was
    // chosen replaces the lower-case fallback.
    if (g_ime.mode == 5) applyMode();
}

void init_custom_map_ctrl(const uint16_t* ctrl) {
    g_ime.customCtrl = ctrl;
    if (g_ime.mode == 5) applyMode();
}

void init_custom_handler(bool (*handler)(const char* key)) { g_ime.handler = handler; }

void set_open_ime_once(bool en) { g_ime.openOnce = en; }

bool get_open_ime_once(void) { return g_ime.openOnce; }

void zel_fnt_set_def(const lv_font_t* font) {
    // Null selects the default font. The choice is kept so that an IME created later gets it too.
    g_ime.font = font ? font : LV_FONT_DEFAULT;
    if (g_ime.obj.usable()) lv_obj_set_style_text_font(lv_obj_get_child(g_ime.obj.obj, 1), g_ime.font, LV_PART_ITEMS);
}

void zel_fnt_set_def_en(const lv_font_t* font) {
    g_ime.fontEn = font ? font : LV_FONT_DEFAULT;
    if (lv_obj_t* keys = keysOf()) lv_obj_set_style_text_font(keys, g_ime.fontEn, LV_PART_ITEMS);
}

void zel_ime_set_pinyin_source(const char* (*source)(unsigned code)) {
    g_ime.pinyin = source;
    // The buffered letters were looked up in the old source, so they are dropped and the candidate
    // area closes. A null source turns composing off.
    g_ime.letters.clear();
    lookUpLetters();
}

}  // extern "C"
