#pragma once
// A picture, with an optional table of state images: each state key is a
// value text, or a condition on the value written with "?" (for example
// "?>=2"), and the picture shown is the one of the first key, in the order
// the keys were added, that matches the bound variable's value. Replacing a
// key's source keeps its place. The image is also where the draw masks of
// `ZELMask` take effect: it installs them when its main drawing begins and
// removes them when it ends. User-interface thread only.
#include <string>

#include "widgets/InsertionOrderedMap.h"
#include "widgets/LvTypes.h"
#include "widgets/ZELWidget.h"

namespace zel {

struct ZELImagePrivate {
    InsertionOrderedMap<std::string, std::string> stateImages;  // key -> source
    std::string currentState = "0";
};

class ZELImage : public ZELWidget {
public:
    ZELImage(IRuntime* runtime, ZELWidget* parent, const std::string& id);
    ~ZELImage() override;

    // With a bound variable its value, else the current state, is shown again.
    void refresh() override;
    void onDataChanged(ZelObject* sender, IVariable* variable) override;

    using ZELWidget::setMainArg;
    void setMainArg(int x, int y, int w, int h, std::string src);
    // A changed file is read again: the whole image cache is dropped first.
    // "" removes the picture.
    ZELImage* setSrc(const std::string& src);
    const void* getSrc() const;
    // Null: the whole cache.
    void cacheInvalidateSrc(void* src);
    ZELImage* setOffsetX(int x);
    ZELImage* setOffsetY(int y);
    int getOffsetX() const;
    int getOffsetY() const;
    // Degrees; kept in tenths.
    ZELImage* setAngle(float degrees);
    ZELImage* rotate(float degrees);
    float getAngle() const;
    ZELImage* setPivot(int x, int y);
    LvPoint getPivot() const;
    // 1.0 unscaled; kept in 256ths.
    ZELImage* setZoom(float factor);
    float getZoom() const;

    // An empty source changes nothing; the key becomes the current state.
    ZELImage* addStateImg(const std::string& state, const std::string& src);
    // Shows the picture of the first matching key, none when no key matches.
    void setState(const std::string& value);
    // The state table in key order and the state shown last.
    const InsertionOrderedMap<std::string, std::string>& stateImages() const { return ip_->stateImages; }
    const std::string& currentState() const { return ip_->currentState; }

    // Events 20 and 22: the stored masks are installed, then removed.
    static void draw_main_begin(lv_event_t* e);
    static void draw_main_end(lv_event_t* e);

private:
    ZELImagePrivate* ip_;
};

}  // namespace zel
