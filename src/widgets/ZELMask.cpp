/*
 * Collects draw masks in process-wide stores, then installs them in LVGL's mask list and takes
 * them out again. Each add method of ZELMask turns widget coordinates into screen coordinates and
 * stores a record together with a still unfilled parameter block. apply fills the blocks from the
 * records and hands them to LvMask::add, which notes each installed block by its id. clear uses
 * those notes to uninstall the masks before the blocks are freed. The expected cycle is therefore
 * add, apply, draw, clear.
 */
#include "widgets/ZELMask.h"

#include "util/Debug.h"
#include "widgets/ZELWidget.h"

namespace zel {

namespace {

// The parameter blocks live apart from their vectors' storage: the library
// holds pointers to them while they are installed.
template <class P>
using ParamVec = std::vector<std::unique_ptr<P>>;

// Each record vector is paired with the parameter vector below it: entry i of one belongs to entry
// i of the other, so both must grow and empty together. idParam holds plain pointers and owns
// nothing.
struct MaskStores {
    std::vector<MaskAngle_t> angle;
    ParamVec<lv_draw_mask_angle_param_t> paramAngle;
    std::vector<MaskFade_t> fade;
    ParamVec<lv_draw_mask_fade_param_t> paramFade;
    std::vector<MaskLine1_t> line1;
    ParamVec<lv_draw_mask_line_param_t> paramLine1;
    std::vector<MaskLine2_t> line2;
    ParamVec<lv_draw_mask_line_param_t> paramLine2;
    std::vector<MaskMap_t> map;
    ParamVec<lv_draw_mask_map_param_t> paramMap;
    std::vector<MaskPolygon_t> polygon;
    ParamVec<lv_draw_mask_polygon_param_t> paramPolygon;
    std::vector<MaskRadius_t> radius;
    ParamVec<lv_draw_mask_radius_param_t> paramRadius;
    std::map<int, void*> idParam;
};

// Built on the first call, so it is ready whenever the first mask is added.
MaskStores& maskStores() {
    static MaskStores s;
    return s;
}

// The far corner is x + w, without subtracting one: (10, 20, 30, 40) gives the corners (10, 20)
// and (40, 60), which is 31 columns by 41 rows.
lv_area_t maskArea(int x, int y, int w, int h) {
    lv_area_t a;
    a.x1 = x;
    a.y1 = y;
    a.x2 = x + w;
    a.y2 = y + h;
    return a;
}

// The top-left corner of the widget's object; false without one.
bool maskOrigin(ZELWidget* w, int& x1, int& y1) {
    // On false the outputs stay unset, so each caller returns before using them and stores
    // nothing.
    if (!w || !w->getObj()) {
        ZLOG(2, "%s", "mask: no widget object to place it on; not added");
        return false;
    }
    lv_area_t a;
    // These are absolute screen coordinates, so a stored mask does not follow a widget that moves
    // later.
    lv_obj_get_coords(w->getObj(), &a);
    x1 = a.x1;
    y1 = a.y1;
    return true;
}

// The block starts zeroed and is filled by apply. Being a separate allocation, it keeps its
// address when the vector grows.
template <class P>
void appendParam(ParamVec<P>& v) {
    v.push_back(std::unique_ptr<P>(new P()));
}

}  // namespace

// ------------------------------------------------------------------ LvMask

void LvMask::initAngle(void* param, int x, int y, int startAngle, int endAngle) {
    // The block arrives as an untyped pointer and the cast is unchecked: here and in the other
    // init methods the caller must pass a block of the matching kind.
    lv_draw_mask_angle_init(static_cast<lv_draw_mask_angle_param_t*>(param), x, y, startAngle, endAngle);
}

// yTop and yBottom are absolute, like the area, not offsets into it. Opacities are cut to 8 bits,
// so 255 is the highest usable value.
void LvMask::initFade(void* param, int x, int y, int w, int h, int opaTop, int yTop, int opaBottom, int yBottom) {
    const lv_area_t a = maskArea(x, y, w, h);
    lv_draw_mask_fade_init(static_cast<lv_draw_mask_fade_param_t*>(param), &a, static_cast<lv_opa_t>(opaTop), yTop,
                           static_cast<lv_opa_t>(opaBottom), yBottom);
}

void LvMask::initLine(void* param, int x, int y, int angle, int side) {
    lv_draw_mask_line_angle_init(static_cast<lv_draw_mask_line_param_t*>(param), x, y, static_cast<int16_t>(angle),
                                 static_cast<lv_draw_mask_line_side_t>(side));
}

// Told apart from the angle form only by the number of arguments: this one takes six, the other
// five.
void LvMask::initLine(void* param, int x1, int y1, int x2, int y2, int side) {
    lv_draw_mask_line_points_init(static_cast<lv_draw_mask_line_param_t*>(param), x1, y1, x2, y2,
                                  static_cast<lv_draw_mask_line_side_t>(side));
}

// LVGL copies the area but keeps only the pointer to the map, so the bytes must stay valid until
// the mask is removed.
void LvMask::initMap(void* param, int x, int y, int w, int h, unsigned char* map) {
    const lv_area_t a = maskArea(x, y, w, h);
    lv_draw_mask_map_init(static_cast<lv_draw_mask_map_param_t*>(param), &a, map);
}

// The points are converted into a temporary array, which may go at return because LVGL copies them
// into memory of its own. lv_draw_mask_free_param gives that memory back.
void LvMask::initPolygon(void* param, std::vector<LvPoint>& points) {
    std::vector<lv_point_t> pts(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        pts[i].x = points[i].x;
        pts[i].y = points[i].y;
    }
    lv_draw_mask_polygon_init(static_cast<lv_draw_mask_polygon_param_t*>(param), pts.data(),
                              static_cast<uint16_t>(pts.size()));
}

void LvMask::initRadius(void* param, int x, int y, int w, int h, int radius, bool inverted) {
    const lv_area_t a = maskArea(x, y, w, h);
    lv_draw_mask_radius_init(static_cast<lv_draw_mask_radius_param_t*>(param), &a, radius, inverted);
}

int LvMask::add(void* param, void* customId) {
    const int id = lv_draw_mask_add(param, customId);
    if (id < 0) {
        // Not installed: nothing will remove it, so release it now.
        lv_draw_mask_free_param(param);
        return id;
    }
    // Only installed blocks get here, which clear relies on. An id that the library hands out
    // again replaces its older entry.
    maskStores().idParam[id] = param;
    return id;
}

// Does not release what the block holds. With its entry gone, clear will not do so later either,
// so that is left to the caller.
void* LvMask::removeId(int id) {
    void* p = lv_draw_mask_remove_id(static_cast<int16_t>(id));
    maskStores().idParam.erase(id);
    return p;
}

void* LvMask::removeCustom(void* customId) {
    void* p = lv_draw_mask_remove_custom(customId);
    auto& m = maskStores().idParam;
    // The map is ordered by id, which is not known here, so the entry is found by its block
    // pointer. The loop must stop after the erase because the iterator is no longer valid.
    for (auto it = m.begin(); it != m.end(); ++it) {
        if (it->second == p) {
            m.erase(it);
            break;
        }
    }
    return p;
}

void LvMask::clear() {
    auto& m = maskStores().idParam;
    for (auto& e : m) {
        // Uninstalled before release, so the library never lists a released block. Calling
        // removeId here would erase the entry the loop is standing on.
        lv_draw_mask_remove_id(static_cast<int16_t>(e.first));
        lv_draw_mask_free_param(e.second);
    }
    m.clear();
}

// Counts the library's whole list, including masks that were not installed through add; mapIdParam
// shows only those that were.
uint8_t LvMask::size() { return lv_draw_mask_get_cnt(); }

bool LvMask::hasMask(int x, int y, int w, int h) {
    const lv_area_t a = maskArea(x, y, w, h);
    return lv_draw_mask_is_any(&a);
}

const std::map<int, void*>& LvMask::mapIdParam() { return maskStores().idParam; }

// ------------------------------------------------------------------ ZELMask

void ZELMask::addAngle(ZELWidget* w, int dx, int dy, int startAngle, int endAngle) {
    int x1, y1;
    if (!maskOrigin(w, x1, y1)) return;
    // With the widget at (100, 50), an offset of (5, 10) stores the vertex (105, 60).
    maskStores().angle.push_back(MaskAngle_t{x1 + dx, y1 + dy, startAngle, endAngle});
    appendParam(maskStores().paramAngle);
}

void ZELMask::addFade(ZELWidget* w, int dx, int dy, int width, int height, int opaTop, int yTop, int opaBottom,
                      int yBottom) {
    int x1, y1;
    if (!maskOrigin(w, x1, y1)) return;
    const int X = x1 + dx;
    const int Y = y1 + dy;
    // The two fade heights count from the top of the fade area, not of the widget: widget top 50,
    // dy 10 and yTop 5 store Y = 60 and yTop = 65.
    maskStores().fade.push_back(MaskFade_t{X, Y, width, height, opaTop, Y + yTop, opaBottom, Y + yBottom});
    appendParam(maskStores().paramFade);
}

void ZELMask::addLine1(ZELWidget* w, int dx, int dy, int angle, int side) {
    int x1, y1;
    if (!maskOrigin(w, x1, y1)) return;
    maskStores().line1.push_back(MaskLine1_t{x1 + dx, y1 + dy, angle, side});
    appendParam(maskStores().paramLine1);
}

void ZELMask::addLine2(ZELWidget* w, int ax, int ay, int bx, int by, int side) {
    int x1, y1;
    if (!maskOrigin(w, x1, y1)) return;
    // Both points are shifted by the same origin, so the slope of the line is kept.
    maskStores().line2.push_back(MaskLine2_t{x1 + ax, y1 + ay, x1 + bx, y1 + by, static_cast<uint8_t>(side)});
    appendParam(maskStores().paramLine2);
}

void ZELMask::addMap(ZELWidget* w, int dx, int dy, int width, int height, unsigned char* map) {
    int x1, y1;
    if (!maskOrigin(w, x1, y1)) return;
    // Stores the caller's map pointer without copying, so the map must outlive the drawing up to
    // clear.
    maskStores().map.push_back(MaskMap_t{x1 + dx, y1 + dy, width, height, map});
    appendParam(maskStores().paramMap);
}

void ZELMask::addPolygon(ZELWidget* w, std::vector<LvPoint>& points) {
    int x1, y1;
    if (!maskOrigin(w, x1, y1)) return;
    MaskPolygon_t p;
    // Shifts a copy, so the caller's points stay in widget coordinates and can be used again for
    // another widget.
    p.points = points;
    for (LvPoint& q : p.points) {
        q.x += x1;
        q.y += y1;
    }
    maskStores().polygon.push_back(std::move(p));
    appendParam(maskStores().paramPolygon);
}

void ZELMask::addRadius(ZELWidget* w, int dx, int dy, int width, int height, int radius, bool inverted) {
    int x1, y1;
    if (!maskOrigin(w, x1, y1)) return;
    // Only the position is shifted; size and corner radius are stored as given.
    maskStores().radius.push_back(MaskRadius_t{x1 + dx, y1 + dy, width, height, radius, inverted});
    appendParam(maskStores().paramRadius);
}

// Each block is filled before it is added, since the library works from its contents. A full list
// needs no handling here because LvMask::add cleans up after a refusal. Call clear before applying
// again: a second apply would refill and reinstall blocks that are still in the library's list.
void ZELMask::apply() {
    MaskStores& s = maskStores();
    for (size_t i = 0; i < s.angle.size(); ++i) {
        const MaskAngle_t& r = s.angle[i];
        LvMask::initAngle(s.paramAngle[i].get(), r.x, r.y, r.startAngle, r.endAngle);
        // These masks carry no custom id, so they are taken out by their library id through clear.
        LvMask::add(s.paramAngle[i].get(), nullptr);
    }
    for (size_t i = 0; i < s.fade.size(); ++i) {
        const MaskFade_t& r = s.fade[i];
        LvMask::initFade(s.paramFade[i].get(), r.x, r.y, r.width, r.height, r.opaTop, r.yTop, r.opaBottom,
                         r.yBottom);
        LvMask::add(s.paramFade[i].get(), nullptr);
    }
    for (size_t i = 0; i < s.line1.size(); ++i) {
        const MaskLine1_t& r = s.line1[i];
        LvMask::initLine(s.paramLine1[i].get(), r.x, r.y, r.angle, r.side);
        LvMask::add(s.paramLine1[i].get(), nullptr);
    }
    for (size_t i = 0; i < s.line2.size(); ++i) {
        const MaskLine2_t& r = s.line2[i];
        LvMask::initLine(s.paramLine2[i].get(), r.x1, r.y1, r.x2, r.y2, r.side);
        LvMask::add(s.paramLine2[i].get(), nullptr);
    }
    for (size_t i = 0; i < s.map.size(); ++i) {
        const MaskMap_t& r = s.map[i];
        LvMask::initMap(s.paramMap[i].get(), r.x, r.y, r.width, r.height, r.map);
        LvMask::add(s.paramMap[i].get(), nullptr);
    }
    for (size_t i = 0; i < s.polygon.size(); ++i) {
        LvMask::initPolygon(s.paramPolygon[i].get(), s.polygon[i].points);
        LvMask::add(s.paramPolygon[i].get(), nullptr);
    }
    for (size_t i = 0; i < s.radius.size(); ++i) {
        const MaskRadius_t& r = s.radius[i];
        LvMask::initRadius(s.paramRadius[i].get(), r.x, r.y, r.width, r.height, r.radius, r.inverted);
        LvMask::add(s.paramRadius[i].get(), nullptr);
    }
}

void ZELMask::clear() {
    // Must come first: the library and idParam still point to the blocks that the lines below
    // free. It also removes masks that were installed directly through LvMask::add.
    LvMask::clear();
    MaskStores& s = maskStores();
    s.angle.clear();
    s.paramAngle.clear();
    s.fade.clear();
    s.paramFade.clear();
    s.line1.clear();
    s.paramLine1.clear();
    s.line2.clear();
    s.paramLine2.clear();
    s.map.clear();
    s.paramMap.clear();
    s.polygon.clear();
    s.paramPolygon.clear();
    s.radius.clear();
    s.paramRadius.clear();
}

// This and the following getters return the live stores, not copies: later adds show up in them,
// and clear empties them.
const std::vector<MaskAngle_t>& ZELMask::vecAngle() { return maskStores().angle; }
const std::vector<MaskFade_t>& ZELMask::vecFade() { return maskStores().fade; }
const std::vector<MaskLine1_t>& ZELMask::vecLine1() { return maskStores().line1; }
const std::vector<MaskLine2_t>& ZELMask::vecLine2() { return maskStores().line2; }
const std::vector<MaskMap_t>& ZELMask::vecMap() { return maskStores().map; }
const std::vector<MaskPolygon_t>& ZELMask::vecPolygon() { return maskStores().polygon; }
const std::vector<MaskRadius_t>& ZELMask::vecRadius() { return maskStores().radius; }

// Null past the end. Before apply has run, the block is there but still zeroed.
const lv_draw_mask_fade_param_t* ZELMask::paramFade(size_t i) {
    const auto& v = maskStores().paramFade;
    return i < v.size() ? v[i].get() : nullptr;
}

// Counts records, installed or not: it grows with each successful add and stays the same through
// apply, while LvMask::size changes only on installing and removing.
size_t ZELMask::storedCount() {
    const MaskStores& s = maskStores();
    return s.angle.size() + s.fade.size() + s.line1.size() + s.line2.size() + s.map.size() + s.polygon.size() +
           s.radius.size();
}

}  // namespace zel
