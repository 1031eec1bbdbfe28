#pragma once
// A plain rectangle container with an optional background image, which may
// be an animated GIF. The page manager embeds pages in panels; a resident
// page alone in a panel survives the panel being cleaned or destroyed.
// User-interface thread only.
#include <string>

#include "widgets/ZELWidget.h"

namespace zel {

struct ZELPanelPrivate {
    lv_obj_t* gif = nullptr;  // the animated background, made on demand; owned
    std::string bgImg;        // the background image path
    std::string gifSrc;       // the animated background's path
};

class ZELPanel : public ZELWidget {
public:
    ZELPanel(IRuntime* runtime, ZELWidget* parent, const std::string& id);
    ~ZELPanel() override;

    using ZELWidget::setMainArg;
    using ZELWidget::setMainStyle;
    // With a background image the image is decoded again at the new size.
    ZELPanel* setSize(int w, int h) override;
    // As the page's.
    void setMainArg(int x, int y, int w, int h, int scrollbar);
    ZELPanel* setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int opa, int borderWidth,
                           int borderColour, const std::string& bgImg);
    // Empty: no image. An existing GIF: the animated background; any other
    // existing file: the background image (selector 0). A missing file
    // changes nothing.
    ZELPanel* setBgImg(const std::string& path, int selector);
    const std::string& bgImg() const { return pd_->bgImg; }
    lv_obj_t* gifObject() const { return pd_->gif; }

private:
    ZELPanelPrivate* pd_;
};

}  // namespace zel
