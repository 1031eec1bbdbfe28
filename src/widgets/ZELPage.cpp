/*
 * Builds a page's LVGL object, styles it, photographs it with covers over the media widgets, and
 * undoes in the destructor what the page set up during its life. Both constructors only choose the
 * LVGL parent and then share init, which allocates the private record before it makes the object.
 * Resident variables and dispose callbacks are collected in that record until the destructor
 * releases or runs them. A background image is handed to a child panel, which the destructor
 * deletes if it is still alive.
 */
#include "widgets/ZELPage.h"

#include <cstdio>

#include "base/HmiAppBase.h"
#include "base/IDvcVariable.h"
#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/internal/PageStack.h"
#include "widgets/ENCODER.h"
#include "widgets/InternalUtil.h"
#include "widgets/ZELFFmpeg.h"
#include "widgets/ZELPanel.h"
#include "widgets/internal/ContainerStyle.h"
#include "util/DateUtil.h"
#include "util/Debug.h"
#include "util/FileUtil.h"
#include "util/Util.h"

namespace zel {

using widgets::internal::bareBox;

ZELPage::ZELPage(IRuntime* runtime, ZELWidget* parent, const std::string& id, const std::string&)
    : ZELWidget(runtime, parent, id) {
    init(runtime, parent && parent->getObj() ? parent->getObj() : lv_scr_act());
}

ZELPage::ZELPage(IRuntime* runtime, int layer, const std::string& id, const std::string&)
    : ZELWidget(runtime, nullptr, id) {
    init(runtime, layer == 0 ? lv_layer_top() : layer == 1 ? lv_layer_sys() : lv_scr_act());
}

void ZELPage::init(IRuntime* runtime, lv_obj_t* where) {
    // A null runtime leaves all managers null, which is why close, addResideVar and the destructor
    // test them before use.
    mRuntime = runtime;
    if (runtime) {
        mPageMgr = runtime->getIPageMgr();
        mDvcMgr = runtime->getIDvcMgr();
        mVarMgr = runtime->getIVarMgr();
        mFntMgr = runtime->getIFntMgr();
    }
    // The record is made before the object, so a page whose object could not be created still has
    // one for the destructor and the accessors to read.
    pd_ = new ZELPagePrivate();
    setType(WidgetType::Page);
    lv_obj_t* o = lv_obj_create(where);
    setObj(o);
    if (!o) return;
    lv_obj_set_user_data(o, this);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler, LV_EVENT_ALL, nullptr);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler, LV_EVENT_ALL, nullptr);
    bareBox(this);
}

ZELPage::~ZELPage() {
    // A page that goes takes its own cache entry with it (another instance
    // filed under its id stays).
    base::internal::PageStack::forget(this, getId());
    HmiAppBaseHelper::forget(this);
    // The names are looked up again instead of keeping pointers, so a variable the manager no
    // longer returns is skipped.
    for (const std::string& name : pd_->resideVars) {
        auto* v = mVarMgr ? dynamic_cast<IDvcVariable*>(mVarMgr->get(name)) : nullptr;
        if (v) v->setReside(false);
    }
    pd_->resideVars.clear();
    // Copies: a callback may add another.
    const std::vector<std::function<void()>> callbacks = pd_->disposeCallbacks;
    // A callback added while this loop runs goes into the record's list, not into the copy, and is
    // not run.
    for (const auto& cb : callbacks)
        if (cb) cb();
    // The panel may have gone already (with clean(), say).
    if (pd_->bgPanel && pd_->bgPanelAlive && *pd_->bgPanelAlive) delete pd_->bgPanel;
    pd_->bgPanel = nullptr;
    // The handlers come off before the record is freed, so later events of the object do not reach
    // a page that is half taken apart.
    if (lv_obj_t* o = getObj(); o && lv_obj_is_valid(o)) {
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler);
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler);
        util::InternalUtil::erase(static_cast<void*>(o));
    }
    // Also when the object went first: the focus group is rebuilt below from
    // the page registered last, which must not be this one.
    util::InternalUtil::erase(static_cast<ZELWidget*>(this));
    // getEncoderGroup hands out a pointer into this record, so the record is freed only after the
    // page has left the registry.
    delete pd_;
    pd_ = nullptr;
    util::ENCODER::reset();
}

void ZELPage::close() {
    if (mPageMgr) mPageMgr->close(getId());
}

void ZELPage::display() { refreshAll(); }

void ZELPage::setMainArg(int x, int y, int w, int h, int scrollbar) {
    widgets::internal::placeWithScrollbar(this, x, y, w, h, scrollbar);
}

ZELPage* ZELPage::setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int opa, int borderWidth,
                               int borderColour, const std::string& bgImg) {
    // The image replaces the whole style: the other arguments are ignored, and a path to a missing
    // file changes nothing at all.
    if (!bgImg.empty()) return setBgImg(bgImg, 0);
    widgets::internal::containerStyle(this, radius, bgColour, gradColour, gradDir, opa, borderWidth, borderColour);
    return this;
}

ZELPage* ZELPage::setBgImg(const std::string& path, int) {
    if (path.empty() || !util::FileUtil::fileExists(path)) return this;
    pd_->bgImg = path;
    auto* panel = new ZELPanel(mRuntime, this, "mPanel");
    // The panel is given the page's stored size once, so setMainArg has to be called before
    // setBgImg.
    panel->setMainArg(0, 0, mW, mH, 0);
    panel->setMainStyle(0, 0xFFFFFF, 0xFFFFFF, 0, 0, 0, 0xC0C0C0, "");
    panel->setBgImg(path, 0);
    // An earlier panel stays a child of the page and goes with it.
    pd_->bgPanel = panel;
    // The token is shared and outlives the panel, so the destructor can ask whether the panel
    // still exists without touching it.
    pd_->bgPanelAlive = panel->aliveToken();
    return this;
}

void ZELPage::snapshotToPng(const std::string& path, bool flag, ZELFFmpeg* m0, ZELFFmpeg* m1, ZELFFmpeg* m2,
                            ZELFFmpeg* m3, std::vector<ZELWidget*>* raise) {
    // The layer's snapshot holds no media frames: each media widget is
    // covered by a picture of its current frame meanwhile.
    lv_img_cache_invalidate_src(nullptr);
    // The limit holds for each media widget, and the wait blocks the calling thread: four widgets
    // without a frame take about 8 s.
    constexpr uint64_t kFrameWaitMs = 2000;
    ZELFFmpeg* const media[] = {m0, m1, m2, m3};
    std::vector<ZELPanel*> covers;
    for (int i = 0; i < 4; ++i) {
        ZELFFmpeg* m = media[i];
        if (!m) continue;
        auto* panel = new ZELPanel(mRuntime, this, "ffpanel" + std::to_string(i));
        panel->setMainArg(m->storedX(), m->storedY(), m->storedWidth(), m->storedHeight(), 0);
        panel->setMainStyle(0, 0xFFFFFF, 0xFFFFFF, 0, 255, 1, 0xC0C0C0, "");
        // The covers stay hidden while the frames are being fetched and are shown together just
        // before the picture is taken.
        panel->setHidden(true);
        covers.push_back(panel);
        const std::string file = "./res/pic/zeltmp" + std::to_string(i) + ".jpg";
        // A frame left by an earlier snapshot must not pass for this one.
        std::remove(file.c_str());
        // The clock starts before saveJpg, so time spent inside that call counts towards the
        // limit. A file that exists on its return costs no waiting.
        const uint64_t start = util::DateUtil::getMsTimeStamp();
        m->saveJpg(file);
        bool there = util::FileUtil::fileExists(file);
        while (!there && util::DateUtil::getMsTimeStamp() - start < kFrameWaitMs) {
            util::Util::sleepfor(10);
            there = util::FileUtil::fileExists(file);
        }
        if (there)
            panel->setBgImg(file, 0);
        else
            ZLOG(2, "page [%s] snapshot: no frame of media widget %d appeared in %s", getId().c_str(), i,
                 file.c_str());
    }
    for (ZELPanel* panel : covers) panel->setHidden(false);
    // Raising comes after the covers are made, so these widgets also end above the covers. The
    // last entry of the list ends on top.
    if (raise) {
        for (ZELWidget* w : *raise)
            if (w) w->moveToIndex(static_cast<int>(getChildCnt()) - 1);
    }
    invalidate();
    ZELWidget::snapshotToPng(path, flag);
    // The covers go once the picture is written, but the raised widgets keep their new places.
    for (ZELPanel* panel : covers) delete panel;
}

// The pointer leads into the page's own record and is valid only as long as the page.
std::vector<ZELWidget*>* ZELPage::getEncoderGroup() { return &pd_->encoderList; }

void ZELPage::setLastFocused(ZELWidget* w) { pd_->lastFocused = w; }

ZELWidget* ZELPage::getLastFocused() const { return pd_->lastFocused; }

// The callback is copied, so the caller's object may go afterwards.
void ZELPage::addVarMsg(std::function<void()>& callback) { pd_->disposeCallbacks.push_back(callback); }

void ZELPage::addResideVar(const std::string& name) {
    auto* v = mVarMgr ? dynamic_cast<IDvcVariable*>(mVarMgr->get(name)) : nullptr;
    // A variable that is already resident is not noted, so the destructor releases only what this
    // page switched on, and a repeated name is listed once. Unknown names and variables of other
    // kinds fail the cast and are ignored.
    if (!v || v->isReside()) return;
    v->setReside(true);
    pd_->resideVars.push_back(name);
}

}  // namespace zel
