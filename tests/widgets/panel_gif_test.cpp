// A panel's animated background: one GIF object for the panel's life, above
// a later picture background, kept by clean() and deleted with the panel,
// and never mistaken for a child next to an embedded resident page.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <string>

#include "PageMgrKit.h"
#include "WidgetKit.h"
#include "base/GlobalStatic.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELStyle.h"
#include "zel_lvgl_ext.h"

using namespace zel_test;

namespace {

class PanelGif : public PageCacheTest {};

// A 4 x 3 GIF of two frames.
bool writeTwoFrameGif(const std::string& p) {
    int err = 0;
    GifFileType* g = EGifOpenFileName(p.c_str(), false, &err);
    if (g == nullptr) return false;
    GifColorType colors[2] = {{255, 0, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(2, colors);
    bool ok = EGifPutScreenDesc(g, 4, 3, 1, 0, map) == GIF_OK;
    for (int f = 0; f < 2 && ok; ++f) {
        GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, 10, NO_TRANSPARENT_COLOR};
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK &&
             EGifPutImageDesc(g, 0, 0, 4, 3, false, nullptr) == GIF_OK;
        GifPixelType row[4] = {GifPixelType(f), GifPixelType(f), GifPixelType(f), GifPixelType(f)};
        for (int y = 0; y < 3 && ok; ++y) ok = EGifPutLine(g, row, 4) == GIF_OK;
    }
    GifFreeMapObject(map);
    return EGifCloseFile(g, &err) == GIF_OK && ok;
}

}  // namespace

TEST_F(PanelGif, TheAnimatedBackgroundStaysAboveAndSurvivesClean) {
    ASSERT_TRUE(writeTwoFrameGif("anim.gif"));
    const uint32_t px[4] = {0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u};
    ASSERT_TRUE(save_png("still.png", px, 2, 2, false));

    auto* panel = new zel::ZELPanel(kitRuntime(), nullptr, "panel");
    panel->setPos(0, 0);
    panel->setSize(100, 80);
    panel->setBgImg("missing.gif", 0);
    EXPECT_EQ(panel->gifObject(), nullptr) << "a missing file changes nothing";
    panel->setBgImg("anim.gif", 0);
    lv_obj_t* gif = panel->gifObject();
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(lv_obj_get_parent(gif), panel->getObj());
    panel->setBgImg("ANIM2.GIF", 0);  // missing: nothing
    panel->setBgImg("anim.gif", 0);
    EXPECT_EQ(panel->gifObject(), gif) << "one object for the panel's life";

    panel->setBgImg("still.png", 0);
    EXPECT_EQ(panel->gifObject(), gif);
    EXPECT_TRUE(lv_obj_is_valid(gif));
    EXPECT_EQ(std::string(static_cast<const char*>(panel->getStyle()->bg->getImgSrc(0))), "still.png");

    new TestWidget(panel, "child");  // deleted by clean()
    panel->clean();
    EXPECT_TRUE(lv_obj_is_valid(gif)) << "clean() leaves the animated background";
    EXPECT_EQ(panel->gifObject(), gif);
    advance(300);  // the animation runs
    delete panel;
    EXPECT_FALSE(lv_obj_is_valid(gif));
}

// What the page manager does for an embedded opening: clean() the panel,
// then move the cached page in.
TEST_F(PanelGif, AResidentPageInAGifPanelIsKeptByCleanAndByTheDestruction) {
    using zel::GlobalStatic;
    ASSERT_TRUE(writeTwoFrameGif("anim.gif"));
    GlobalStatic::residentPageIds.insert("R");
    GlobalStatic::residentPageIds.insert("S");
    auto* p1 = new zel::ZELPanel(kitRuntime(), nullptr, "p1");
    auto* r = new zel::ZELPage(kitRuntime(), p1, "R", "");
    new TestWidget(r, "inR");
    p1->clean();
    ASSERT_EQ(GlobalStatic::cachedPages.count("R"), 1u);
    EXPECT_EQ(GlobalStatic::cachedPages["R"], r);

    auto* p2 = new zel::ZELPanel(kitRuntime(), nullptr, "p2");
    p2->setBgImg("anim.gif", 0);
    ASSERT_NE(p2->gifObject(), nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        r->setParentWidget(p2);
        r->setHidden(false);
        p2->clean();
        EXPECT_EQ(GlobalStatic::cachedPages["R"], r);
        ASSERT_TRUE(r->isValid()) << "the cached page keeps its object";
        EXPECT_TRUE(r->hasFlag(LV_OBJ_FLAG_HIDDEN));
        EXPECT_EQ(r->getChildCnt(), 1u) << "with its widgets";
        EXPECT_TRUE(lv_obj_is_valid(p2->gifObject()));
    }

    // Built inside the GIF panel, next to a sibling widget: cached by
    // clean(); the sibling goes.
    auto* s = new zel::ZELPage(kitRuntime(), p2, "S", "");
    bool siblingGone = false;
    (new TestWidget(p2, "sibling"))->onDestroy = [&] { siblingGone = true; };
    p2->clean();
    EXPECT_TRUE(siblingGone);
    EXPECT_EQ(GlobalStatic::cachedPages["S"], s);
    EXPECT_TRUE(s->isValid());

    // The panel's destruction keeps every resident page in it, whatever
    // else it holds.
    r->setParentWidget(p2);
    s->setParentWidget(p2);
    new TestWidget(p2, "sibling");
    delete p2;
    delete p1;
    for (zel::ZELPage* page : {r, s}) {
        SCOPED_TRACE(page->getId());
        ASSERT_TRUE(page->isValid());
        EXPECT_EQ(page->getParent(), lv_scr_act());
        EXPECT_EQ(page->getParentWidget(), nullptr);
        EXPECT_EQ(GlobalStatic::cachedPages[page->getId()], page);
    }

    // A page that goes takes its own cache entry with it.
    delete r;
    EXPECT_EQ(GlobalStatic::cachedPages.count("R"), 0u);
    // Another instance under the id stays filed.
    auto* other = new zel::ZELPage(kitRuntime(), nullptr, "S", "");
    delete other;
    EXPECT_EQ(GlobalStatic::cachedPages["S"], s);
}
