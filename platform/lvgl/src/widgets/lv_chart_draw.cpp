// The chart's drawing. The plot is the content box scaled by the zoom and
// moved by the scroll; division lines, series and cursors stay inside the
// content box, ticks and their labels lie outside it (within each axis's
// draw size, which the extra draw size covers). Every piece goes through a
// draw part the handlers may change.
#include "widgets/lv_chart_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "draw/lv_draw_ctx.h"

namespace zel::lv {
namespace {

// chartDrawMain works out the plot once and passes it to one painter per layer: division lines,
// ticks, series, then cursors. It narrows the context's clip to the content box for all but the
// ticks and puts the old clip back at the end. Each painter fills a part descriptor and lets
// drawPart run the handlers around the actual drawing, which is why the lambdas read the
// descriptors by reference. A handler may delete the chart, so a painter returns false as soon as
// that shows, and no later layer touches the object.
constexpr lv_coord_t kChartNoPoint = LV_CHART_POINT_NONE;
// The tick label's buffer: what a handler may write into.
constexpr uint32_t kChartTickText = 64;

// The plot's top-left on the screen and its size.
struct ChartPlot {
    // x0 and y0 already include the scroll, so they may lie left of or above the content box, and
    // w and h may exceed it when zoomed.
    lv_coord_t x0, y0, w, h;
    // The visible frame, which stays put while the plot scrolls.
    lv_area_t content;
};

ChartPlot chartPlotOf(lv_obj_t* obj, const ChartExt* c) {
    const lv_area_t cb = contentBox(obj);
    return {static_cast<lv_coord_t>(cb.x1 - lv_obj_get_scroll_x(obj)),
            static_cast<lv_coord_t>(cb.y1 - lv_obj_get_scroll_y(obj)), chartPlotW(obj, c), chartPlotH(obj, c), cb};
}

// y of value v on the series' axis (NONE stays NONE).
lv_coord_t chartYOf(const ChartExt* c, const lv_chart_series_t* s, const ChartPlot& p, lv_coord_t v) {
    const int a = s->y_axis_sec ? 1 : 0;
    const int64_t span = static_cast<int64_t>(c->yMax[a]) - c->yMin[a];
    // Range -50 to 50, plot height 100, y0 20, value 0: up is 50 * 100 / 100 = 50, so y is 20 +
    // 100 - 50 = 70. There is no test for an empty point here, so callers have to skip those
    // themselves.
    const int64_t up = span == 0 ? 0 : (static_cast<int64_t>(v) - c->yMin[a]) * p.h / span;
    return static_cast<lv_coord_t>(p.y0 + p.h - up);
}

lv_coord_t chartXOfValue(const ChartExt* c, const lv_chart_series_t* s, const ChartPlot& p, lv_coord_t v) {
    const int a = s->x_axis_sec ? 1 : 0;
    const int64_t span = static_cast<int64_t>(c->xMax[a]) - c->xMin[a];
    // Like the y mapping, but counted from the left: the axis minimum lies on x0. With min equal
    // to max, the division is avoided and each value lands there.
    const int64_t right = span == 0 ? 0 : (static_cast<int64_t>(v) - c->xMin[a]) * p.w / span;
    return static_cast<lv_coord_t>(p.x0 + right);
}

void chartSegment(lv_draw_ctx_t* ctx, const lv_draw_line_dsc_t* line, lv_point_t a, lv_point_t b) {
    const lv_point_t pts[2] = {a, b};
    draw::drawPolyline(ctx, line, pts, 2);
}

bool drawDivLines(lv_obj_t* obj, lv_draw_ctx_t* ctx, const ChartExt* c, const ChartPlot& p) {
    lv_draw_line_dsc_t line;
    initLineDsc(obj, LV_PART_MAIN, &line);
    lv_obj_draw_part_dsc_t pd;
    drawPartInit(&pd, ctx, &lv_chart_class, LV_CHART_DRAW_PART_DIV_LINE_INIT, LV_PART_MAIN);
    pd.line_dsc = &line;
    // The events are sent by hand here, so the object must be watched: a handler may delete it,
    // and ref tells afterwards whether it can still be used.
    ObjRef ref(obj);
    // One BEGIN and END pair encloses the whole set of lines. A handler that changes the line
    // descriptor at this point restyles all of them.
    lv_event_send(obj, LV_EVENT_DRAW_PART_BEGIN, &pd);
    if (!ref.usable()) return false;
    // Fewer than two lines cannot spread edge to edge: none are drawn.
    for (const bool hor : {true, false}) {
        const uint32_t n = hor ? c->hdiv : c->vdiv;
        // Testing n here also keeps the divisions by n - 1 below from dividing by zero.
        for (uint32_t i = 0; n >= 2 && i < n; ++i) {
            lv_point_t p1, p2;
            if (hor) {
                // Spreads the lines from the first to the last pixel: 5 lines on a height of 101
                // lie at 0, 25, 50, 75 and 100.
                p1.y = p2.y = static_cast<lv_coord_t>(p.y0 + static_cast<int64_t>(p.h - 1) * i / (n - 1));
                // Lines cross the visible content from edge to edge; only their other coordinate
                // follows scroll and zoom.
                p1.x = p.content.x1;
                p2.x = p.content.x2;
            } else {
                p1.x = p2.x = static_cast<lv_coord_t>(p.x0 + static_cast<int64_t>(p.w - 1) * i / (n - 1));
                p1.y = p.content.y1;
                p2.y = p.content.y2;
            }
            // Each line gets its own copy of the part, but line_dsc still points to the shared
            // descriptor, so a handler's change to it carries over to the lines that follow.
            lv_obj_draw_part_dsc_t ld = pd;
            ld.type = hor ? LV_CHART_DRAW_PART_DIV_LINE_HOR : LV_CHART_DRAW_PART_DIV_LINE_VER;
            ld.id = i;
            ld.p1 = &p1;
            ld.p2 = &p2;
            if (!drawPart(obj, &ld, [&] { chartSegment(ctx, &line, p1, p2); })) return false;
        }
    }
    lv_event_send(obj, LV_EVENT_DRAW_PART_END, &pd);
    return ref.usable();
}

// LINE and SCATTER: one part per point, the segment from the previous point
// (when both are there) and the point's rectangle (when the INDICATOR part
// has a size).
bool drawLineSeries(lv_obj_t* obj, lv_draw_ctx_t* ctx, const ChartExt* c, const ChartPlot& p, lv_chart_series_t* s) {
    lv_draw_line_dsc_t line;
    initLineDsc(obj, LV_PART_ITEMS, &line);
    line.color = s->color;
    lv_draw_rect_dsc_t dot;
    lv_obj_init_draw_rect_dsc(obj, LV_PART_INDICATOR, &dot);
    dot.bg_color = dot.bg_grad.stops[0].color = s->color;
    // Half sizes, rounded down: a width of 8 gives 4, and the area from cur.x - 4 to cur.x + 3 is
    // 8 pixels wide. A width of 1 gives 0, and no point is drawn.
    const lv_coord_t pw = getStyle(obj, LV_PART_INDICATOR, PROP_WIDTH).num / 2;
    const lv_coord_t ph = getStyle(obj, LV_PART_INDICATOR, PROP_HEIGHT).num / 2;
    const bool scatter = c->type == LV_CHART_TYPE_SCATTER;
    // With at least as many points as pixels the dots would only cover the
    // line: none are drawn.
    const bool crowded = c->pointCnt >= p.w;
    lv_point_t prev{0, 0}, cur{0, 0};
    bool havePrev = false;
    for (uint16_t i = 0; i < c->pointCnt; ++i) {
        // Scatter points are joined oldest first, starting at the ring's write index: 5 points
        // with start_point 2 are read as 2, 3, 4, 0, 1. With fix_first_line set they go in array
        // order.
        const uint16_t at = scatter ? static_cast<uint16_t>(s->fix_first_line ? i : (s->start_point + i) % c->pointCnt)
                                    : chartSlotIndex(c, s, i);
        const lv_coord_t v = s->y_points[at];
        // A scatter point needs both values, and x_points is checked first because the series may
        // have no x array.
        const bool here = v != kChartNoPoint && (!scatter || (s->x_points != nullptr && s->x_points[at] != kChartNoPoint));
        if (here) {
            cur.x = scatter ? chartXOfValue(c, s, p, s->x_points[at]) : static_cast<lv_coord_t>(p.x0 + chartSlotX(c, p.w, i));
            cur.y = chartYOf(c, s, p, v);
        }
        // Also filled for an empty point, from the last known position, since handlers get a part
        // for each point; nothing is drawn with it then.
        lv_area_t area{static_cast<lv_coord_t>(cur.x - pw), static_cast<lv_coord_t>(cur.y - ph),
                       static_cast<lv_coord_t>(cur.x + pw - 1), static_cast<lv_coord_t>(cur.y + ph - 1)};
        lv_obj_draw_part_dsc_t pd;
        drawPartInit(&pd, ctx, &lv_chart_class, LV_CHART_DRAW_PART_LINE_AND_POINT, LV_PART_ITEMS);
        pd.id = i;
        pd.value = v;
        // A null p1 tells handlers that no segment leads here, and a null p2 that the point itself
        // is empty.
        pd.p1 = havePrev && here ? &prev : nullptr;
        pd.p2 = here ? &cur : nullptr;
        pd.line_dsc = &line;
        pd.rect_dsc = &dot;
        pd.draw_area = &area;
        pd.sub_part_ptr = s;
        const bool ok = drawPart(obj, &pd, [&] {
            if (havePrev && here) chartSegment(ctx, &line, prev, cur);
            if (here && !crowded && pw > 0 && ph > 0) lv_draw_rect(ctx, &dot, &area);
        });
        if (!ok) return false;
        // An empty point breaks the line: for 5, NONE, 7, 8 only the segment from 7 to 8 is drawn,
        // with no bridge across the gap.
        havePrev = here;
        prev = cur;
    }
    return true;
}

// BAR: per slot the visible series' columns side by side.
bool drawBars(lv_obj_t* obj, lv_draw_ctx_t* ctx, const ChartExt* c, const ChartPlot& p) {
    uint32_t shown = 0;
    for (const SeriesRec& r : c->series) shown += r.pub->hidden ? 0 : 1;
    // Both counts are divisors below, so zero has to leave here; that is a normal chart, hence
    // true.
    if (shown == 0 || c->pointCnt == 0) return true;
    // The gaps grow with the horizontal zoom, so the proportions of bars and gaps stay about the
    // same.
    const int64_t blockGap = static_cast<int64_t>(getStyle(obj, LV_PART_MAIN, PROP_PAD_COLUMN).num) * c->zoomX / 256;
    const int64_t serGap = static_cast<int64_t>(getStyle(obj, LV_PART_ITEMS, PROP_PAD_COLUMN).num) * c->zoomX / 256;
    // Width 200, 5 points and a gap of 10 give (200 - 40) / 5 = 32 per slot. Two series with a gap
    // of 2 then get (32 - 2) / 2 = 15 each.
    const int64_t blockW = (p.w - (c->pointCnt - 1) * blockGap) / c->pointCnt;
    const int64_t colW = (blockW - (static_cast<int64_t>(shown) - 1) * serGap) / shown;
    // Columns narrower than a pixel can't be drawn, and drawing nothing is no failure.
    if (colW <= 0) return true;
    lv_draw_rect_dsc_t col;
    lv_obj_init_draw_rect_dsc(obj, LV_PART_ITEMS, &col);
    col.bg_grad.dir = LV_GRAD_DIR_NONE;
    col.bg_opa = LV_OPA_COVER;
    for (uint16_t i = 0; i < c->pointCnt; ++i) {
        // Computed from the slot number rather than by adding widths, so rounding losses don't
        // pile up. In the example above, slot 1 starts at 210 * 1 / 5 = 42, which is 32 plus the
        // gap.
        int64_t x = p.x0 + (p.w + blockGap) * i / c->pointCnt;
        // The oldest series first, as they were added.
        for (auto it = c->series.rbegin(); it != c->series.rend(); ++it) {
            lv_chart_series_t* s = it->pub.get();
            if (s->hidden) continue;
            const lv_coord_t v = s->y_points[chartSlotIndex(c, s, i)];
            // The bar reaches below the content by the corner radius, so the clip cuts off its
            // rounded lower corners and it stands flat on the edge.
            lv_area_t a{static_cast<lv_coord_t>(x), chartYOf(c, s, p, v), static_cast<lv_coord_t>(x + colW - 1),
                        static_cast<lv_coord_t>(p.content.y2 + col.radius)};
            // Moved on before the test for an empty value, so a missing bar leaves its place free
            // and the other series keep theirs. A hidden series was skipped earlier and takes no
            // room.
            x += colW + serGap;
            if (v == kChartNoPoint) continue;
            // A fresh copy per bar keeps a handler's change to one bar from spreading to the next.
            lv_draw_rect_dsc_t d = col;
            d.bg_color = d.bg_grad.stops[0].color = s->color;
            lv_obj_draw_part_dsc_t pd;
            drawPartInit(&pd, ctx, &lv_chart_class, LV_CHART_DRAW_PART_BAR, LV_PART_ITEMS);
            pd.id = i;
            pd.value = v;
            pd.draw_area = &a;
            pd.rect_dsc = &d;
            pd.sub_part_ptr = s;
            if (!drawPart(obj, &pd, [&] { lv_draw_rect(ctx, &d, &a); })) return false;
        }
    }
    return true;
}

bool drawCursors(lv_obj_t* obj, lv_draw_ctx_t* ctx, const ChartExt* c, const ChartPlot& p) {
    const lv_coord_t pw = getStyle(obj, LV_PART_CURSOR, PROP_WIDTH).num / 2;
    const lv_coord_t ph = getStyle(obj, LV_PART_CURSOR, PROP_HEIGHT).num / 2;
    for (size_t k = 0; k < c->cursors.size(); ++k) {
        lv_chart_cursor_t* cur = c->cursors[k].get();
        // Relative to the object, hence the shift to screen coordinates below. The test for NONE
        // has to come before that shift, which would hide the marker value.
        lv_point_t at = lv_chart_get_cursor_point(obj, cur);
        if (at.x == kChartNoPoint || at.y == kChartNoPoint) continue;
        at.x = static_cast<lv_coord_t>(at.x + obj->coords.x1);
        at.y = static_cast<lv_coord_t>(at.y + obj->coords.y1);
        lv_draw_line_dsc_t line;
        initLineDsc(obj, LV_PART_CURSOR, &line);
        line.color = cur->color;
        lv_draw_rect_dsc_t dot;
        lv_obj_init_draw_rect_dsc(obj, LV_PART_CURSOR, &dot);
        dot.bg_color = dot.bg_grad.stops[0].color = cur->color;
        dot.radius = 0x7FFF;  // round
        lv_point_t p1, p2;
        for (int dir = 0; dir < 2; ++dir) {
            if (dir == 0 && !(cur->dir & LV_DIR_HOR)) continue;
            if (dir == 1 && !(cur->dir & LV_DIR_VER)) continue;
            if (dir == 0) {
                // Each direction bit stretches the line to that edge of the content, and a missing
                // bit stops it at the cursor. With LV_DIR_LEFT alone it runs from the left edge to
                // at.x.
                p1 = {(cur->dir & LV_DIR_LEFT) ? p.content.x1 : at.x, at.y};
                p2 = {(cur->dir & LV_DIR_RIGHT) ? p.content.x2 : at.x, at.y};
            } else {
                p1 = {at.x, (cur->dir & LV_DIR_TOP) ? p.content.y1 : at.y};
                p2 = {at.x, (cur->dir & LV_DIR_BOTTOM) ? p.content.y2 : at.y};
            }
            lv_obj_draw_part_dsc_t pd;
            drawPartInit(&pd, ctx, &lv_chart_class, LV_CHART_DRAW_PART_CURSOR, LV_PART_CURSOR);
            pd.id = static_cast<uint32_t>(k);
            pd.p1 = &p1;
            pd.p2 = &p2;
            pd.line_dsc = &line;
            if (!drawPart(obj, &pd, [&] { chartSegment(ctx, &line, p1, p2); })) return false;
        }
        if (pw > 0 && ph > 0) {
            // Both ends count, so a width of 10 gives 5 on either side and 11 pixels in all, with
            // the cursor on the middle one.
            lv_area_t a{static_cast<lv_coord_t>(at.x - pw), static_cast<lv_coord_t>(at.y - ph),
                        static_cast<lv_coord_t>(at.x + pw), static_cast<lv_coord_t>(at.y + ph)};
            // The dot uses the same part type and id as the lines. Handlers can tell it apart by
            // rect_dsc and draw_area being set instead of p1, p2 and line_dsc.
            lv_obj_draw_part_dsc_t pd;
            drawPartInit(&pd, ctx, &lv_chart_class, LV_CHART_DRAW_PART_CURSOR, LV_PART_CURSOR);
            pd.id = static_cast<uint32_t>(k);
            pd.draw_area = &a;
            pd.rect_dsc = &dot;
            if (!drawPart(obj, &pd, [&] { lv_draw_rect(ctx, &dot, &a); })) return false;
        }
    }
    return true;
}

// The ticks of one axis and, at its major ticks, their labels: written as
// "%d" into a buffer of the layer that the handlers may rewrite; it is read
// within its own size up to a terminator it keeps, whatever length a
// handler reports.
bool drawTicks(lv_obj_t* obj, lv_draw_ctx_t* ctx, const ChartExt* c, const ChartPlot& p, lv_chart_axis_t axis) {
    const int idx = axis == LV_CHART_AXIS_PRIMARY_Y ? 0 : axis == LV_CHART_AXIS_PRIMARY_X ? 1
                                                          : axis == LV_CHART_AXIS_SECONDARY_Y ? 2 : 3;
    const lv_chart_tick_dsc_t& t = c->tick[idx];
    // One major tick can't span an axis, and this also keeps total, a divisor below, above zero.
    if (t.major_cnt < 2) return true;
    if (!t.label_en && t.major_len == 0 && t.minor_len == 0) return true;
    const uint32_t per = t.minor_cnt == 0 ? 1 : t.minor_cnt;  // tick steps between two majors
    // With 5 major ticks and a minor count of 4 there are 4 * 4 = 16 steps, so i runs from 0 to 16
    // and every fourth tick is a major one.
    const uint32_t total = (t.major_cnt - 1) * per;
    const bool yAxis = axis == LV_CHART_AXIS_PRIMARY_Y || axis == LV_CHART_AXIS_SECONDARY_Y;
    const bool secondary = axis == LV_CHART_AXIS_SECONDARY_Y || axis == LV_CHART_AXIS_SECONDARY_X;
    lv_draw_line_dsc_t line;
    initLineDsc(obj, LV_PART_TICKS, &line);
    lv_draw_label_dsc_t label;
    initLabelDsc(obj, LV_PART_TICKS, &label);
    const lv_coord_t gap = getStyle(obj, LV_PART_TICKS,
                                    yAxis ? (secondary ? PROP_PAD_RIGHT : PROP_PAD_LEFT)
                                          : (secondary ? PROP_PAD_TOP : PROP_PAD_BOTTOM)).num;
    const int ax = yAxis ? (secondary ? 1 : 0) : (secondary ? 1 : 0);
    for (uint32_t i = 0; i <= total; ++i) {
        const bool major = i % per == 0;
        const lv_coord_t len = major ? t.major_len : t.minor_len;
        lv_point_t p1, p2;
        if (yAxis) {
            // The line's width is taken off so that the last tick stays inside the plot: at height
            // 100 and width 2 it starts at y0 + 98.
            p1.y = p2.y = static_cast<lv_coord_t>(p.y0 + static_cast<int64_t>(p.h - std::max<lv_coord_t>(line.width, 1)) * i / total);
            // Ticks begin one pixel outside the object's edge and grow away from it. The object's
            // own coordinates are used, not the content's, so padding does not move them.
            p1.x = secondary ? static_cast<lv_coord_t>(obj->coords.x2 + 1) : static_cast<lv_coord_t>(obj->coords.x1 - 1);
            p2.x = secondary ? static_cast<lv_coord_t>(p1.x + len) : static_cast<lv_coord_t>(p1.x - len);
        } else {
            p1.x = p2.x = static_cast<lv_coord_t>(p.x0 + static_cast<int64_t>(p.w - std::max<lv_coord_t>(line.width, 1)) * i / total);
            p1.y = secondary ? static_cast<lv_coord_t>(obj->coords.y1 - 1) : static_cast<lv_coord_t>(obj->coords.y2 + 1);
            p2.y = secondary ? static_cast<lv_coord_t>(p1.y - len) : static_cast<lv_coord_t>(p1.y + len);
        }
        int32_t value;
        // The y axis is walked from the top, so its first tick has the highest value: for 0 to 100
        // in 16 steps, i 4 gives 100 * 12 / 16 = 75. The x axis of a scatter chart counts up from
        // its minimum; in other types it shows the number of the major tick, starting at 0.
        if (yAxis)
            value = static_cast<int32_t>(c->yMin[ax] + (static_cast<int64_t>(c->yMax[ax]) - c->yMin[ax]) *
                                                          static_cast<int64_t>(total - i) / total);
        else if (c->type == LV_CHART_TYPE_SCATTER)
            value = static_cast<int32_t>(c->xMin[ax] + (static_cast<int64_t>(c->xMax[ax]) - c->xMin[ax]) *
                                                          static_cast<int64_t>(i) / total);
        else
            value = static_cast<int32_t>(i / per);
        char buf[kChartTickText];
        lv_obj_draw_part_dsc_t pd;
        drawPartInit(&pd, ctx, &lv_chart_class, LV_CHART_DRAW_PART_TICK_LABEL, LV_PART_TICKS);
        // Handlers find the axis here, not the tick's number; they tell ticks apart by value.
        pd.id = axis;
        pd.value = value;
        pd.p1 = &p1;
        pd.p2 = &p2;
        pd.line_dsc = &line;
        const bool labelled = major && t.label_en;
        // Minor ticks send no text, so buf stays unset for them, and the drawing below leaves
        // before reading it.
        if (labelled) {
            std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
            pd.text = buf;
            pd.text_length = kChartTickText;
            pd.label_dsc = &label;
        }
        const bool ok = drawPart(obj, &pd, [&] {
            // A tick of length 0 draws no line, but its label still follows, placed right at the
            // object's edge plus the gap.
            if (len > 0 && line.width > 0) chartSegment(ctx, &line, p1, p2);
            if (!labelled) return;
            buf[kChartTickText - 1] = '\0';
            const char* text = buf;
            lv_point_t size;
            // Measured after the handlers have run, so the box fits a rewritten text. The width
            // limit is the largest coordinate, so only line breaks in the text itself start a new
            // line.
            lv_txt_get_size(&size, text, label.font, label.letter_space, label.line_space, LV_COORD_MAX,
                            LV_TEXT_FLAG_NONE);
            lv_area_t a;
            if (yAxis) {
                // Centres the label on the tick's outer end; the gap then separates the two along
                // the tick's direction.
                a.y1 = static_cast<lv_coord_t>(p2.y - size.y / 2);
                a.y2 = static_cast<lv_coord_t>(a.y1 + size.y - 1);
                a.x1 = secondary ? static_cast<lv_coord_t>(p2.x + gap) : static_cast<lv_coord_t>(p2.x - gap - size.x);
                a.x2 = static_cast<lv_coord_t>(a.x1 + size.x - 1);
            } else {
                a.x1 = static_cast<lv_coord_t>(p2.x - size.x / 2);
                a.x2 = static_cast<lv_coord_t>(a.x1 + size.x - 1);
                a.y1 = secondary ? static_cast<lv_coord_t>(p2.y - gap - size.y) : static_cast<lv_coord_t>(p2.y + gap);
                a.y2 = static_cast<lv_coord_t>(a.y1 + size.y - 1);
            }
            lv_draw_label_dsc_t d = label;
            // The box was measured to fit exactly, so wrapping is switched off to keep a label
            // from breaking.
            d.flag = static_cast<lv_text_flag_t>(d.flag | LV_TEXT_FLAG_EXPAND);
            draw::drawLabel(ctx, &d, a, text);
        });
        if (!ok) return false;
    }
    return true;
}

}  // namespace

void chartDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx) {
    auto* c = static_cast<ChartExt*>(obj->ext.get());
    if (c == nullptr || ctx == nullptr) return;
    const ChartPlot p = chartPlotOf(obj, c);
    lv_area_t inner;
    // With no overlap the clip becomes an empty area whose end lies before its start. The painters
    // still run, as the ticks outside the content may be visible and handlers expect their parts.
    if (!areaIntersect(&inner, ctx->clip, p.content)) inner = {0, 0, -1, -1};
    const lv_area_t saved = ctx->clip;
    ctx->clip = inner;
    bool ok = drawDivLines(obj, ctx, c, p);
    // The ticks and their labels lie outside the plot.
    ctx->clip = saved;
    for (lv_chart_axis_t axis : {LV_CHART_AXIS_PRIMARY_Y, LV_CHART_AXIS_SECONDARY_Y, LV_CHART_AXIS_PRIMARY_X,
                                 LV_CHART_AXIS_SECONDARY_X})
        ok = ok && drawTicks(obj, ctx, c, p, axis);
    // The ticks ran with the full clip; the series and cursors go back to the content box.
    ctx->clip = inner;
    // ok is tested before c is read, because c belongs to the chart and is gone once a handler has
    // deleted it. A chart without a type gets no series, but its lines, ticks and cursors remain.
    if (ok && c->type == LV_CHART_TYPE_BAR) {
        ok = drawBars(obj, ctx, c, p);
    } else if (ok && (c->type == LV_CHART_TYPE_LINE || c->type == LV_CHART_TYPE_SCATTER)) {
        // The oldest series first; a handler may delete the chart.
        for (size_t k = c->series.size(); ok && k-- > 0;) {
            // Walks by index and checks it anew on each pass, since an iterator would not survive
            // a handler that changes the list.
            if (k >= c->series.size()) continue;  // a handler removed series
            lv_chart_series_t* s = c->series[k].pub.get();
            if (s->hidden || s->y_points == nullptr) continue;
            ok = drawLineSeries(obj, ctx, c, p, s);
        }
    }
    if (ok) drawCursors(obj, ctx, c, p);
    // Done on each path, even when the chart is gone: the context outlives this call, and later
    // drawing needs the clip it came with.
    ctx->clip = saved;
}

lv_coord_t chartExtDrawSize(lv_obj_t* obj) {
    auto* c = static_cast<ChartExt*>(obj->ext.get());
    if (c == nullptr) return 0;
    lv_coord_t s = 0;
    // One margin serves all four sides, so the largest draw size wins: 50 on the left and 20 at
    // the bottom reserve 50 all round.
    for (const lv_chart_tick_dsc_t& t : c->tick) s = std::max(s, t.draw_size);
    return s;
}

}  // namespace zel::lv
