#include "pages/internal/TextFit.h"

#include <algorithm>

#include "widgets/ZELLabel.h"
#include "widgets/ZELWidget.h"
#include "zel_lvgl_ext.h"

namespace zel {
namespace pages {
namespace internal {

namespace {

// A button's title keeps this much space from either edge.
constexpr int kButtonTextMargin = 6;
// Between a caption's text and the widget beside it.
constexpr int kCaptionGap = 6;

// Borders and inner spacing left and right of the content.
int sideSpace(lv_obj_t* o) {
    return 2 * lv_obj_get_style_border_width(o, LV_PART_MAIN) + lv_obj_get_style_pad_left(o, LV_PART_MAIN) +
           lv_obj_get_style_pad_right(o, LV_PART_MAIN);
}

bool scrolls(lv_obj_t* o) {
    const lv_label_long_mode_t mode = lv_label_get_long_mode(o);
    return mode == LV_LABEL_LONG_SCROLL || mode == LV_LABEL_LONG_SCROLL_CIRCULAR;
}

// The label's text laid out in lines no wider than `maxWidth` (0: one line).
lv_point_t textSize(lv_obj_t* o, int maxWidth) {
    lv_point_t size{0, 0};
    const char* text = lv_label_get_text(o);
    const lv_font_t* font = lv_obj_get_style_text_font(o, LV_PART_MAIN);
    if (!text || !*text || !font) return size;
    lv_txt_get_size(&size, text, font, lv_obj_get_style_text_letter_space(o, LV_PART_MAIN),
                    lv_obj_get_style_text_line_space(o, LV_PART_MAIN), maxWidth > 0 ? maxWidth : LV_COORD_MAX,
                    LV_TEXT_FLAG_NONE);
    return size;
}

// The label's object, its text in the current language: labels and
// buttons show their texts when they are displayed, which may not have
// happened yet.
lv_obj_t* shownLabel(ZELWidget* w) {
    lv_obj_t* o = w ? w->getObj() : nullptr;
    if (!o || !lv_obj_has_class(o, &lv_label_class)) return nullptr;
    w->refresh();
    return o;
}

}  // namespace

int neededWidth(ZELWidget* label) {
    lv_obj_t* o = shownLabel(label);
    return o ? textSize(o, 0).x + sideSpace(o) : 0;
}

void fitText(ZELWidget* label, int maxWidth) {
    lv_obj_t* o = shownLabel(label);
    if (!o) return;
    bool moved = false;
    const int need = textSize(o, 0).x + sideSpace(o);
    const int w = label->storedWidth();
    if (need > w && maxWidth > w) {
        const int wider = std::min(need, maxWidth);
        int x = label->storedX();
        const lv_text_align_t align = lv_obj_get_style_text_align(o, LV_PART_MAIN);
        if (align == LV_TEXT_ALIGN_CENTER) x -= (wider - w) / 2;
        if (align == LV_TEXT_ALIGN_RIGHT) x -= wider - w;
        label->setPos(x, label->storedY());
        label->setWidth(wider);
        moved = true;
    }
    // A scrolling label shows the rest of its line in time.
    const int h = label->storedHeight();
    const int taller = textSize(o, label->storedWidth() - sideSpace(o)).y +
                       2 * lv_obj_get_style_border_width(o, LV_PART_MAIN);
    if (!scrolls(o) && taller > h) {
        label->setPos(label->storedX(), label->storedY() - (taller - h) / 2);
        label->setHeight(taller);
        moved = true;
    }
    // Centred again in its new box.
    if (moved) label->refresh();
}

int fitCaptionColumn(const std::vector<ZELLabel*>& captions, const std::vector<ZELWidget*>& beside,
                     int rightLimit) {
    // Where the widgets begin and end.
    int left = rightLimit;
    int right = 0;
    for (ZELWidget* b : beside) {
        if (!b) continue;
        left = std::min(left, b->storedX());
        right = std::max(right, b->storedX() + b->storedWidth());
    }
    // How far the longest text reaches past the room left of the widgets.
    int need = 0;
    for (ZELLabel* c : captions)
        if (c) need = std::max(need, c->storedX() + neededWidth(c) + kCaptionGap - left);
    int shift = 0;
    if (need > 0) {
        shift = std::max(0, std::min(need, rightLimit - right));
        for (ZELLabel* c : captions)
            if (c) c->setWidth(left + shift - kCaptionGap - c->storedX());
        for (ZELWidget* b : beside)
            if (b) b->setX(b->storedX() + shift);
    }
    for (ZELLabel* c : captions)
        if (c) fitText(c, c->storedWidth());
    return shift;
}

void fitButtonRow(const std::vector<ZELWidget*>& row, int rightLimit) {
    int right = 0;
    for (ZELWidget* b : row)
        if (b) right = std::max(right, b->storedX() + b->storedWidth());
    int room = std::max(0, rightLimit - right);
    int shift = 0;
    for (ZELWidget* b : row) {
        if (!b) continue;
        b->setX(b->storedX() + shift);
        const int wider = std::min(room, neededWidth(b) + 2 * kButtonTextMargin - b->storedWidth());
        if (wider <= 0) continue;
        b->setWidth(b->storedWidth() + wider);
        shift += wider;
        room -= wider;
    }
}

int innerWidth(ZELWidget* panel) {
    lv_obj_t* o = panel ? panel->getObj() : nullptr;
    return o ? panel->storedWidth() - sideSpace(o) : 0;
}

}  // namespace internal
}  // namespace pages
}  // namespace zel
