#include "PlantPage.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "PlantBanner.h"
#include "PlantText.h"
#include "base/AppRuntime.h"
#include "base/Constants.h"
#include "base/IDialog.h"
#include "base/IPageManager.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "op/EventMgr.h"
#include "op/RcpMgr.h"
#include "type/TRecipe.h"
#include "util/StringUtil.h"
#include "widgets/ZELBar.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELFFmpeg.h"
#include "widgets/ZELHistoryTrend.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELLed.h"
#include "widgets/ZELMeter.h"
#include "widgets/ZELRealTrend.h"
#include "widgets/ZELSlider.h"
#include "widgets/ZELSwitch.h"
#include "widgets/ZELTable.h"
#include "widgets/ZELTextArea.h"
#include "widgets/ZELTimer.h"

#ifdef ZEL_DEMO_PLAYER
#include "mi_fake.h"
#include "zel_board_ao.h"
#include "zel_lvgl_ext.h"
#endif

namespace {

std::string g_operatorGroups;

constexpr int kBarBlue = 0x1E3A5F;
constexpr int kNavBlue = 0x2F6FB0;
constexpr int kNavCurrent = 0xE08A1E;
constexpr int kLevelColour = 0x2F8FD8;
constexpr int kFlowColour = 0xE08A1E;
constexpr int kTitleHeight = 44;
constexpr int kNavTop = 424;

zel::IVarManager* vars() { return zel::getRuntime()->getIVarMgr(); }
zel::IPageManager* pages() { return zel::getRuntime()->getIPageMgr(); }

std::string userName() {
    std::string name;
    vars()->getChar(zel::constant::SysVar::UserName, name, false);
    return name;
}

// Header, body and selection looks: they also place the header, the panel
// and the body of a table.
void tableLooks(zel::ZELTable* table) {
    table->setHeadCellStyle(0xD8E0EA, 0xD8E0EA, 0, 1, 0xA0A8B0, 4, 4, 4, 4, 0x1E3A5F, 14, "", 0);
    table->setDataCellStyle(0xFFFFFF, 0xFFFFFF, 0, 1, 0xC8C8C8, 4, 4, 4, 4, 0x202020, 14, "", 0);
    table->setSelCellStyle(0x2F6FB0, 0x2F6FB0, 0, 1, 0xC8C8C8, 4, 4, 4, 4, 0xFFFFFF, 14, "", 0);
}

#ifdef ZEL_DEMO_PLAYER
// The media widget's sound goes to the board's sound out (its stand-in on
// the desktop), as on the device.
void sinkInit(int rate, bool stereo) { zel_ao_init_4ffmpeg(rate, stereo ? 0 : 1); }
int sinkPlay(unsigned char* data, int len) { return zel_ao_play_4ffmpeg(data, len); }
#endif

// The set-point's limits, the same for every control that writes it: its
// slider and its field on Home, its recipe column.
constexpr int kSetpointLow = 10;
constexpr int kSetpointUp = 95;

// The recipe table's columns: the recipe's field, its title (translated),
// its width, and the limits of the value it feeds (none when low > up).
struct RecipeColumn {
    const char* field;
    const char* title;
    int width;
    int low = 1, up = 0;
    bool limited() const { return low <= up; }
};
const RecipeColumn kRecipeColumns[] = {{"LID", "No.", 70},
                                       {"LNAME", "Name", 210},
                                       {"Setpoint", "Set-point %", 160, kSetpointLow, kSetpointUp},
                                       {"Inlet", "Inlet speed %", 160, 0, 100},
                                       {"Outlet", "Outlet speed %", 160, 0, 100}};

// A range as a box names it, on one line: its ends joined by no-break
// spaces, which a line is never broken at.
std::string rangeText(int low, int up) { return std::to_string(low) + "\u00A0-\u00A0" + std::to_string(up); }

}  // namespace

const char* const PlantPage::kRecipeFile = "plant_recipes.csv";

const std::vector<PlantPageInfo>& plantPages() {
    static const std::vector<PlantPageInfo> list = {{"", "Home"},         {"trends", "Trends"},
                                                    {"alarms", "Alarms"}, {"recipes", "Recipes"},
                                                    {"media", "Media"},   {"$PageSetting", "Settings"}};
    return list;
}

void PlantPage::setOperatorGroups(const std::string& groups) { g_operatorGroups = groups; }

std::pair<int, int> PlantPage::setpointLimits() { return {kSetpointLow, kSetpointUp}; }

PlantPage::PlantPage(zel::ZELWidget* parent, const std::string& id)
    : zel::ZELPage(zel::getRuntime(), parent, id, "") {}

PlantPage::~PlantPage() = default;

zel::ZELButton* PlantPage::button(const std::string& id, int x, int y, int w, int h, const std::string& title,
                                  int colour) {
    auto* b = new zel::ZELButton(zel::getRuntime(), this, id, 0);
    b->setMainArg(x, y, w, h, false);
    b->setReleasedStyle(6, 255, colour, colour, 0, 0, 0, 0, 0, "");
    b->setPressedStyle(6, 255, 0x14406E, 0x14406E, 0, 0, 0, 0, 0, "");
    b->setReleasedArg(PlantText::tag(title), 0xFFFFFF, "", 18, 0);
    b->setPressedArg(PlantText::tag(title), 0xFFFFFF, "", 18, 0);
    return b;
}

zel::ZELLabel* PlantPage::label(const std::string& id, int x, int y, int w, int h, const std::string& text, int size,
                                int colour) {
    auto* l = new zel::ZELLabel(zel::getRuntime(), this, id);
    l->setMainArg(x, y, w, h, PlantText::tag(text), 0, 0, 0);
    l->setFonts(colour, size, "", 0);
    l->refresh();
    return l;
}

void PlantPage::createParts() {
    setMainArg(0, 0, 800, 480, 0);
    setMainStyle(0, 0xEEF2F6, 0xEEF2F6, 0, 255, 0, 0, "");
    titleBar();
    const std::string& id = getId();
    if (id == "home") buildHome();
    if (id == "trends") buildTrends();
    if (id == "alarms") buildAlarms();
    if (id == "recipes") buildRecipes();
    if (id == "media") buildMedia();
    navBar();
}

void PlantPage::onLoad() {
    std::printf("demo: page %s shown\n", getId().c_str());
    std::fflush(stdout);
}

void PlantPage::titleBar() {
    titleBar_ = label("title_bar", 0, 0, 800, kTitleHeight, "", 16, 0xFFFFFF);
    titleBar_->setMainStyle(0, kBarBlue, kBarBlue, 0, 0, 0, 255);
    label("title", 12, 10, 200, 26, "Tank farm T1", 20, 0xFFFFFF);
    clock_ = label("clock", 215, 12, 190, 24, "", 16, 0xFFFFFF);
    user_ = label("user", 410, 12, 180, 24, "", 16, 0xFFFFFF);
    login_ = button("login", 596, 6, 100, 32, userName().empty() ? "Log in" : "Log out", kNavBlue);
    login_->onEventHandler(7, this, static_cast<zel::LvEventHandler>(&PlantPage::onLogin));
    auto* language = button("language", 704, 6, 88, 32, "中文 / EN", kNavBlue);
    language->onEventHandler(7, this, static_cast<zel::LvEventHandler>(&PlantPage::onLanguage));
    auto* timer = new zel::ZELTimer(zel::getRuntime(), this, "clock_timer", false);
    timer->onEventHandler(31, this, static_cast<zel::LvEventHandler>(&PlantPage::onClock));
    timer->set(500, 0, "")->start();
    showClock();
}

void PlantPage::showClock() {
    char text[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    clock_->setText(text);
    const std::string name = userName();
    user_->setText(name.empty() ? PlantText::now("Not logged in") : PlantText::now("User") + ": " + name);
    showFlowUnit();
    // Who may change the recipes is said where they are.
    if (recipesTitle_) {
        const std::string title =
            PlantText::now(name.empty() ? "Recipes (log in to change them)" : "Recipes (double-tap a cell to edit it)");
        if (title != recipesTitle_->getText()) recipesTitle_->setText(title);
    }
    const std::string loginText = PlantText::now(name.empty() ? "Log in" : "Log out");
    if (loginText != loginShown_) {
        loginShown_ = loginText;
        login_->setText(loginText);
    }
}

void PlantPage::onClock(uint16_t, zel::LvEvent) { showClock(); }

// The number format's unit is no tag the language switch rewrites: it is
// set again when the language has changed.
void PlantPage::showFlowUnit() {
    if (!flow_) return;
    const std::string unit = " " + PlantText::now("l/min");
    if (unit == flowUnit_) return;
    flowUnit_ = unit;
    flow_->setFormatNumerical(0, false, 1, 1, 0, 0, false, "", unit);
    flow_->refresh();
}

void PlantPage::navBar() {
    const std::vector<PlantPageInfo>& list = plantPages();
    const int w = 800 / static_cast<int>(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string target = list[i].id;
        const bool current = (target.empty() ? "home" : target) == getId();
        auto* b = button("nav_" + std::to_string(i), static_cast<int>(i) * w + 3, kNavTop, w - 6, 52, list[i].title,
                         current ? kNavCurrent : kNavBlue);
        // The settings menu opens over the panel and closes back to it.
        if (!current) b->bindOpenFormHandler(7, target, target[0] == '$' ? 1 : 0, nullptr);
        if (i == 0) firstNav_ = b;
    }
}

void PlantPage::onLogin(uint16_t, zel::LvEvent) {
    zel::IDialog* box = userName().empty() ? pages()->getLoginBox("") : pages()->getLogoutBox("", "");
    box->show();
}

// The field wrote a set-point: the slider shows it at once. The variable
// follows once the controller has taken the value and it is read back,
// later than the next frame: meanwhile the two controls of one set-point
// would disagree, and the slider would then glide over to it.
void PlantPage::onSetpointWritten(uint16_t, zel::LvEvent) {
    int value = 0;
    if (!setpointField_ || !setpointSlider_ ||
        !zel::util::StringUtil::safeStoi(setpointField_->getText(), value))
        return;
    setpointSlider_->setValue(value, false);
}

void PlantPage::onLanguage(uint16_t, zel::LvEvent) {
    PlantText::toggleLanguage();
    showClock();
}

// ---- Home ----------------------------------------------------------------

void PlantPage::buildHome() {
    zel::IVarManager* v = vars();
    // The tank: its level as a bar and a number.
    label("tank_title", 30, 52, 140, 24, "Tank level", 16, 0x1E3A5F);
    auto* tank = new zel::ZELBar(zel::getRuntime(), this, "tank");
    tank->setMainArg(40, 80, 90, 250, 0, 0, 1000);
    tank->setMainStyle(8, 0xC9D3DE, 0xC9D3DE, 0, 3, 0x1E3A5F, 0, 0, "");
    tank->setIndicStyle(4, 0x2F8FD8, 0x2F8FD8, 0, 0, 0, "");
    tank->bindData(v->get("plc_level"));
    tank_ = tank;
    auto* level = label("level_value", 30, 336, 120, 28, "", 20, 0x1E3A5F);
    level->setFormatNumerical(1, false, 1, 0.1, 0, 0, false, "", " %");
    level->bindData(v->get("plc_level"));

    // The pumps: a switch each, and the outlet pump's running light.
    label("inlet_title", 180, 60, 130, 24, "Inlet pump", 16, 0x1E3A5F);
    auto* inlet = new zel::ZELSwitch(zel::getRuntime(), this, "inlet");
    inlet->setMainArg(320, 56, 70, 32, false, false);
    inlet->bindData(v->get("plc_inlet_on"));
    label("outlet_title", 180, 112, 130, 24, "Outlet pump", 16, 0x1E3A5F);
    auto* outlet = new zel::ZELSwitch(zel::getRuntime(), this, "outlet");
    outlet->setMainArg(320, 108, 70, 32, false, false);
    outlet->bindData(v->get("plc_outlet_on"));
    // The light shows whether the pump runs, not whether it is told to: a
    // pump fault puts it out.
    outletLed_ = new zel::ZELLed(zel::getRuntime(), this, "outlet_led");
    outletLed_->setMainArg(405, 110, 28, 28, false, 0x20C040, 14);
    outletLed_->bindData(v->get("plc_outlet_running"));

    // The set-point: a slider and a field, both within its limits (the
    // slider's ends are its limits), the field with a confirm box; only
    // operators and administrators may change it.
    label("setpoint_title", 180, 170, 200, 24, "Level set-point (%)", 16, 0x1E3A5F);
    auto* slider = new zel::ZELSlider(zel::getRuntime(), this, "setpoint_slider");
    slider->setMainArg(190, 210, 240, 20, kSetpointLow, kSetpointLow, kSetpointUp, false);
    slider->bindData(v->get("plc_setpoint"));
    slider->setAuth(true, g_operatorGroups);
    setpointSlider_ = slider;
    auto* field = new zel::ZELTextArea(zel::getRuntime(), this, "setpoint_field");
    field->setMainArg(190, 250, 100, 40, false, true, 0, 3, 0, kSetpointLow, kSetpointUp, false);
    field->bindData(v->get("plc_setpoint"));
    // A number: the number pad. The box names what is to be written (a
    // digit past the limit never goes in: 200 typed is 20).
    field->setImeMode(2);
    field->setConfirm(true, PlantText::tag(PlantText::kConfirmSetpoint));
    field->setAuth(true, g_operatorGroups);
    field->onEventHandler(LV_EVENT_VALUE_CHANGED, this, static_cast<zel::LvEventHandler>(&PlantPage::onSetpointWritten));
    setpointField_ = field;
    label("setpoint_limits", 300, 260, 140, 24,
          std::to_string(kSetpointLow) + " - " + std::to_string(kSetpointUp) + " %", 14, 0x55606E);

    // The flow meter.
    label("flow_title", 520, 52, 200, 24, "Outlet flow (l/min)", 16, 0x1E3A5F);
    auto* meter = new zel::ZELMeter(zel::getRuntime(), this, "flow_meter");
    // 240 degrees centred on the top: 0 at the lower left, 60 at the lower right.
    meter->setGaugeMainArg(520, 80, 230, 230, 50, 0, 60, 240, true, true, 1, 0, 16);
    meter->setGaugeMainStyle(115, 0xFFFFFF, 0xFFFFFF, 0, 255, 2, 0xA0A8B0, 0, 0);
    meter->setGaugeTickStyle(0xC03030, 0x1E3A5F, 0x1E3A5F, 2, 3, 10, 31);
    meter->setGaugeMajorTickStyle(4, 16, 7, 12);
    meter->setGaugeFont(0x1E3A5F, 14, "", 0);
    meter->bindData(v->get("plc_flow"));
    flow_ = label("flow_value", 570, 316, 140, 26, "", 18, 0x1E3A5F);
    flow_->bindData(v->get("plc_flow"));
    showFlowUnit();

    // The newest active alarm.
    auto* banner = new PlantBanner(this, "alarm_banner");
    banner->setMainArg(10, 374, 780, 40, "", 0, 0, 0);
    banner->showAlarm("");
    banner->setDataSourceOfEvent(0, 2);
    banner_ = banner;
}

// ---- Trends --------------------------------------------------------------


void PlantPage::buildTrends() {
    label("real_title", 20, 50, 360, 24, "Level and flow, live", 16, 0x1E3A5F);
    realTrend_ = new zel::ZELRealTrend(zel::getRuntime(), this, "live_trend");
    realTrend_->setMainArg(20, 76, 370, 290, LV_CHART_TYPE_LINE, 60, 5, 5, 0, "", 0x333333, 0);
    // The level on the left axis in per cent, the flow on the right one in
    // l/min.
    realTrend_->setSeriesMinMax(realTrend_->addSeries(kLevelColour, LV_CHART_AXIS_PRIMARY_Y), 0, 100);
    realTrend_->setSeriesMinMax(realTrend_->addSeries(kFlowColour, LV_CHART_AXIS_SECONDARY_Y), 0, 100);
    valueAxes(realTrend_, "live", 20, 76, 370);
    realTrend_->setDataSource("plc_level;plc_flow", R"({"xs":"20"})");
    realTrend_->setFactorAndOffset("plc_level", 0.1, 0);
    realTrend_->startCollect();

    label("history_title", 410, 50, 370, 24, "Level and flow, recorded", 16, 0x1E3A5F);
    history_ = new zel::ZELHistoryTrend(zel::getRuntime(), this, "history_trend");
    // Three vertical lines inside, five with the edges: one per time label.
    history_->setMainArg(410, 76, 370, 290, LV_CHART_TYPE_LINE, 60, 5, 3, 0, "", 0x333333, 0);
    // Room below for browse mode's labels, the date over the time.
    history_->setMainStyle(0, 0xFFFFFF, 0xFFFFFF, 0, 1, 0xC8C8C8, 0, 0, 30, 30, 30, 46);
    // The file holds the level in tenths of a per cent.
    history_->setSeriesMinMax(history_->addSeries(kLevelColour, LV_CHART_AXIS_PRIMARY_Y), 0, 1000);
    history_->setSeriesMinMax(history_->addSeries(kFlowColour, LV_CHART_AXIS_SECONDARY_Y), 0, 100);
    valueAxes(history_, "recorded", 410, 76, 370);
    // A time label on each of the five vertical lines, read as the clock
    // reads (hours, minutes, seconds); the last 8 s, 2 s a division.
    history_->setXAxis(10, 5, 5, 2, true, "");
    history_->setDataSource("1", "", false, "plc_level;plc_flow", R"({"xs":"8","xu":"7"})");
    auto* browse = button("browse", 410, 374, 180, 40, "Browse", kNavBlue);
    browse->onEventHandler(7, this, static_cast<zel::LvEventHandler>(&PlantPage::onBrowse));
}

// Both value axes of a trend 0 to 100: the level's on the left in %, the
// flow's on the right in l/min, each unit over its axis in its series'
// colour.
void PlantPage::valueAxes(zel::ZELChart* trend, const std::string& id, int x, int y, int w) {
    trend->setYAxis(5, 2, 6, 1, true, "", 0, 100);
    trend->setY2Axis(5, 2, 6, 1, true, "", 0, 100);
    label(id + "_level_unit", x + 6, y + 4, 60, 18, "%", 14, kLevelColour);
    auto* flow = label(id + "_flow_unit", x + w - 66, y + 4, 60, 18, "l/min", 14, kFlowColour);
    flow->setFormatText(LV_TEXT_ALIGN_RIGHT, LV_LABEL_LONG_CLIP, 0);
}

void PlantPage::onBrowse(uint16_t, zel::LvEvent) {
    // The same 8 s: 33 samples 250 ms apart.
    if (history_) history_->browseModeEnter(33, 1);
}

// ---- Alarms --------------------------------------------------------------

void PlantPage::buildAlarms() {
    label("current_title", 20, 50, 300, 24, "Active alarms", 16, 0x1E3A5F);
    auto* current = new zel::ZELTable(zel::getRuntime(), this, "current_alarms");
    current->setMainArg(20, 76, 760, 120, "LTIME,_LTime,200;ENAME,_LAlarm,200;MEMO,_LMessage,360", 4, true, 3);
    currentAlarms_ = current;
    tableLooks(current);
    current->setDataSourceOfEvent("", "", true, 0, 99, 15, true);
    label("history_title", 20, 204, 300, 24, "Event history", 16, 0x1E3A5F);
    auto* history = new zel::ZELTable(zel::getRuntime(), this, "alarm_history");
    history->setMainArg(20, 230, 760, 140, "LTIME,_LTime,200;ENME,_LAlarm,200;ACTN,_LEvent,120;MEMO,_LMessage,240", 5, true,
                        2);
    alarmHistory_ = history;
    tableLooks(history);
    history->setDataSourceOfEvent("", "", false, 0, 99, 15, true);
    auto* ack = button("acknowledge", 20, 376, 240, 42, "Acknowledge all", kNavBlue);
    ack->onEventHandler(7, this, static_cast<zel::LvEventHandler>(&PlantPage::onAcknowledge));
    auto* exp = button("export_alarms", 280, 376, 240, 42, "Export to CSV", kNavBlue);
    exp->onEventHandler(7, this, static_cast<zel::LvEventHandler>(&PlantPage::onExportAlarms));
}

void PlantPage::onAcknowledge(uint16_t, zel::LvEvent) {
    zel::op::EventMgr* mgr = zel::op::EventMgr::getInstance(zel::getRuntime());
    for (const char* eid : {"1", "2", "3"}) mgr->confirm(eid);
}

void PlantPage::onExportAlarms(uint16_t, zel::LvEvent) {
    zel::op::EventMgr::getInstance(zel::getRuntime())
        ->exportCSV("./data/eventlog.csv", PlantText::tag("Exporting the event log..."), PlantText::tag("Export failed"),
                    PlantText::tag("Event log exported to data/eventlog.csv"));
}

// ---- Recipes -------------------------------------------------------------

void PlantPage::buildRecipes() {
    recipesTitle_ = label("recipes_title", 20, 50, 500, 24, "", 16, 0x1E3A5F);
    recipeTable_ = new zel::ZELTable(zel::getRuntime(), this, "recipe_table");
    std::string columns;
    for (const RecipeColumn& c : kRecipeColumns)
        columns += std::string(columns.empty() ? "" : ";") + c.field + ",_L" + c.title + "," + std::to_string(c.width);
    recipeTable_->setMainArg(20, 76, 760, 230, columns, 8, true, 4);
    tableLooks(recipeTable_);
    // A recipe writes the set-point and the pumps' speeds: editing,
    // importing and applying one take the right that writing them takes
    // (the table is greyed without it, the buttons ask for a login), and
    // each column keeps the limits of the value it feeds.
    for (const RecipeColumn& c : kRecipeColumns)
        if (c.limited()) recipeTable_->setCellLimits(c.field, c.low, c.up);
    recipeTable_->setAuth(true, g_operatorGroups);
    if (recipeTable_->rcpBind("PlantRecipe") == 1) recipeTable_->setSelected(0);
    auto* apply = button("apply_recipe", 20, 320, 240, 42, "Apply to the plant", kNavBlue);
    apply->onEventHandler(7, this, static_cast<zel::LvEventHandler>(&PlantPage::onApplyRecipe));
    apply->setAuth(true, g_operatorGroups);
    auto* exp = button("export_recipes", 280, 320, 240, 42, "Export", kNavBlue);
    exp->onEventHandler(7, this, static_cast<zel::LvEventHandler>(&PlantPage::onExportRecipes));
    auto* imp = button("import_recipes", 540, 320, 240, 42, "Import", kNavBlue);
    imp->onEventHandler(7, this, static_cast<zel::LvEventHandler>(&PlantPage::onImportRecipes));
    imp->setAuth(true, g_operatorGroups);
    showClock();
}

void PlantPage::onApplyRecipe(uint16_t, zel::LvEvent) {
    auto* recipe = recipeTable_ ? dynamic_cast<zel::data::TRecipe*>(recipeTable_->getData()) : nullptr;
    const int row = recipeTable_ ? recipeTable_->getSelectedRow() : -1;
    if (!recipe || row < 0) {
        std::printf("demo: no recipe selected\n");
        return;
    }
    recipe->setSelectedIndex(row, this);
    // A value outside its field's limits, or one a controller's register
    // cannot hold, keeps the whole recipe back: the operator is told which
    // field, the controller keeps its values. Each value is checked as its
    // register will read it.
    recipeRefused_.clear();
    for (const RecipeColumn& c : kRecipeColumns) {
        if (c.limited() && recipe->fitOf(c.field, recipe->getValue(row, c.field), true, c.low, c.up) !=
                               zel::data::TRecipe::CellFit::Fits)
            recipeRefused_.push_back(c.field);
    }
    const bool applied = recipeRefused_.empty() && recipe->confirm(recipeRefused_);
    std::string refusedText, refusedTitles;
    for (const std::string& column : recipeRefused_) {
        refusedText += (refusedText.empty() ? " (refused: " : ", ") + column;
        std::string title = column;
        for (const RecipeColumn& c : kRecipeColumns)
            if (column == c.field)
                title = PlantText::now(c.title) + (c.limited() ? " (" + rangeText(c.low, c.up) + ")" : "");
        refusedTitles += (refusedTitles.empty() ? "" : ", ") + title;
    }
    if (!refusedText.empty()) refusedText += ")";
    std::printf("demo: recipe \"%s\" applied: %s%s\n", recipe->getValue(row, "LNAME").c_str(), applied ? "yes" : "no",
                refusedText.c_str());
    if (!refusedTitles.empty()) {
        const std::string text = PlantText::now("Recipe not applied. Outside the limits:") + " " + refusedTitles;
        if (zel::IDialog* box = pages()->getMessageBox(text, 0)) box->show();
    }
}

void PlantPage::onExportRecipes(uint16_t, zel::LvEvent) {
    if (recipeTable_) recipeTable_->rcpExportAs(kRecipeFile);
}

void PlantPage::onImportRecipes(uint16_t, zel::LvEvent) {
    if (recipeTable_) recipeTable_->rcpImport(kRecipeFile);
}

// ---- Media ---------------------------------------------------------------

void PlantPage::buildMedia() {
    label("media_title", 20, 50, 700, 24, "Plant introduction (video with sound)", 16, 0x1E3A5F);
    media_ = new zel::ZELFFmpeg(zel::getRuntime(), this, "plant_video");
#ifdef ZEL_DEMO_PLAYER
    media_->setAudioInitCb(sinkInit)->setAudioPlayCb(sinkPlay);
    media_->setAutoRestart(true);
    media_->setMainArg(160, 84, 480, 320, "plant-clip.mp4");
    media_->play();
#else
    media_->setPos(160, 84)->setSize(480, 320);
#endif
}
