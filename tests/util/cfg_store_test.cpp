// test-labels: threads arm
// The configuration store on S_CFG, the expression evaluator and the
// settings password, on a real default database in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "misc/EnvVar.h"
#include "support/HeavyExpressions.h"
#include "support/TestSupport.h"
#include "type/TTable.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/Util.h"
#include "util/internal/CfgPassword.h"
#include "util/internal/ClockSource.h"
#include "util/internal/ConditionEval.h"

using zel::db::DBMgr;
using zel::util::KVUtil;
using zel::util::Util;

namespace {

class CfgStore : public ::testing::Test {
protected:
    void SetUp() override {
        zel::util::DEBUG::set(0, false, false);
        ASSERT_EQ(::mkdir("data", 0755), 0);
    }
    void TearDown() override {
        // The registry's key is a relative path: forget it before the folder goes.
        DBMgr::remove(DBMgr::isDbConnected(DBMgr::kDefaultDb));
        zel::util::DEBUG::set(0, false, false);
    }
    static zel::db::IDatabase* db() { return DBMgr::getdb("", 0, "", 3306, "", "", ""); }
    static std::string scalar(const std::string& sql) {
        zel::data::TTable t("", "", "");
        db()->query(sql, &t);
        return t.size() > 0 ? t.getValue(0, 0) : "<none>";
    }
    static std::string rowsOf(const std::string& key) {
        return scalar("SELECT COUNT(*) FROM S_CFG WHERE K='" + key + "'");
    }

    zel_test::TempCwd cwd_;
};

TEST_F(CfgStore, GetAndSetRoundTrip) {
    DBMgr::restore(false);
    EXPECT_EQ(KVUtil::getVal("Event_RowLimit", "10000"), "10000");
    EXPECT_EQ(KVUtil::getVal("Event_RowLimit", ""), "");

    KVUtil::setVal("Event_IsByDay", "1");
    KVUtil::setVal("Event_IsByDay", "0");
    EXPECT_EQ(rowsOf("Event_IsByDay"), "1");
    EXPECT_EQ(KVUtil::getVal("Event_IsByDay", "x"), "0");

    // Stored empty is a value, not a missing key.
    KVUtil::setVal("InputDialogString", "");
    EXPECT_EQ(KVUtil::getVal("InputDialogString", "dflt"), "");

    const std::vector<std::pair<std::string, std::string>> quoted = {
        {"it's", "a'b''c"},
        {"x' OR '1'='1", "'); DELETE FROM S_CFG; --"},
        {"multi\nline", "tab\there \xe4\xb8\xad"},
    };
    for (const auto& kv : quoted) KVUtil::setVal(kv.first, kv.second);
    for (const auto& kv : quoted) EXPECT_EQ(KVUtil::getVal(kv.first, "<default>"), kv.second) << kv.first;
    EXPECT_EQ(KVUtil::getVal("Event_IsByDay", "x"), "0");  // the injection attempt changed nothing else
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM S_CFG"), "5");
}

TEST_F(CfgStore, WithoutTheTableDefaultsAndWarns) {
    // A default database without system tables: nothing to read, the write fails.
    EXPECT_EQ(KVUtil::getVal("k", "dflt"), "dflt");
    zel::util::DEBUG::set(2, false, false);
    zel_test::StdoutCapture out;
    KVUtil::setVal("k", "secret-value");
    const std::string log = out.take();
    EXPECT_NE(log.find("k not stored"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret-value"), std::string::npos) << log;
    EXPECT_EQ(KVUtil::getVal("k", "dflt"), "dflt");
}

TEST_F(CfgStore, SimpleCalcOfEmptyTextOpensNoDatabase) {
    EXPECT_EQ(Util::simpleCalc(""), "");
    EXPECT_EQ(DBMgr::isDbConnected(DBMgr::kDefaultDb), nullptr);
}

TEST_F(CfgStore, SimpleCalcEvaluatesExpressions) {
    DBMgr::restore(false);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1+2*3", "7"},
        {"10/4", "2"},
        {"10/4.0", "2.5"},
        {"3>2", "1"},
        {"2=3", "0"},
        {"'on'<>'off' AND 5 BETWEEN 1 AND 9", "1"},
        {"CASE WHEN 5>3 THEN 'a' ELSE 'b' END", "a"},
        {"abs(-4) + max(3,9,4) - min(2,8)", "11"},
        {"round(2.567,2)", "2.57"},
        {"upper('ab') || lower('CD') || length('xyz')", "ABcd3"},
        {"substr('hello',2,3)", "ell"},
        {"iif(0,'y','n')", "n"},
        {"coalesce(NULL,'x')", "x"},
        {"printf('%05d',42)", "00042"},
        {"printf('%.3c|%-4s|%.2f|%.*c', 'xyz', 'ab', 2.5, 2, 'q')", "xxx|ab  |2.50|qq"},
        {"'abc' LIKE 'a%'", "1"},
        {"NULL", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Util::simpleCalc(c.first), c.second) << c.first;
}

TEST_F(CfgStore, SimpleCalcRefusesEverythingButExpressions) {
    DBMgr::restore(false);
    KVUtil::setVal("keep", "me");
    ASSERT_TRUE(db()->execute("INSERT INTO S_USER (UID,UNAME,PWD) VALUES('u1','admin','pw-of-admin')"))
        << db()->errMsg;
    const std::string users = scalar("SELECT COUNT(*) FROM S_USER");
    const std::string cfgRows = scalar("SELECT COUNT(*) FROM S_CFG");

    const std::vector<std::string> refused = {
        "(SELECT PWD FROM S_USER LIMIT 1)",
        "(SELECT group_concat(PWD) FROM S_USER)",
        "(SELECT name FROM sqlite_master LIMIT 1)",
        "1 FROM S_USER",
        "1; DELETE FROM S_CFG",
        "1; DROP TABLE S_USER",
        "random()",
        "sqlite_version()",
        "load_extension('libevil.so')",
        "1; ATTACH DATABASE 'evil.db' AS evil",
        "1; PRAGMA writable_schema=1",
        "(SELECT name FROM pragma_table_info('S_USER') LIMIT 1)",
        "(WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 5) SELECT x FROM c)",
        // Rows a condition never needs: one SELECT, without FROM.
        "(SELECT 5)",
        "1 FROM (VALUES(1),(2))",
        "(VALUES(7))",
        "EXISTS(SELECT 1)",
        "3 IN (SELECT 3)",
        "1 UNION ALL SELECT 2",
        "(WITH a(x) AS (SELECT 4) SELECT x FROM a)",
    };
    for (const std::string& e : refused) EXPECT_EQ(Util::simpleCalc(e), "") << e;

    EXPECT_EQ(scalar("SELECT COUNT(*) FROM S_USER"), users);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM S_CFG"), cfgRows);
    EXPECT_NE(::access("evil.db", F_OK), 0);
    // The restriction applied to the expressions only: the shared connection
    // reads and writes as before.
    EXPECT_EQ(scalar("SELECT PWD FROM S_USER WHERE UID='u1'"), "pw-of-admin");
    KVUtil::setVal("keep", "still");
    EXPECT_EQ(KVUtil::getVal("keep", ""), "still");
    EXPECT_EQ(Util::simpleCalc("1+1"), "2");
}

// Expressions are outside text and hold the shared connection's lock while
// they run: one that asks for a huge text or endless work answers "" with
// one WARN, quickly, and the connection then serves others with its own
// limits again.
TEST_F(CfgStore, SimpleCalcWorkAndSizeAreBounded) {
    DBMgr::restore(false);
    std::string nested = "1";
    for (int i = 0; i < 40; ++i) nested = "replace(" + nested + ",'1','11')";
    std::string deep(200000, '(');
    deep += "1" + std::string(200000, ')');
    std::string values = "(VALUES(1),(2),(3),(4),(5),(6),(7),(8),(9),(10))";
    std::string product = "(SELECT max(a.column1";
    std::string from = " FROM " + values + " a";
    for (char t = 'b'; t <= 'j'; ++t) {
        product += std::string("+") + t + ".column1";
        from += std::string(",") + values + " " + t;
    }
    product += ")" + from + ")";
    const std::vector<std::string> bounded = {
        "printf('%.*c', 2000000000, 'x')",
        "length(printf('%.*c', 2000000000, 'x'))",
        nested,
        deep,
        product,
    };
    zel::util::DEBUG::set(2, true, false);
    for (const std::string& e : bounded) {
        SCOPED_TRACE(e.substr(0, 60));
        zel_test::StdoutCapture out;
        EXPECT_EQ(Util::simpleCalc(e), "");
        const std::string log = out.take();
        EXPECT_NE(log.find("WARN"), std::string::npos) << log;
        EXPECT_EQ(log.find("WARN", log.find("WARN") + 1), std::string::npos) << log;

        // Another thread's statement on the default database runs afterwards.
        std::string other;
        std::thread([&] { other = scalar("SELECT length(printf('%.*c', 2000000, 'x'))"); }).join();
        EXPECT_EQ(other, "2000000") << "the connection's own length limit is back";
    }
    zel::util::DEBUG::set(0, false, false);
    EXPECT_EQ(Util::simpleCalc("length(printf('%.*c', 500000, 'x'))"), "500000");
    EXPECT_EQ(Util::simpleCalc("1+2*3"), "7");
}

// Small expressions that ask for much work, as a project file from
// elsewhere may hold them: each is refused with one WARN within a bound,
// and settings read on other threads meanwhile are never held up behind it.
TEST_F(CfgStore, SimpleCalcRefusesMuchWorkWithoutHoldingReadersUp) {
    DBMgr::restore(false);
    KVUtil::setVal("probe", "kept");
    const auto bound = std::chrono::seconds(10);
    zel::util::DEBUG::set(2, true, false);
    for (const zel_test::HeavyExpression& row : zel_test::heavyExpressions()) {
        SCOPED_TRACE(row.name);
        zel_test::StdoutCapture out;
        const auto start = std::chrono::steady_clock::now();
        auto calc = std::async(std::launch::async, [&row] {
            return row.condition ? zel::util::internal::evalCondition(row.text, row.value) : Util::simpleCalc(row.text);
        });
        do {
            auto read = std::async(std::launch::async, [] { return KVUtil::getVal("probe", ""); });
            ASSERT_EQ(read.wait_for(bound), std::future_status::ready) << "a settings read waited on the expression";
            EXPECT_EQ(read.get(), "kept");
        } while (calc.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
                 std::chrono::steady_clock::now() - start < bound);
        ASSERT_EQ(calc.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "not refused within the bound";
        EXPECT_EQ(calc.get(), "");
        const std::string log = out.take();
        EXPECT_NE(log.find("WARN"), std::string::npos) << log;
        // On a slow machine (a sanitizer, an emulator) the time may run
        // out before the work does.
        EXPECT_TRUE(log.find(row.refusal) != std::string::npos || log.find("takes too long") != std::string::npos)
            << log;
        EXPECT_EQ(log.find("WARN", log.find("WARN") + 1), std::string::npos) << log;
    }
    zel::util::DEBUG::set(0, false, false);
    EXPECT_EQ(Util::simpleCalc("length(upper('ab')) + length(printf('%.*c', 500000, 'x'))"), "500002");
}

// An expression that keeps working past its time is refused, whatever work
// it does: every reading of the steady clock on this thread moves it on by
// 300 ms. One row calls functions, the other only adds.
TEST_F(CfgStore, SimpleCalcIsRefusedPastItsTime) {
    DBMgr::restore(false);
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"upper('a')||lower('B')||substr('cd',2)||replace('e','e','f')||trim(' g ')||printf('%d',7)", "Abdfg7"},
        {zel_test::sumOf("1", 600), "600"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first.substr(0, 60));
        ASSERT_EQ(Util::simpleCalc(row.first), row.second);
        zel::util::DEBUG::set(2, true, false);
        zel_test::StdoutCapture out;
        zel::util::internal::ClockSource::pin(0, 0, 0, 300 * 1000 * 1000);
        const std::string pinned = Util::simpleCalc(row.first);
        const std::string quick = Util::simpleCalc("6*7");
        zel::util::internal::ClockSource::unpin();
        zel::util::DEBUG::set(0, false, false);
        EXPECT_EQ(pinned, "");
        EXPECT_EQ(quick, "42") << "a short expression reads the clock too seldom to run out of time";
        const std::string log = out.take();
        EXPECT_NE(log.find("too long"), std::string::npos) << log;
        EXPECT_EQ(log.find("WARN", log.find("WARN") + 1), std::string::npos) << log;
    }
}

std::string storedCode() {
    std::string v;
    if (!zel::misc::EnvVar::readVar("cfgpwd", v)) v.clear();
    return v;
}

TEST_F(CfgStore, SettingsCodeIsKeptAsASaltedHash) {
    zel::util::DEBUG::set(3, true, false);
    zel_test::StdoutCapture out;

    // Nothing stored, or an empty value: no code, nothing to check.
    for (const char* input : {"", "x"}) EXPECT_TRUE(Util::checkPassword(input)) << input;
    ASSERT_TRUE(zel::misc::EnvVar::writeVar("cfgpwd", ""));
    EXPECT_FALSE(Util::hasCfgPassword());
    EXPECT_TRUE(Util::checkPassword("x"));

    ASSERT_TRUE(Util::changeCfgPassword("", "1234"));
    const std::string first = storedCode();
    EXPECT_EQ(first.compare(0, 3, "$y$"), 0) << first;
    EXPECT_EQ(first.find("1234"), std::string::npos) << first;
    EXPECT_TRUE(Util::hasCfgPassword());
    struct Case { std::string input; bool ok; };
    const Case cases[] = {
        {"1234", true}, {"123", false}, {"12345", false}, {"", false},
        {std::string("1234\0" "5", 6), false},  // the hash would read only up to the zero byte
    };
    for (const Case& c : cases) EXPECT_EQ(Util::checkPassword(c.input), c.ok) << c.input;

    // A wrong old code changes nothing.
    EXPECT_FALSE(Util::changeCfgPassword("123", "5555"));
    EXPECT_EQ(storedCode(), first);
    EXPECT_FALSE(Util::changeCfgPassword("1234", std::string("55\0" "55", 5)));
    EXPECT_EQ(storedCode(), first);

    // The same code stored again gets another salt.
    ASSERT_TRUE(Util::changeCfgPassword("1234", "1234"));
    EXPECT_NE(storedCode(), first);
    EXPECT_TRUE(Util::checkPassword("1234"));

    // A new code replaces the old one; an empty one clears it.
    ASSERT_TRUE(Util::changeCfgPassword("1234", "9999"));
    EXPECT_FALSE(Util::checkPassword("1234"));
    EXPECT_TRUE(Util::checkPassword("9999"));
    ASSERT_TRUE(Util::changeCfgPassword("9999", ""));
    EXPECT_FALSE(Util::hasCfgPassword());
    EXPECT_EQ(storedCode(), "");
    EXPECT_TRUE(Util::checkPassword("anything"));

    const std::string log = out.take();
    for (const char* secret : {"1234", "123", "5555", "9999"}) EXPECT_EQ(log.find(secret), std::string::npos) << log;
    EXPECT_NE(log.find("rejected"), std::string::npos) << "a refused code leaves a line";
}

TEST_F(CfgStore, ClearSettingsCodeIsHashedAtItsFirstMatch) {
    zel::util::DEBUG::set(3, true, false);
    zel_test::StdoutCapture out;
    ASSERT_TRUE(zel::misc::EnvVar::writeVar("cfgpwd", "9876"));
    EXPECT_TRUE(Util::hasCfgPassword());
    EXPECT_FALSE(Util::checkPassword("987"));
    EXPECT_EQ(storedCode(), "9876") << "a refused entry rewrites nothing";
    EXPECT_TRUE(Util::checkPassword("9876"));
    const std::string hash = storedCode();
    EXPECT_EQ(hash.compare(0, 3, "$y$"), 0) << hash;
    EXPECT_EQ(hash.find("9876"), std::string::npos);
    for (const char* input : {"9876", "987", "98765"}) EXPECT_EQ(Util::checkPassword(input), input == std::string("9876")) << input;
    EXPECT_EQ(storedCode(), hash) << "a hash is kept as it is";
    const std::string log = out.take();
    for (const char* secret : {"987"}) EXPECT_EQ(log.find(secret), std::string::npos) << log;
}

TEST_F(CfgStore, ACodeLongerThanThePromptTakesIsRefusedWithItsReason) {
    zel::util::DEBUG::set(3, true, false);
    auto out = std::make_unique<zel_test::StdoutCapture>();
    const std::string six(Util::kCfgPasswordMaxChars, '7');
    struct Case {
        std::string code;
        bool set;
    } const cases[] = {
        {six, true},
        {six + "7", false},
        // Characters, not bytes: six of three bytes each fit.
        {"密码密码密码", true},
        {"密码密码密码密", false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(zel::misc::EnvVar::writeVar("cfgpwd", ""));
        EXPECT_EQ(Util::changeCfgPassword("", c.code), c.set) << c.code;
        EXPECT_EQ(Util::hasCfgPassword(), c.set) << c.code << ": nothing stored when refused";
        if (c.set) {
            EXPECT_TRUE(Util::checkPassword(c.code));
        }
    }
    std::string log = out->take();
    EXPECT_NE(log.find("refused: it is longer than 6 characters"), std::string::npos) << log;

    // A clear code stored from outside that no prompt can take says so
    // when it is refused.
    out = std::make_unique<zel_test::StdoutCapture>();
    const std::string untypeable(zel::util::internal::kCfgTypedMaxChars + 1, '7');
    ASSERT_TRUE(zel::misc::EnvVar::writeVar("cfgpwd", untypeable));
    EXPECT_FALSE(Util::checkPassword(six));
    log = out->take();
    EXPECT_NE(log.find("longer than 32 characters and can never be typed"), std::string::npos) << log;
    EXPECT_EQ(log.find(six), std::string::npos) << log;
}

// A clear code longer than a new one may be, as an integrator may write it
// into the store, is typed whole and opens the pages; the start says once
// that it is longer than a new one may be.
TEST_F(CfgStore, ALongerClearCodeIsTypedWholeAndReportedAtStart) {
    const std::string seven = "1234567";
    struct Row {
        std::string stored;
        int typed;  // characters the prompt takes
        const char* report;  // "" none
    } const rows[] = {
        {"", Util::kCfgPasswordMaxChars, ""},
        {"2468", Util::kCfgPasswordMaxChars, ""},
        {"246802", Util::kCfgPasswordMaxChars, ""},
        {seven, 7, "WARN: cfg: the settings password kept under \"cfgpwd\" is longer than the 6 characters"},
        {"密码密码密码密", 7, "WARN: cfg: the settings password kept under \"cfgpwd\" is longer than the 6"},
        {std::string(40, '7'), zel::util::internal::kCfgTypedMaxChars, "ERR: cfg: the settings password kept"},
    };
    zel::util::DEBUG::set(3, true, false);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stored);
        ASSERT_TRUE(zel::misc::EnvVar::writeVar("cfgpwd", r.stored));
        EXPECT_EQ(zel::util::internal::cfgTypedChars(), r.typed);
        zel_test::StdoutCapture out;
        zel::util::internal::reportLongCfgPassword();
        const std::string log = out.take();
        EXPECT_EQ(zel_test::occurrences(log, "cfg:"), *r.report ? 1 : 0) << log;
        EXPECT_NE(log.find(r.report), std::string::npos) << log;
        if (!r.stored.empty()) {
            EXPECT_EQ(log.find(r.stored), std::string::npos) << log;
        }
    }
    // The right entry opens and is kept as a hash, whose length is not
    // known: the prompt takes up to its limit from then on.
    ASSERT_TRUE(zel::misc::EnvVar::writeVar("cfgpwd", seven));
    EXPECT_FALSE(Util::checkPassword("123456"));
    EXPECT_TRUE(Util::checkPassword(seven));
    EXPECT_EQ(storedCode().compare(0, 3, "$y$"), 0);
    EXPECT_EQ(zel::util::internal::cfgTypedChars(), zel::util::internal::kCfgTypedMaxChars);
    EXPECT_TRUE(Util::checkPassword(seven));
    // A new code keeps the limit.
    EXPECT_FALSE(Util::changeCfgPassword(seven, "7654321"));
    EXPECT_TRUE(Util::changeCfgPassword(seven, "765432"));
}

TEST_F(CfgStore, AClearCodeThatOnlyBeginsLikeAHashIsComparedAsText) {
    for (const char* clear : {"$y$12", "$y$$$", "$y$j9T"}) {
        SCOPED_TRACE(clear);
        ASSERT_TRUE(zel::misc::EnvVar::writeVar("cfgpwd", clear));
        EXPECT_FALSE(Util::checkPassword("$y$1"));
        EXPECT_EQ(storedCode(), clear);
        EXPECT_TRUE(Util::checkPassword(clear));
        EXPECT_NE(storedCode(), clear) << "replaced by its hash";
        EXPECT_TRUE(Util::checkPassword(clear));
    }
}

}  // namespace
