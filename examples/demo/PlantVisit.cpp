#include "PlantVisit.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "PlantController.h"
#include "PlantPage.h"
#include "PlantText.h"
#include "base/AppRuntime.h"
#include "base/Constants.h"
#include "base/IDialog.h"
#include "base/IPageManager.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "PlantApp.h"
#include "op/DSTaskTimerHandler.h"
#include "op/SampleMgr.h"
#include "pages/CellEditor.h"
#include "type/TRecipe.h"
#include "type/TTable.h"
#include "widgets/BrowseModeOperate.h"
#include "widgets/InternalUtil.h"
#include "widgets/ZELDropdown.h"
#include "widgets/ZELFFmpeg.h"
#include "widgets/ZELHistoryTrend.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELSlider.h"
#include "widgets/ZELTable.h"
#include "widgets/ZELTextArea.h"
#include "zel_lvgl_ext.h"

namespace {

// Polls every 20 ms; a step gets at most 15 s.
constexpr uint32_t kPollMs = 20;
constexpr int kStepPolls = 750;
// The navigation bar's buttons: 133 pixels each, centred at y 450.
constexpr lv_coord_t kNavY = 450;
lv_coord_t navX(int index) { return static_cast<lv_coord_t>(index * 133 + 66); }
// The recorded trend's window: 8 s of samples 250 ms apart.
constexpr int kRecordedSamples = 33;
// The set-point slider on Home: x 190 to 430 for 0 to 100 %, y 220.
lv_coord_t sliderX(int value) { return static_cast<lv_coord_t>(190 + 240 * value / 100); }

zel::IPageManager* pages() { return zel::getRuntime()->getIPageMgr(); }
zel::IVarManager* vars() { return zel::getRuntime()->getIVarMgr(); }

std::string currentPage() {
    zel::ZELWidget* page = pages()->getCurrentPage();
    return page ? page->getId() : std::string();
}

PlantPage* plantPage() { return dynamic_cast<PlantPage*>(pages()->getCurrentPage()); }

std::string varText(const std::string& name) {
    zel::IVariable* v = vars()->get(name);
    return v ? v->toStr(0) : std::string();
}

// The dialogs on the screen, newest last.
std::vector<zel::IDialog*> dialogs() {
    std::vector<zel::IDialog*> out;
    lv_obj_t* screen = lv_scr_act();
    for (uint32_t i = 0; screen && i < lv_obj_get_child_cnt(screen); ++i) {
        lv_obj_t* child = lv_obj_get_child(screen, static_cast<int32_t>(i));
        if (auto* d = dynamic_cast<zel::IDialog*>(zel::util::InternalUtil::findWidget(static_cast<void*>(child))))
            out.push_back(d);
    }
    return out;
}

}  // namespace

// A pointer input device that plays taps and drags, one reading at a time.
struct PlantVisit::Finger {
    struct Reading {
        lv_coord_t x, y;
        bool pressed;
    };
    Finger() {
        lv_indev_drv_init(&drv);
        drv.type = LV_INDEV_TYPE_POINTER;
        drv.read_cb = &Finger::read;
        drv.user_data = this;
        indev = lv_indev_drv_register(&drv);
    }
    ~Finger() { lv_indev_delete(indev); }
    void tap(lv_coord_t x, lv_coord_t y) {
        for (int i = 0; i < 3; ++i) queue.push_back({x, y, true});
        for (int i = 0; i < 2; ++i) queue.push_back({x, y, false});
    }
    void drag(lv_coord_t x1, lv_coord_t y, lv_coord_t x2) {
        const int n = 8;
        for (int i = 0; i < 2; ++i) queue.push_back({x1, y, true});
        for (int i = 1; i <= n; ++i) queue.push_back({static_cast<lv_coord_t>(x1 + (x2 - x1) * i / n), y, true});
        for (int i = 0; i < 2; ++i) queue.push_back({x2, y, false});
    }
    bool idle() const { return queue.empty(); }
    static void read(lv_indev_drv_t* d, lv_indev_data_t* data) {
        auto* self = static_cast<Finger*>(d->user_data);
        if (!self->queue.empty()) {
            self->last = self->queue.front();
            self->queue.pop_front();
        }
        data->point.x = self->last.x;
        data->point.y = self->last.y;
        data->state = self->last.pressed ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
    }
    lv_indev_drv_t drv{};
    lv_indev_t* indev = nullptr;
    std::deque<Reading> queue;
    Reading last{0, 0, false};
};

PlantVisit::PlantVisit(PlantController* controller, std::string picturesDir, std::function<void(bool)> done)
    : controller_(controller), dir_(std::move(picturesDir)), done_(std::move(done)) {}

PlantVisit::~PlantVisit() {
    if (timer_) lv_timer_del(timer_);
}

void PlantVisit::add(std::string name, std::function<void()> act, std::function<bool()> until, std::string picture) {
    steps_.push_back({std::move(name), std::move(act), std::move(until), std::move(picture)});
}

void PlantVisit::tapNav(const char* page, const char* picture) {
    int index = 0;
    const std::vector<PlantPageInfo>& list = plantPages();
    for (size_t i = 0; i < list.size(); ++i)
        if (std::string(list[i].id) == page) index = static_cast<int>(i);
    const std::string shown = std::string(page).empty() ? "home" : page;
    add(std::string("navigation to ") + shown, [this, index] { finger_->tap(navX(index), kNavY); },
        [this, shown] { return finger_->idle() && currentPage() == shown; }, picture);
}

void PlantVisit::start() {
    ::mkdir(dir_.c_str(), 0755);
    finger_ = std::make_unique<Finger>();
    auto* ctl = controller_;

    add("home page with the controller's values", nullptr, [] {
        return currentPage() == "home" && std::atoi(varText("plc_level").c_str()) > 0;
    }, "home");
    tapNav("alarms", "alarms");
    tapNav("recipes", "recipes");
    tapNav("media", "");
#ifdef ZEL_DEMO_PLAYER
    add("video playing", nullptr, [] {
        PlantPage* p = plantPage();
        return p && p->media() && p->media()->getFrameNum() > 5;
    }, "media");
#endif
    tapNav("$PageSetting", "settings");
    add("settings closed", [] { pages()->close("$PageSetting"); }, [] { return currentPage() == "media"; });
    tapNav("", "");

    // Without a login the set-point does not move.
    add("set-point refused without login", [this, ctl] {
        setpointBefore_ = ctl->reg(PlantController::kSetpoint);
        finger_->drag(sliderX(setpointBefore_), 220, sliderX(setpointBefore_ + 15));
    }, [this, ctl] {
        if (!finger_->idle()) return false;
        const int now = ctl->reg(PlantController::kSetpoint);
        std::printf("demo: set-point write refused without login: the controller holds %d (was %d)\n", now,
                    setpointBefore_);
        return now == setpointBefore_;
    });
    add("login box", [this] { finger_->tap(646, 22); }, [this] { return finger_->idle() && !dialogs().empty(); },
        "login-box");
    add("log in as operator", [] {
        zel::IDialog* box = dialogs().back();
        zel::ZELWidget* root = box->getRootWidget();
        auto* users = root ? dynamic_cast<zel::ZELDropdown*>(root->getChildWidget(2)) : nullptr;
        auto* password = root ? dynamic_cast<zel::ZELTextArea*>(root->getChildWidget(4)) : nullptr;
        zel::data::TTable* table = users ? users->getData() : nullptr;
        for (int row = 0; table && row < table->size(); ++row)
            if (table->getValue(row, 0) == PlantApp::operatorUid()) users->setSelected(row, true);
        if (password) password->addText(PlantApp::operatorPassword());
        if (zel::ZELWidget* ok = root ? root->getChildWidget(5) : nullptr)
            lv_event_send(ok->getObj(), LV_EVENT_CLICKED, nullptr);
    }, [] { return varText(zel::constant::SysVar::UserName) == "operator" && dialogs().empty(); });
    add("set-point accepted after login", [this, ctl] {
        setpointBefore_ = ctl->reg(PlantController::kSetpoint);
        finger_->drag(sliderX(setpointBefore_), 220, sliderX(setpointBefore_ + 15));
    }, [this, ctl] {
        if (!finger_->idle()) return false;
        const int now = ctl->reg(PlantController::kSetpoint);
        if (now == setpointBefore_) return false;
        std::printf("demo: set-point written after login: the controller holds %d (was %d)\n", now, setpointBefore_);
        return true;
    }, "home-operator");

    // A fault raised in the field reaches the banner; the operator
    // acknowledges it on the alarm page, which clears it in the controller.
    add("pump fault on the alarm banner", [ctl] { ctl->raisePumpFault(); }, [] {
        PlantPage* p = plantPage();
        const std::string text = p && p->alarmBanner() ? p->alarmBanner()->getText() : std::string();
        if (text.find("pump fault") == std::string::npos) return false;
        std::printf("demo: the alarm banner shows \"%s\"\n", text.c_str());
        return true;
    }, "home-alarm");
    tapNav("alarms", "");
    add("active alarm listed", nullptr, [] {
        PlantPage* p = plantPage();
        zel::data::TTable* rows = p && p->currentAlarms() ? p->currentAlarms()->getData() : nullptr;
        zel::data::TTable* log = p && p->alarmHistory() ? p->alarmHistory()->getData() : nullptr;
        return rows && rows->size() > 0 && log && log->size() > 0;
    }, "alarms-active");
    add("alarm acknowledged", [this] { finger_->tap(140, 397); }, [ctl] {
        if (ctl->reg(PlantController::kPumpFault) != 0 || varText(zel::constant::SysVar::WarningQty) != "0")
            return false;
        std::printf("demo: the pump fault is acknowledged: the controller's fault register reads 0\n");
        return true;
    });
    add("export box", [this] { finger_->tap(400, 397); }, [this] { return finger_->idle() && !dialogs().empty(); },
        "export-box");
    add("event log exported", nullptr, [] {
        struct stat st;
        if (::stat("./data/eventlog.csv", &st) != 0 || st.st_size == 0) return false;
        for (zel::IDialog* d : dialogs()) d->dismiss();
        return dialogs().empty();
    });

    // A recipe applied reaches the controller's registers.
    tapNav("recipes", "");
    add("recipe applied to the controller", [this] {
        if (PlantPage* p = plantPage())
            if (p->recipeTable()) p->recipeTable()->setSelected(1);
        finger_->tap(140, 341);
    }, [ctl] {
        PlantPage* p = plantPage();
        auto* recipe = p && p->recipeTable() ? dynamic_cast<zel::data::TRecipe*>(p->recipeTable()->getData()) : nullptr;
        if (!recipe || recipe->size() < 2) return false;
        const int set = std::atoi(recipe->getValue(1, "Setpoint").c_str());
        const int in = std::atoi(recipe->getValue(1, "Inlet").c_str());
        const int out = std::atoi(recipe->getValue(1, "Outlet").c_str());
        if (ctl->reg(PlantController::kSetpoint) != set || ctl->reg(PlantController::kInletSpeed) != in ||
            ctl->reg(PlantController::kOutletSpeed) != out)
            return false;
        std::printf("demo: recipe \"%s\" reached the controller: set-point %d, inlet %d, outlet %d\n",
                    recipe->getValue(1, "LNAME").c_str(), set, in, out);
        return true;
    }, "recipes-applied");
    add("recipes exported", [this] { finger_->tap(400, 341); }, [this] {
        struct stat st;
        return finger_->idle() && ::stat("./data/plant_recipes.csv", &st) == 0 && st.st_size > 0 &&
               !dialogs().empty();
    }, "recipes-exported");
    add("export box closed", [] {
        for (zel::IDialog* d : dialogs()) d->dismiss();
    }, [] { return dialogs().empty(); });
    add("recipes imported", [this] { finger_->tap(660, 341); }, [this] {
        if (!finger_->idle()) return false;
        for (zel::IDialog* d : dialogs()) d->dismiss();
        PlantPage* p = plantPage();
        zel::data::TTable* recipe = p && p->recipeTable() ? p->recipeTable()->getData() : nullptr;
        if (!recipe || recipe->size() != 3 || !dialogs().empty()) return false;
        std::printf("demo: recipes imported back from data/plant_recipes.csv: %d records\n", recipe->size());
        return true;
    });
    add("recipe cell editor", [] {
        if (PlantPage* p = plantPage())
            if (p->recipeTable()) p->recipeTable()->editRCPCell(1, 1);
    }, [] { return CellEditor::cellEdtor != nullptr; }, "recipe-cell-editor");
    add("cell editor closed", [] { CellEditor::cellEdtor->close(); }, [] { return currentPage() == "recipes"; });

    // The trends last, once the sampling task (which starts five seconds
    // after the panel) has recorded the recorded trend's whole window; the
    // live trend is given three seconds to draw (for its picture only).
    // What the sampling task holds is written to its file now, not at its
    // next save, so that the recorded trend has all of it.
    add("samples recorded", nullptr, [] {
        for (zel::op::DSTaskTimerHandler* task : zel::op::SampleMgr::vct_DSTaskTimerHandler) {
            zel::op::SampleMgr::lock(task->SID);
            const zel::data::TTable* live = task->liveTable();
            const int rows = live ? live->size() : 0;
            zel::op::SampleMgr::unlock(task->SID);
            if (rows < kRecordedSamples) return false;
        }
        for (zel::op::DSTaskTimerHandler* task : zel::op::SampleMgr::vct_DSTaskTimerHandler) task->saveToDB();
        return true;
    });
    tapNav("trends", "");
    add("live trend drawing", nullptr, [this] { return polls_ >= 150; }, "trends");
    add("browse mode", [this] { finger_->tap(500, 394); }, [this] {
        PlantPage* p = plantPage();
        zel::BrowseModeOperate* op = p && p->historyTrend() ? p->historyTrend()->history().browseOperator : nullptr;
        return finger_->idle() && op && op->current() && op->previousReady() && op->nextReady() &&
               op->status().empty();
    }, "trends-browse");

    // The language switch: the page follows in Chinese.
    tapNav("", "");
    add("language switched to Chinese", [this] { finger_->tap(748, 22); }, [this] {
        PlantPage* p = plantPage();
        return finger_->idle() && PlantText::language() == "zh_CN" && p && p->alarmBanner();
    }, "home-chinese");

    timer_ = lv_timer_create([](lv_timer_t* t) { static_cast<PlantVisit*>(t->user_data)->poll(); }, kPollMs, this);
}

void PlantVisit::poll() {
    if (current_ >= steps_.size()) return;
    Step& step = steps_[current_];
    if (!begun_) {
        begun_ = true;
        polls_ = 0;
        if (step.act) step.act();
        return;
    }
    if (!step.until()) {
        if (++polls_ < kStepPolls) return;
        std::printf("demo: step \"%s\" FAILED\n", step.name.c_str());
        finish(false);
        return;
    }
    std::printf("demo: step \"%s\" done\n", step.name.c_str());
    if (!step.picture.empty() && !writePicture(step.picture)) {
        std::printf("demo: step \"%s\" FAILED: picture %s not written\n", step.name.c_str(), step.picture.c_str());
        finish(false);
        return;
    }
    begun_ = false;
    if (++current_ == steps_.size()) finish(true);
}

bool PlantVisit::writePicture(const std::string& name) {
    lv_refr_now(nullptr);
    lv_coord_t w = 0, h = 0;
    const lv_color_t* px = zel_lv_headless_display_frame(lv_disp_get_default(), &w, &h);
    char file[96];
    std::snprintf(file, sizeof file, "%02d-%s.png", ++pictures_, name.c_str());
    const std::string path = dir_ + "/" + file;
    if (!px || !save_png(path.c_str(), px, uint32_t(w), uint32_t(h), false)) return false;
    std::printf("demo: wrote %s\n", path.c_str());
    return true;
}

void PlantVisit::finish(bool ok) {
    lv_timer_del(timer_);
    timer_ = nullptr;
    std::fflush(stdout);
    if (done_) done_(ok);
}
