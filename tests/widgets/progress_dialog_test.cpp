// test-labels: threads
// test-process: fonts
// The progress dialog in both modes, driven through the variable manager
// with the user-interface looper pumped: the countdown on `$time` with
// `$prgressrat`, a source variable in percent, Cancel, the box's geometry, a
// source written on another thread, a dismiss() from outside while
// connected, and changes before show().
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/internal/PageLife.h"
#include "WidgetKit.h"
#include "base/Constants.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/ProgressDialog.h"
#include "support/TestSupport.h"
#include "type/TInt.h"
#include "widgets/ZELBar.h"
#include "widgets/ZELLabel.h"

using namespace zel_test;
using zel::ProgressDialog;
using zel::constant::SysVar;

namespace {

// Before the kit builds its runtime at the first test.
[[maybe_unused]] const bool kBuiltInFontsProgressDialog = (installBuiltInFonts(), true);

int g_clock = 1700000000;

// What a dialog did, and whether it still exists.
struct Outcome {
    int ok = 0, cancel = 0, disposed = 0;
    std::vector<int> keys;
    std::weak_ptr<int> alive;
    bool gone() const { return alive.expired(); }
};

class KeysProgressDialog : public zel::ZelObject {
public:
    void key(uint16_t k, zel::LvEvent) { out->keys.push_back(k); }
    Outcome* out = nullptr;
};

class Progress : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        vars()->setInt(SysVar::PrgressRat, 0, false);
    }
    // A dialog with every callback counted into `out`; shown unless told.
    ProgressDialog* make(Outcome& out, int mode, const std::string& source, const std::string& text = "job ",
                         bool show = true) {
        auto sentinel = std::make_shared<int>(0);
        out.alive = sentinel;
        keys_.out = &out;
        auto* d = new ProgressDialog(kitRuntime(), nullptr, text, mode, source);
        d->onEventHandler(0, &keys_, static_cast<zel::LvEventHandler>(&KeysProgressDialog::key))
            ->onEventHandler(1, &keys_, static_cast<zel::LvEventHandler>(&KeysProgressDialog::key))
            ->onOK([&out] { ++out.ok; })
            ->onCancel([&out] { ++out.cancel; })
            ->onDispose([&out, s = std::move(sentinel)] { ++out.disposed; });
        if (show) d->show();
        return d;
    }
    void tick() {
        vars()->get(SysVar::Now)->set(std::to_string(++g_clock));
        pump();
    }
    int rat() {
        int v = -99;
        vars()->getInt(SysVar::PrgressRat, v, false);
        return v;
    }
    zel::data::TInt* source(const std::string& name, int value) {
        auto* v = dynamic_cast<zel::data::TInt*>(vars()->get(name));
        if (!v || v->getName() != name) {
            v = new zel::data::TInt(name);
            vars()->reg(v);
        }
        v->set(value);
        return v;
    }
    static std::string labelText(ProgressDialog* d, int child) {
        return static_cast<zel::ZELLabel*>(d->getRootWidget()->getChildWidget(child))->getText();
    }
    static int barValue(ProgressDialog* d) {
        return static_cast<zel::ZELBar*>(d->getRootWidget()->getChildWidget(2))->getValue();
    }
    // The Cancel button's centre on the 800 x 480 screen (box at 260, 152).
    void clickCancel() { pointer().click(260 + 73 + 67, 152 + 122 + 26); }

    KeysProgressDialog keys_;
};

}  // namespace

TEST_F(Progress, CountdownTable) {
    struct Row {
        const char* seconds;
        std::vector<int> rats;  // $prgressrat after each counting tick
        const char* shown;      // the seconds label at show()
    };
    const Row rows[] = {
        {"5", {20, 40, 60, 80, 100}, "5s"},
        {"3", {33, 66, 99}, "3s"},
        {"0", {}, "0s"},
        {"", {}, "0s"},
        {"abc", {}, "0s"},
        {"-2", {}, "-2s"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string("seconds \"") + r.seconds + "\"");
        Outcome out;
        ProgressDialog* d = make(out, 0, r.seconds, "copying");
        EXPECT_EQ(rat(), 0);
        std::string msg;
        vars()->getChar(SysVar::PrgressMsg, msg, false);
        EXPECT_EQ(msg, "copying");
        EXPECT_EQ(labelText(d, 1), r.shown);
        for (size_t i = 0; i < r.rats.size(); ++i) {
            tick();
            ASSERT_FALSE(out.gone());
            EXPECT_EQ(rat(), r.rats[i]);
            EXPECT_EQ(labelText(d, 1), std::to_string(static_cast<int>(r.rats.size() - i - 1)) + "s");
            EXPECT_EQ(barValue(d), r.rats[i]);
        }
        tick();
        EXPECT_EQ(out.ok, 1);
        EXPECT_EQ(out.disposed, 1);
        EXPECT_TRUE(out.gone());
        EXPECT_TRUE(out.keys.empty());
        tick();  // disconnected: nothing more
        EXPECT_EQ(out.ok, 1);
    }
}

TEST_F(Progress, ALongCountdownHasStepZero) {
    Outcome out;
    ProgressDialog* d = make(out, 0, "200");
    for (int i = 0; i < 3; ++i) tick();
    EXPECT_EQ(rat(), 0);
    EXPECT_EQ(labelText(d, 1), "197s");
    d->dismiss();
}

TEST_F(Progress, VariableTable) {
    struct Row {
        int value;
        bool ends;
    };
    const Row rows[] = {{10, false}, {50, false}, {99, false}, {100, true},
                        {150, true}, {-1, true},  {-2, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        source("pdsrc", 0);
        Outcome out;
        ProgressDialog* d = make(out, 1, "pdsrc", "load ");
        EXPECT_EQ(labelText(d, 0), "load 0%");
        source("pdsrc", r.value);
        pump();
        EXPECT_EQ(out.ok, r.ends ? 1 : 0);
        EXPECT_EQ(out.gone(), r.ends);
        if (!r.ends) {
            EXPECT_EQ(labelText(d, 0), "load " + std::to_string(r.value) + "%");
            EXPECT_EQ(labelText(d, 1), "");
            d->dismiss();
        }
        EXPECT_EQ(out.disposed, 1);
        EXPECT_EQ(out.cancel, 0);
    }
}

// The progress worker opens its box on the variable named "": the null
// variable. Neither it nor a name nobody has ends the dialog.
TEST_F(Progress, AnEmptyOrUnknownSourceShowsZeroAndOnlyCancelEndsIt) {
    for (const char* name : {"", "no_such_progress_var"}) {
        SCOPED_TRACE(name);
        Outcome out;
        ProgressDialog* d = make(out, 3, name, "t");
        EXPECT_EQ(labelText(d, 0), "t0%");
        EXPECT_EQ(barValue(d), 0);
        tick();
        EXPECT_FALSE(out.gone());
        clickCancel();
        EXPECT_EQ(out.keys, std::vector<int>{0});
        EXPECT_EQ(out.cancel, 1);
        EXPECT_EQ(out.ok, 0);
        EXPECT_TRUE(out.gone());
    }
}

TEST_F(Progress, CancelInEitherModeLeavesTheRatioAlone) {
    source("pdcancel", 40);
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Outcome out;
        make(out, mode, mode == 0 ? "4" : "pdcancel");
        tick();
        tick();
        const int before = rat();
        clickCancel();
        EXPECT_EQ(out.keys, std::vector<int>{0});
        EXPECT_EQ(out.cancel, 1);
        EXPECT_EQ(out.ok, 0);
        EXPECT_EQ(out.disposed, 1);
        EXPECT_TRUE(out.gone());
        EXPECT_EQ(rat(), before);
        tick();
        source("pdcancel", 100);
        pump();
        EXPECT_EQ(out.ok, 0);
        source("pdcancel", 40);
        pump();
    }
}

TEST_F(Progress, PartsOfTheBox) {
    Outcome out;
    ProgressDialog* d = make(out, 0, "5");
    EXPECT_EQ(d->getId(), "ProgressDialog");
    zel::ZELWidget* root = d->getRootWidget();
    ASSERT_EQ(root->getChildCnt(), 4u);
    struct Part {
        int x, y, w, h;
    };
    const Part want[] = {{10, 50, 260, 22}, {220, 15, 40, 20}, {20, 88, 240, 17}, {73, 122, 135, 53}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        lv_obj_t* o = root->getChildWidget(i)->getObj();
        EXPECT_EQ(lv_obj_get_x(o), want[i].x);
        EXPECT_EQ(lv_obj_get_y(o), want[i].y);
        EXPECT_EQ(lv_obj_get_width(o), want[i].w);
        EXPECT_EQ(lv_obj_get_height(o), want[i].h);
    }
    EXPECT_EQ(root->getChildWidget(3)->getId(), "cancel");
    d->dismiss();
}

// The source written on another thread reaches the dialog only through the
// user-interface looper.
TEST_F(Progress, ASourceWrittenOnAnotherThreadIsHandledOnTheUiThread) {
    zel::data::TInt* v = source("pdthread", 0);
    Outcome out;
    ProgressDialog* d = make(out, 1, "pdthread", "x");
    std::thread writer([v] {
        for (int p : {10, 20, 30}) v->set(p);
    });
    writer.join();
    EXPECT_EQ(labelText(d, 0), "x0%");
    pump();
    EXPECT_EQ(labelText(d, 0), "x30%");
    std::thread finisher([v] { v->set(100); });
    finisher.join();
    EXPECT_FALSE(out.gone());
    pump();
    EXPECT_EQ(out.ok, 1);
    EXPECT_TRUE(out.gone());
}

// Closed from outside (as the progress worker does), a dialog stays
// disconnected: later changes queue nothing for it.
TEST_F(Progress, DismissedWhileConnectedHearsNothingMore) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        source("pddismiss", 5);
        Outcome out;
        ProgressDialog* d = make(out, mode, mode == 0 ? "3" : "pddismiss");
        // A change already queued when it goes.
        vars()->get(SysVar::Now)->set(std::to_string(++g_clock));
        source("pddismiss", 100);
        d->dismiss();
        EXPECT_EQ(out.disposed, 1);
        zel::base::internal::PageLife::sweep();  // the main loop's pass frees it
        EXPECT_TRUE(out.gone());
        tick();
        source("pddismiss", 150);
        pump();
        EXPECT_EQ(out.ok + out.cancel, 0);
        EXPECT_TRUE(out.keys.empty());
        EXPECT_EQ(out.disposed, 1);
    }
}

// A change before show() has nothing to fill: no count, no end.
TEST_F(Progress, ChangesBeforeShowDoNothing) {
    source("pdearly", 0);
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        vars()->setInt(SysVar::PrgressRat, 0, false);
        Outcome out;
        ProgressDialog* d = make(out, mode, mode == 0 ? "2" : "pdearly", "e", false);
        tick();
        source("pdearly", 100);
        pump();
        EXPECT_FALSE(out.gone());
        EXPECT_EQ(out.ok, 0);
        EXPECT_EQ(rat(), 0);
        d->show();
        if (mode == 0) {
            EXPECT_EQ(labelText(d, 1), "2s");
            tick();
            EXPECT_EQ(rat(), 50);
        } else {
            EXPECT_EQ(labelText(d, 0), "e100%");
        }
        d->dismiss();
        source("pdearly", 0);
        pump();
    }
}
