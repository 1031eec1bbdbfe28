#pragma once
// A page: the widget that generated page code, dialogs and the built-in
// pages derive from, and the life-cycle interface (IPage) the page manager
// drives. Its object fills a screen, a layer or a container; its click
// handler listens to every event, so page handlers receive pressed, long
// pressed, long-pressed-repeat, clicked and released.
//
// A page keeps the runtime and its managers at hand, the device variables
// it made resident (released when it goes), callbacks run when it is
// destroyed, its focus-navigation list and an optional background image.
// User-interface thread only.
#include <functional>
#include <string>
#include <vector>

#include "base/IPage.h"
#include "widgets/ZELWidget.h"

namespace zel {

class IDeviceManager;
class IFontManager;
class IPageManager;
class IVarManager;
class ZELPanel;

struct ZELPagePrivate {
    ZELPanel* bgPanel = nullptr;  // "mPanel" showing the background image; owned
    std::shared_ptr<bool> bgPanelAlive;
    std::string bgImg;            // the last existing background image
    std::vector<ZELWidget*> encoderList;
    ZELWidget* lastFocused = nullptr;
    std::vector<std::string> resideVars;
    std::vector<std::function<void()>> disposeCallbacks;
};

class ZELPage : public ZELWidget, public IPage {
public:
    // Inside the parent's object, or on the active screen without one. The
    // fourth argument is not used.
    ZELPage(IRuntime* runtime, ZELWidget* parent, const std::string& id, const std::string& unused);
    // Layer 0 the top layer, 1 the system layer, any other the active screen.
    ZELPage(IRuntime* runtime, int layer, const std::string& id, const std::string& unused);
    // Releases its resident variables, runs the dispose callbacks in order,
    // then deletes the background panel, the widgets and the object.
    ~ZELPage() override;

    // Asks the page manager to close this page (by its id).
    void close() override;
    // Refreshes every widget of the page.
    void display() override;

    using ZELWidget::setMainArg;
    using ZELWidget::setMainStyle;
    // Position, size, then the scrollbar: 0 or 1 off, 2 while scrolling,
    // other values unchanged.
    void setMainArg(int x, int y, int w, int h, int scrollbar);
    // A non-empty image path: only the background image. Otherwise radius,
    // background, border (opacity `opa` for both), padding −border width,
    // border drawn under the children.
    ZELPage* setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int opa, int borderWidth,
                          int borderColour, const std::string& bgImg);
    // An existing file only: a transparent "mPanel" of the page's last set
    // size showing it, behind the widgets made afterwards.
    ZELPage* setBgImg(const std::string& path, int unused);

    using ZELWidget::snapshotToPng;
    // The page as a PNG (`flag`: JPEG) at `path`, the widgets in `raise`
    // moved to the top first. Media widget i (0-3) is covered meanwhile by a
    // picture of its current frame, left in "./res/pic/zeltmp<i>.jpg"; a
    // frame that does not appear within 2 s leaves its place blank (WARN).
    void snapshotToPng(const std::string& path, bool flag, ZELFFmpeg* m0, ZELFFmpeg* m1, ZELFFmpeg* m2,
                       ZELFFmpeg* m3, std::vector<ZELWidget*>* raise);

    std::vector<ZELWidget*>* getEncoderGroup();
    void setLastFocused(ZELWidget* w);
    ZELWidget* getLastFocused() const;
    // Run by the destructor, in the order added.
    void addVarMsg(std::function<void()>& callback);
    // Makes a device variable resident for this page's life; one another
    // page made resident stays that page's.
    void addResideVar(const std::string& name);

protected:
    IPageManager* mPageMgr = nullptr;
    IDeviceManager* mDvcMgr = nullptr;
    IVarManager* mVarMgr = nullptr;
    IFontManager* mFntMgr = nullptr;
    IRuntime* mRuntime = nullptr;

private:
    void init(IRuntime* runtime, lv_obj_t* where);
    ZELPagePrivate* pd_ = nullptr;
};

}  // namespace zel
