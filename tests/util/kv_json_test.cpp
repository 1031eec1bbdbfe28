// Key/value lists, the settings JSON readers and the JSON writers.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"
#include "util/Util.h"

using zel::KV_Str_Str;
using zel::util::KVUtil;
using zel::util::StringUtil;
using zel::util::Util;
using List = std::vector<KV_Str_Str>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

namespace {

// Tests ordered key/value lists, the JSON readers that fill them and the writers that turn them
// back into JSON. The reader getValsFromJsonc works in two ways depending on the list it gets:
// entries already present are filled in by name, while an empty list collects the members found.
// Small helpers build lists from comma-separated text and flatten them for comparison. The writer
// tests feed their output through the reader again, so they depend on both sides.
Pairs pairs(const List& list) {
    Pairs out;
    for (const auto& kv : list) out.emplace_back(kv.key, kv.value);
    return out;
}

List declare(const std::string& keys, const std::string& values = "") {
    List list;
    KVUtil::build(list, keys, values);
    return list;
}

// Reads one member back through the json-c based reader, to prove the
// writer's escaping; "<missing>" when the member is absent.
std::string readBack(const std::string& json, const std::string& key) {
    // The list is empty on purpose, so the reader collects every member that is not null. A null
    // member is therefore reported as missing too.
    List list;
    if (!Util::getValsFromJsonc(json, list)) return "<parse error>";
    for (const auto& kv : list)
        if (kv.key == key) return kv.value;
    return "<missing>";
}

}  // namespace

TEST(KVList, Build) {
    struct Case { std::string keys, values; Pairs want; };
    // Names lose their surrounding blanks, and names without a value get an empty one. An empty
    // name list yields nothing even when values are given, but a trailing comma does add an entry
    // with an empty name.
    const Case cases[] = {
        {"a, b ,c", "1,2", {{"a", "1"}, {"b", "2"}, {"c", ""}}},
        {"", "1,2", {}},
        {"a,", "", {{"a", ""}, {"", ""}}},
        {"x,y", " 1 , 2", {{"x", " 1 "}, {"y", " 2"}}},  // value blanks stay
    };
    for (const auto& c : cases) EXPECT_EQ(pairs(declare(c.keys, c.values)), c.want) << c.keys;

    List list = declare("a", "1");
    KVUtil::build(list, "b", "2");  // appends, does not clear
    KVUtil::push_back(list, "c", "3");
    EXPECT_EQ(pairs(list), (Pairs{{"a", "1"}, {"b", "2"}, {"c", "3"}}));
}

TEST(KVList, LookupsTakeFirstMatch) {
    List list = declare("k,k,m", "1,2,3");
    EXPECT_EQ(KVUtil::getVal(list, "k"), "1");
    EXPECT_EQ(KVUtil::getVal(list, "K"), "");
    // Only the first k changes; the second keeps its 2. A key that is absent is reported with
    // false and is not added.
    EXPECT_TRUE(KVUtil::setVal(list, "k", "9"));
    EXPECT_EQ(pairs(list), (Pairs{{"k", "9"}, {"k", "2"}, {"m", "3"}}));
    EXPECT_FALSE(KVUtil::setVal(list, "absent", "x"));
    EXPECT_EQ(list.size(), 3u);

    EXPECT_EQ(KVUtil::getKVector(list, true), (std::vector<std::string>{"k", "k", "m"}));
    EXPECT_EQ(KVUtil::getKVector(list, false), (std::vector<std::string>{"9", "2", "3"}));
    EXPECT_EQ(KVUtil::getKVector(list, "=", "'", "'"),
              (std::vector<std::string>{"k='9'", "k='2'", "m='3'"}));
}

TEST(SettingsJson, FilledAndCollectModes) {
    const std::string json =
        R"({"s":true,"i":3,"f":false,"n":null,"t":"a\"b","o":{"x":1},"a":[1,2]})";
    // Five commas leave the first five values empty and give default to the name missing. That
    // default does not survive: a declared name absent from the JSON is emptied. Members that were
    // not declared, here o and a, are ignored.
    List filled = declare("s, i, f, n, t, missing", ",,,,,default");
    EXPECT_TRUE(Util::getValsFromJsonc(json, filled));
    EXPECT_EQ(pairs(filled), (Pairs{{"s", "true"}, {"i", "3"}, {"f", "false"}, {"n", ""},
                                    {"t", "a\"b"}, {"missing", ""}}));

    List collected;
    // Collecting differs from filling in two ways: booleans become 1 and 0 instead of true and
    // false, and null members are left out instead of giving an empty value.
    EXPECT_TRUE(Util::getValsFromJsonc(json, collected));
    ASSERT_EQ(collected.size(), 6u);  // null member skipped
    const Pairs all = pairs(collected);
    const Pairs head(all.begin(), all.begin() + 4);
    EXPECT_EQ(head, (Pairs{{"s", "1"}, {"i", "3"}, {"f", "0"}, {"t", "a\"b"}}));
    EXPECT_EQ(collected[4].key, "o");
    // A nested object is collected as JSON text. Placing that text inside another object and
    // reading it again must give the same text, which shows that it parses.
    EXPECT_EQ(readBack(R"({"v":)" + collected[4].value + "}", "v"), collected[4].value);  // valid JSON
    EXPECT_EQ(collected[5].key, "a");

    EXPECT_EQ(Util::getValFromJsonc(json, "t"), "a\"b");
    EXPECT_EQ(Util::getValFromJsonc(json, "s"), "true");
    EXPECT_EQ(Util::getValFromJsonc(json, "n"), "");
    EXPECT_EQ(Util::getValFromJsonc(json, "nope"), "");
}

TEST(SettingsJson, EmptyObjectEmptiesDeclaredValues) {
    List list = declare("a,b", "1,2");
    EXPECT_TRUE(Util::getValsFromJsonc("{}", list));
    EXPECT_EQ(pairs(list), (Pairs{{"a", ""}, {"b", ""}}));
}

TEST(SettingsJson, BadTextLeavesValuesAndLogs) {
    zel::util::DEBUG::set(3, false);
    for (const std::string bad : {"", "{\"a\":", "not json", "{\"a\" 1}"}) {
        List list = declare("a,b", "1,2");
        zel_test::StdoutCapture cap;
        EXPECT_FALSE(Util::getValsFromJsonc(bad, list)) << bad;
        List collected;
        EXPECT_FALSE(Util::getValsFromJsonc(bad, collected)) << bad;
        EXPECT_EQ(Util::getValFromJsonc(bad, "a"), "") << bad;
        const std::string log = cap.take();
        // Text that fails to parse leaves the old values in place, whereas an empty object, being
        // valid, clears them. Callers can keep their settings when the result is false.
        EXPECT_EQ(pairs(list), (Pairs{{"a", "1"}, {"b", "2"}})) << bad;
        EXPECT_TRUE(collected.empty());
        if (!bad.empty()) {
            EXPECT_NE(log.find("json_tokener_parse fail:"), std::string::npos) << bad;
        }
    }
    zel::util::DEBUG::set(0, false);
}

// Valid JSON that is not an object counts as success without members. Declared values are emptied
// as for an empty object, and an empty list stays empty.
TEST(SettingsJson, WrongShapesDoNotFail) {
    List list = declare("a", "1");
    EXPECT_TRUE(Util::getValsFromJsonc("[1,2]", list));
    EXPECT_EQ(KVUtil::getVal(list, "a"), "");
    List collected;
    EXPECT_TRUE(Util::getValsFromJsonc("[1,2]", collected));
    EXPECT_TRUE(Util::getValsFromJsonc("null", collected));
    EXPECT_TRUE(collected.empty());
}

TEST(SettingsJson, ArrayOfObjects) {
    std::vector<List> rows(1, declare("old", "x"));
    // In rows, a null member is kept with an empty value and a boolean reads as true, unlike the
    // collecting mode of getValsFromJsonc.
    EXPECT_EQ(Util::getArrayFromJsonc(R"([{"a":"1","b":null},7,{"c":true}])", rows), 1);
    ASSERT_EQ(rows.size(), 3u);  // appended; the number is skipped
    EXPECT_EQ(pairs(rows[1]), (Pairs{{"a", "1"}, {"b", ""}}));
    EXPECT_EQ(pairs(rows[2]), (Pairs{{"c", "true"}}));

    struct Case { std::string json; int want; };
    const Case cases[] = {{"", 0}, {"[", 0}, {R"({"a":1})", 0}, {"null", 1}, {"[]", 1}};
    for (const auto& c : cases) {
        std::vector<List> none;
        EXPECT_EQ(Util::getArrayFromJsonc(c.json, none), c.want) << c.json;
        EXPECT_TRUE(none.empty()) << c.json;
    }
}

TEST(JsonWriters, OrdinaryListsKeepTheirPlainForm) {
    EXPECT_EQ(StringUtil::vectorToJsonc({}), "{}");
    EXPECT_EQ(StringUtil::vectorToJsonc({{"a", "1"}, {"b", "2"}}), R"({"a":"1","b":"2"})");
    EXPECT_EQ(StringUtil::vectorToJsonc({{"path", "/a/b"}, {"name", "中文"}}),
              R"({"path":"/a/b","name":"中文"})");
    // A repeated key gives one member holding the last value, although getVal on the same list
    // would return the first.
    EXPECT_EQ(StringUtil::vectorToJsonc({{"k", "1"}, {"k", "2"}}), R"({"k":"2"})");
}

TEST(JsonWriters, ContainersRawOnlyWhenValid) {
    struct Case { std::string value, want; };
    // A value goes in unquoted only if its whole text is one valid array or object. The last case
    // starts and ends with braces, but pasted in raw it would close the member and add another
    // named b, so it is written as an escaped string.
    const Case cases[] = {
        {"[1,2]", R"({"v":[1,2]})"},
        {R"({"x":"y"})", R"({"v":{"x":"y"}})"},
        {"[1,2", R"({"v":"[1,2"})"},
        {"{not json}", R"({"v":"{not json}"})"},
        {"[1],[2]", R"({"v":"[1],[2]"})"},
        {R"({"a":1}","b":{"c":2})", R"({"v":"{\"a\":1}\",\"b\":{\"c\":2}"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(StringUtil::vectorToJsonc({{"v", c.value}}), c.want) << c.value;
}

TEST(JsonWriters, KeysAndValuesEscapedAndRoundTrip) {
    // The last value tries to end its string and add a member named admin. Escaping must keep it
    // as plain text, so reading admin back finds nothing.
    const std::string values[] = {"pa\"ss", "back\\slash", "line\nbreak\x01", R"(x","admin":"1)"};
    for (const auto& v : values) {
        const std::string json = StringUtil::vectorToJsonc({{"ssid", v}, {"k\"ey", "1"}});
        EXPECT_EQ(json.find_first_of(std::string("\n\x01", 2)), std::string::npos) << json;
        EXPECT_EQ(readBack(json, "ssid"), v) << json;
        EXPECT_EQ(readBack(json, "k\"ey"), "1") << json;
        EXPECT_EQ(readBack(json, "admin"), "<missing>") << json;
        // The settings reader gets the same text back.
        List list = declare("ssid");
        EXPECT_TRUE(Util::getValsFromJsonc(json, list));
        EXPECT_EQ(KVUtil::getVal(list, "ssid"), v);
    }
}

TEST(JsonWriters, ArrayOfLists) {
    std::string out = "x";
    EXPECT_FALSE(Util::convertArrayToJson({}, out));
    EXPECT_EQ(out, "x");
    // The result is appended, so the x already in out stays in front. With no lists the call
    // returns false and adds nothing.
    EXPECT_TRUE(Util::convertArrayToJson({{{"a", "1"}}, {{"b", "[2]"}}}, out));
    EXPECT_EQ(out, R"(x[{"a":"1"},{"b":[2]}])");
}

TEST(JsonWriters, MapWithNumberMarks) {
    struct Case { std::string value, want; };
    // A value is written as a bare number only when the mark _I_ stands at its start and a
    // complete number follows. Otherwise the whole text is quoted with the mark kept, as for
    // _I_12abc. Arrays such as [1] still go in raw.
    const Case cases[] = {
        {StringUtil::vertInt("42"), "42"},
        {"_I_-1.5e3", "-1.5e3"},
        {"_I_I_7", "7"},
        {"__I_7", R"("__I_7")"},
        {"_I_", R"("_I_")"},
        {"_I_12abc", R"("_I_12abc")"},
        {"_I_1,\"x\":2", R"("_I_1,\"x\":2")"},
        {"[1]", "[1]"},
        {"plain", R"("plain")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringUtil::mapToJson({{"v", c.value}}), R"({"v":)" + c.want + "}") << c.value;
    // Members come out in key order, so a precedes b although b was given first.
    EXPECT_EQ(StringUtil::mapToJson({{"b", "2"}, {"a", "_I_1"}}), R"({"a":1,"b":"2"})");
}
