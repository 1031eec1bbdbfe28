// test-labels: threads
// test-process: own
// The label: display formats, translation and "$language", the symbol kind,
// the alarm-list text, vertical centring and the widget-pool position; the
// multi-state label with its state table and flashing.
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "WidgetKit.h"
#include "base/Constants.h"
#include "base/ILanguageManager.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "db/internal/DefaultDb.h"
#include "db/IDatabase.h"
#include "type/TFloat.h"
#include "type/TInt.h"
#include "type/TLong.h"
#include "type/TTableView.h"
#include "type/TVchar.h"
#include "util/DateUtil.h"
#include "widgets/MultiLabelFlickHelper.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELMultiLabel.h"
#include "widgets/ZELStyle.h"
#include "zel_lvgl_ext.h"

using namespace zel_test;
using zel::ZELLabel;
using zel::ZELMultiLabel;
using zel::base::internal::Wiring;

namespace {

// Translates _L("x") texts to "<language>:x", the language being the
// current "$language".
class RecLanguage : public zel::ILanguageManager {
public:
    bool addTag(const std::string&) override { return false; }
    bool addLocale(const std::string&, const std::string&) override { return false; }
    bool setTagLocale(const std::string&, const std::string&, const std::string&, const std::string&) override {
        return false;
    }
    bool hasTag(const std::string&) override { return false; }
    std::string getTag(const std::string& text) override {
        const std::string open = "_L(\"", close = "\")";
        // The length test comes first: it keeps the subtraction below from wrapping on short texts
        // and stops prefix and suffix from overlapping. For _L("x"), 7 characters long, 4 + 2 are
        // cut and "x" remains.
        if (text.size() < open.size() + close.size() || text.compare(0, open.size(), open) != 0 ||
            text.compare(text.size() - close.size(), close.size(), close) != 0)
            return text;
        // The language is read on each call and not cached, so translating the same text again
        // after a switch gives the new result.
        zel::IVariable* lang = Wiring::varManager()->get(zel::constant::SysVar::Language);
        return (lang ? lang->toStr(0) : std::string("?")) + ":" +
               text.substr(open.size(), text.size() - open.size() - close.size());
    }
    std::string getLocaleTag(const std::string& text, const std::string&) override { return text; }
};

// Records the alarm bindings and binds the view the test prepared.
class RecAlarms : public zel::base::internal::IAlarmViews {
public:
    bool bind(zel::ZELWidget* widget, bool current, int cls, int level, const std::string& date, int count, bool,
              bool) override {
        // The tests compare this string exactly, so the field order matters. The two unnamed flags
        // are left out of it.
        calls.push_back("bind " + std::to_string(current) + " " + std::to_string(cls) + " " +
                        std::to_string(level) + " " + date + " " + std::to_string(count));
        if (view) widget->bindData(view);
        return view != nullptr;
    }
    bool bind2(zel::ZELWidget* widget, bool, int a, int b, int c, const std::string& from, const std::string& to,
               int count, bool, bool) override {
        // Unlike bind, the leading flag is not recorded either, so the line starts with the three
        // numbers.
        calls.push_back("bind2 " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
                        from + " " + to + " " + std::to_string(count));
        if (view) widget->bindData(view);
        return view != nullptr;
    }
    std::vector<std::string> calls;
    // Not owned. The test keeps the view alive while widgets are bound to it; with null, both bind
    // calls record themselves and report failure.
    zel::IVariable* view = nullptr;
};

// The comma expression installs the factory during static initialisation, before main runs any
// test, and then yields true. Installing it in a fixture could come too late for a language
// manager that already exists.
const bool kLanguageInstalled =
    (Wiring::installLanguageManagerFactory([](zel::IRuntime*) -> zel::ILanguageManager* { return new RecLanguage(); }),
     true);

class LabelWidget : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        ASSERT_TRUE(kLanguageInstalled);
        // Every test starts from the same language, and the pump delivers whatever the change
        // queued before the test body begins.
        language()->set("zh_CN");
        pump();
    }
    void TearDown() override {
        // Undoes a language switch made by the test while the fixture is still set up.
        language()->set("zh_CN");
        WidgetTest::TearDown();
    }
    static zel::IVariable* language() { return Wiring::varManager()->get(zel::constant::SysVar::Language); }
    static int padTop(ZELLabel& l) { return lv_obj_get_style_pad_top(l.getObj(), LV_PART_MAIN); }
};

std::string today() { return std::to_string(zel::util::DateUtil::today()); }

}  // namespace

// ---------------------------------------------------------------- formats

TEST_F(LabelWidget, FormatsNumbersAndDates) {
    // POSIX zone strings count hours west of UTC as positive, hence the minus sign. 1700000000 is
    // 22:13:20 UTC and shows as 00:13:20, while 3600 stays 01:00:00 because it is treated as a
    // duration.
    ScopedTz tz("XXX-2");  // two hours east of UTC
    struct Case {
        const char* name;
        std::function<void(ZELLabel&)> format;
        std::string text;
        std::string shown;
    };
    // Worked values: 0.125 as a percentage is 12.50, and an empty suffix becomes "%"; 650 * 0.1 -
    // 40 = 25. Scientific with 0 decimals falls back to six digits. "12abc" counts as 0, not 12,
    // and keeps its prefix and suffix. Zero fill pads the digits to 6 places without counting "
    // rpm". An unreadable date passed as text shows nothing.
    const std::vector<Case> cases = {
        {"percent, empty suffix", [](ZELLabel& l) { l.setFormatNumerical(2, false, 4, 1, 0, 0, false, "", ""); },
         "0.125", "12.50%"},
        {"scale and offset", [](ZELLabel& l) { l.setFormatNumerical(0, false, 1, 0.1, -40, 0, false, "", ""); },
         "650", "25"},
        {"scientific, 0 decimals", [](ZELLabel& l) { l.setFormatNumerical(0, false, 5, 1, 0, 0, false, "", ""); },
         "1234.56", "1.234560e+03"},
        {"scientific, 2 decimals", [](ZELLabel& l) { l.setFormatNumerical(2, false, 5, 1, 0, 0, false, "", ""); },
         "1234.56", "1.23e+03"},
        {"unreadable number", [](ZELLabel& l) { l.setFormatNumerical(2, false, 1, 1, 0, 0, false, "<", ">"); },
         "12abc", "<0.00>"},
        {"grouping and prefix", [](ZELLabel& l) { l.setFormatNumerical(1, true, 1, 1, 0, 0, false, "$", ""); },
         "1234567.5", "$1,234,567.5"},
        {"zero fill", [](ZELLabel& l) { l.setFormatNumerical(0, false, 1, 1, 0, 6, true, "", " rpm"); }, "42",
         "000042 rpm"},
        {"currency", [](ZELLabel& l) { l.setFormatCurrency(2, true, "EUR "); }, "1234.5", "EUR 1,234.50"},
        {"duration in UTC",
         [](ZELLabel& l) { l.setFormatDate("", "", false, false, false, true, true, true, false); }, "3600",
         "01:00:00"},
        {"calendar time in local time",
         [](ZELLabel& l) { l.setFormatDate("", "", false, false, false, true, true, true, false); }, "1700000000",
         "00:13:20"},
        {"unreadable date (text)",
         [](ZELLabel& l) { l.setFormatDate("", "", true, true, true, true, true, true, false); }, "soon", ""},
        {"plain text", [](ZELLabel& l) { l.setFormatText(0, 0, 0); }, "as it is", "as it is"},
    };
    // Numbers never follow the process locale.
    const char* comma = std::setlocale(LC_ALL, "de_DE.UTF-8");
    // The first pass runs in the "C" locale, the second with a decimal comma; the expected texts
    // are the same for both.
    for (int withComma = 0; withComma < 2; ++withComma) {
        // A missing locale fails the test instead of quietly skipping the second pass. The break
        // still reaches the reset after the loop.
        if (withComma && !comma) {
            ADD_FAILURE() << "the de_DE.UTF-8 locale is missing (Debian package locales-all)";
            break;
        }
        std::setlocale(LC_ALL, withComma ? "de_DE.UTF-8" : "C");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withComma ? " (decimal comma locale)" : ""));
            // A new label for each case keeps one format from carrying over into the next.
            ZELLabel l(kitRuntime(), nullptr, "l");
            c.format(l);
            l.setText(c.text);
            EXPECT_EQ(l.getText(), c.shown);
            // The tag keeps the source text as given, whatever the format made of it.
            EXPECT_EQ(l.getTag(), c.text);
        }
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, "C");
}

TEST_F(LabelWidget, ShowsBoundVariablesByTheirStoredValue) {
    zel::data::TInt raw("raw");
    raw.set(650);
    zel::data::TFloat ratio("ratio");
    ratio.set(std::string("0.125"));
    zel::data::TVchar when("when", "");
    when.set(std::string("not a date"));

    ZELLabel scaled(kitRuntime(), nullptr, "scaled");
    scaled.setFormatNumerical(1, false, 1, 0.1, -40, 0, false, "", " C");
    scaled.bindData(&raw);
    // Refresh shows the current value directly: 650 * 0.1 - 40 = 25.0, with no pump needed.
    scaled.refresh();
    EXPECT_EQ(scaled.getText(), "25.0 C");
    raw.set(700);
    EXPECT_EQ(scaled.getText(), "25.0 C") << "changes arrive queued";
    pump();
    // 700 * 0.1 - 40 = 30.0, visible once the queued change is delivered.
    EXPECT_EQ(scaled.getText(), "30.0 C");

    ZELLabel percent(kitRuntime(), nullptr, "percent");
    percent.setFormatNumerical(1, false, 4, 1, 0, 0, false, "", "");
    percent.setValue(&ratio);
    EXPECT_EQ(percent.getText(), "12.5%");
    // With no number to read, the format is applied to 0 instead of leaving the previous 12.5%
    // standing.
    percent.setValue(&when);  // a text variable has no stored number
    EXPECT_EQ(percent.getText(), "0.0%");

    ZELLabel date(kitRuntime(), nullptr, "date");
    date.setFormatDate("", "", false, false, false, true, true, true, false);
    date.setValue(&when);
    // This differs from setText, where an unreadable date gives an empty label.
    EXPECT_EQ(date.getText(), "not a date") << "an unreadable date shows the raw text";
    raw.set(3600);
    date.setValue(&raw);
    EXPECT_EQ(date.getText(), "01:00:00");

    ZELLabel text(kitRuntime(), nullptr, "text");
    text.setValue(&when);
    EXPECT_EQ(text.getText(), "not a date");
    // The label's own writes are not shown back.
    text.onDataChanged(&text, &raw);
    EXPECT_EQ(text.getText(), "not a date");
}

// A date is the date it is, before 1970 too; where no date can be made
// the label shows the variable's raw text.
TEST_F(LabelWidget, DatesBeforeNineteenSeventyAndPastTheCalendar) {
    struct Row {
        const char* value;
        const char* shown;
    };
    // -3600 is one hour before the epoch and 86399 the last second of its first day. The last
    // value still fits a signed 64-bit integer, but its year lies hundreds of billions ahead,
    // beyond what a calendar structure can hold, so the digits are shown unchanged.
    const Row rows[] = {
        {"-3600", "1969-12-31 23:00:00"},
        {"0", "1970-01-01 00:00:00"},
        {"86399", "1970-01-01 23:59:59"},
        {"9000000000000000000", "9000000000000000000"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        zel::data::TLong when("when");
        when.set(std::string(r.value));
        ZELLabel date(kitRuntime(), nullptr, "date");
        date.setFormatDate("", "", true, true, true, true, true, true, false);
        date.setValue(&when);
        EXPECT_EQ(date.getText(), r.shown);
    }
}

TEST(VarToValue, ReadsByTypeCode) {
    zel::data::TInt i("i");
    i.set(-7);
    zel::data::TFloat f("f");
    f.set(std::string("-2.75"));
    zel::data::TVchar s("s", "");
    s.set(std::string("12"));
    // 99 matches none of the values read below, so an output that was not written would be
    // noticed.
    double d = 99;
    long long ll = 99;
    EXPECT_TRUE(zel::varToValue<double>(&i, d));
    EXPECT_EQ(d, -7);
    EXPECT_TRUE(zel::varToValue<double>(&f, d));
    EXPECT_EQ(d, -2.75);
    EXPECT_TRUE(zel::varToValue<long long>(&f, ll));
    // Rounding down would give -3.
    EXPECT_EQ(ll, -2) << "toward zero";
    // Both outputs are set back to 99 because the reads above changed them. A refused read must
    // return false and leave its output alone, even though the text "12" would parse as a number:
    // the variable's type decides, not its content.
    d = 99;
    ll = 99;
    EXPECT_FALSE(zel::varToValue<double>(&s, d));
    EXPECT_FALSE(zel::varToValue<long long>(&s, ll));
    EXPECT_EQ(d, 99);
    EXPECT_EQ(ll, 99);
}

// ------------------------------------------------------------- language

TEST_F(LabelWidget, TranslatedTextFollowsTheLanguage) {
    ZELLabel l(kitRuntime(), nullptr, "l");
    l.setText("_L(\"开\")");
    // getText gives the translation and getTag the untranslated source, which is what lets a later
    // language change translate it again.
    EXPECT_EQ(l.getText(), "zh_CN:开");
    EXPECT_EQ(l.getTag(), "_L(\"开\")");

    // On this thread: at once.
    language()->set("en_US");
    // There is no pump in between: a change made on the label's own thread is applied inside
    // set().
    EXPECT_EQ(l.getText(), "en_US:开");

    // From another thread: queued to the label's thread.
    LooperThread other;
    other.start();
    ASSERT_TRUE(other.call([] { language()->set("es_ES"); }));
    // The variable has already changed on the other thread, but the label is touched solely from
    // its own thread, when that one pumps.
    EXPECT_EQ(l.getText(), "en_US:开");
    pump();
    EXPECT_EQ(l.getText(), "es_ES:开");

    // A label gone before its queued delivery runs is simply not called.
    auto* gone = new ZELLabel(kitRuntime(), nullptr, "gone");
    gone->setText("_L(\"关\")");
    ASSERT_TRUE(other.call([] { language()->set("zh_CN"); }));
    // Deleting between the set and the pump leaves a delivery queued for a label that no longer
    // exists. l was notified by the same change and must still get its update.
    delete gone;
    pump();
    EXPECT_EQ(l.getText(), "zh_CN:开");
    other.stop();
}

TEST_F(LabelWidget, ABoundLabelKeepsShowingItsValueAcrossALanguageChange) {
    zel::data::TInt level("level");
    level.set(481);
    ZELLabel number(kitRuntime(), nullptr, "number");
    number.setFormatNumerical(1, false, 1, 0.1, 0, 0, false, "", " %");
    number.bindData(&level);
    number.refresh();
    // 481 * 0.1 = 48.1.
    ASSERT_EQ(number.getText(), "48.1 %");
    zel::data::TVchar name("name", "");
    name.set(std::string("pump 1"));
    ZELLabel text(kitRuntime(), nullptr, "text");
    text.bindData(&name);
    text.refresh();
    ASSERT_EQ(text.getText(), "pump 1");

    // Neither label was given a text through setText, so there is nothing to translate; the switch
    // must not blank or replace the bound value.
    language()->set("en_US");
    pump();
    EXPECT_EQ(number.getText(), "48.1 %");
    EXPECT_EQ(text.getText(), "pump 1");
}

TEST_F(LabelWidget, SymbolKindIgnoresTextsAndValues) {
    zel::data::TInt v("v");
    ZELLabel l(kitRuntime(), nullptr, "l");
    l.setText("before");
    l.setSymbol(1, 16);
    const std::string glyph = zel::constant::ICON::get(1);
    EXPECT_EQ(l.getText(), glyph);
    // Once the symbol kind is set, setText changes neither the glyph nor the stored source text,
    // which remains "before".
    l.setText("other");
    EXPECT_EQ(l.getText(), glyph);
    EXPECT_EQ(l.getTag(), "before") << "the source text stays";
    l.bindData(&v);
    v.set(5);
    // The pump delivers the bound value 5, which must not replace the glyph.
    pump();
    EXPECT_EQ(l.getText(), glyph);

    ZELLabel unknown(kitRuntime(), nullptr, "u");
    unknown.setText("kept");
    // No glyph is found for 200, so the call has no effect on the text, and the next setText works
    // as usual.
    unknown.setSymbol(200, 16);
    EXPECT_EQ(unknown.getText(), "kept");
    unknown.setText("still text");
    EXPECT_EQ(unknown.getText(), "still text") << "an unknown glyph leaves the kind as it was";
}

// ------------------------------------------------------------ alarm list

TEST_F(LabelWidget, AlarmListShowsCurrentRows) {
    zel::db::IDatabase* db = zel::db::internal::defaultDb();
    ASSERT_NE(db, nullptr);
    // Clears a table left behind by a run that stopped before its own cleanup.
    ASSERT_TRUE(db->execute("DROP TABLE IF EXISTS T_ALARM_TEST"));
    ASSERT_TRUE(db->execute("CREATE TABLE T_ALARM_TEST (ID INTEGER, C1 TEXT, C2 TEXT, C3 TEXT, C4 TEXT, C5 TEXT, "
                            "C6 TEXT, C7 TEXT)"));
    ASSERT_TRUE(db->execute("INSERT INTO T_ALARM_TEST VALUES (1,'10:00','Pump','High','','','','')"));
    // The one row with C7 filled in. It appears in none of the expected texts: rows with an empty
    // C7 are the current ones.
    ASSERT_TRUE(db->execute("INSERT INTO T_ALARM_TEST VALUES (2,'10:01','Tank','Low','','','','10:05')"));
    ASSERT_TRUE(db->execute("INSERT INTO T_ALARM_TEST VALUES (3,'10:02','Fan','Stop','','','','')"));
    ASSERT_TRUE(db->execute("INSERT INTO T_ALARM_TEST VALUES (4,'10:03','Door','Open','','','','')"));
    zel::data::TTableView view("alarms", "T_ALARM_TEST", "ID", "", nullptr, "", false, "");

    RecAlarms alarms;
    alarms.view = &view;
    // The installed pointer refers to a local object, so it has to be taken back before this
    // function returns.
    Wiring::installAlarmViews(&alarms);
    struct Case {
        int count;
        int mask;
        std::string shown;
    };
    // Column 0 is the id; the mask picks the columns shown.
    const std::vector<Case> cases = {
        {1, 0xFFFF, "<1, 10:00, Pump, High>"},
        {3, 0x6, "<10:00, Pump><10:02, Fan><10:03, Door>"},
        {0, 0x4, "<Pump>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        alarms.calls.clear();
        ZELLabel l(kitRuntime(), nullptr, "alarms");
        // Count and mask are set first, so they are in place when the binding delivers rows.
        l.setWarningArg(c.count);
        l.setEventFlags(c.mask);
        l.setDataSourceOfEvent(2, 3);
        // The leading 1 is the "current" flag, and 2 and 3 are the arguments passed on. The limit
        // requested is 255 whatever the label's own count, so cutting down to c.count rows happens
        // in the label.
        ASSERT_EQ(alarms.calls, std::vector<std::string>{"bind 1 2 3 " + today() + " 255"});
        // Moving the view to its first row and pumping is what brings the rows to the label; until
        // then just the binding has been recorded.
        view.navFirst();
        pump();
        EXPECT_EQ(l.getText(), c.shown);
        EXPECT_EQ(l.getTag(), c.shown);
    }
    alarms.calls.clear();
    {
        ZELLabel l(kitRuntime(), nullptr, "alarms2");
        // The overload with three numbers goes through bind2 and passes today as both ends of the
        // date range.
        l.setDataSourceOfEvent(1, 2, 3);
        EXPECT_EQ(alarms.calls, std::vector<std::string>{"bind2 1 2 3 " + today() + " " + today() + " 255"});
    }
    Wiring::installAlarmViews(nullptr);
    ASSERT_TRUE(db->execute("DROP TABLE T_ALARM_TEST"));
}

// ------------------------------------------------------- centring, pool

TEST_F(LabelWidget, MiddleCentresTheLaidOutText) {
    struct Case {
        const char* name;
        int w, h, border;
        lv_label_long_mode_t mode;
        bool contentWidth;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"wrapped", 60, 120, 0, LV_LABEL_LONG_WRAP, false, "a text long enough to wrap several times"},
        {"expanded", 60, 50, 3, LV_LABEL_LONG_SCROLL_CIRCULAR, false, "a text long enough to scroll"},
        {"content width", 200, 41, 2, LV_LABEL_LONG_WRAP, true, "short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZELLabel l(kitRuntime(), nullptr, "m");
        l.setMainArg(10, 10, c.w, c.h, "", 0, 0, 0);
        l.setLongMode(c.mode);
        // The label then shrinks to its text, yet the text is still expected to be measured
        // against the configured width c.w.
        if (c.contentWidth) lv_obj_set_width(l.getObj(), LV_SIZE_CONTENT);
        // The border is set before the text, so the centring done for the text can take it into
        // account.
        l.getStyle()->border->setWidth(c.border, 0);
        l.setText(c.text);
        lv_obj_t* o = l.getObj();
        lv_point_t size{0, 0};
        // The expected height comes from LVGL itself, measured with the label's own font, spacing
        // and flags, so the test does not depend on a particular font size.
        lv_txt_get_size(&size, c.text, lv_obj_get_style_text_font(o, LV_PART_MAIN),
                        lv_obj_get_style_text_letter_space(o, LV_PART_MAIN),
                        lv_obj_get_style_text_line_space(o, LV_PART_MAIN), c.w, lv_label_get_text_flags(o));
        EXPECT_EQ(l.getTextHeight(), size.y);
        // LVGL places padding inside the border, so the border width is subtracted. With a height
        // of 41, a border of 2 and, say, a 16 pixel line: (41 - 16) / 2 = 12 in integer division,
        // and 12 - 2 = 10.
        EXPECT_EQ(padTop(l), (c.h - size.y) / 2 - c.border);
        EXPECT_GT(l.getTextOneLineWidth(), 0);
    }
    ZELLabel empty(kitRuntime(), nullptr, "e");
    empty.setText("");
    EXPECT_EQ(empty.getTextOneLineWidth(), 0);
}

TEST_F(LabelWidget, WidgetPoolPlacesOnTheScreenAtTheAbsolutePosition) {
    TestWidget parent(nullptr, "parent");
    parent.setPos(100, 50);
    parent.setSize(300, 200);
    // The flag is static and affects widgets created from here on. The parent already exists, and
    // the flag is cleared again once the pooled label is gone.
    zel::ZELWidget::enWidgetPool = true;
    std::string out;
    lv_obj_t* screen = nullptr;
    int x = -1, y = -1;
    {
        StdoutCapture capture;
        ZELLabel l(kitRuntime(), &parent, "pooled");
        l.setPos(10, 20);
        out = capture.take();
        screen = lv_obj_get_parent(l.getObj());
        // Forces the pending layout, without which the coordinates read next could be out of date.
        // They are copied out because the label dies with this block.
        lv_obj_update_layout(l.getObj());
        x = lv_obj_get_x(l.getObj());
        y = lv_obj_get_y(l.getObj());
    }
    zel::ZELWidget::enWidgetPool = false;
    // The label hangs on the screen although a parent was passed in, so its position has to
    // include the parent's: 100 + 10 and 50 + 20.
    EXPECT_EQ(screen, lv_scr_act());
    EXPECT_EQ(x, 110);
    EXPECT_EQ(y, 70);
    // The log carries the position as the caller gave it, not the absolute one.
    EXPECT_NE(out.find("label pos:10,20"), std::string::npos) << out;
}

// ----------------------------------------------------------- multi-state

class MultiLabelWidget : public LabelWidget {};

TEST_F(MultiLabelWidget, SelectsStatesInInsertionOrder) {
    zel::data::TInt v("v");
    ZELMultiLabel m(kitRuntime(), nullptr, 0, "m");
    m.setStateTitle("0", "_L(\"停\")", "{\"fc\":\"00FF00\",\"bc\":\"000080\"}");
    m.setStateTitle("?>10", "Fast", "{\"fc\":\"FF0000\"}");
    m.setStateTitle("?>5", "Medium", "{}");
    m.setStateTitle("?>10", "Ignored", "{}");  // a second entry of a key
    m.setStateTitle("", "Nothing", "{}");
    // Five calls leave three states: the repeated "?>10" and the empty key are both dropped.
    ASSERT_EQ(m.states().size(), 3u);
    m.bindData(&v);
    // The colours are read anew at each call; the mask removes the byte above the 24 colour bits.
    auto textColour = [&] { return lv_obj_get_style_text_color(m.getObj(), LV_PART_MAIN).full & 0xFFFFFFu; };
    auto bgColour = [&] { return lv_obj_get_style_bg_color(m.getObj(), LV_PART_MAIN).full & 0xFFFFFFu; };

    v.set(15);  // "?>10" and "?>5" both hold: the first inserted wins
    pump();
    EXPECT_EQ(m.getText(), "Fast");
    EXPECT_FALSE(m.hasFlag(LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(textColour(), 0xFF0000u);

    // 7 fails "?>10" and meets "?>5", so the second condition is reached.
    v.set(7);
    pump();
    EXPECT_EQ(m.getText(), "Medium");
    EXPECT_EQ(textColour(), 0xFF0000u) << "a style without colours keeps the previous ones";

    v.set(0);
    pump();
    EXPECT_EQ(m.getText(), "zh_CN:停") << "titles pass through the display format";
    EXPECT_EQ(textColour(), 0x00FF00u);
    EXPECT_EQ(bgColour(), 0x000080u);

    // The title is translated anew only at the next value.
    language()->set("en_US");
    // A plain label would have switched at once here, since the change is made on its own thread.
    EXPECT_EQ(m.getText(), "zh_CN:停");

    // 3 is neither 0 nor above 5. The label is hidden, but its last text stays in place.
    v.set(3);  // no state
    pump();
    EXPECT_TRUE(m.hasFlag(LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(m.getText(), "zh_CN:停");

    // The same value again changes nothing, even after the label was shown
    // by someone else.
    m.setHidden(false);
    // The handler is called directly with 3, the value already handled; acting on it again would
    // hide the label.
    m.onDataChanged(nullptr, &v);
    EXPECT_FALSE(m.hasFlag(LV_OBJ_FLAG_HIDDEN));

    // Going from 3 back to 0 is a real change, so the title is looked up again and now comes out
    // in en_US.
    v.set(0);
    pump();
    EXPECT_EQ(m.getText(), "en_US:停");
}

TEST_F(MultiLabelWidget, FlashesWhileTheStateAsksForIt) {
    zel::data::TInt v("v");
    ZELMultiLabel m(kitRuntime(), nullptr, 0, "m");
    // The numbers may be plain or quoted. An "ft" of 2 ticks every 250 ms and 0 every 1000 ms,
    // while 3 is out of range and turns flashing off altogether.
    m.setStateTitle("1", "Alarm", "{\"ef\":1,\"ft\":2,\"et\":5}");
    m.setStateTitle("2", "Slow", "{\"ef\":\"1\",\"ft\":\"0\"}");
    m.setStateTitle("3", "Bad speed", "{\"ef\":1,\"ft\":3}");
    m.setStateTitle("4", "Quiet", "{}");
    m.bindData(&v);

    v.set(1);
    pump();
    ASSERT_NE(m.flicker(), nullptr);
    // 250 ms: the first tick shows, the next hides, and so on.
    std::vector<bool> hidden;
    for (int i = 0; i < 4; ++i) {
        advance(250);
        hidden.push_back(m.hasFlag(LV_OBJ_FLAG_HIDDEN));
    }
    // The label is already visible, so the first tick makes no difference and the first hiding
    // comes at 500 ms.
    EXPECT_EQ(hidden, (std::vector<bool>{false, true, false, true}));

    v.set(2);
    pump();
    ASSERT_NE(m.flicker(), nullptr);
    // The fourth tick left the label hidden; entering a new state has to show it again before its
    // own flashing starts.
    EXPECT_FALSE(m.hasFlag(LV_OBJ_FLAG_HIDDEN));
    advance(500);
    EXPECT_FALSE(m.hasFlag(LV_OBJ_FLAG_HIDDEN)) << "1000 ms for speed 0: no tick yet after 500";
    // 500 + 500 completes the first tick, which shows the label; the tick 1000 ms later hides it.
    advance(500);
    advance(1000);
    EXPECT_TRUE(m.hasFlag(LV_OBJ_FLAG_HIDDEN));

    // Value 3 arrives while the label is hidden by the previous flashing. Both values must drop
    // the flicker helper and leave the label visible, and a further second shows that no leftover
    // tick hides it.
    for (int value : {3, 4}) {
        v.set(value);
        pump();
        EXPECT_EQ(m.flicker(), nullptr) << value;
        advance(1000);
        EXPECT_FALSE(m.hasFlag(LV_OBJ_FLAG_HIDDEN)) << value;
    }
}
