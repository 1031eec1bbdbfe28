/*
 * Wraps an LVGL bar object so that pages and variables can drive it. The constructor creates the
 * object and hooks the shared widget event handlers, and the setters pass their arguments to LVGL
 * when that object exists. A variable reaches the bar through the three data-changed methods,
 * which read an integer and move the value or one end of the range. limits_ is given the names of
 * the limit variables and is told to let go of the bar in the destructor.
 */
#include "widgets/ZELBar.h"

#include "base/IVariable.h"
#include "util/FileUtil.h"
#include "widgets/ZELStyle.h"
#include "widgets/internal/RangeLimits.h"

namespace zel {

ZELBar::ZELBar(IRuntime* runtime, ZELWidget* parent, const std::string& id)
    : ZELWidget(runtime, parent, id), limits_(new widgets::internal::RangeLimits<ZELBar>()) {
    setType(WidgetType::Bar);
    // A missing parent, or one without an LVGL object, puts the bar on the active screen.
    lv_obj_t* o = lv_bar_create(parent && parent->getObj() ? parent->getObj() : lv_scr_act());
    setObj(o);
    if (o) {
        // Both callbacks below are registered with null event data, so this pointer on the object
        // is the link back to the bar.
        lv_obj_set_user_data(o, this);
        lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler, LV_EVENT_ALL, nullptr);
        lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler, LV_EVENT_CLICKED, nullptr);
    }
}

ZELBar::~ZELBar() {
    lv_obj_t* o = getObj();
    // LVGL deletes children with their parent, so the object may already be gone while the pointer
    // is still set.
    if (o && lv_obj_is_valid(o)) {
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler);
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler);
    }
    limits_->leave(this);
}

void ZELBar::setMainArg(int x, int y, int w, int h, int value, int min, int max) {
    setPos(x, y);
    setSize(w, h);
    // LVGL clamps a value to the range in force: with the default 0 to 100, a value of 150 meant
    // for 0 to 200 would be cut to 100 if it were set first.
    setRange(min, max);
    setValue(value, true);
}

ZELBar* ZELBar::setValue(int value, bool anim) {
    if (getObj()) lv_bar_set_value(getObj(), value, anim ? LV_ANIM_ON : LV_ANIM_OFF);
    return this;
}

ZELBar* ZELBar::setStartValue(int value, bool anim) {
    if (getObj()) lv_bar_set_start_value(getObj(), value, anim ? LV_ANIM_ON : LV_ANIM_OFF);
    return this;
}

ZELBar* ZELBar::setRange(int min, int max) {
    if (getObj()) lv_bar_set_range(getObj(), min, max);
    return this;
}

ZELBar* ZELBar::setMode(int mode) {
    if (getObj()) lv_bar_set_mode(getObj(), static_cast<lv_bar_mode_t>(mode));
    return this;
}

// Without an LVGL object the getters return 0, which a caller can't tell from a real 0.
int ZELBar::getValue() const { return getObj() ? lv_bar_get_value(getObj()) : 0; }
int ZELBar::getStartValue() const { return getObj() ? lv_bar_get_start_value(getObj()) : 0; }
int ZELBar::getMinValue() const { return getObj() ? lv_bar_get_min_value(getObj()) : 0; }
int ZELBar::getMaxValue() const { return getObj() ? lv_bar_get_max_value(getObj()) : 0; }
int ZELBar::getMode() const { return getObj() ? lv_bar_get_mode(getObj()) : 0; }

ZELBar* ZELBar::setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth, int borderColour,
                             int shadowWidth, int shadowColour, const std::string& image) {
    const int opa = image.empty() ? 255 : 0;
    ZELStyle* st = getStyle();
    st->setRadius(radius, 0);
    st->bg->setOpa(opa, 0)->setColor(bgColour, 0)->setGradColor(gradColour, 0)->setGradDir(gradDir, 0);
    st->border->setWidth(borderWidth, 0)->setColor(borderColour, 0)->setOpa(opa, 0);
    st->shadow->setWidth(shadowWidth, 0)->setColor(shadowColour, 0);
    if (!image.empty() && util::FileUtil::fileExists(image)) {
        // The style points at the bar's own copy.
        mainImg_ = image;
        st->bg->setImgSrc(mainImg_.c_str(), 0);
    }
    return this;
}

ZELBar* ZELBar::setIndicStyle(int radius, int colour, int gradColour, int gradDir, int borderWidth, int borderColour,
                              const std::string& image) {
    // Passing this selector sends the settings to the indicator part; setMainStyle passes 0 for
    // the main part.
    constexpr int kIndic = 0x20000;
    ZELStyle* st = getStyle();
    st->setRadius(radius, kIndic);
    st->bg->setOpa(255, kIndic)->setColor(colour, kIndic)->setGradColor(gradColour, kIndic)->setGradDir(gradDir,
                                                                                                         kIndic);
    st->border->setColor(borderColour, kIndic)->setWidth(borderWidth, kIndic)->setOpa(image.empty() ? 255 : 0, kIndic);
    if (!image.empty() && util::FileUtil::fileExists(image)) {
        // The path is stored before its pointer is taken, because assigning to the string can move
        // its characters. A separate member lets the two parts show different images.
        indicImg_ = image;
        st->bg->setImgSrc(indicImg_.c_str(), kIndic);
    }
    return this;
}

ZELBar* ZELBar::setVariableLimit(const std::string& minName, const std::string& maxName) {
    limits_->follow(this, minName, maxName);
    return this;
}

void ZELBar::onDataChanged(ZelObject* sender, IVariable* variable) {
    int value = 0;
    if (!getObj() || sender == this || !widgets::internal::readIntOf(variable, value)) return;
    lv_bar_set_value(getObj(), value, changeAnim());
}

void ZELBar::onMinDataChanged(ZelObject* sender, IVariable* variable) {
    int value = 0;
    if (!getObj() || sender == this || !widgets::internal::readIntOf(variable, value)) return;
    // LVGL sets both ends in one call, so the current maximum is read back and passed along: 0 to
    // 100 with a new minimum of 20 becomes 20 to 100.
    lv_bar_set_range(getObj(), value, lv_bar_get_max_value(getObj()));
}

void ZELBar::onMaxDataChanged(ZelObject* sender, IVariable* variable) {
    int value = 0;
    if (!getObj() || sender == this || !widgets::internal::readIntOf(variable, value)) return;
    lv_bar_set_range(getObj(), lv_bar_get_min_value(getObj()), value);
}

}  // namespace zel
