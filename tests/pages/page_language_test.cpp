// test-labels: threads
// The system's own pages and boxes speak the panel's language: the settings
// menu, every built-in setting page and sub-page, the settings password
// prompt, the message, confirm, input, file, progress, login and logout
// boxes, the cell editor and the alarm tables (headers, level names and the
// stored action text) are opened in Chinese and in each language of the
// built-in dictionary, and every text they show is read off the screen:
// labels (button titles among them), table cells, dropdown and roller
// options, button-matrix keys and the placeholders of text fields (what a
// field holds is the user's).
//
// The rule: on a panel in another language no shown text holds a Chinese
// character (ideographs or full-width punctuation); on the Chinese panel no
// shown text holds a Latin word of two letters or more other than the names
// and units every language writes the same way (kSameInEveryLanguage).
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "PageWalkSupport.h"
#include "base/Constants.h"
#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "pages/CellEditor.h"
#include "pages/PagePrompt.h"
#include "type/TTable.h"
#include "widgets/ZELDropdown.h"
#include "widgets/ZELRoller.h"
#include "widgets/ZELTable.h"

using namespace zel_test;

namespace {

// Names, units and notations no language translates: they read the same on
// the Chinese panel. Names of things the test makes (a user, a folder) and
// of what the system reports (its operating system, its serial ports) are
// among them.
const std::set<std::string> kSameInEveryLanguage = {
    "IP", "WIFI", "OTA", "VNC", "HMI", "PING", "USB", "UTC", "KB", "MB", "GB", "TB", "ID", "Hex", "COM", "AP", "ap",
    "Linux", "Ann", "data",
};
// Option texts a settings file stores as they are shown (the hotspot's
// lease time): translating them would change what its reader gets.
const std::set<std::string> kStoredAsShown = {"infinite"};

// The languages of the built-in dictionary, next to the Chinese source.
const char* const kLanguages[] = {"zh_CN", "en_US", "es_ES"};

// ---- reading texts -----------------------------------------------------------

uint32_t nextCodePoint(const std::string& s, size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    return cp;
}

// Ideographs, CJK punctuation and full-width forms ("：", "！", "？").
bool holdsChinese(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const uint32_t cp = nextCodePoint(s, i);
        if ((cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFFEF))
            return true;
    }
    return false;
}

// The Latin words of two letters or more outside the exceptions.
std::vector<std::string> foreignWords(const std::string& s) {
    std::vector<std::string> out;
    std::string word;
    auto flush = [&] {
        if (word.size() >= 2 && !kSameInEveryLanguage.count(word) && !kStoredAsShown.count(word)) out.push_back(word);
        word.clear();
    };
    for (char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            word += c;
        else
            flush();
    }
    flush();
    return out;
}

// Every text shown under `o` (hidden parts left out).
void collectShown(lv_obj_t* o, std::vector<std::string>& out) {
    if (!o || lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN)) return;
    zel::ZELWidget* widget = zel::util::InternalUtil::findWidget(o);
    if (lv_obj_has_class(o, &lv_textarea_class)) {
        out.push_back(lv_textarea_get_placeholder_text(o) ? lv_textarea_get_placeholder_text(o) : "");
        return;
    }
    if (lv_obj_has_class(o, &lv_label_class) && lv_label_get_text(o)) out.push_back(lv_label_get_text(o));
    if (lv_obj_has_class(o, &lv_table_class))
        for (uint16_t r = 0; r < lv_table_get_row_cnt(o); ++r)
            for (uint16_t c = 0; c < lv_table_get_col_cnt(o); ++c) out.push_back(lv_table_get_cell_value(o, r, c));
    if (lv_obj_has_class(o, &lv_btnmatrix_class))
        for (uint16_t b = 0; b < lv_btnmatrix_get_btn_count(o); ++b)
            if (const char* t = lv_btnmatrix_get_btn_text(o, b)) out.push_back(t);
    zel::data::TTable* options = nullptr;
    if (auto* d = dynamic_cast<zel::ZELDropdown*>(widget)) options = d->getData();
    if (auto* r = dynamic_cast<zel::ZELRoller*>(widget)) options = r->getData();
    for (int row = 0; options && row < options->size(); ++row) out.push_back(options->getValue(row, 1));
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(o); ++i) collectShown(lv_obj_get_child(o, static_cast<int32_t>(i)), out);
}

// The shown texts that break the rule of `language`.
std::vector<std::string> offenders(const std::string& language, const std::vector<std::string>& shown) {
    std::vector<std::string> bad;
    for (const std::string& text : shown)
        if (language == "zh_CN" ? !foreignWords(text).empty() : holdsChinese(text)) bad.push_back(text);
    return bad;
}

// ---- the walk ------------------------------------------------------------------

class Walk;
struct Screen {
    const char* name;
    std::function<void(Walk&)> open;
};
void PrintTo(const Screen& screen, std::ostream* os) { *os << screen.name; }

class Walk : public PageWalkTest, public testing::WithParamInterface<std::tuple<const char*, Screen>> {
public:
    Walk() : PageWalkTest(800, 480, false, std::get<0>(GetParam())) {}

protected:
    void TearDown() override {
        logIn("", "");
        table_.reset();
        PageWalkTest::TearDown();
    }

public:
    void storeSettingsPassword(const std::string& code) { ASSERT_TRUE(zel::misc::EnvVar::writeVar("cfgpwd", code)); }
    // The user the logout box names.
    void logIn(const std::string& uid, const std::string& name) {
        vars()->setChar(zel::constant::SysVar::UserID, uid, false);
        vars()->setChar(zel::constant::SysVar::UserName, name, false);
    }

    // A table of alarm source `kind` with the headers the design tool gives
    // the system's alarm columns (field, header key), showing one row: a
    // raised alarm of level 2 (a built-in level name) and, in the event
    // log, its stored action text.
    void alarmTable(int kind, const std::vector<std::pair<std::string, std::string>>& columns) {
        std::string spec;
        rows_ = std::make_unique<zel::data::TTable>("rows", "", "");
        std::vector<std::string> row;
        for (const auto& c : columns) {
            spec += (spec.empty() ? "" : ";") + c.first + ",_L" + c.second + ",60";
            rows_->addColumn(c.first, "", 0);
            row.push_back(c.first == "WLVL" ? "2" : c.first == "ACTN" ? "触发" : "");
        }
        table_ = std::make_unique<zel::ZELTable>(kitRuntime(), nullptr, "alarms");
        table_->setMainArg(0, 0, 800, 300, spec, 2, true, kind);
        rows_->addRow(row);
        table_->bindData(rows_.get());
        pump();
    }

private:
    std::unique_ptr<zel::data::TTable> rows_;
    std::unique_ptr<zel::ZELTable> table_;
};

// The built-in pages, then the prompts, boxes and tables the system shows.
const Screen kOtherScreens[] = {
    {"PasswordPrompt",
     [](Walk& w) {
         w.storeSettingsPassword("2468");
         w.pm()->open("$PageSetting", 0, nullptr);
         ASSERT_NE(Walk::topmost<PagePrompt>(), nullptr);
     }},
    // The page manager's own message: nothing below the last page.
    {"MessageBox", [](Walk& w) { w.pm()->close("Home"); }},
    {"ConfirmBox", [](Walk& w) { w.pm()->getConfirmBox("_L(\"确认删除吗？\")")->show(); }},
    {"InputBox", [](Walk& w) { w.pm()->getInputBox("_L(\"项目编码\")", "")->show(); }},
    {"FileBox", [](Walk& w) { w.pm()->getFileBox("")->show(); }},
    {"ProgressBox", [](Walk& w) { w.pm()->getProgressBox("", 1, "")->show(); }},
    {"LoginBox", [](Walk& w) { w.pm()->getLoginBox("")->show(); }},
    {"LogoutBox",
     [](Walk& w) {
         w.logIn("7", "Ann");
         w.pm()->getLogoutBox("", "")->show();
     }},
    {"EventLogTable",
     [](Walk& w) {
         w.alarmTable(2, {{"LID", "序号"}, {"LTIME", "时间"}, {"EID", "事件ID"}, {"ENME", "事件名"}, {"CLSS", "分类"},
                          {"WLVL", "等级"}, {"ACTN", "动作"}, {"UNME", "用户"}, {"MEMO", "消息"},
                          {"EXT1", "持续时长"}, {"EXT2", "确认时间"}});
     }},
    {"CurrentAlarmsTable",
     [](Walk& w) {
         w.alarmTable(3, {{"LTIME", "时间"}, {"ENAME", "事件名"}, {"ACCE", "开累次数"}, {"ACCT", "开累时长"},
                          {"UNME", "用户"}, {"MEMO", "说明"}, {"CLSS", "分类"}, {"WLVL", "等级"},
                          {"EXT2", "确认时间"}});
     }},
};

std::vector<Screen> screens() {
    std::vector<Screen> out;
    for (const BuiltinPage& p : builtinPages())
        out.push_back({p.name, [p](Walk& w) { openBuiltin(p, w.pm(), w.runtime()); }});
    out.insert(out.end(), std::begin(kOtherScreens), std::end(kOtherScreens));
    return out;
}

TEST_P(Walk, ShowsNoTextOfAnotherLanguage) {
    const std::string language = std::get<0>(GetParam());
    const Screen& screen = std::get<1>(GetParam());
    screen.open(*this);
    pump();
    lv_obj_update_layout(lv_scr_act());
    std::vector<std::string> shown;
    collectShown(lv_scr_act(), shown);
    ASSERT_GT(shown.size(), 1u) << "the walk reads the screen";
    const std::vector<std::string> bad = offenders(language, shown);
    std::string list;
    for (const std::string& t : bad) list += "\n  \"" + t + "\"";
    EXPECT_TRUE(bad.empty()) << screen.name << " in " << language << " shows:" << list;
}

INSTANTIATE_TEST_SUITE_P(BuiltinScreens, Walk, testing::Combine(testing::ValuesIn(kLanguages), testing::ValuesIn(screens())),
                         [](const testing::TestParamInfo<Walk::ParamType>& info) {
                             std::string lang = std::get<0>(info.param);
                             lang.erase(lang.find('_'), 1);
                             return std::string(std::get<1>(info.param).name) + "_" + lang;
                         });

}  // namespace
