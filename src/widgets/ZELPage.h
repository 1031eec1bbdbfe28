#pragma once
// A page: the window that generated page code derives from, overriding the
// construction hooks of IPage. This build is headless: the page keeps its
// kind, name, title and geometry and draws nothing; the style calls are
// accepted and have no effect.
#include <string>

#include "base/IPage.h"
#include "core/ZelObject.h"

namespace zel {

class IRuntime;

class ZELPage : public ZelObject, public IPage {
public:
    // kind 0: the top layer, 1: the system layer, other values: the active
    // screen. The page belongs to the constructing thread's looper, which
    // must be the user-interface thread.
    ZELPage(IRuntime* runtime, int kind, const std::string& name, const std::string& title);
    ~ZELPage() override;

    ZELPage* setPos(int x, int y);
    virtual ZELPage* setSize(int width, int height);
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    // Border, colours, opacity and background image text of the page.
    void setMainStyle(int border, int borderColor, int bgColor, int bgGradColor, int opacity, int radius,
                      int shadowColor, const std::string& bgImage);

    IRuntime* runtime() const { return runtime_; }
    int kind() const { return kind_; }
    const std::string& name() const { return name_; }
    const std::string& title() const { return title_; }

private:
    IRuntime* const runtime_;
    const int kind_;
    const std::string name_;
    const std::string title_;
    int x_ = 0;
    int y_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace zel
