#pragma once
// One page of the plant panel: the title bar (name, date and time, the user,
// login and language), the page's own parts, and the navigation bar.
#include <string>
#include <utility>
#include <vector>

#include "core/LvEvent.h"
#include "widgets/ZELPage.h"

namespace zel {
class ZELButton;
class ZELChart;
class ZELLabel;
class ZELLed;
class ZELTable;
class ZELBar;
class ZELSlider;
class ZELTextArea;
class ZELHistoryTrend;
class ZELRealTrend;
class ZELFFmpeg;
}  // namespace zel

// The panel's pages in the navigation bar's order; "" is Home, the last the
// built-in settings menu.
struct PlantPageInfo {
    const char* id;     // the page manager's name
    const char* title;  // the source text (translated through _L)
};
const std::vector<PlantPageInfo>& plantPages();

class PlantPage : public zel::ZELPage {
public:
    PlantPage(zel::ZELWidget* parent, const std::string& id);
    ~PlantPage() override;
    void createParts() override;
    void onLoad() override;

    // The pages' groups allowed to change the set-point (set before the
    // first page is built).
    static void setOperatorGroups(const std::string& groups);
    // The set-point's limits (low, up), which every control writing it keeps.
    static std::pair<int, int> setpointLimits();
    // The table of the recipes page, the alarm banner and the current-alarm
    // table (null when the page is not built).
    zel::ZELTable* recipeTable() const { return recipeTable_; }
    zel::ZELLabel* alarmBanner() const { return banner_; }
    zel::ZELHistoryTrend* historyTrend() const { return history_; }
    zel::ZELFFmpeg* media() const { return media_; }
    zel::ZELTable* currentAlarms() const { return currentAlarms_; }
    zel::ZELTable* alarmHistory() const { return alarmHistory_; }
    zel::ZELBar* tank() const { return tank_; }
    zel::ZELSlider* setpointSlider() const { return setpointSlider_; }
    zel::ZELTextArea* setpointField() const { return setpointField_; }
    zel::ZELLed* outletLed() const { return outletLed_; }
    // The title bar's background and the navigation bar's first button.
    zel::ZELLabel* titleBarBackground() const { return titleBar_; }
    zel::ZELButton* firstNavButton() const { return firstNav_; }
    // The recipe columns the controller refused at the last apply.
    const std::vector<std::string>& recipeRefused() const { return recipeRefused_; }

    // Click handlers of the title bar and the pages' buttons.
    void onLogin(uint16_t, zel::LvEvent);
    void onLanguage(uint16_t, zel::LvEvent);
    void onAcknowledge(uint16_t, zel::LvEvent);
    void onExportAlarms(uint16_t, zel::LvEvent);
    void onApplyRecipe(uint16_t, zel::LvEvent);
    void onExportRecipes(uint16_t, zel::LvEvent);
    void onImportRecipes(uint16_t, zel::LvEvent);
    void onBrowse(uint16_t, zel::LvEvent);
    void onClock(uint16_t, zel::LvEvent);
    void onSetpointWritten(uint16_t, zel::LvEvent);

    static const char* const kRecipeFile;

private:
    zel::ZELButton* button(const std::string& id, int x, int y, int w, int h, const std::string& title, int colour);
    zel::ZELLabel* label(const std::string& id, int x, int y, int w, int h, const std::string& text, int size,
                         int colour);
    void titleBar();
    void navBar();
    void buildHome();
    void buildTrends();
    void buildAlarms();
    void buildRecipes();
    void buildMedia();
    void showClock();
    void showFlowUnit();
    void valueAxes(zel::ZELChart* trend, const std::string& id, int x, int y, int w);

    zel::ZELLabel* titleBar_ = nullptr;
    zel::ZELLabel* recipesTitle_ = nullptr;
    zel::ZELButton* firstNav_ = nullptr;
    zel::ZELLabel* clock_ = nullptr;
    zel::ZELLabel* user_ = nullptr;
    zel::ZELButton* login_ = nullptr;
    zel::ZELLabel* banner_ = nullptr;
    zel::ZELLabel* flow_ = nullptr;
    std::string flowUnit_;
    zel::ZELTable* recipeTable_ = nullptr;
    zel::ZELTable* currentAlarms_ = nullptr;
    zel::ZELTable* alarmHistory_ = nullptr;
    zel::ZELHistoryTrend* history_ = nullptr;
    zel::ZELBar* tank_ = nullptr;
    zel::ZELSlider* setpointSlider_ = nullptr;
    zel::ZELTextArea* setpointField_ = nullptr;
    zel::ZELLed* outletLed_ = nullptr;
    zel::ZELRealTrend* realTrend_ = nullptr;
    zel::ZELFFmpeg* media_ = nullptr;
    std::string loginShown_;
    std::vector<std::string> recipeRefused_;
};
