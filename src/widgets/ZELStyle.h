#pragma once
// The style facade: one shared object that styles whatever widget or
// graphics object it was last attached to, through fifteen property groups
// (background, border, transform, image, outline, padding, shadow, text,
// translation, line, arc, animation, location, size, scrolling). Setters take
// (value, selector) and return their own group for chaining:
//
//   getStyle()->bg->setColor(0x2060A0, 0)->setOpa(255, 0x20);
//
// Selector: a part (bits 16-23) ORed with state bits (0-15). Colours are
// 0xRRGGBB and stored fully opaque; opacities, enumerations and booleans use
// the low 8 bits, the layout the low 16; lengths and pointers pass
// unchanged; scaled floats (stops x255, zoom x256, angle x10) are truncated
// toward zero. Getters resolve the value for the selector's part, as the
// object shows it in the selector's states (or in its current state when
// the selector has none).
//
// A facade pointer is valid until the next attach by anyone: finish a chain
// before styling something else. Nothing is allocated after the first
// attach. User-interface thread only.
#include <cstdint>

#include "lvgl.h"
#include "widgets/LvTypes.h"

namespace zel {

// A shared style of the graphics layer.
using LvStyle = lv_style_t;
struct LvDrawRectDsc;

class ZELStyleProp {
public:
    explicit ZELStyleProp(void* target) : obj(static_cast<lv_obj_t*>(target)) {}
    virtual ~ZELStyleProp() = default;
    ZELStyleProp(const ZELStyleProp&) = delete;
    ZELStyleProp& operator=(const ZELStyleProp&) = delete;
    void attach(void* target) { obj = static_cast<lv_obj_t*>(target); }

    lv_obj_t* obj;  // not owned
};

class ZELStyleBg : public ZELStyleProp {
public:
    explicit ZELStyleBg(void* target) : ZELStyleProp(target) {}
    ZELStyleBg* setColor(int value, int selector);
    int getColor(int selector) const;
    ZELStyleBg* setOpa(int value, int selector);
    int getOpa(int selector) const;
    ZELStyleBg* setGradColor(int value, int selector);
    int getGradColor(int selector) const;
    ZELStyleBg* setGradDir(int value, int selector);
    int getGradDir(int selector) const;
    ZELStyleBg* setMainStop(float value, int selector);
    float getMainStop(int selector) const;
    ZELStyleBg* setGradStop(float value, int selector);
    float getGradStop(int selector) const;
    ZELStyleBg* setImgSrc(const void* value, int selector);
    const void* getImgSrc(int selector) const;
    ZELStyleBg* setImgOpa(int value, int selector);
    int getImgOpa(int selector) const;
    ZELStyleBg* setImgRecolor(int value, int selector);
    int getImgRecolor(int selector) const;
    ZELStyleBg* setImgRecolorOpa(int value, int selector);
    int getImgRecolorOpa(int selector) const;
    ZELStyleBg* setImgTiled(bool value, int selector);
    bool getImgTiled(int selector) const;
    // The image recolour after the target's colour filter for the selector.
    int getImgRecolorFiltered(int selector) const;
    // Background colour, opacity, gradient direction, image opacity,
    // recolour and its opacity, image source and tiling of a rectangle
    // descriptor (colours made opaque); nothing else.
    ZELStyleBg* setFromDsc(LvDrawRectDsc* dsc, int selector);
};

class ZELStyleBorder : public ZELStyleProp {
public:
    explicit ZELStyleBorder(void* target) : ZELStyleProp(target) {}
    ZELStyleBorder* setColor(int value, int selector);
    int getColor(int selector) const;
    ZELStyleBorder* setOpa(int value, int selector);
    int getOpa(int selector) const;
    ZELStyleBorder* setWidth(int value, int selector);
    int getWidth(int selector) const;
    ZELStyleBorder* setSide(int value, int selector);
    int getSide(int selector) const;
    ZELStyleBorder* setPost(bool value, int selector);
    bool getPost(int selector) const;
};

class ZELStyleTransform : public ZELStyleProp {
public:
    explicit ZELStyleTransform(void* target) : ZELStyleProp(target) {}
    ZELStyleTransform* setWidth(int value, int selector);
    int getWidth(int selector) const;
    ZELStyleTransform* setHeight(int value, int selector);
    int getHeight(int selector) const;
    ZELStyleTransform* setZoom(float value, int selector);
    float getZoom(int selector) const;
    ZELStyleTransform* setAngle(float value, int selector);
    float getAngle(int selector) const;
    ZELStyleTransform* setPivotX(int value, int selector);
    int getPivotX(int selector) const;
    ZELStyleTransform* setPivotY(int value, int selector);
    int getPivotY(int selector) const;
};

class ZELStyleImg : public ZELStyleProp {
public:
    explicit ZELStyleImg(void* target) : ZELStyleProp(target) {}
    ZELStyleImg* setOpa(int value, int selector);
    int getOpa(int selector) const;
    ZELStyleImg* setRecolor(int value, int selector);
    int getRecolor(int selector) const;
    ZELStyleImg* setRecolorOpa(int value, int selector);
    int getRecolorOpa(int selector) const;
};

class ZELStyleOutline : public ZELStyleProp {
public:
    explicit ZELStyleOutline(void* target) : ZELStyleProp(target) {}
    ZELStyleOutline* setWidth(int value, int selector);
    int getWidth(int selector) const;
    ZELStyleOutline* setColor(int value, int selector);
    int getColor(int selector) const;
    ZELStyleOutline* setOpa(int value, int selector);
    int getOpa(int selector) const;
    ZELStyleOutline* setPad(int value, int selector);
    int getPad(int selector) const;
};

class ZELStylePad : public ZELStyleProp {
public:
    explicit ZELStylePad(void* target) : ZELStyleProp(target) {}
    ZELStylePad* setTop(int value, int selector);
    int getTop(int selector) const;
    ZELStylePad* setBottom(int value, int selector);
    int getBottom(int selector) const;
    ZELStylePad* setLeft(int value, int selector);
    int getLeft(int selector) const;
    ZELStylePad* setRight(int value, int selector);
    int getRight(int selector) const;
    ZELStylePad* setRow(int value, int selector);
    int getRow(int selector) const;
    ZELStylePad* setColumn(int value, int selector);
    int getColumn(int selector) const;
    // The four sides, each written only when it differs.
    ZELStylePad* setAll(int value, int selector);
    // Left and right, top and bottom, row and column: always written.
    ZELStylePad* setHor(int value, int selector);
    ZELStylePad* setVer(int value, int selector);
    ZELStylePad* setGap(int value, int selector);
};

class ZELStyleShadow : public ZELStyleProp {
public:
    explicit ZELStyleShadow(void* target) : ZELStyleProp(target) {}
    ZELStyleShadow* setWidth(int value, int selector);
    int getWidth(int selector) const;
    ZELStyleShadow* setOfsX(int value, int selector);
    int getOfsX(int selector) const;
    ZELStyleShadow* setOfsY(int value, int selector);
    int getOfsY(int selector) const;
    ZELStyleShadow* setSpread(int value, int selector);
    int getSpread(int selector) const;
    ZELStyleShadow* setColor(int value, int selector);
    int getColor(int selector) const;
    ZELStyleShadow* setOpa(int value, int selector);
    int getOpa(int selector) const;
};

class ZELStyleText : public ZELStyleProp {
public:
    explicit ZELStyleText(void* target) : ZELStyleProp(target) {}
    ZELStyleText* setColor(int value, int selector);
    int getColor(int selector) const;
    ZELStyleText* setOpa(int value, int selector);
    int getOpa(int selector) const;
    ZELStyleText* setFont(const void* value, int selector);
    const void* getFont(int selector) const;
    ZELStyleText* setLetterSpace(int value, int selector);
    int getLetterSpace(int selector) const;
    ZELStyleText* setLineSpace(int value, int selector);
    int getLineSpace(int selector) const;
    ZELStyleText* setDecor(int value, int selector);
    int getDecor(int selector) const;
    ZELStyleText* setAlign(int value, int selector);
    int getAlign(int selector) const;
};

class ZELStyleTranslate : public ZELStyleProp {
public:
    explicit ZELStyleTranslate(void* target) : ZELStyleProp(target) {}
    ZELStyleTranslate* setX(int value, int selector);
    int getX(int selector) const;
    ZELStyleTranslate* setY(int value, int selector);
    int getY(int selector) const;
};

class ZELStyleLine : public ZELStyleProp {
public:
    explicit ZELStyleLine(void* target) : ZELStyleProp(target) {}
    ZELStyleLine* setWidth(int value, int selector);
    int getWidth(int selector) const;
    ZELStyleLine* setDashWidth(int value, int selector);
    int getDashWidth(int selector) const;
    ZELStyleLine* setDashGap(int value, int selector);
    int getDashGap(int selector) const;
    ZELStyleLine* setRounded(bool value, int selector);
    bool getRounded(int selector) const;
    ZELStyleLine* setColor(int value, int selector);
    int getColor(int selector) const;
    ZELStyleLine* setOpa(int value, int selector);
    int getOpa(int selector) const;
};

class ZELStyleArc : public ZELStyleProp {
public:
    explicit ZELStyleArc(void* target) : ZELStyleProp(target) {}
    ZELStyleArc* setWidth(int value, int selector);
    int getWidth(int selector) const;
    ZELStyleArc* setRounded(bool value, int selector);
    bool getRounded(int selector) const;
    ZELStyleArc* setColor(int value, int selector);
    int getColor(int selector) const;
    ZELStyleArc* setOpa(int value, int selector);
    int getOpa(int selector) const;
    ZELStyleArc* setImgSrc(const void* value, int selector);
    const void* getImgSrc(int selector) const;
};

class ZELWidget;

class ZELStyleAnim : public ZELStyleProp {
public:
    explicit ZELStyleAnim(void* target) : ZELStyleProp(target) {}
    // Starts one animation of `var` from `start` to `end` over `time` ms.
    // repeat < 0: endless; playback only for a positive delay or time; path
    // 0 linear, 1 ease in, 2 ease out, 3 ease in-out, 4 overshoot, 5 bounce,
    // 6 step, anything else linear. `deleted` receives the animation record.
    void doAnim(void* var, int start, int end, unsigned int time, void (*exec)(void*, int), void (*deleted)(void*),
                int repeat, int playbackDelay, int playbackTime, int path);
    // anim null: every animation of `var`; else those with anim's execute
    // callback. True when any was deleted.
    bool stopAnim(void* var, void* anim);
    // The animated variable of an animation record (for deleted callbacks).
    static ZELWidget* getZELWidget(void* anim);
    ZELStyleAnim* setTime(int value, int selector);
    int getTime(int selector) const;
    ZELStyleAnim* setSpeed(int value, int selector);
    int getSpeed(int selector) const;
};

class ZELStyleLocation : public ZELStyleProp {
public:
    explicit ZELStyleLocation(void* target) : ZELStyleProp(target) {}
    ZELStyleLocation* setX(int value, int selector);
    int getX(int selector) const;
    ZELStyleLocation* setY(int value, int selector);
    int getY(int selector) const;
    ZELStyleLocation* setAlign(int value, int selector);
    int getAlign(int selector) const;
};

class ZELStyleSize : public ZELStyleProp {
public:
    explicit ZELStyleSize(void* target) : ZELStyleProp(target) {}
    ZELStyleSize* setWidth(int value, int selector);
    int getWidth(int selector) const;
    ZELStyleSize* setMinWidth(int value, int selector);
    int getMinWidth(int selector) const;
    ZELStyleSize* setMaxWidth(int value, int selector);
    int getMaxWidth(int selector) const;
    ZELStyleSize* setHeight(int value, int selector);
    int getHeight(int selector) const;
    ZELStyleSize* setMinHeight(int value, int selector);
    int getMinHeight(int selector) const;
    ZELStyleSize* setMaxHeight(int value, int selector);
    int getMaxHeight(int selector) const;
    // Width and height both.
    ZELStyleSize* setSize(int value, int selector);
};

// Scrolling operations of the target. Distances and positions are 16-bit,
// sign-extended; `anim` non-zero animates.
class ZELStylePropScrollbar : public ZELStyleProp {
public:
    explicit ZELStylePropScrollbar(void* target) : ZELStyleProp(target) {}
    void setMode(unsigned char mode);  // off 0, on 1, active 2, auto 3
    void setDir(unsigned char dir);    // left 1, right 2, top 4, bottom 8
    void setSnapX(unsigned char snap);  // none 0, start 1, end 2, centre 3
    void setSnapY(unsigned char snap);
    unsigned char getMode() const;
    unsigned char getDir() const;
    unsigned char getSnapX() const;
    unsigned char getSnapY() const;
    int getX() const;
    int getY() const;
    // How far the content can still scroll that way.
    int getTop() const;
    int getBottom() const;
    int getLeft() const;
    int getRight() const;
    // Where the running scroll ends.
    void getEnd(LvPoint* out) const;
    void scrollBy(short dx, short dy, unsigned char anim);
    void scrollTo(short x, short y, unsigned char anim);
    void scrollToX(short x, unsigned char anim);
    void scrollToY(short y, unsigned char anim);
    void scrollToView(unsigned char anim);
    void scrollToViewRecursive(unsigned char anim);
    bool isScrolling() const;
    void updateSnap(unsigned char anim);
    void getArea(LvArea* hor, LvArea* ver) const;
    void invalidate();
    void reAdjust(unsigned char anim);
};

class ZELStyle {
public:
    // Creates the fifteen groups on `target`; the caller owns the facade.
    ZELStyle(void* target, int tag);
    virtual ~ZELStyle();
    ZELStyle(const ZELStyle&) = delete;
    ZELStyle& operator=(const ZELStyle&) = delete;

    // Re-targets the facade and every group; nothing (the tag kept too) when
    // `target` is the current one.
    void attach(void* target, int tag);

    ZELStyle* setRadius(int value, int selector);
    int getRadius(int selector) const;
    ZELStyle* setWidth(int value, int selector);
    ZELStyle* setClipCorner(bool value, int selector);
    bool getClipCorner(int selector) const;
    ZELStyle* setOpa(int value, int selector);
    int getOpa(int selector) const;
    void setColorFilterOpa(unsigned char value, int selector);
    int getColorFilterOpa(int selector) const;
    ZELStyle* setBlendMode(int value, int selector);
    int getBlendMode(int selector) const;
    ZELStyle* setLayout(int value, int selector);
    int getLayout(int selector) const;
    ZELStyle* setBaseDir(int value, int selector);
    int getBaseDir(int selector) const;
    // Adds or removes a shared style for the selector.
    ZELStyle* add(LvStyle* style, int selector);
    ZELStyle* remove(LvStyle* style, int selector);

    int32_t tag;
    ZELStyleBg* bg;
    ZELStyleBorder* border;
    ZELStyleTransform* transform;
    ZELStyleImg* img;
    ZELStyleOutline* outline;
    ZELStylePad* pad;
    ZELStyleShadow* shadow;
    ZELStyleText* text;
    ZELStyleTranslate* translate;
    ZELStyleLine* line;
    ZELStyleArc* arc;
    ZELStyleAnim* anim;
    ZELStyleLocation* location;
    ZELStyleSize* size;
    ZELStylePropScrollbar* scrollbar;
    lv_obj_t* obj;  // not owned
};

class ZELStyleHelper {
public:
    // The shared facade aimed at `target`: a graphics object when `isObject`
    // is non-zero, else a ZELWidget (its object). Made at the first call and
    // never deleted.
    static ZELStyle* attach(void* target, int isObject);
};

}  // namespace zel
