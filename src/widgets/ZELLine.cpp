/*
 * Draws a poly-line through an LVGL line object, which reads its points from an array this class
 * owns. The point setters and drawing helpers build a fresh copy of the caller's coordinates and
 * end in showPoints(), which swaps it in. Stroke settings go through the style object and leave
 * the points alone.
 */
#include "widgets/ZELLine.h"

#include <cstdlib>
#include <vector>

#include "util/Debug.h"
#include "util/StringUtil.h"
#include "widgets/ZELStyle.h"

namespace zel {

ZELLine::ZELLine(IRuntime* runtime, ZELWidget* parent, const std::string& id) : ZELWidget(runtime, parent, id) {
    setType(WidgetType::Line);
    lv_obj_t* o = lv_line_create(parent && parent->getObj() ? parent->getObj() : lv_scr_act());
    setObj(o);
    if (!o) return;
    lv_obj_set_user_data(o, this);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler, LV_EVENT_ALL, nullptr);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler, LV_EVENT_CLICKED, nullptr);
}

ZELLine::~ZELLine() {
    lv_obj_t* o = getObj();
    if (o && lv_obj_is_valid(o)) {
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler);
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler);
        // The object goes after this body: it must not point at the freed array.
        lv_line_set_points(o, nullptr, 0);
    }
    points_.reset();
}

void ZELLine::onDataChanged(ZelObject* /*sender*/, IVariable* /*variable*/) {}

ZELLine* ZELLine::setWidth(int width) {
    // As an override this also applies to calls through a ZELWidget pointer: they change the
    // stroke and leave the object's size alone.
    getStyle()->line->setWidth(width, 0);
    return this;
}

void ZELLine::showPoints(std::unique_ptr<LvPoint[]> pts, int count) {
    lv_obj_t* o = getObj();
    // The new array is shown before the old one is freed.
    if (o) lv_line_set_points(o, reinterpret_cast<const lv_point_t*>(pts.get()), static_cast<uint16_t>(count));
    points_ = std::move(pts);
    count_ = count;
}

ZELLine* ZELLine::setPoints(int* xs, int* ys, int count) {
    if (count < 0 || (count > 0 && (!xs || !ys))) {
        ZLOG(2, "line [%s]: %d points refused", getId().c_str(), count);
        return this;
    }
    // The coordinates are copied, so the caller may free its arrays after the call. A count of 0
    // is accepted and leaves the line with no points.
    std::unique_ptr<LvPoint[]> pts(new LvPoint[static_cast<size_t>(count) + 1]);
    for (int i = 0; i < count; ++i) pts[i] = LvPoint{xs[i], ys[i]};
    showPoints(std::move(pts), count);
    return this;
}

ZELLine* ZELLine::setPoints(int* xy, int count) {
    if (count < 0 || (count > 0 && !xy)) {
        ZLOG(2, "line [%s]: %d points refused", getId().c_str(), count);
        return this;
    }
    std::unique_ptr<LvPoint[]> pts(new LvPoint[static_cast<size_t>(count) + 1]);
    // The count is in points, not integers: {10, 20, 30, 40} with count 2 gives (10,20) and
    // (30,40), so xy must hold twice count values.
    for (int i = 0; i < count; ++i) pts[i] = LvPoint{xy[2 * i], xy[2 * i + 1]};
    showPoints(std::move(pts), count);
    return this;
}

ZELLine* ZELLine::setPoints(std::string text) {
    std::vector<std::string> pieces;
    util::StringUtil::split(text, ",", pieces);
    if (pieces.size() < 4) return this;
    std::vector<int> xy;
    xy.reserve(pieces.size());
    for (const std::string& p : pieces) xy.push_back(std::atoi(p.c_str()));
    // Integer division drops an unpaired number: "0,0,50,10,7" has five pieces and gives two
    // points. The local vector may go afterwards because its values are copied.
    return setPoints(xy.data(), static_cast<int>(xy.size() / 2));
}

ZELLine* ZELLine::drawLine(int x1, int y1, int x2, int y2) {
    int xs[2] = {x1, x2};
    int ys[2] = {y1, y2};
    return setPoints(xs, ys, 2);
}

ZELLine* ZELLine::drawLine(int* xs, int* ys, int count, bool closed) {
    // Two points have nothing to close, as the way back would retrace the same segment. Missing
    // arrays are also passed on, so that setPoints() alone refuses them.
    if (!closed || count <= 2 || !xs || !ys) return setPoints(xs, ys, count);
    // The caller's arrays have no room for another point, so the closed outline is built in
    // copies: the triangle (0,0), (10,0), (5,8) becomes four points ending in (0,0).
    std::vector<int> cx(xs, xs + count);
    std::vector<int> cy(ys, ys + count);
    cx.push_back(xs[0]);
    cy.push_back(ys[0]);
    return setPoints(cx.data(), cy.data(), count + 1);
}

ZELLine* ZELLine::drawVert(int x, int y1, int y2) { return drawLine(x, y1, x, y2); }

ZELLine* ZELLine::drawHori(int x1, int x2, int y) { return drawLine(x1, y, x2, y); }

ZELLine* ZELLine::setColor(unsigned int color) {
    getStyle()->line->setColor(static_cast<int>(color), 0);
    return this;
}

ZELLine* ZELLine::setOpa(int opa) {
    getStyle()->line->setOpa(opa, 0);
    return this;
}

ZELLine* ZELLine::setRounded(bool on) {
    getStyle()->line->setRounded(on, 0);
    return this;
}

ZELLine* ZELLine::setDash(int dashWidth, int dashGap) {
    getStyle()->line->setDashWidth(dashWidth, 0)->setDashGap(dashGap, 0);
    return this;
}

ZELLine* ZELLine::setYInvert(bool on) {
    // When on, LVGL measures y upwards from the object's bottom edge, so the object's height
    // affects where the points land.
    if (getObj()) lv_line_set_y_invert(getObj(), on);
    return this;
}

}  // namespace zel
