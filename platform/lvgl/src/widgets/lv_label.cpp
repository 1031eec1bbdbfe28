// The label: a text laid out with the main part's font, sized to it unless
// given a size, wrapped in its width unless it scrolls.
#include "widgets/lv_label_internal.h"

#include <algorithm>
#include <cstring>

#include "font/lv_font_internal.h"

namespace zel::lv {
namespace {

// Keeps a label's text, long mode, recolour flag and selection, measures the text for layout, and
// converts between letter indexes and positions. Text and mode changes end in labelChanged, which
// refreshes the size, redraws and restarts scrolling. Measuring and hit testing share
// labelTextStyle, labelFlagsOf and labelBreakWidth, so they break lines by the same rules. Callers
// count in letters while the stored text is UTF-8 bytes, so indexes are converted on the way in
// and out.
ObjExt* makeLabelExt() { return new LabelExt; }

void labelConstructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_CLICKABLE);
}

struct LabelTextStyle {
    const lv_font_t* font;
    lv_coord_t letter;
    lv_coord_t line;
};

LabelTextStyle labelTextStyle(const lv_obj_t* obj) {
    auto* font = static_cast<const lv_font_t*>(getStyle(obj, LV_PART_MAIN, PROP_TEXT_FONT).ptr);
    return {font ? font : LV_FONT_DEFAULT, styleNum(obj, PROP_TEXT_LETTER_SPACE), styleNum(obj, PROP_TEXT_LINE_SPACE)};
}

// The flags are worked out afresh on each call from the mode, the recolour setting and the width
// style, so there is no stored copy to keep in step.
lv_text_flag_t labelFlagsOf(const lv_obj_t* obj, const LabelExt* l) {
    lv_text_flag_t f = LV_TEXT_FLAG_NONE;
    if (l->recolor) f |= LV_TEXT_FLAG_RECOLOR;
    if (l->long_mode == LV_LABEL_LONG_SCROLL || l->long_mode == LV_LABEL_LONG_SCROLL_CIRCULAR) f |= LV_TEXT_FLAG_EXPAND;
    // The text sets the width only while the width style asks for content size and w_layout is not
    // set on the object.
    if (styleNum(obj, PROP_WIDTH) == LV_SIZE_CONTENT && !obj->w_layout) f |= LV_TEXT_FLAG_FIT;
    return f;
}

// The width lines break in: none while the text sets the width or scrolls.
lv_coord_t labelBreakWidth(const lv_obj_t* obj, lv_text_flag_t f) {
    if (f & (LV_TEXT_FLAG_EXPAND | LV_TEXT_FLAG_FIT)) return LV_COORD_MAX;
    return contentWidthFor(obj);
}

void labelEvent(const lv_obj_class_t* class_p, lv_event_t* e) {
    classEventBase(class_p, e);
    if (e->deleted) return;
    switch (e->code) {
    case LV_EVENT_DRAW_MAIN: labelDrawMain(e->current_target, static_cast<lv_draw_ctx_t*>(e->param)); return;
    case LV_EVENT_SIZE_CHANGED:
    // The scroll range depends on both the box and the font, so a change to either starts the
    // motion again.
    case LV_EVENT_STYLE_CHANGED: labelRefreshScroll(e->current_target); return;
    case LV_EVENT_GET_SELF_SIZE: break;
    default: return;
    }
    lv_obj_t* obj = e->current_target;
    auto* p = static_cast<lv_point_t*>(e->param);
    const LabelExt* l = labelExt(obj);
    if (p == nullptr || l == nullptr) return;
    const LabelTextStyle ts = labelTextStyle(obj);
    const lv_text_flag_t f = labelFlagsOf(obj, l);
    lv_point_t size{0, 0};
    lv_txt_get_size(&size, l->text.c_str(), ts.font, ts.letter, ts.line, labelBreakWidth(obj, f), f);
    // The larger value wins, so a size already put in the point by the base class is not reduced.
    p->x = std::max(p->x, size.x);
    p->y = std::max(p->y, size.y);
}

// Restarting the scroll deletes the running animations and sets the offset back to zero, so
// calling this without a real change makes scrolling text jump to its start.
void labelChanged(lv_obj_t* obj) {
    lv_obj_refresh_self_size(obj);
    lv_obj_invalidate(obj);
    labelRefreshScroll(obj);
}

// Lines of the text as laid out now: byte starts and lengths.
struct LabelLine {
    // The length includes the line break that ends the line, so one line's start plus its length
    // is the next line's start.
    uint32_t start;
    uint32_t len;
};

// Splits the text by asking for one line at a time. "ab\ncd\n" gives {0,3}, {3,3} and {6,0}. An
// empty text gives the single line {0,0}, so the list always has an entry, and labelLetterPos and
// labelLetterOn index it relying on that.
std::vector<LabelLine> labelLines(lv_obj_t* obj, const LabelExt* l, const LabelTextStyle& ts, lv_text_flag_t f) {
    std::vector<LabelLine> lines;
    const char* txt = l->text.c_str();
    const lv_coord_t maxw = labelBreakWidth(obj, f);
    uint32_t start = 0;
    while (true) {
        const uint32_t len = txtNextLine(txt + start, ts.font, ts.letter, maxw, f);
        lines.push_back({start, len});
        // A zero length would never move start forward, so it has to end the loop.
        if (len == 0) break;
        start += len;
        if (txt[start] == '\0') {
            // A text ending in a line break has an empty last line.
            if (txt[start - 1] == '\n' || txt[start - 1] == '\r') lines.push_back({start, 0});
            break;
        }
    }
    return lines;
}

// Length of a line without its line break.
uint32_t labelVisibleLen(const char* txt, const LabelLine& ln) {
    // Both characters of a "\r\n" pair are dropped, so "ab\r\n" with length 4 gives 2.
    uint32_t n = ln.len;
    while (n > 0 && (txt[ln.start + n - 1] == '\n' || txt[ln.start + n - 1] == '\r')) --n;
    return n;
}

// Returns how far a line is shifted in the content box. A 40 wide line in a 100 wide box starts at
// 30 when centred and at 60 when right aligned; other alignments start at 0. It reads the current
// box, so callers settle the layout first.
lv_coord_t labelLineOffset(lv_obj_t* obj, const char* txt, const LabelLine& ln, const LabelTextStyle& ts, lv_text_flag_t f) {
    const auto align = styleNum(obj, PROP_TEXT_ALIGN);
    if (align != LV_TEXT_ALIGN_CENTER && align != LV_TEXT_ALIGN_RIGHT) return 0;
    const lv_coord_t w = areaWidth(contentBox(obj));
    const lv_coord_t lw = txtWidth(txt + ln.start, txtAlignedLen(txt + ln.start, ln.len), ts.font, ts.letter, f);
    return align == LV_TEXT_ALIGN_CENTER ? (w - lw) / 2 : w - lw;
}

}  // namespace

LabelExt* labelExt(const lv_obj_t* obj) {
    if (obj == nullptr || !lv_obj_has_class(obj, &lv_label_class)) return nullptr;
    return static_cast<LabelExt*>(obj->ext.get());
}

// Finds the letter's byte, then the line holding it, then measures the text before it on that
// line. The result is relative to the content box, and stays {0, 0} for an object that is not a
// label.
void labelLetterPos(lv_obj_t* obj, uint32_t letter_id, lv_point_t* pos) {
    *pos = {0, 0};
    LabelExt* l = labelExt(obj);
    if (l == nullptr) return;
    settleFor(obj);
    const LabelTextStyle ts = labelTextStyle(obj);
    const lv_text_flag_t f = labelFlagsOf(obj, l);
    const char* txt = l->text.c_str();
    const uint32_t byte = utf8ByteOf(txt, letter_id);
    const std::vector<LabelLine> lines = labelLines(obj, l, ts, f);
    const lv_coord_t lineH = lv_font_get_line_height(ts.font) + ts.line;
    size_t i = 0;
    // The line holding the byte; a place right after a line break starts
    // the next line.
    while (i + 1 < lines.size() && byte >= lines[i + 1].start) ++i;
    const LabelLine& ln = lines[i];
    // A line break counts as the end of its line. In "ab\ncd", letter 2 is the break and lands
    // after "b", while letter 3 is at the start of the second line.
    const uint32_t inLine = std::min(byte - ln.start, labelVisibleLen(txt, ln));
    pos->x = labelLineOffset(obj, txt, ln, ts, f) + txtWidth(txt + ln.start, inLine, ts.font, ts.letter, f);
    if (inLine > 0 && ts.letter > 0) pos->x += ts.letter;  // the gap after the letters before
    pos->y = static_cast<lv_coord_t>(i) * lineH;
}

// The reverse of labelLetterPos: picks the line from y, walks its glyphs until one reaches past x,
// and returns that letter's index in the whole text.
uint32_t labelLetterOn(lv_obj_t* obj, const lv_point_t* pos) {
    LabelExt* l = labelExt(obj);
    if (l == nullptr || pos == nullptr) return 0;
    settleFor(obj);
    const LabelTextStyle ts = labelTextStyle(obj);
    const lv_text_flag_t f = labelFlagsOf(obj, l);
    const char* txt = l->text.c_str();
    const std::vector<LabelLine> lines = labelLines(obj, l, ts, f);
    const lv_coord_t lineH = lv_font_get_line_height(ts.font) + ts.line;
    size_t i = pos->y <= 0 || lineH <= 0 ? 0 : static_cast<size_t>(pos->y / lineH);
    if (i >= lines.size()) i = lines.size() - 1;
    const LabelLine& ln = lines[i];
    const uint32_t end = ln.start + labelVisibleLen(txt, ln);
    lv_coord_t x = labelLineOffset(obj, txt, ln, ts, f);
    uint32_t b = ln.start;
    CmdState cmd = CmdState::Wait;
    while (b < end) {
        uint32_t next = b;
        const uint32_t c = utf8Next(txt, &next);
        uint32_t peek = next;
        const uint32_t cn = next < end ? utf8Next(txt, &peek) : 0;
        lv_coord_t gw = 0;
        // Characters belonging to a recolour command take no width but still advance b, so they
        // count in the returned index. The cmd state carries from one character to the next.
        if (!((f & LV_TEXT_FLAG_RECOLOR) && txtIsCmd(&cmd, c, txt + b))) gw = glyphWidth(ts.font, c, cn) + ts.letter;
        // The spacing after a glyph belongs to that glyph: with a width of 10 and a spacing of 2,
        // x = 11 is still the first letter and x = 12 the second. A point past the line's end
        // stops before its line break.
        if (pos->x < x + gw) break;
        x += gw;
        b = next;
    }
    return utf8Count(txt, b);
}

void labelInsText(lv_obj_t* obj, uint32_t pos, const char* txt) {
    LabelExt* l = labelExt(obj);
    if (l == nullptr || txt == nullptr) return;
    // The position is in letters but insert wants bytes: position 1 in "éa" is byte 2.
    l->text.insert(utf8ByteOf(l->text.c_str(), pos), txt);
    labelChanged(obj);
}

void labelCutText(lv_obj_t* obj, uint32_t pos, uint32_t cnt) {
    LabelExt* l = labelExt(obj);
    if (l == nullptr || cnt == 0) return;
    const uint32_t from = utf8ByteOf(l->text.c_str(), pos);
    // If pos + cnt wraps past 32 bits the sum is smaller than pos, and UINT32_MAX is used as the
    // end instead. For pos 2 and cnt UINT32_MAX the sum would be 1.
    const uint32_t to = utf8ByteOf(l->text.c_str(), pos + cnt < pos ? UINT32_MAX : pos + cnt);
    l->text.erase(from, to - from);
    labelChanged(obj);
}

}  // namespace zel::lv

using namespace zel::lv;

namespace {

LabelExt* labelOrWarn(const lv_obj_t* obj, const char* func) {
    LabelExt* l = labelExt(obj);
    if (l == nullptr) zel::lv::logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", "not a label");
    return l;
}

// A selection bound clamped to the text (OFF stays OFF).
uint32_t labelClampSel(const LabelExt* l, uint32_t index) {
    if (index == LV_LABEL_TEXT_SELECTION_OFF) return index;
    return std::min(index, utf8Count(l->text.c_str()));
}

}  // namespace

extern "C" {

const lv_obj_class_t lv_label_class = {
    &lv_obj_class, labelConstructor, nullptr, labelEvent, LV_SIZE_CONTENT, LV_SIZE_CONTENT,
    ZEL_LV_CLASS_ATTR_FALSE, ZEL_LV_CLASS_ATTR_FALSE, "lv_label", makeLabelExt,
};

lv_obj_t* lv_label_create(lv_obj_t* parent) {
    lv_obj_t* obj = objCreate(&lv_label_class, parent);
    if (obj != nullptr) lv_label_set_text(obj, "Text");
    return obj;
}

void lv_label_set_text(lv_obj_t* obj, const char* text) {
    LabelExt* l = labelOrWarn(obj, __func__);
    if (l == nullptr) return;
    // A null text, or the label's own buffer, leaves the stored string as it is, but the steps
    // below still run, so this also serves as a refresh.
    if (text != nullptr && text != l->text.c_str()) l->text = text;
    // A shorter text pulls the selection in: an end of 5 in "hello" becomes 2 once the text is
    // "hi".
    l->sel_start = labelClampSel(l, l->sel_start);
    l->sel_end = labelClampSel(l, l->sel_end);
    labelChanged(obj);
}

char* lv_label_get_text(const lv_obj_t* obj) {
    LabelExt* l = labelOrWarn(obj, __func__);
    // Points into the label's own string, so it is good only until the text next changes. Writing
    // through it does not refresh the label.
    return l ? &l->text[0] : nullptr;
}

void lv_label_set_long_mode(lv_obj_t* obj, lv_label_long_mode_t long_mode) {
    LabelExt* l = labelOrWarn(obj, __func__);
    if (l == nullptr) return;
    // This relies on LV_LABEL_LONG_CLIP being the highest mode value. An unknown mode is logged
    // and the old one stays.
    if (long_mode > LV_LABEL_LONG_CLIP) {
        ZEL_LV_LOG_WARN("unknown long mode %u", static_cast<unsigned>(long_mode));
        return;
    }
    l->long_mode = long_mode;
    labelChanged(obj);
}

lv_label_long_mode_t lv_label_get_long_mode(const lv_obj_t* obj) {
    LabelExt* l = labelOrWarn(obj, __func__);
    return l ? l->long_mode : static_cast<lv_label_long_mode_t>(LV_LABEL_LONG_WRAP);
}

void lv_label_set_recolor(lv_obj_t* obj, bool en) {
    LabelExt* l = labelOrWarn(obj, __func__);
    // Leaving early when nothing changes keeps a running scroll from being restarted by
    // labelChanged.
    if (l == nullptr || l->recolor == en) return;
    l->recolor = en;
    labelChanged(obj);
}

bool lv_label_get_recolor(const lv_obj_t* obj) {
    LabelExt* l = labelOrWarn(obj, __func__);
    return l ? l->recolor : false;
}

void lv_label_set_text_sel_start(lv_obj_t* obj, uint32_t index) {
    LabelExt* l = labelOrWarn(obj, __func__);
    if (l == nullptr) return;
    l->sel_start = labelClampSel(l, index);
    // The selection only affects colours, so neither the size nor the scroll is refreshed.
    lv_obj_invalidate(obj);
}

void lv_label_set_text_sel_end(lv_obj_t* obj, uint32_t index) {
    LabelExt* l = labelOrWarn(obj, __func__);
    if (l == nullptr) return;
    l->sel_end = labelClampSel(l, index);
    lv_obj_invalidate(obj);
}

uint32_t lv_label_get_text_selection_start(const lv_obj_t* obj) {
    LabelExt* l = labelOrWarn(obj, __func__);
    return l ? l->sel_start : LV_LABEL_TEXT_SELECTION_OFF;
}

uint32_t lv_label_get_text_selection_end(const lv_obj_t* obj) {
    LabelExt* l = labelOrWarn(obj, __func__);
    return l ? l->sel_end : LV_LABEL_TEXT_SELECTION_OFF;
}

lv_text_flag_t lv_label_get_text_flags(const lv_obj_t* obj) {
    LabelExt* l = labelOrWarn(obj, __func__);
    if (l == nullptr) return LV_TEXT_FLAG_NONE;
    // The flags depend on the width the layout gives, so the layout is settled before they are
    // read.
    settleFor(obj);
    return labelFlagsOf(obj, l);
}

}  // extern "C"
