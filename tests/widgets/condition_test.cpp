// Conditions of state tables and bindings ("?" stands for the value) against
// the kit's real default database, and the state look-up over them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetKit.h"
#include "db/IDatabase.h"
#include "db/internal/DefaultDb.h"
#include "type/TTable.h"
#include "util/KVUtil.h"
#include "util/Util.h"
#include "util/internal/ConditionEval.h"
#include "widgets/ZELButtonInfo.h"

using namespace zel_test;
using zel::util::internal::evalCondition;

namespace {

class Condition : public WidgetTest {};

// The old way: every "?" replaced by the value text, then evaluated.
std::string substituted(std::string condition, const std::string& value) {
    // The search resumes after the inserted text, so a "?" that came in with the value is not
    // replaced again and the loop ends. "?=?" with 7 becomes "7=7".
    for (size_t p = condition.find('?'); p != std::string::npos; p = condition.find('?', p + value.size()))
        condition.replace(p, 1, value);
    return zel::util::Util::simpleCalc(condition);
}

std::string cfgRows() {
    zel::data::TTable rows("", "", "");
    // The rows are read in key order, so two snapshots of the same content give the same string,
    // one "K=V;" for each row.
    zel::db::internal::defaultDb()->query("SELECT K || '=' || V FROM S_CFG ORDER BY K", &rows);
    std::string all;
    for (int r = 0; r < rows.size(); ++r) all += rows.getValue(r, 0) + ";";
    return all;
}

}  // namespace

TEST_F(Condition, NumericValuesGiveTheResultsOfSubstitution) {
    struct Case {
        std::string condition, value, result;
    };
    // The result keeps its number type: 10 divided by 3 is 3 in whole numbers, while 2.5 times 2
    // is "5.0" and not "5". Spaces around the value, a leading sign and an exponent all still
    // count as a number.
    const std::vector<Case> cases = {
        {"?>10", "15", "1"},      {"?>10", "5", "0"},         {"?>10", " 15 ", "1"},  {"?>10", "+11", "1"},
        {"?>10", "1e3", "1"},     {"?>10", "10.5", "1"},      {"?<0", "-1", "1"},     {"?<0", "0", "0"},
        {"?>=0", "0", "1"},       {"?>=0", "-0.5", "0"},      {"?*2", "21", "42"},    {"?*2", "2.5", "5.0"},
        {"?*2", "-4", "-8"},      {"?=?", "7", "1"},          {"abs(?)", "-3", "3"},  {"?>10 AND ?<20", "15", "1"},
        {"?/3", "10", "3"},       {"?+0.5", "1", "1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition + " with " + c.value);
        EXPECT_EQ(evalCondition(c.condition, c.value), c.result);
        EXPECT_EQ(evalCondition(c.condition, c.value), substituted(c.condition, c.value));
    }
}

TEST_F(Condition, QuotedUsesCompareTheValueAsText) {
    struct Case {
        std::string condition, value, result;
    };
    // Order matters here: the first seven rows are also run through substitution below. The last
    // row must stay outside that range, because its bare quote would end the literal early in a
    // substituted statement. New rows with a quote in the value belong after it.
    const std::vector<Case> cases = {
        {"'?'='on'", "on", "1"},
        {"'?'='on'", "off", "0"},
        {"'?'='15'", "15", "1"},
        {"'<?>'", "x", "<x>"},
        {"'a?b?c'", "-", "a-b-c"},
        {"'it''s ?'", "on", "it's on"},
        {"length('?')", "abcd", "4"},
        // A quote in the value stays inside the text.
        {"'?'='it''s'", "it's", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition + " with " + c.value);
        EXPECT_EQ(evalCondition(c.condition, c.value), c.result);
    }
    // Where substitution could build a statement at all, it agrees.
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(evalCondition(cases[i].condition, cases[i].value),
                                             substituted(cases[i].condition, cases[i].value));
}

TEST_F(Condition, TextsNeverChangeTheExpression) {
    // The probe is stored before the snapshot is taken, so this write cannot be what makes the
    // later comparisons differ.
    zel::util::KVUtil::setVal("condition-probe", "kept");
    const std::string before = cfgRows();
    const std::vector<std::string> values = {"15 OR 1", "1; DELETE FROM S_CFG", "0) OR (1", "", "abc",
                                             "1 --", "(SELECT count(*) FROM S_CFG)", "0x10", "1e", "."};
    for (const std::string& v : values) {
        SCOPED_TRACE(v);
        // The bare "?" is included to show that a text which is not a number is not simply handed
        // back. "1e" and "0x10" start like numbers but are refused too.
        for (const char* cond : {"?>10", "?<0", "?", "?=?"}) EXPECT_EQ(evalCondition(cond, v), "") << cond;
    }
    // Compared once after all values, so a row changed by any one of the evaluations above shows
    // up here.
    EXPECT_EQ(cfgRows(), before);
    EXPECT_EQ(zel::util::KVUtil::getVal("condition-probe", ""), "kept");
    // Conditions themselves are expressions: an unclosed quote, a table
    // read or a second statement give nothing.
    EXPECT_EQ(evalCondition("'?", "1"), "");
    // The value is a plain number here, so it is the condition's own table read that gets refused.
    EXPECT_EQ(evalCondition("(SELECT count(*) FROM S_CFG)>?", "0"), "");
    EXPECT_EQ(evalCondition("?; DELETE FROM S_CFG", "1"), "");
    EXPECT_EQ(evalCondition("", "1"), "");
    EXPECT_EQ(cfgRows(), before);
}

TEST_F(Condition, FindStateTakesTheFirstMatchInInsertionOrder) {
    zel::StateTable states;
    states.insert("0", {"Stopped", ""});
    states.insert("?>10", {"Fast", ""});
    states.insert("?>5", {"Medium", ""});
    // A second insert under an existing key reports false and leaves the first entry, "Stopped",
    // in place.
    EXPECT_FALSE(states.insert("0", {"Again", ""}));
    EXPECT_EQ(states.find("0")->key, "Stopped");
    struct Case {
        std::string value, state;
    };
    // 15 satisfies both comparisons and gets the earlier one, while 7 fails "?>10" and falls
    // through to "?>5". 5 is not above 5. "0.0" finds no state although it equals 0 as a number,
    // since the plain key "0" is matched as text.
    for (const Case& c : std::vector<Case>{{"15", "?>10"}, {"7", "?>5"}, {"0", "0"}, {"5", ""}, {"", ""},
                                           {"15 OR 1", ""}, {"0.0", ""}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(zel::ZELButtonInfo::FindState(c.value, states), c.state);
    }
    // With the same two conditions inserted the other way round, 15 stops at "?>5" and never gets
    // to "?>10". Sorting the table by key or by limit would break one of the two halves of this
    // test.
    zel::StateTable reversed;
    reversed.insert("?>5", {"Medium", ""});
    reversed.insert("?>10", {"Fast", ""});
    EXPECT_EQ(zel::ZELButtonInfo::FindState("15", reversed), "?>5");
    EXPECT_EQ(reversed.at(1).first, "?>10");
}
