// The button matrix's buttons, each a draw part the handlers may change.
#include "widgets/lv_btnmatrix_internal.h"

#include <cstdlib>

#include "draw/lv_draw_ctx.h"
#include "ime/zel_ime_internal.h"

namespace zel::lv {
namespace {

// Paints the visible buttons one by one, each between a DRAW_PART_BEGIN and a DRAW_PART_END event.
// Styles are resolved by briefly giving the object the button's own state, then the rectangle and
// the centred text are drawn from descriptors that handlers may have changed. Since handlers can
// also delete the object or replace its map, the code checks its reference after each send and
// reads the map again.
constexpr uint32_t kBtnmPartBtn = 0;

// A symbol key: its text starts with a code point of the private-use block
// the built-in fonts carry the symbols in (U+F000..U+F8FF).
bool isSymbolKey(const char* text) {
    const auto* u = reinterpret_cast<const unsigned char*>(text);
    // UTF-8 puts U+F000 at EF 80 80 and U+F8FF at EF A3 BF, so two bytes decide. The unsigned cast
    // matters where char is signed, as 0xEF would be negative there. An empty text stops at the
    // first comparison.
    return u != nullptr && u[0] == 0xEF && u[1] >= 0x80 && u[1] <= 0xA3;
}

// The built-in font whose line height is nearest to `font`'s: the input
// method draws its symbol keys in it, whatever font its key texts have.
const lv_font_t* nearestBuiltinFont(const lv_font_t* font) {
    static const lv_font_t* const kBuiltin[] = {&lv_font_montserrat_14, &lv_font_montserrat_18,
                                                &lv_font_montserrat_26, &lv_font_montserrat_36,
                                                &lv_font_montserrat_48};
    const lv_coord_t want = lv_font_get_line_height(font);
    const lv_font_t* best = kBuiltin[0];
    for (const lv_font_t* f : kBuiltin) {
        const int d = std::abs(lv_font_get_line_height(f) - want);
        // On a tie the earlier, smaller font stays.
        if (d < std::abs(lv_font_get_line_height(best) - want)) best = f;
    }
    return best;
}

}  // namespace

void btnmatrixDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx) {
    auto* b = static_cast<BtnmExt*>(obj->ext.get());
    if (b == nullptr || ctx == nullptr || b->map == nullptr) return;
    const lv_state_t own = obj->state;
    lv_draw_rect_dsc_t rectDef;
    lv_draw_label_dsc_t labelDef;
    // The style lookup follows obj->state, so it is set for the lookup and put back before any
    // handler runs. Buttons in the default state then share this one result.
    obj->state = LV_STATE_DEFAULT;
    lv_obj_init_draw_rect_dsc(obj, LV_PART_ITEMS, &rectDef);
    initLabelDsc(obj, LV_PART_ITEMS, &labelDef);
    obj->state = own;
    ObjRef ref(obj);
    const bool imeArea = ime::isImeArea(obj);
    // The size is read again on each pass because a handler may have set a shorter map.
    for (uint16_t id = 0; id < b->ctrl.size(); ++id) {
        const lv_btnmatrix_ctrl_t c = b->ctrl[id];
        if (c & LV_BTNMATRIX_CTRL_HIDDEN) continue;
        lv_state_t st = LV_STATE_DEFAULT;
        if (c & LV_BTNMATRIX_CTRL_CHECKED) st |= LV_STATE_CHECKED;
        // A disabled button gets no pressed or focus state, even when it is the selected one.
        if (c & LV_BTNMATRIX_CTRL_DISABLED) {
            st |= LV_STATE_DISABLED;
        } else if (id == b->sel) {
            st |= own & (LV_STATE_PRESSED | LV_STATE_FOCUSED | LV_STATE_FOCUS_KEY | LV_STATE_EDITED);
        }
        // Copied for each button, so what a handler changes on one does not carry over to the
        // next.
        lv_draw_rect_dsc_t rect = rectDef;
        lv_draw_label_dsc_t label = labelDef;
        if (st != LV_STATE_DEFAULT) {
            obj->state = st;
            lv_obj_init_draw_rect_dsc(obj, LV_PART_ITEMS, &rect);
            initLabelDsc(obj, LV_PART_ITEMS, &label);
            obj->state = own;
        }
        if (c & LV_BTNMATRIX_CTRL_RECOLOR) label.flag = static_cast<lv_text_flag_t>(label.flag | LV_TEXT_FLAG_RECOLOR);
        if (imeArea && isSymbolKey(lv_btnmatrix_get_btn_text(obj, id)))
            label.font = nearestBuiltinFont(label.font ? label.font : LV_FONT_DEFAULT);
        lv_area_t a;
        lv_btnmatrix_get_btn_area(obj, id, &a);
        // From object-relative to absolute coordinates, as the drawing calls expect.
        a = {static_cast<lv_coord_t>(a.x1 + obj->coords.x1), static_cast<lv_coord_t>(a.y1 + obj->coords.y1),
             static_cast<lv_coord_t>(a.x2 + obj->coords.x1), static_cast<lv_coord_t>(a.y2 + obj->coords.y1)};
        lv_obj_draw_part_dsc_t pd;
        drawPartInit(&pd, ctx, &lv_btnmatrix_class, kBtnmPartBtn, LV_PART_ITEMS);
        pd.id = id;
        // Points at the local area, so a handler that moves or resizes it shifts both the
        // rectangle and the text.
        pd.draw_area = &a;
        pd.rect_dsc = &rect;
        pd.label_dsc = &label;
        lv_event_send(obj, LV_EVENT_DRAW_PART_BEGIN, &pd);
        if (!ref.usable()) return;
        lv_draw_rect(ctx, &rect, &a);
        // The map may have changed under a handler: read the text now.
        const char* text = id < b->ctrl.size() ? lv_btnmatrix_get_btn_text(obj, id) : nullptr;
        if (text != nullptr && text[0] != '\0') {
            lv_point_t size;
            // Measured after DRAW_PART_BEGIN, so a font or spacing set by a handler counts.
            lv_txt_get_size(&size, text, label.font ? label.font : LV_FONT_DEFAULT, label.letter_space,
                            label.line_space, static_cast<lv_coord_t>(areaWidth(a)), label.flag);
            // Half the spare room goes on each side: a text 40 wide in a button 100 wide starting
            // at 10 begins at 10 + 30 = 40.
            const lv_area_t at{static_cast<lv_coord_t>(a.x1 + (areaWidth(a) - size.x) / 2),
                               static_cast<lv_coord_t>(a.y1 + (areaHeight(a) - size.y) / 2),
                               static_cast<lv_coord_t>(a.x1 + (areaWidth(a) - size.x) / 2 + size.x),
                               static_cast<lv_coord_t>(a.y1 + (areaHeight(a) - size.y) / 2 + size.y - 1)};
            lv_area_t clip;
            // Text larger than the button is cut at its edges. The context's clip is put back
            // afterwards because later buttons use it too.
            if (areaIntersect(&clip, ctx->clip, a)) {
                const lv_area_t saved = ctx->clip;
                ctx->clip = clip;
                label.align = LV_TEXT_ALIGN_CENTER;
                draw::drawLabel(ctx, &label, at, text);
                ctx->clip = saved;
            }
        }
        lv_event_send(obj, LV_EVENT_DRAW_PART_END, &pd);
        if (!ref.usable()) return;
    }
}

}  // namespace zel::lv
