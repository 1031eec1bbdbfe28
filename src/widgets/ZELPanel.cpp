/*
 * Wraps an LVGL object as a container whose background is either a still image held by the style
 * or a GIF object placed inside it. setBgImg chooses between them by the file's ending and notes
 * the path, which setSize uses to decide whether the image has to be loaded again. The private
 * record owns the path strings, and the style points straight into one of them.
 */
#include "widgets/ZELPanel.h"

#include "util/Debug.h"
#include "util/FileUtil.h"
#include "util/StringUtil.h"
#include "widgets/ZELStyle.h"
#include "widgets/internal/ContainerStyle.h"

namespace zel {

ZELPanel::ZELPanel(IRuntime* runtime, ZELWidget* parent, const std::string& id)
    : ZELWidget(runtime, parent, id), pd_(new ZELPanelPrivate()) {
    setType(WidgetType::Panel);
    lv_obj_t* o = lv_obj_create(parent && parent->getObj() ? parent->getObj() : lv_scr_act());
    setObj(o);
    if (!o) return;
    lv_obj_set_user_data(o, this);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler, LV_EVENT_ALL, nullptr);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler, LV_EVENT_CLICKED, nullptr);
    widgets::internal::bareBox(this);
}

ZELPanel::~ZELPanel() {
    lv_obj_t* o = getObj();
    const bool live = o && lv_obj_is_valid(o);
    if (pd_->gif) {
        releaseObject(pd_->gif);
        // LVGL deletes children with their parent, so the GIF may already be gone if the panel's
        // object went first.
        if (lv_obj_is_valid(pd_->gif)) lv_obj_del(pd_->gif);
        pd_->gif = nullptr;
    }
    if (live) {
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler);
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler);
    }
    delete pd_;
    pd_ = nullptr;
}

ZELPanel* ZELPanel::setSize(int w, int h) {
    if (pd_->bgImg.empty()) {
        ZELWidget::setSize(w, h);
        return this;
    }
    // The cached decoding has the old size: drop it and decode again.
    const std::string path = pd_->bgImg;
    // This call clears pd_->bgImg, so the path had to be copied beforehand.
    setBgImg("", 0);
    ZELWidget::setSize(w, h);
    setBgImg(path, 0);
    return this;
}

void ZELPanel::setMainArg(int x, int y, int w, int h, int scrollbar) {
    widgets::internal::placeWithScrollbar(this, x, y, w, h, scrollbar);
}

ZELPanel* ZELPanel::setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int opa, int borderWidth,
                                 int borderColour, const std::string& bgImg) {
    if (!bgImg.empty()) return setBgImg(bgImg, 0);
    widgets::internal::containerStyle(this, radius, bgColour, gradColour, gradDir, opa, borderWidth, borderColour);
    return this;
}

ZELPanel* ZELPanel::setBgImg(const std::string& path, int selector) {
    if (path.empty()) {
        getStyle()->bg->setImgSrc(nullptr, selector);
        pd_->bgImg.clear();
        return this;
    }
    if (!util::FileUtil::fileExists(path)) return this;
    pd_->bgImg = path;
    // The comparison is in lower case, so "Logo.GIF" is taken as animated too.
    if (util::StringUtil::endWith(util::StringUtil::toLowerCase(path), "gif")) {
        // One animated-image object for the panel's life, kept by clean().
        if (!pd_->gif && getObj()) {
            pd_->gif = lv_gif_create(getObj());
            if (pd_->gif) holdObject(pd_->gif);
        }
        if (pd_->gif) {
            // The animated path has its own string, which stays intact when setSize clears bgImg
            // for a moment.
            pd_->gifSrc = path;
            lv_gif_set_src(pd_->gif, pd_->gifSrc.c_str());
        }
        return this;
    }
    // The style keeps the pointer: it points into the panel's own copy.
    getStyle()->bg->setImgSrc(pd_->bgImg.c_str(), 0);
    return this;
}

}  // namespace zel
