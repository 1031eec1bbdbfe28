// Fixture of the setting-page tests: the library's page manager over a
// small application (home page "Home" for the empty name), the real
// dialogs, the device folders and the environment store in the test's own
// folder, a recording platform hook and a screen of the chosen size; with
// helpers that click widgets as a finger does, answer the top dialog and
// read what the screen shows.
//
//   class MyPage : public zel_test::PageTest {};
//   TEST_F(MyPage, BackReturns) {
//       auto* page = open<PageSysInfo>("$PageSysInfo");
//       click(page->wMButton1);
//       EXPECT_EQ(currentId(), "Home");
//   }
//
// The home page is open when a test starts. What a test leaves open (pages,
// dialogs, prompts) is closed by TearDown.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/DialogBoxBase.h"
#include "base/GlobalStatic.h"
#include "base/IApplication.h"
#include "base/MsgBox.h"
#include "base/PageMgrBase.h"
#include "base/internal/PageMgrAccess.h"
#include "base/internal/Wiring.h"
#include "misc/EnvVar.h"
#include "misc/internal/EnvVarStore.h"
#include "pages/PageSet.h"
#include "base/internal/RebootRequest.h"
#include "support/RecordingPlatformHook.h"
#include "support/ScopedHardwareTarget.h"
#include "support/TestSupport.h"
#include "util/internal/DevicePath.h"
#include "util/internal/PlatformHook.h"
#include "widgets/ENCODER.h"
#include "widgets/InternalUtil.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELTextArea.h"
#include "zel_board_input.h"
#include "zel_lvgl_ext.h"

namespace zel_test {

// The project application: only its home page, a plain black page "Home".
class PageTestApp final : public KitApplication {
public:
    zel::IPage* buildPage(const std::string& name, int, zel::ZELWidget* parent) override {
        if (!name.empty()) return nullptr;
        auto* home = new zel::ZELPage(kitRuntime(), parent, "Home", "");
        int w = 0, h = 0;
        zel::base::internal::Wiring::screenSize(w, h);
        home->setMainArg(0, 0, w, h, 0);
        return home;
    }
};

class PageTest : public WidgetTest {
protected:
    // `board`: the simulated board makes the display (and the keypad and
    // encoder input behind focus navigation) instead of the plain harness.
    explicit PageTest(int w = 800, int h = 480, bool board = false)
        : WidgetTest(board ? 0 : static_cast<lv_coord_t>(w), board ? 0 : static_cast<lv_coord_t>(h)),
          w_(w), h_(h), board_(board) {}

    void SetUp() override {
        WidgetTest::SetUp();
        if (board_) zel_simboard_init(w_, h_, 0);
        zel::base::internal::Wiring::setScreenSize(w_, h_);
        oldRoot_ = zel::util::internal::setDeviceRoot(dir_.path());
        oldEnvPath_ = zel::misc::internal::setEnvVarPath(dir_.file("envvar.json"));
        oldHook_ = zel::util::internal::installPlatformHook(&platform_);
        oldPlatform_ = zel::installDevicePlatform(&platform_);
        // The screen saver's timing is not started: the tests do not idle.
        oldTicker_ = zel::base::internal::PageMgrAccess::setScreenSaverTicker(true, nullptr);
        zel::GlobalStatic::cachedPages.clear();
        zel::GlobalStatic::residentPageIds.clear();
        pm_ = new zel::PageMgrBase(&app_);
        usePageManager(pm_);
        pm_->open("", 0, nullptr);
    }

    void TearDown() override {
        // A reboot asked for is answered before the platform goes.
        zel::base::internal::joinRebootRequests();
        zel::util::ENCODER::enabled = false;
        delete pm_;
        pm_ = nullptr;
        closeLeftovers();
        zel::base::internal::PageMgrAccess::setScreenSaverTicker(oldTicker_ != nullptr, oldTicker_);
        zel::installDevicePlatform(oldPlatform_);
        zel::util::internal::installPlatformHook(oldHook_);
        zel::misc::internal::setEnvVarPath(oldEnvPath_);
        zel::util::internal::setDeviceRoot(oldRoot_);
        zel::base::internal::Wiring::setScreenSize(800, 480);
        if (board_) {
            kit().dropDevices();
            zel_simboard_deinit();
        }
        WidgetTest::TearDown();
    }

    zel::PageMgrBase& manager() { return *pm_; }
    RecordingPlatformHook& platform() { return platform_; }
    // The test's folder: device root and environment store.
    const TempDir& folder() const { return dir_; }
    // While `on`, every write to the environment store fails (its folder is
    // a file); off, the store is the test's own again.
    void envStoreUnwritable(bool on) {
        if (on) writeFile(dir_.file("file"), "");
        zel::misc::internal::setEnvVarPath(dir_.file(on ? "file/envvar.json" : "envvar.json"));
    }

    // Opens a page by name through the manager, as kind 0 (built-in pages
    // ignore the kind); null when it did not open or is of another class.
    template <class P>
    P* open(const std::string& name) {
        return dynamic_cast<P*>(pm_->open(name, 0, nullptr));
    }
    // The id of the manager's current page ("-": none).
    std::string currentId() {
        zel::ZELWidget* w = pm_->getCurrentPage();
        return w ? w->getId() : std::string("-");
    }
    zel::ZELWidget* current() { return pm_->getCurrentPage(); }

    // A finger tap in the middle of the widget, scrolled into view first.
    void click(zel::ZELWidget* w) {
        ASSERT_NE(w, nullptr);
        lv_obj_t* obj = w->getObj();
        lv_obj_update_layout(lv_obj_get_screen(obj));
        lv_obj_scroll_to_view_recursive(obj, LV_ANIM_OFF);
        lv_obj_update_layout(lv_obj_get_screen(obj));
        lv_area_t a;
        lv_obj_get_coords(obj, &a);
        pointer().click(static_cast<lv_coord_t>((a.x1 + a.x2) / 2), static_cast<lv_coord_t>((a.y1 + a.y2) / 2));
        pump();
    }

    // Runs the loop until `answered` holds (bounded): password checks are
    // answered from the hash worker through the loop.
    bool settle(const std::function<bool()>& answered) {
        return waitFor(
            [&] {
                pump();
                return answered();
            },
            std::chrono::seconds(60));
    }

    // ---- typing ----------------------------------------------------------------

    // Taps one key of the on-screen keys, switching between the letters,
    // the digits and the symbols until one shows it; false when none does.
    bool tapKey(const std::string& key) {
        if (zel::lvkit::ime_tap(pointer(), key.c_str())) return true;
        for (const char* layout : {"abc", "ABC", "123", "#+="})
            if (zel::lvkit::ime_tap(pointer(), layout) && zel::lvkit::ime_tap(pointer(), key.c_str())) return true;
        return false;
    }
    // Opens the field's keys with a tap, types `text` and, with `finish`,
    // ends with the keys' OK.
    void type(zel::ZELTextArea* field, const std::string& text, bool finish = true) {
        click(field);
        ASSERT_FALSE(lv_obj_has_flag(zel_ime_get_def(), LV_OBJ_FLAG_HIDDEN)) << "the keys are shown";
        for (char c : text) ASSERT_TRUE(tapKey(std::string(1, c))) << c;
        if (finish) {
            ASSERT_TRUE(zel::lvkit::ime_tap(pointer(), LV_SYMBOL_OK));
        }
        pump();
    }

    // ---- what the screen shows above the pages ---------------------------

    // The top-level widgets shown on the active screen of class T, bottom
    // first (a closed box or page is hidden until the main loop frees it).
    template <class T>
    static std::vector<T*> onScreen() {
        std::vector<T*> out;
        lv_obj_t* screen = lv_scr_act();
        for (uint32_t i = 0; i < lv_obj_get_child_cnt(screen); ++i) {
            lv_obj_t* child = lv_obj_get_child(screen, static_cast<int32_t>(i));
            if (lv_obj_has_flag(child, LV_OBJ_FLAG_HIDDEN)) continue;
            if (auto* w = dynamic_cast<T*>(zel::util::InternalUtil::findWidget(child))) out.push_back(w);
        }
        return out;
    }
    template <class T>
    static T* topmost() {
        std::vector<T*> all = onScreen<T>();
        return all.empty() ? nullptr : all.back();
    }
    // The texts of the message boxes on the screen, bottom first.
    static std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (zel::MsgBox* box : onScreen<zel::MsgBox>()) out.push_back(dialogText(box));
        return out;
    }
    // A dialog's first label: its message or prompt.
    static std::string dialogText(zel::DialogBoxBase* box) {
        auto* label = box ? firstOf<zel::ZELLabel>(box) : nullptr;
        return label ? label->getText() : std::string();
    }
    // The top dialog's text field (input boxes), null when there is none.
    static zel::ZELTextArea* topDialogField() {
        zel::DialogBoxBase* box = topmost<zel::DialogBoxBase>();
        return box ? firstOf<zel::ZELTextArea>(box) : nullptr;
    }
    // Taps the top dialog's OK (or Close) button, or its Cancel button;
    // false when there is no dialog or no such button.
    bool answerTopDialog(bool ok) {
        zel::DialogBoxBase* box = topmost<zel::DialogBoxBase>();
        zel::ZELButton* button = box ? buttonWithCode(box, ok ? 240 : 241) : nullptr;
        if (!button) return false;
        click(button);
        return true;
    }

    // The first widget of class T under `root` (depth first, `root` itself
    // first), and the buttons acting for a hardware-button code.
    template <class T>
    static T* firstOf(zel::ZelObject* root) {
        if (auto* hit = dynamic_cast<T*>(root)) return hit;
        for (zel::ZelObject* child : root->children())
            if (T* hit = firstOf<T>(child)) return hit;
        return nullptr;
    }
    static zel::ZELButton* buttonWithCode(zel::ZelObject* root, uint8_t code) {
        auto* b = dynamic_cast<zel::ZELButton*>(root);
        if (b && b->getButtonerCode() == code && b->isVisible()) return b;
        for (zel::ZelObject* child : root->children())
            if (zel::ZELButton* hit = buttonWithCode(child, code)) return hit;
        return nullptr;
    }

    // ---- pixels ------------------------------------------------------------

    static lv_area_t coordsOf(zel::ZELWidget* w) {
        lv_area_t a;
        lv_obj_get_coords(w->getObj(), &a);
        return a;
    }
    // The box around the pixels of colour `rgb` (each channel within 0x40)
    // inside `a`, cut to the frame; x1 > x2 when there are none.
    static lv_area_t inkBox(const zel::lvkit::Frame& f, const lv_area_t& a, uint32_t rgb) {
        lv_area_t box{a.x2 + 1, a.y2 + 1, a.x1 - 1, a.y1 - 1};
        for (lv_coord_t y = std::max<lv_coord_t>(a.y1, 0); y <= std::min<lv_coord_t>(a.y2, f.h - 1); ++y)
            for (lv_coord_t x = std::max<lv_coord_t>(a.x1, 0); x <= std::min<lv_coord_t>(a.x2, f.w - 1); ++x) {
                if (zel::lvkit::channelDiff(f.rgb(x, y), rgb) > 0x40) continue;
                box.x1 = std::min(box.x1, x);
                box.y1 = std::min(box.y1, y);
                box.x2 = std::max(box.x2, x);
                box.y2 = std::max(box.y2, y);
            }
        return box;
    }
    // The frame with the text box (inside border and padding) of every
    // visible label under `root` that holds a text painted magenta: texts
    // depend on the font files, so they are checked by ink and pictures
    // are compared without them. (Buttons are labels too: their own look
    // around the text stays.)
    static zel::lvkit::Frame withoutLabels(zel::lvkit::Frame f, lv_obj_t* root) {
        std::vector<lv_obj_t*> todo{root};
        while (!todo.empty()) {
            lv_obj_t* o = todo.back();
            todo.pop_back();
            if (lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN)) continue;
            for (uint32_t i = 0; i < lv_obj_get_child_cnt(o); ++i)
                todo.push_back(lv_obj_get_child(o, static_cast<int32_t>(i)));
            if (!lv_obj_has_class(o, &lv_label_class)) continue;
            const char* text = lv_label_get_text(o);
            if (!text || !*text) continue;
            lv_area_t a;
            lv_obj_get_coords(o, &a);
            const lv_coord_t border = lv_obj_get_style_border_width(o, LV_PART_MAIN);
            a.x1 += border + lv_obj_get_style_pad_left(o, LV_PART_MAIN);
            a.x2 -= border + lv_obj_get_style_pad_right(o, LV_PART_MAIN);
            a.y1 += border + lv_obj_get_style_pad_top(o, LV_PART_MAIN);
            a.y2 -= border + lv_obj_get_style_pad_bottom(o, LV_PART_MAIN);
            for (lv_coord_t y = std::max<lv_coord_t>(a.y1, 0); y <= std::min<lv_coord_t>(a.y2, f.h - 1); ++y)
                for (lv_coord_t x = std::max<lv_coord_t>(a.x1, 0); x <= std::min<lv_coord_t>(a.x2, f.w - 1); ++x)
                    f.px[static_cast<size_t>(y) * f.w + x] = 0xFFFF00FFu;
        }
        return f;
    }

private:
    // Dialogs and sub-pages still on the screen once the manager's pages
    // are gone (messages of the manager itself, prompts) go too.
    void closeLeftovers() {
        for (zel::DialogBoxBase* box : onScreen<zel::DialogBoxBase>()) box->dismiss();
        for (PageSet* page : onScreen<PageSet>())
            if (!page->isStacked()) page->close();
        pump();
    }

    TempDir dir_;
    int w_;
    int h_;
    bool board_;
    PageTestApp app_;
    zel::PageMgrBase* pm_ = nullptr;
    // The facade's backlight and beeps reach the recording platform on
    // either build; a test of the board library chooses it itself.
    ScopedHardwareTarget simulated_{zel::misc::internal::HardwareTarget::Simulator};
    RecordingPlatformHook platform_;
    zel::util::internal::PlatformHook* oldHook_ = nullptr;
    zel::IDevicePlatform* oldPlatform_ = nullptr;
    zel::op::_RTThread_VarOpHelper* oldTicker_ = nullptr;
    std::string oldRoot_;
    std::string oldEnvPath_;
};

}  // namespace zel_test
