#include "PlantVisit.h"

#include <sys/stat.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <regex>

#include "PlantController.h"
#include "PlantPage.h"
#include "PlantText.h"
#include "base/AppRuntime.h"
#include "base/Constants.h"
#include "base/IDialog.h"
#include "base/ILanguageManager.h"
#include "base/IPageManager.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/DSTaskTimerHandler.h"
#include "op/SampleMgr.h"
#include "pages/CellEditor.h"
#include "type/TRecipe.h"
#include "type/TTable.h"
#include "util/StringUtil.h"
#include "widgets/BrowseModeOperate.h"
#include "widgets/ZELBar.h"
#include "widgets/ZELButton.h"
#include "widgets/InternalUtil.h"
#include "widgets/LVTable.h"
#include "widgets/ZELFFmpeg.h"
#include "widgets/ZELHistoryTrend.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELLed.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELSlider.h"
#include "widgets/ZELTable.h"
#include "widgets/ZELTextArea.h"
#include "zel_board_input.h"
#include "zel_lvgl_ext.h"

namespace {

// Polls every 20 ms; a step gets at most 15 s.
constexpr uint32_t kPollMs = 20;
constexpr int kStepPolls = 750;
// The recorded trend's window: 8 s of samples 250 ms apart.
constexpr int kRecordedSamples = 33;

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

// The clickable object a finger at `p` lands on within `obj`: the topmost
// (newest child first), or null.
lv_obj_t* objectAt(lv_obj_t* obj, const lv_point_t& p) {
    if (!obj || lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN)) return nullptr;
    lv_area_t a;
    lv_obj_get_coords(obj, &a);
    if (p.x < a.x1 || p.x > a.x2 || p.y < a.y1 || p.y > a.y2) return nullptr;
    for (int32_t i = static_cast<int32_t>(lv_obj_get_child_cnt(obj)) - 1; i >= 0; --i)
        if (lv_obj_t* hit = objectAt(lv_obj_get_child(obj, i), p)) return hit;
    return lv_obj_has_flag(obj, LV_OBJ_FLAG_CLICKABLE) ? obj : nullptr;
}

// What a click at (x, y) reaches: the layers over the screen first.
lv_obj_t* clickedAt(int x, int y) {
    const lv_point_t p{static_cast<lv_coord_t>(x), static_cast<lv_coord_t>(y)};
    lv_obj_t* hit = objectAt(lv_layer_sys(), p);
    if (!hit) hit = objectAt(lv_layer_top(), p);
    return hit ? hit : objectAt(lv_scr_act(), p);
}

// The page a click at (x, y) opens from the navigation bar of a panel page;
// "" when the point is not on one of its buttons (a box or a keyboard may be
// over the bar).
std::string navigationTarget(int x, int y) {
    if (!plantPage()) return {};
    lv_obj_t* hit = clickedAt(x, y);
    const std::vector<PlantPageInfo>& list = plantPages();
    for (; hit; hit = lv_obj_get_parent(hit)) {
        zel::ZELWidget* w = zel::util::InternalUtil::findWidget(static_cast<void*>(hit));
        if (!w || w->getId().rfind("nav_", 0) != 0) continue;
        const size_t index = static_cast<size_t>(std::atoi(w->getId().c_str() + 4));
        if (index >= list.size()) return {};
        return *list[index].id ? list[index].id : "home";
    }
    return {};
}

// The box whose button a click at (x, y) lands on, or null (a click beside
// its buttons, or no box there).
zel::IDialog* boxButtonAt(int x, int y) {
    lv_obj_t* hit = clickedAt(x, y);
    bool onButton = false;
    for (; hit && lv_obj_get_parent(hit) != lv_scr_act(); hit = lv_obj_get_parent(hit))
        if (dynamic_cast<zel::ZELButton*>(zel::util::InternalUtil::findWidget(static_cast<void*>(hit))))
            onButton = true;
    if (!hit || !onButton) return nullptr;
    return dynamic_cast<zel::IDialog*>(zel::util::InternalUtil::findWidget(static_cast<void*>(hit)));
}

// The texts the labels under `obj` show, one a line (hidden ones left out).
std::string shownTexts(lv_obj_t* obj) {
    if (!obj || lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN)) return {};
    std::string out;
    if (lv_obj_has_class(obj, &lv_label_class)) out = std::string(lv_label_get_text(obj)) + "\n";
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(obj); ++i)
        out += shownTexts(lv_obj_get_child(obj, static_cast<int32_t>(i)));
    return out;
}

// What the open boxes show.
std::string boxTexts() {
    std::string out;
    lv_obj_t* screen = lv_scr_act();
    for (uint32_t i = 0; screen && i < lv_obj_get_child_cnt(screen); ++i) {
        lv_obj_t* child = lv_obj_get_child(screen, static_cast<int32_t>(i));
        if (dynamic_cast<zel::IDialog*>(zel::util::InternalUtil::findWidget(static_cast<void*>(child))))
            out += shownTexts(child);
    }
    return out;
}

// A library text in the panel's language.
std::string translated(const std::string& tag) {
    zel::ILanguageManager* lang = zel::getRuntime()->getILanguageMgr();
    return lang ? lang->getTag(tag) : tag;
}

bool boxOpen(const zel::IDialog* box) {
    for (zel::IDialog* d : dialogs())
        if (d == box) return true;
    return false;
}

// The rows `table` draws (those with a cell that is not empty), and
// whether one of them holds `needle`.
int drawnRows(zel::ZELTable* table, const std::string& needle, bool& found) {
    zel::LVTable* grid = table ? table->bodyGrid() : nullptr;
    int drawn = 0;
    found = false;
    for (int r = 0; grid && r < grid->getRowCnt(); ++r) {
        bool any = false;
        for (int c = 0; c < grid->getColCnt(); ++c) {
            const std::string cell = grid->getCellValue(r, c);
            any = any || !cell.empty();
            found = found || cell.find(needle) != std::string::npos;
        }
        drawn += any ? 1 : 0;
    }
    return drawn;
}

// Whether `table` draws every row its data holds (as many as its grid has),
// one of them naming the pump fault.
bool tableShowsFault(zel::ZELTable* table) {
    zel::data::TTable* data = table ? table->getData() : nullptr;
    if (!data || data->size() == 0) return false;
    bool fault = false;
    const int drawn = drawnRows(table, "pump fault", fault);
    return fault && drawn == std::min(data->size(), table->bodyGrid()->getRowCnt());
}

// Whether `table` holds and draws no row at all.
bool tableEmpty(zel::ZELTable* table) {
    zel::data::TTable* data = table ? table->getData() : nullptr;
    bool any = false;
    return data && data->size() == 0 && drawnRows(table, "", any) == 0;
}

// Whether the home page's outlet pump light is on (off) and its variable
// reads so.
bool outletLight(bool on) {
    PlantPage* p = plantPage();
    return p && p->outletLed() && (p->outletLed()->getBrightness() > 128) == on &&
           varText("plc_outlet_running") == (on ? "1" : "0");
}

std::string fileText(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// The set-point's limits as its field names them.
std::string limitsText() {
    const std::pair<int, int> limits = PlantPage::setpointLimits();
    return std::to_string(limits.first) + " - " + std::to_string(limits.second);
}

// The recipe's records as "name set-point inlet outlet", joined by "; ".
const char* const kRecipeFields[] = {"LNAME", "Setpoint", "Inlet", "Outlet"};

std::string recipeText(zel::data::TTable* recipe) {
    std::string out;
    for (int r = 0; recipe && r < recipe->size(); ++r) {
        out += out.empty() ? "" : "; ";
        for (size_t f = 0; f < 4; ++f) out += (f ? " " : "") + recipe->getValue(r, kRecipeFields[f]);
    }
    return out;
}

// The same as the recipe's table in the project database holds them, what
// a restarted panel reads.
std::string storedRecipeText() {
    zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    if (!db) return {};
    zel::data::TTable where("", "", "");
    db->query("SELECT RTBL FROM S_RECIPES WHERE RNAME='PlantRecipe'", &where);
    if (where.size() == 0) return {};
    zel::data::TTable rows("", "", "");
    db->query("SELECT LNAME, Setpoint, Inlet, Outlet FROM " + where.getValue(0, 0) + " ORDER BY LID", &rows);
    return recipeText(&rows);
}

// The same as `table` draws them (its name and three value columns).
std::string drawnRecipeText(zel::ZELTable* table) {
    zel::LVTable* grid = table ? table->bodyGrid() : nullptr;
    std::string out;
    for (int r = 0; grid && r < grid->getRowCnt(); ++r) {
        if (grid->getCellValue(r, 1).empty()) continue;
        out += out.empty() ? "" : "; ";
        for (int c = 1; c <= 4; ++c) out += (c > 1 ? " " : "") + grid->getCellValue(r, c);
    }
    return out;
}

// The row of the recipe named `name`, or -1.
int recipeRow(zel::data::TTable* recipe, const std::string& name) {
    for (int r = 0; recipe && r < recipe->size(); ++r)
        if (recipe->getValue(r, "LNAME") == name) return r;
    return -1;
}

// Replaces the first `from` in the recipe file with `to`.
void editRecipeFile(const std::string& from, const std::string& to) {
    const std::string path = std::string("./data/") + PlantPage::kRecipeFile;
    std::string text = fileText(path);
    const size_t at = text.find(from);
    if (at == std::string::npos) return;
    text.replace(at, from.size(), to);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

// The recipe that `p`'s table shows and its selected row, or null.
zel::data::TRecipe* shownRecipe(PlantPage* p, int& row) {
    zel::ZELTable* table = p ? p->recipeTable() : nullptr;
    auto* recipe = table ? dynamic_cast<zel::data::TRecipe*>(table->getData()) : nullptr;
    row = table ? table->getSelectedRow() : -1;
    return recipe && row >= 0 && row < recipe->size() ? recipe : nullptr;
}

}  // namespace

// The visit's input devices: a finger (a pointer that plays taps and drags,
// one reading at a time), a keypad bound to the global group for typed text
// and editing keys, and the board's encoder fed one key a reading, an empty
// reading after Enter, as the window does with the keyboard.
struct PlantVisit::Input {
    struct Reading {
        lv_coord_t x, y;
        bool pressed;
    };
    Input() {
        lv_indev_drv_init(&fingerDrv);
        fingerDrv.type = LV_INDEV_TYPE_POINTER;
        fingerDrv.read_cb = &Input::readFinger;
        fingerDrv.user_data = this;
        finger = lv_indev_drv_register(&fingerDrv);

        lv_indev_drv_init(&keypadDrv);
        keypadDrv.type = LV_INDEV_TYPE_KEYPAD;
        keypadDrv.read_cb = &Input::readKeypad;
        keypadDrv.user_data = this;
        keypad = lv_indev_drv_register(&keypadDrv);
        lv_indev_set_group(keypad, get_global_group());

        for (lv_indev_t* i = lv_indev_get_next(nullptr); i; i = lv_indev_get_next(i))
            if (lv_indev_get_type(i) == LV_INDEV_TYPE_ENCODER) {
                encDrv = zel_lv_indev_get_driver(i);
                encRead = encDrv->read_cb;
                encUser = encDrv->user_data;
                encDrv->read_cb = &Input::readEncoder;
                encDrv->user_data = this;
                break;
            }
    }
    ~Input() {
        lv_indev_delete(finger);
        lv_indev_delete(keypad);
        if (encDrv) {
            encDrv->read_cb = encRead;
            encDrv->user_data = encUser;
        }
    }
    void tap(lv_coord_t x, lv_coord_t y) {
        for (int i = 0; i < 3; ++i) readings.push_back({x, y, true});
        for (int i = 0; i < 2; ++i) readings.push_back({x, y, false});
    }
    void drag(lv_coord_t x1, lv_coord_t y1, lv_coord_t x2, lv_coord_t y2) {
        const int n = 8;
        for (int i = 0; i < 2; ++i) readings.push_back({x1, y1, true});
        for (int i = 1; i <= n; ++i)
            readings.push_back({static_cast<lv_coord_t>(x1 + (x2 - x1) * i / n),
                                static_cast<lv_coord_t>(y1 + (y2 - y1) * i / n), true});
        for (int i = 0; i < 2; ++i) readings.push_back({x2, y2, false});
    }
    bool idle() const { return readings.empty() && keys.empty() && !keyDown && encKeys.empty() && !encAfterEnter; }

    static void readFinger(lv_indev_drv_t* d, lv_indev_data_t* data) {
        auto* self = static_cast<Input*>(d->user_data);
        if (!self->readings.empty()) {
            self->last = self->readings.front();
            self->readings.pop_front();
        }
        data->point.x = self->last.x;
        data->point.y = self->last.y;
        data->state = self->last.pressed ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
    }
    static void readKeypad(lv_indev_drv_t* d, lv_indev_data_t* data) {
        auto* self = static_cast<Input*>(d->user_data);
        data->key = self->lastKey;
        data->state = LV_INDEV_STATE_RELEASED;
        if (self->keyDown) {
            self->keyDown = false;
        } else if (!self->keys.empty()) {
            self->lastKey = data->key = self->keys.front();
            self->keys.pop_front();
            self->keyDown = true;
            data->state = LV_INDEV_STATE_PRESSED;
        }
    }
    static void readEncoder(lv_indev_drv_t* d, lv_indev_data_t* data) {
        auto* self = static_cast<Input*>(d->user_data);
        if (self->encAfterEnter) {
            self->encAfterEnter = false;
        } else if (!self->encKeys.empty()) {
            const int k = self->encKeys.front();
            self->encKeys.pop_front();
            send_encoder_key(k);
            self->encAfterEnter = k == 1;
        }
        d->user_data = self->encUser;
        self->encRead(d, data);
        d->user_data = self;
    }

    lv_indev_drv_t fingerDrv{};
    lv_indev_t* finger = nullptr;
    std::deque<Reading> readings;
    Reading last{0, 0, false};

    lv_indev_drv_t keypadDrv{};
    lv_indev_t* keypad = nullptr;
    std::deque<uint32_t> keys;
    bool keyDown = false;
    uint32_t lastKey = 0;

    lv_indev_drv_t* encDrv = nullptr;
    void (*encRead)(lv_indev_drv_t*, lv_indev_data_t*) = nullptr;
    void* encUser = nullptr;
    std::deque<int> encKeys;
    bool encAfterEnter = false;
};

PlantVisit::PlantVisit(PlantController* controller, std::string picturesDir, std::function<void(bool)> done,
                       zel::sim::Host* host)
    : controller_(controller), dir_(std::move(picturesDir)), done_(std::move(done)), host_(host) {}

PlantVisit::~PlantVisit() {
    if (timer_) lv_timer_del(timer_);
}

bool PlantVisit::load(const std::string& script) {
    std::string error;
    steps_.clear();
    if (!zel::sim::parseReplay(script, steps_, &error, lv_disp_get_hor_res(nullptr), lv_disp_get_ver_res(nullptr))) {
        std::printf("demo: the visit cannot be played: %s\n", error.c_str());
        return false;
    }
    script_ = script;
    return true;
}

// Before each picture the visit waits for what the picture is meant to show;
// a name not in this table is written as soon as the input before it has
// been read. The checks the demo's test looks for are printed here.
std::vector<PlantVisit::Expectation> PlantVisit::expectations() {
    PlantController* ctl = controller_;
    const auto onPage = [](const char* page) { return [page] { return currentPage() == page; }; };
    // Home with the level read from the controller and the tank's bar
    // drawn near it (the bar moves to each new level, and the level keeps
    // changing: within 2 % is near enough for a picture).
    const auto tankShown = [] {
        PlantPage* p = plantPage();
        const int level = std::atoi(varText("plc_level").c_str());
        if (currentPage() != "home" || level <= 0 || !p || !p->tank()) return false;
        const lv_anim_t* moving = lv_anim_get(p->tank()->getObj(), nullptr);
        return !moving || std::abs(moving->current_value - level) <= 20;
    };
    const auto outletPump = [ctl](bool on) {
        return [ctl, on] {
            if (ctl->coil(PlantController::kOutletOn) != on || varText("plc_outlet_on") != (on ? "1" : "0"))
                return false;
            // The picture shows the flow the controller reports for it, and
            // the running light follows.
            if ((std::atoi(varText("plc_flow").c_str()) > 0) != on || !outletLight(on)) return false;
            std::printf("demo: outlet pump switched %s: coil %d reads %d\n", on ? "on" : "off",
                        PlantController::kOutletOn, on ? 1 : 0);
            return true;
        };
    };
    // The slider at `end`, the controller and the set-point variable
    // holding it.
    const auto sliderEnd = [ctl](int end) {
        return [ctl, end] {
            PlantPage* p = plantPage();
            zel::ZELSlider* slider = p ? p->setpointSlider() : nullptr;
            const int held = ctl->reg(PlantController::kSetpoint);
            if (!slider || slider->getValue() != end || held != end || varText("plc_setpoint") != std::to_string(end))
                return false;
            std::printf("demo: the set-point slider dragged past its end (%d - %d): the controller holds %d\n",
                        slider->getMinValue(), slider->getMaxValue(), held);
            return true;
        };
    };
    return {
        {"home", "the home page with the controller's level", nullptr, tankShown},
        {"alarms", "the alarms page", nullptr, onPage("alarms")},
        {"recipes", "the recipes page", nullptr, onPage("recipes")},
        {"media", "the media page playing its video", nullptr, [] {
             if (currentPage() != "media") return false;
#ifdef ZEL_DEMO_PLAYER
             PlantPage* p = plantPage();
             return p && p->media() && p->media()->getFrameNum() > 5;
#else
             return true;
#endif
         }},
        {"settings", "the settings menu", nullptr, onPage("$PageSetting")},
        // Nobody has logged in yet: the recipes' table is locked (its title
        // says to log in) and a double tap on a cell opens no editor.
        {"recipes-locked", "the recipes locked without a login", nullptr, [] {
             PlantPage* p = plantPage();
             zel::ZELTable* table = p ? p->recipeTable() : nullptr;
             if (currentPage() != "recipes" || !table || CellEditor::cellEdtor != nullptr ||
                 !lv_obj_has_state(table->getObj(), LV_STATE_DISABLED))
                 return false;
             std::printf("demo: recipe edit refused without login: no editor opened, the table locked\n");
             return true;
         }},
        // Nobody has logged in yet: whatever was dragged, the controller
        // still holds the set-point it started with.
        {"login-box", "the login box open, the set-point unchanged without a login", nullptr, [this, ctl] {
             if (dialogs().empty()) return false;
             const int now = ctl->reg(PlantController::kSetpoint);
             if (now != setpointAtStart_) return false;
             std::printf("demo: set-point write refused without login: the controller holds %d (was %d)\n", now,
                         setpointAtStart_);
             return true;
         }},
        {"home-operator", "the operator logged in and the set-point written", nullptr, [this, ctl] {
             const int now = ctl->reg(PlantController::kSetpoint);
             if (varText(zel::constant::SysVar::UserName) != "operator" || !dialogs().empty() ||
                 now == setpointAtStart_)
                 return false;
             std::printf("demo: set-point written after login: the controller holds %d (was %d)\n", now,
                         setpointAtStart_);
             return true;
         }},
        // The slider spans the set-point's limits, as the field beside it:
        // dragged past either end it writes the limit, never 0 or 100.
        {"setpoint-slider-high", "the slider at its upper end and the controller holding 95", nullptr,
         sliderEnd(PlantPage::setpointLimits().second)},
        {"setpoint-slider-low", "the slider at its lower end and the controller holding 10", nullptr,
         sliderEnd(PlantPage::setpointLimits().first)},
        // The outlet pump's switch writes its coil in the controller, and the
        // running light follows the coil as read back.
        {"home-pump-off", "the outlet pump switched off: its coil and the value read back", nullptr,
         outletPump(false)},
        {"home-pump-on", "the outlet pump switched on again", nullptr, outletPump(true)},
        // A fault raised in the field (the controller's own doing, not an
        // input) reaches the banner.
        // The faulty pump stands: no flow, its running light out.
        {"home-alarm", "the pump fault on the alarm banner and the outlet pump's light out",
         [ctl] { ctl->raisePumpFault(); }, [] {
             PlantPage* p = plantPage();
             const std::string text = p && p->alarmBanner() ? p->alarmBanner()->getText() : std::string();
             if (text.find("pump fault") == std::string::npos || varText("plc_flow") != "0" || !outletLight(false))
                 return false;
             std::printf("demo: during the pump fault the flow reads 0 and the running light is out\n");
             std::printf("demo: the alarm banner shows \"%s\"\n", text.c_str());
             return true;
         }},
        // The rows reach the tables' cells a moment after their views have
        // loaded them: the picture waits for the cells.
        {"alarms-active", "the active alarm and the event history listed", nullptr, [] {
             PlantPage* p = plantPage();
             if (!p || !tableShowsFault(p->currentAlarms()) || !tableShowsFault(p->alarmHistory())) return false;
             std::printf("demo: the alarm page lists the pump fault: %d active, %d in the history\n",
                         p->currentAlarms()->getData()->size(), p->alarmHistory()->getData()->size());
             return true;
         }},
        // Acknowledged on the alarm page, the fault is cleared in the
        // controller and the alarm ends: the active alarms' table is empty,
        // the event history keeps the fault.
        {"alarms-acknowledged", "the pump fault acknowledged, ended and gone from the active alarms", nullptr,
         [ctl] {
             PlantPage* p = plantPage();
             if (!p || ctl->reg(PlantController::kPumpFault) != 0 ||
                 varText(zel::constant::SysVar::WarningQty) != "0" || !tableEmpty(p->currentAlarms()) ||
                 !tableShowsFault(p->alarmHistory()))
                 return false;
             std::printf("demo: after the acknowledgement the active alarms' table lists %d rows, the history %d\n",
                         p->currentAlarms()->getData()->size(), p->alarmHistory()->getData()->size());
             return true;
         }},
        // The event log is exported behind a box.
        {"export-box", "the pump fault acknowledged and the event log exported", nullptr, [ctl] {
             struct stat st;
             if (ctl->reg(PlantController::kPumpFault) != 0 || varText(zel::constant::SysVar::WarningQty) != "0" ||
                 dialogs().empty() || ::stat("./data/eventlog.csv", &st) != 0 || st.st_size == 0)
                 return false;
             std::printf("demo: the pump fault is acknowledged: the controller's fault register reads 0\n");
             return true;
         }},
        // The event log holds no record yet: its export says there is
        // nothing to export, not that it failed, and writes no file.
        {"export-nothing", "the export of the empty event log saying there is nothing to export", nullptr, [] {
             struct stat st;
             const std::string nothing = translated("_L(\"暂无可导出的记录\")");
             if (boxTexts().find(nothing + "\n") == std::string::npos || ::stat("./data/eventlog.csv", &st) == 0)
                 return false;
             std::printf("demo: the export of the empty event log says \"%s\"; no file written\n", nothing.c_str());
             return true;
         }},
        {"recipes-applied", "the selected recipe in the controller's registers", nullptr, [this, ctl] {
             PlantPage* p = plantPage();
             zel::ZELTable* table = p ? p->recipeTable() : nullptr;
             auto* recipe = table ? dynamic_cast<zel::data::TRecipe*>(table->getData()) : nullptr;
             const int row = table ? table->getSelectedRow() : -1;
             if (!recipe || row < 0 || row >= recipe->size()) return false;
             // The numbers the registers' readers take from the cells, which
             // are what the recipe writes.
             double cell[3] = {};
             const char* const columns[3] = {"Setpoint", "Inlet", "Outlet"};
             for (int i = 0; i < 3; ++i)
                 if (!recipe->numberOf(columns[i], recipe->getValue(row, columns[i]), cell[i])) return false;
             const int set = static_cast<int>(cell[0]);
             const int in = static_cast<int>(cell[1]);
             const int out = static_cast<int>(cell[2]);
             if (ctl->reg(PlantController::kSetpoint) != set || ctl->reg(PlantController::kInletSpeed) != in ||
                 ctl->reg(PlantController::kOutletSpeed) != out)
                 return false;
             std::printf("demo: recipe \"%s\" reached the controller: set-point %d, inlet %d, outlet %d\n",
                         recipe->getValue(row, "LNAME").c_str(), set, in, out);
             setpointApplied_ = set;
             inletApplied_ = in;
             outletApplied_ = out;
             return true;
         }},
        {"recipes-exported", "the recipes exported to data/plant_recipes.csv", nullptr, [] {
             struct stat st;
             return ::stat("./data/plant_recipes.csv", &st) == 0 && st.st_size > 0 && !dialogs().empty();
         }},
        // The exported file edited elsewhere: Drain's inlet speed 15.
        {"recipe-file-changed", "the recipe file holding Drain's inlet speed 15",
         [] { editRecipeFile(",Drain,20,10,", ",Drain,20,15,"); },
         [] {
             return fileText(std::string("./data/") + PlantPage::kRecipeFile).find(",Drain,20,15,") !=
                        std::string::npos &&
                    dialogs().empty();
         }},
        // Imported: the recipe takes it, and it is saved at once.
        {"recipes-imported", "the changed file imported and saved", nullptr, [] {
             PlantPage* p = plantPage();
             zel::data::TTable* recipe = p && p->recipeTable() ? p->recipeTable()->getData() : nullptr;
             const std::string imported = translated("_L(\"导入成功\")");
             const std::string shown = recipeText(recipe);
             if (boxTexts().find(imported + "\n") == std::string::npos ||
                 shown.find("Drain 20 15 90") == std::string::npos || storedRecipeText() != shown)
                 return false;
             std::printf("demo: the recipe file imported: \"%s\", saved: %s\n", imported.c_str(), shown.c_str());
             return true;
         }},
        {"recipe-cell-editor", "the recipes imported back and a cell's editor open", nullptr, [] {
             PlantPage* p = plantPage();
             zel::data::TTable* recipe = p && p->recipeTable() ? p->recipeTable()->getData() : nullptr;
             if (!recipe || recipe->size() != 3 || CellEditor::cellEdtor == nullptr) return false;
             std::printf("demo: recipes imported back from data/plant_recipes.csv: %d records\n", recipe->size());
             return true;
         }},
        // What the keyboard typed into the editor's field is what the
        // cell holds once the editor has closed.
        {"recipe-cell-typed", "the recipe's outlet speed typed into its cell", nullptr, [] {
             PlantPage* p = plantPage();
             zel::ZELTable* table = p ? p->recipeTable() : nullptr;
             zel::data::TTable* recipe = table ? table->getData() : nullptr;
             const int row = table ? table->getSelectedRow() : -1;
             if (!recipe || row < 0 || row >= recipe->size() || CellEditor::cellEdtor != nullptr ||
                 recipe->getValue(row, "Outlet") != "35")
                 return false;
             std::printf("demo: recipe \"%s\" edited on the keyboard: outlet speed %s\n",
                         recipe->getValue(row, "LNAME").c_str(), recipe->getValue(row, "Outlet").c_str());
             return true;
         }},
        // The set-point cell's editor open with its keyboard, before keys
        // are typed on it.
        {"recipe-setpoint-editor", "the set-point cell's editor open with its keyboard", nullptr, [this] {
             CellEditor* editor = CellEditor::cellEdtor;
             return editor && editor->textArea() && zel_ime_get_ta() == editor->textArea()->getObj() &&
                    editor->textArea()->getText() == std::to_string(setpointApplied_);
         }},
        // A set-point over the set-point's limits, typed into the recipe's
        // cell: the editor refuses it, says so under the field and shows
        // the cell's value again, its keyboard up.
        {"recipe-cell-refused", "the set-point 200 refused by the cell's editor, which says why", nullptr, [this] {
             int row = -1;
             zel::data::TRecipe* recipe = shownRecipe(plantPage(), row);
             CellEditor* editor = CellEditor::cellEdtor;
             const std::string why = translated(zel::ZELTextArea::refusalTag(true));
             if (!recipe || !editor || !editor->textArea() || zel_ime_get_ta() != editor->textArea()->getObj() ||
                 recipe->getValue(row, "Setpoint") != std::to_string(setpointApplied_) ||
                 editor->textArea()->getText() != std::to_string(setpointApplied_) ||
                 !editor->textArea()->textIsSelected() ||
                 shownTexts(editor->panel()->getObj()).find(why + "\n") == std::string::npos)
                 return false;
             std::printf("demo: the cell's editor refused set-point 200: the cell keeps %s (selected) and says \"%s\"; "
                         "its type label: \"%s\"\n",
                         recipe->getValue(row, "Setpoint").c_str(), why.c_str(), editor->typeLabel()->getText().c_str());
             return true;
         }},
        // The first key of the next try takes the refusal's message away.
        {"recipe-cell-retyping", "the refusal's message gone at the first key of the next try", nullptr, [] {
             CellEditor* editor = CellEditor::cellEdtor;
             if (!editor || !editor->textArea() || editor->textArea()->getText() != "8" ||
                 editor->messageLabel()->getText() != "")
                 return false;
             std::printf("demo: the first key of the next try (8) took the refusal's message away\n");
             return true;
         }},
        // Typed after the refusal, a set-point replaces the selected value
        // and is taken whole: the editor closes, the cell holds it.
        {"recipe-cell-retyped", "the set-point typed after the refusal taken whole", nullptr, [this] {
             int row = -1;
             zel::data::TRecipe* recipe = shownRecipe(plantPage(), row);
             if (!recipe || CellEditor::cellEdtor != nullptr || recipe->getValue(row, "Setpoint") != "80") return false;
             setpointRetyped_ = recipe->getValue(row, "Setpoint");
             std::printf("demo: typed after the refusal, the recipe's set-point is %s\n", setpointRetyped_.c_str());
             return true;
         }},
        // The recipe file edited elsewhere: its selected recipe's set-point
        // made 0x1A, to be imported. Read whole it would be 26, within the
        // set-point's limits; the set-point register reads its leading
        // number, 0.
        {"recipe-file-edited", "the recipe file holding set-point 0x1A",
         [] {
             int row = -1;
             zel::data::TRecipe* recipe = shownRecipe(plantPage(), row);
             if (!recipe) return;
             editRecipeFile("," + recipe->getValue(row, "LNAME") + "," + recipe->getValue(row, "Setpoint") + ",",
                            "," + recipe->getValue(row, "LNAME") + ",0x1A,");
         },
         [] {
             return fileText(std::string("./data/") + PlantPage::kRecipeFile).find(",0x1A,") != std::string::npos &&
                    dialogs().empty();
         }},
        // The import checks every record against the recipe's columns first:
        // a set-point that is no plain number refuses the whole file, a box
        // says the import failed, the recipe keeps its records and the
        // controller every value the recipe gave it before.
        {"recipe-refused", "the file refused whole, the recipe's records and the controller's values kept",
         nullptr, [this, ctl] {
             PlantPage* p = plantPage();
             int row = -1;
             zel::data::TRecipe* recipe = shownRecipe(p, row);
             const std::string failed = translated("_L(\"导入失败\")");
             const std::string shown = boxTexts();
             if (!recipe || recipe->size() != 3 || recipe->getValue(row, "Setpoint") != setpointRetyped_ ||
                 shown.find(failed) == std::string::npos)
                 return false;
             // The box names the bad cell: its line in the file and its
             // column as the table titles it.
             std::smatch cell;
             const std::regex where("Line [0-9]+, column " + PlantText::now("Set-point %") + "[^\n]*");
             if (!std::regex_search(shown, cell, where)) return false;
             const int set = ctl->reg(PlantController::kSetpoint);
             const int in = ctl->reg(PlantController::kInletSpeed);
             const int out = ctl->reg(PlantController::kOutletSpeed);
             if (set != setpointApplied_ || in != inletApplied_ || out != outletApplied_) return false;
             std::printf("demo: the recipe file with set-point 0x1A refused: \"%s\", \"%s\", the recipe keeps "
                         "set-point %s; the controller holds set-point %d, inlet %d, outlet %d (was %d, %d, %d)\n",
                         failed.c_str(), cell.str().c_str(), recipe->getValue(row, "Setpoint").c_str(), set, in, out,
                         setpointApplied_, inletApplied_, outletApplied_);
             return true;
         }},
        // A recipe whose stored set-point lies outside the column's limits
        // (kept from before the limits): the demo puts 5 into Drain's
        // set-point, in the panel's recipe, as if so read.
        {"recipe-outside-limits", "Drain selected, its set-point 5",
         [] {
             PlantPage* p = plantPage();
             auto* recipe = p && p->recipeTable() ? dynamic_cast<zel::data::TRecipe*>(p->recipeTable()->getData())
                                                  : nullptr;
             const int row = recipeRow(recipe, "Drain");
             if (row >= 0) recipe->setValue(row, recipe->hasColumn("Setpoint"), std::string("5"));
         },
         [] {
             int row = -1;
             zel::data::TRecipe* recipe = shownRecipe(plantPage(), row);
             return recipe && recipe->getValue(row, "LNAME") == "Drain" && recipe->getValue(row, "Setpoint") == "5";
         }},
        // Applied, it is refused whole: a box names the field and its
        // range, the range on one line (its ends joined by no-break spaces);
        // the controller keeps its values.
        {"recipe-not-applied", "the recipe refused with a box naming the set-point's range", nullptr,
         [this, ctl] {
             const std::string range = "(" + zel::util::StringUtil::replace(limitsText(), " ", "\u00A0") + ")";
             const std::string asked =
                 PlantText::now("Recipe not applied. Outside the limits:") + " " + PlantText::now("Set-point %") + " " + range;
             if (boxTexts().find(asked + "\n") == std::string::npos || ctl->reg(PlantController::kSetpoint) != setpointApplied_)
                 return false;
             std::printf("demo: Drain not applied: a box says \"%s\" (the range joined by no-break spaces), the "
                         "controller holds set-point %d\n",
                         zel::util::StringUtil::replace(asked, "\u00A0", " ").c_str(), setpointApplied_);
             return true;
         }},
        // What the operator changed (the imported inlet speed, the typed
        // cells) is what the recipe's table in the database holds: a
        // restart reads it back.
        {"recipes-saved", "the recipes as edited and imported saved", nullptr, [] {
             PlantPage* p = plantPage();
             zel::data::TTable* recipe = p && p->recipeTable() ? p->recipeTable()->getData() : nullptr;
             const std::string shown = recipeText(recipe);
             if (CellEditor::cellEdtor || !dialogs().empty() || shown.empty() || storedRecipeText() != shown ||
                 shown.find("Fill 80 90 35") == std::string::npos ||
                 shown.find("Drain 20 15 90") == std::string::npos)
                 return false;
             std::printf("demo: the recipes saved: %s\n", shown.c_str());
             return true;
         }},
        // Started again on the same data: the recipes page shows what the
        // last run saved.
        {"recipes-restarted", "the recipes page after a restart", nullptr, [] {
             PlantPage* p = plantPage();
             const std::string drawn = drawnRecipeText(p ? p->recipeTable() : nullptr);
             if (currentPage() != "recipes" || drawn.empty() || drawn != storedRecipeText()) return false;
             std::printf("demo: the recipes after the restart: %s\n", drawn.c_str());
             return true;
         }},
        // What the sampling task holds is written to its file now, not at
        // its next save, so that the recorded trend has the whole visit; the
        // live trend is given three seconds to draw (for its picture only).
        // The sampling task starts five seconds after the panel: once it
        // holds the recorded trend's whole window, what it holds is written
        // to its file now (not at its next save) and the recorded trend
        // goes to the newest samples; the live trend is then given three
        // seconds to draw (for the picture only).
        {"trends", "the recorded trend's window saved and the live trend drawn for three seconds", nullptr,
         [this] {
             if (currentPage() != "trends") return false;
             if (recordedFrom_ < 0) {
                 for (zel::op::DSTaskTimerHandler* task : zel::op::SampleMgr::vct_DSTaskTimerHandler) {
                     zel::op::SampleMgr::lock(task->SID);
                     const zel::data::TTable* live = task->liveTable();
                     const int rows = live ? live->size() : 0;
                     zel::op::SampleMgr::unlock(task->SID);
                     if (rows < kRecordedSamples) return false;
                 }
                 for (zel::op::DSTaskTimerHandler* task : zel::op::SampleMgr::vct_DSTaskTimerHandler)
                     task->saveToDB();
                 if (PlantPage* p = plantPage(); p && p->historyTrend()) p->historyTrend()->navLast();
                 recordedFrom_ = polls_;
             }
             return polls_ - recordedFrom_ >= 150;
         }},
        {"trends-browse", "the recorded trend in browse mode", nullptr, [] {
             PlantPage* p = plantPage();
             zel::BrowseModeOperate* op = p && p->historyTrend() ? p->historyTrend()->history().browseOperator : nullptr;
             return op && op->current() && op->previousReady() && op->nextReady() && op->status().empty();
         }},
        // Home shown again: its first frame has the tank's level and the
        // set-point on the slider, not an empty tank moving up a moment
        // later.
        {"home-return", "Home's first frame with the tank's level and the set-point", nullptr,
         [] {
             PlantPage* p = plantPage();
             if (currentPage() != "home" || !p || !p->tank() || !p->setpointSlider()) return false;
             const int level = std::atoi(varText("plc_level").c_str());
             const int setpoint = std::atoi(varText("plc_setpoint").c_str());
             const lv_anim_t* moving = lv_anim_get(p->tank()->getObj(), nullptr);
             const int drawn = moving ? moving->current_value : p->tank()->getValue();
             if (level <= 0 || std::abs(drawn - level) > 20 || p->setpointSlider()->getValue() != setpoint) return false;
             std::printf("demo: Home's first frame: the tank at %d of the level's %d, the slider at the set-point %d\n",
                         drawn, level, setpoint);
             return true;
         },
         true},
        // A set-point under the field's limits: refused with a box saying
        // why and naming the limits; the controller keeps its set-point.
        {"setpoint-refused", "the set-point 5 refused with a box saying why", nullptr, [this, ctl] {
             const std::string why = translated(zel::ZELTextArea::refusalTag(true)) + "\n(" + limitsText() + ")";
             if (boxTexts().find(why + "\n") == std::string::npos ||
                 ctl->reg(PlantController::kSetpoint) != setpointApplied_)
                 return false;
             std::printf("demo: set-point 5 refused: a box says \"%s\", the controller holds %d\n",
                         zel::util::StringUtil::replace(why, "\n", " ").c_str(), setpointApplied_);
             return true;
         }},
        // Chinese typed into the number field, six characters a key at a
        // time: no number, which one box says at once; the keys after the
        // first go nowhere; the controller keeps its set-point.
        {"setpoint-not-a-number", "the Chinese text refused with one box saying why", nullptr, [this, ctl] {
             const std::string why = translated(zel::ZELTextArea::refusalTag(false));
             const size_t boxes = dialogs().size();
             if (boxTexts().find(why + "\n") == std::string::npos || zel_ime_get_ta() ||
                 ctl->reg(PlantController::kSetpoint) != setpointApplied_)
                 return false;
             std::printf("demo: six Chinese characters typed into the set-point: %zu box%s \"%s\", the controller "
                         "holds %d\n",
                         boxes, boxes == 1 ? " says" : "es say", why.c_str(), setpointApplied_);
             return true;
         }},
        // One Close, and the page is the operator's again: no box is left.
        {"setpoint-box-closed", "no box left after one Close", nullptr, [] {
             PlantPage* p = plantPage();
             if (!p || currentPage() != "home") return false;
             const size_t boxes = dialogs().size();
             std::printf("demo: after one Close %zu box%s left\n", boxes, boxes == 1 ? " is" : "es are");
             return true;
         },
         true},
        // Right after the confirmation the slider shows what the field
        // wrote: the two controls of the set-point agree in the next frame.
        {"setpoint-agree", "the slider at the field's 20 at once", nullptr, [] {
             PlantPage* p = plantPage();
             zel::ZELSlider* slider = p ? p->setpointSlider() : nullptr;
             zel::ZELTextArea* field = p ? p->setpointField() : nullptr;
             if (!slider || !field) return false;
             const lv_anim_t* moving = lv_anim_get(slider->getObj(), nullptr);
             const int drawn = moving ? moving->current_value : slider->getValue();
             std::printf("demo: right after the confirmation the field shows %s and the slider %d\n",
                         field->getText().c_str(), drawn);
             return field->getText() == "20" && drawn == 20;
         },
         true},
        // 200 typed: its last digit never went in, and the confirmation
        // names the 20 that would be written.
        {"setpoint-confirm", "the confirmation naming the set-point 20", nullptr, [] {
             const std::string asked = zel::util::StringUtil::replace(PlantText::now(PlantText::kConfirmSetpoint),
                                                                      zel::ZELTextArea::kConfirmValue, "20");
             if (boxTexts().find(asked + "\n") == std::string::npos) return false;
             std::printf("demo: the confirmation names the value: \"%s\"\n",
                         zel::util::StringUtil::replace(asked, "\u00A0", " ").c_str());
             return true;
         }},
        // Confirmed: the controller holds 20, and Home is where it was
        // before the keyboard came (scrolled to its top: the title bar at
        // the top of the screen, the navigation bar at the bottom).
        {"home-after-edit", "the set-point 20 written and Home back where it was", nullptr, [ctl] {
             PlantPage* p = plantPage();
             if (!p || !dialogs().empty() || ctl->reg(PlantController::kSetpoint) != 20 || zel_ime_get_ta()) return false;
             lv_obj_update_layout(lv_scr_act());
             zel::ZELWidget* bar = p->titleBarBackground();
             zel::ZELWidget* nav = p->firstNavButton();
             if (!bar || !nav) return false;
             lv_area_t barArea, navArea;
             lv_obj_get_coords(bar->getObj(), &barArea);
             lv_obj_get_coords(nav->getObj(), &navArea);
             if (lv_obj_get_scroll_y(p->getObj()) != 0 || barArea.y1 != 0 || navArea.y1 != 424) return false;
             std::printf("demo: after the edit the title bar is at y %d and the navigation bar at y %d\n",
                         static_cast<int>(barArea.y1), static_cast<int>(navArea.y1));
             return true;
         }},
        // The pump fault ended before the home page was shown again: its
        // banner shows no alarm.
        {"home-chinese", "the home page in Chinese with the controller's level and no alarm on the banner", nullptr,
         [tankShown] {
             PlantPage* p = plantPage();
             return PlantText::language() == "zh_CN" && p && p->alarmBanner() && tankShown() &&
                    p->alarmBanner()->getText() == PlantText::now("No active alarm");
         }},
    };
}

void PlantVisit::start() {
    ::mkdir(dir_.c_str(), 0755);
    if (!host_) input_ = std::make_unique<Input>();
    table_ = expectations();
    setpointAtStart_ = controller_->reg(PlantController::kSetpoint);
    timer_ = lv_timer_create([](lv_timer_t* t) { static_cast<PlantVisit*>(t->user_data)->poll(); }, kPollMs, this);
}

// Hands a step's input to the devices; false when the step cannot be played
// here.
bool PlantVisit::begin(const zel::sim::ReplayStep& step) {
    using zel::sim::ReplayStep;
    expected_ = nullptr;
    missed_ = false;
    refusal_ = "not an input of the board";
    pageWanted_.clear();
    pageLeft_.clear();
    boxAnswered_ = nullptr;
    switch (step.kind) {
    case ReplayStep::Click:
        // A click on a button of the navigation bar shows that button's page;
        // one on a box's button answers the box, which then closes (a login
        // box once the password has been checked).
        // A page of the system's own (the settings menu, a cell's editor)
        // is left by a click: on its Return, its keyboard's OK or cross key.
        pageWanted_ = navigationTarget(step.x1, step.y1);
        boxAnswered_ = boxButtonAt(step.x1, step.y1);
        if (!plantPage()) pageLeft_ = currentPage();
        if (host_) return host_->playStep(step);
        input_->tap(static_cast<lv_coord_t>(step.x1), static_cast<lv_coord_t>(step.y1));
        return true;
    case ReplayStep::Drag:
        if (host_) return host_->playStep(step);
        input_->drag(static_cast<lv_coord_t>(step.x1), static_cast<lv_coord_t>(step.y1),
                     static_cast<lv_coord_t>(step.x2), static_cast<lv_coord_t>(step.y2));
        return true;
    case ReplayStep::Wheel:
        if (host_) return host_->playStep(step);
        for (int i = 0; i < std::abs(step.n); ++i) input_->encKeys.push_back(step.n > 0 ? 2 : 3);
        return true;
    case ReplayStep::Key: {
        uint32_t keypadKey = 0;
        int encoderKey = 0;
        if (!zel::sim::boardKey(step.key, step.mod, &keypadKey, &encoderKey)) return false;
        if (host_) return host_->playStep(step);
        if (keypadKey) input_->keys.push_back(keypadKey);
        if (encoderKey) input_->encKeys.push_back(encoderKey);
        return true;
    }
    case ReplayStep::Text:
        // Typed with no field focused, the text would go nowhere and the
        // visit would pass on regardless.
        if (!zel::sim::typingField()) {
            refusal_ = "the text reaches no field";
            return false;
        }
        if (host_) return host_->playStep(step);
        for (uint32_t c : zel::sim::packedChars(step.text.c_str())) input_->keys.push_back(c);
        return true;
    case ReplayStep::Shot:
        for (const Expectation& e : table_)
            if (step.text == e.shot) expected_ = &e;
        if (expected_ && expected_->before) expected_->before();
        return true;
    case ReplayStep::Quit:
        return true;
    }
    return false;
}

// True once the step's input has been read and what it leads to is there.
bool PlantVisit::settled(const zel::sim::ReplayStep& step) {
    if (host_ ? !host_->inputIdle() : !input_->idle()) return false;
    // A drag's step lasts until what it threw has stopped scrolling: the
    // next click lands where the scrolling ended.
    if (step.kind == zel::sim::ReplayStep::Drag && !zel::sim::scrollSettled()) return false;
    if (!pageWanted_.empty() && currentPage() != pageWanted_) return false;
    if (boxAnswered_ && boxOpen(boxAnswered_)) return false;
    if (!pageLeft_.empty() && currentPage() == pageLeft_) return false;
    // A cell's editor answered (OK or cross) closes a moment later.
    if (CellEditor::cellEdtor && CellEditor::cellEdtor->closeTimer()) return false;
    if (step.kind == zel::sim::ReplayStep::Shot && expected_ && !expected_->holds()) {
        missed_ = expected_->atOnce;
        return false;
    }
    return true;
}

void PlantVisit::poll() {
    if (current_ >= steps_.size()) {
        finish(true);
        return;
    }
    const zel::sim::ReplayStep& step = steps_[current_];
    const std::string where = this->where();
    if (!begun_) {
        begun_ = true;
        polls_ = 0;
        if (!begin(step)) {
            std::printf("demo: step %s FAILED: %s\n", where.c_str(), refusal_);
            finish(false);
        }
        return;
    }
    if (!settled(step)) {
        if (missed_) {
            std::printf("demo: step %s FAILED: not there at once: %s\n", where.c_str(), expected_->what);
            finish(false);
            return;
        }
        if (++polls_ < kStepPolls) return;
        std::string wanted = "its input to be read";
        if (step.kind == zel::sim::ReplayStep::Drag && (host_ ? host_->inputIdle() : input_->idle()))
            wanted = "the scrolling to stop";
        if (!pageWanted_.empty()) wanted = "page " + pageWanted_;
        if (boxAnswered_) wanted = "the box to close";
        if (!pageLeft_.empty()) wanted = "page " + pageLeft_ + " to close";
        if (expected_) wanted = expected_->what;
        std::printf("demo: step %s FAILED: waited in vain for %s\n", where.c_str(), wanted.c_str());
        finish(false);
        return;
    }
    if (!pageWanted_.empty()) std::printf("demo: step %s done: page %s shown\n", where.c_str(), pageWanted_.c_str());
    if (!pageLeft_.empty()) std::printf("demo: step %s done: page %s closed\n", where.c_str(), pageLeft_.c_str());
    if (step.kind == zel::sim::ReplayStep::Shot && !writePicture(step.text)) {
        std::printf("demo: step %s FAILED: picture %s not written\n", where.c_str(), step.text.c_str());
        finish(false);
        return;
    }
    begun_ = false;
    ++current_;
    if (step.kind == zel::sim::ReplayStep::Quit || current_ == steps_.size()) finish(true);
}

std::string PlantVisit::where() const {
    if (current_ >= steps_.size()) return {};
    const zel::sim::ReplayStep& step = steps_[current_];
    return script_ + ":" + std::to_string(step.line) + " \"" + zel::sim::replayExcerpt(step.source) + "\"";
}

bool PlantVisit::writePicture(const std::string& name) {
    lv_refr_now(nullptr);
    // The window's own shots name files; here the name follows the
    // picture's number, so a trailing ".png" is not doubled.
    std::string base = name;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0) base.resize(base.size() - 4);
    char file[32];
    std::snprintf(file, sizeof file, "%02d-", ++pictures_);
    const std::string path = dir_ + "/" + file + base + ".png";
    bool ok = false;
    if (host_) {
        ok = host_->screenshot(path);
    } else {
        lv_coord_t w = 0, h = 0;
        const lv_color_t* px = zel_lv_headless_display_frame(lv_disp_get_default(), &w, &h);
        ok = px && save_png(path.c_str(), px, uint32_t(w), uint32_t(h), false);
    }
    if (ok) std::printf("demo: wrote %s\n", path.c_str());
    return ok;
}

void PlantVisit::finish(bool ok) {
    ended_ = true;
    if (timer_) lv_timer_del(timer_);
    timer_ = nullptr;
    std::fflush(stdout);
    if (done_) done_(ok);
}
