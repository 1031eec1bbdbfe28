#pragma once
// Draw masks for the images: `ZELMask` keeps, in process-wide stores, the
// masks that page code adds in a widget's coordinates (angle, fade, line by
// angle, line by points, opacity map, polygon, rounded rectangle); every
// image installs them all when its main drawing begins and removes them,
// emptying the stores, when it ends. A mask therefore acts on the next image
// drawing only and must be added again for a later one. The coordinates are
// the widget's at the time of the add. `LvMask` is the thin layer over the
// graphics library's mask list that both use.
//
// An area given as x, y, w, h has the inclusive corners (x, y) and
// (x + w, y + h): it covers w + 1 columns and h + 1 rows, and an opacity map
// holds (w + 1) x (h + 1) bytes, row by row.
//
// User-interface thread only: the stores are not locked.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "lvgl.h"
#include "widgets/LvTypes.h"

namespace zel {

class ZELWidget;

struct MaskAngle_t {
    int32_t x, y;  // vertex
    int32_t startAngle, endAngle;
};
struct MaskFade_t {
    int32_t x, y, width, height;
    int32_t opaTop, yTop, opaBottom, yBottom;
};
struct MaskLine1_t {
    int32_t x, y;  // a point of the line
    int32_t angle;
    int32_t side;
};
struct MaskLine2_t {
    int32_t x1, y1, x2, y2;
    uint8_t side;
};
struct MaskMap_t {
    int32_t x, y, width, height;
    unsigned char* map;  // not owned
};
struct MaskPolygon_t {
    std::vector<LvPoint> points;
};
struct MaskRadius_t {
    int32_t x, y, width, height, radius;
    bool inverted;
};

class LvMask {
public:
    virtual ~LvMask() = default;

    static void initAngle(void* param, int x, int y, int startAngle, int endAngle);
    static void initFade(void* param, int x, int y, int w, int h, int opaTop, int yTop, int opaBottom, int yBottom);
    static void initLine(void* param, int x, int y, int angle, int side);
    static void initLine(void* param, int x1, int y1, int x2, int y2, int side);
    static void initMap(void* param, int x, int y, int w, int h, unsigned char* map);
    static void initPolygon(void* param, std::vector<LvPoint>& points);
    static void initRadius(void* param, int x, int y, int w, int h, int radius, bool inverted);

    // Installs the mask; its id, or -1 when the library's list is full: the
    // block is then released at once and nothing is recorded.
    static int add(void* param, void* customId);
    // The parameter block the library gave back.
    static void* removeId(int id);
    static void* removeCustom(void* customId);
    // Removes every mask installed through add and releases its block.
    static void clear();
    static uint8_t size();
    static bool hasMask(int x, int y, int w, int h);
    // Installed masks by id.
    static const std::map<int, void*>& mapIdParam();
};

class ZELMask {
public:
    virtual ~ZELMask() = default;

    static void addAngle(ZELWidget* w, int dx, int dy, int startAngle, int endAngle);
    static void addFade(ZELWidget* w, int dx, int dy, int width, int height, int opaTop, int yTop, int opaBottom,
                        int yBottom);
    static void addLine1(ZELWidget* w, int dx, int dy, int angle, int side);
    static void addLine2(ZELWidget* w, int ax, int ay, int bx, int by, int side);
    static void addMap(ZELWidget* w, int dx, int dy, int width, int height, unsigned char* map);
    static void addPolygon(ZELWidget* w, std::vector<LvPoint>& points);
    static void addRadius(ZELWidget* w, int dx, int dy, int width, int height, int radius, bool inverted);

    // Fills and installs every stored mask, kind by kind in the order above
    // and within a kind in the order of addition.
    static void apply();
    // Removes every installed mask and empties all stores.
    static void clear();

    // The stores (records in screen coordinates, parameter blocks filled by
    // apply).
    static const std::vector<MaskAngle_t>& vecAngle();
    static const std::vector<MaskFade_t>& vecFade();
    static const std::vector<MaskLine1_t>& vecLine1();
    static const std::vector<MaskLine2_t>& vecLine2();
    static const std::vector<MaskMap_t>& vecMap();
    static const std::vector<MaskPolygon_t>& vecPolygon();
    static const std::vector<MaskRadius_t>& vecRadius();
    static const lv_draw_mask_fade_param_t* paramFade(size_t i);
    // Every record of every kind.
    static size_t storedCount();
};

}  // namespace zel
