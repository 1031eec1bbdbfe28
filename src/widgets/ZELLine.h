#pragma once
// A poly-line through a list of points, styled by width, colour, opacity,
// dashes and rounded ends. The line owns its point array: the graphics
// layer keeps a pointer to it, so it is replaced only together with the
// layer's points. A line ignores variables. User-interface thread only.
#include <memory>
#include <string>

#include "widgets/LvTypes.h"
#include "widgets/ZELWidget.h"

namespace zel {

class ZELLine : public ZELWidget {
public:
    ZELLine(IRuntime* runtime, ZELWidget* parent, const std::string& id);
    ~ZELLine() override;

    void onDataChanged(ZelObject* sender, IVariable* variable) override;
    // The stroke width, not the widget's width.
    ZELLine* setWidth(int width) override;

    // Point i = (xs[i], ys[i]). A negative count, or a missing array, leaves
    // the line unchanged.
    ZELLine* setPoints(int* xs, int* ys, int count);
    // xy holds count pairs x, y.
    ZELLine* setPoints(int* xy, int count);
    // "x1,y1,x2,y2,...": fewer than four pieces change nothing; a piece
    // that is no number reads as 0; an odd last number is ignored.
    ZELLine* setPoints(std::string text);
    ZELLine* drawLine(int x1, int y1, int x2, int y2);
    // closed with more than two points: the first point again at the end.
    ZELLine* drawLine(int* xs, int* ys, int count, bool closed);
    ZELLine* drawVert(int x, int y1, int y2);
    ZELLine* drawHori(int x1, int x2, int y);

    ZELLine* setColor(unsigned int color);
    ZELLine* setOpa(int opa);
    ZELLine* setRounded(bool on);
    ZELLine* setDash(int dashWidth, int dashGap);
    ZELLine* setYInvert(bool on);

    // The points the line shows.
    const LvPoint* points() const { return points_.get(); }
    int pointCount() const { return count_; }

private:
    // Takes `pts` as the line's array.
    void showPoints(std::unique_ptr<LvPoint[]> pts, int count);
    std::unique_ptr<LvPoint[]> points_;
    int count_ = 0;
};

}  // namespace zel
