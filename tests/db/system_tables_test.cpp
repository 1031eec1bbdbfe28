// test-labels: threads
// The system tables of the default database and the counters kept in S_CFG.
#include <unistd.h>

#include <set>
#include <thread>

#include "DbTestSupport.h"

using namespace zel::db;
using zel_test::DbTest;

namespace {

// Checks the system tables that DBMgr::restore creates in the default database and the counters
// that DBMgr::getSeed keeps as text in S_CFG. Typically a test brings the database to a known
// state, with restore or with SQL of its own, calls the function under test and reads the stored
// rows back, so the outcome is judged by what is kept and not only by what was returned. Comparing
// two schema() texts shows whether a call altered a table or index. A test that proves no database
// was opened must not ask for the default connection first.
class SystemTablesTest : public DbTest {
protected:
    // name|sql of every table and index in creation order.
    static std::string schema(IDatabase* db) {
        zel::data::TTable t("", "", "");
        // SQLite stores a NULL sql for the indexes it makes itself for PRIMARY KEY and UNIQUE;
        // coalesce turns that into empty text, so these rows compare like the others.
        db->query("SELECT name, coalesce(sql, '') FROM sqlite_master ORDER BY rowid", &t);
        std::string out;
        for (int r = 0; r < t.size(); ++r) out += t.getValue(r, 0) + "|" + t.getValue(r, 1) + "\n";
        return out;
    }
};

// The statements as the language manager and existing files know them.
const char* const kTables[][2] = {
    {"S_CFG", "CREATE TABLE IF NOT EXISTS S_CFG(K TEXT(32) PRIMARY KEY,V TEXT(64));"},
    {"S_USER",
     "CREATE TABLE IF NOT EXISTS S_USER(UID TEXT(16) NOT NULL UNIQUE, UNAME TEXT(16) NOT NULL, PWD TEXT(32), "
     "EXT1 TEXT(64), EXT2 TEXT(64), ID INTEGER, PRIMARY KEY(ID AUTOINCREMENT) );"},
    {"S_GRP",
     "CREATE TABLE IF NOT EXISTS S_GRP (GID TEXT(16) NOT NULL UNIQUE, GNAME TEXT(16) NOT NULL, EXT1 TEXT(64), "
     "EXT2 TEXT(64), ID INTEGER, PRIMARY KEY(ID AUTOINCREMENT) );"},
    {"S_GRP_USERS", "CREATE TABLE IF NOT EXISTS S_GRP_USERS (GID TEXT(16) NOT NULL,UID TEXT(16) NOT NULL)"},
    {"S_OPLOG",
     "CREATE TABLE IF NOT EXISTS S_OPLOG(LID INTEGER PRIMARY KEY AUTOINCREMENT,TDATE INTEGER,UID TEXT(16),WIN "
     "TEXT(32),CNAME TEXT(32),COMMENT TEXT(32),ACTION TEXT(32),TAG_NAME TEXT(32),INFORMATION TEXT(32))"},
    {"S_TAGS", "CREATE TABLE IF NOT EXISTS S_TAGS(TAG TEXT);"},
    {"S_LANGUAGES", "CREATE TABLE IF NOT EXISTS S_LANGUAGES(LANGAUGE TEXT, FONT TEXT default '');"},
    {"S_I18N", "CREATE TABLE IF NOT EXISTS S_I18N(LANGAUGE TEXT, TAG TEXT, TRANS TEXT, FONT TEXT default '');"},
};

// SQLite keeps a CREATE statement without "IF NOT EXISTS " and without the
// closing semicolon.
std::string stored(std::string sql) {
    // 14 is the length of the phrase with its trailing space. The phrase must be present, since
    // replace throws when find gives npos. "CREATE TABLE IF NOT EXISTS S_TAGS(TAG TEXT);" becomes
    // "CREATE TABLE S_TAGS(TAG TEXT)".
    sql.replace(sql.find("IF NOT EXISTS "), 14, "");
    if (sql.back() == ';') sql.pop_back();
    return sql;
}

TEST_F(SystemTablesTest, RestoreCreatesTheEightTablesOnce) {
    DBMgr::restore(false);
    IDatabase* db = defaultDb();
    ASSERT_NE(db, nullptr);
    std::string tables;
    for (const auto& t : kTables) tables += std::string(t[0]) + "|" + stored(t[1]) + "\n";
    zel::data::TTable got("", "", "");
    // A bare underscore in LIKE matches any character and LIKE ignores ASCII case, so without the
    // escape sqlite_sequence, which AUTOINCREMENT brings in, would be listed too.
    db->query("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name LIKE 'S\\_%' ESCAPE '\\' "
              "ORDER BY rowid",
              &got);
    std::string actual;
    for (int r = 0; r < got.size(); ++r) actual += got.getValue(r, 0) + "|" + got.getValue(r, 1) + "\n";
    // Both sides are one string in creation order, so kTables must list the tables in the order
    // restore creates them.
    EXPECT_EQ(actual, tables);

    // The row tells a second restore that leaves the tables alone from one that drops and
    // recreates them, which could end with the same schema.
    ASSERT_TRUE(db->execute("INSERT INTO S_CFG VALUES('k','v')"));
    const std::string before = schema(db);
    DBMgr::restore(false);
    EXPECT_EQ(schema(db), before);
    EXPECT_EQ(scalar(db, "SELECT V FROM S_CFG WHERE K = 'k'"), "v");
}

TEST_F(SystemTablesTest, RestoreWithDropEmptiesEveryTable) {
    DBMgr::restore(false);
    IDatabase* db = defaultDb();
    ASSERT_NE(db, nullptr);
    // One row for each table, naming little more than the NOT NULL columns, so that a count of 0
    // later proves that rows were removed.
    std::list<std::string> fill = {
        "INSERT INTO S_CFG VALUES('k','v')",
        "INSERT INTO S_USER(UID, UNAME) VALUES('u','U')",
        "INSERT INTO S_GRP(GID, GNAME) VALUES('g','G')",
        "INSERT INTO S_GRP_USERS VALUES('g','u')",
        "INSERT INTO S_OPLOG(TDATE) VALUES(1)",
        "INSERT INTO S_TAGS VALUES('t')",
        "INSERT INTO S_LANGUAGES(LANGAUGE) VALUES('en')",
        "INSERT INTO S_I18N(LANGAUGE, TAG, TRANS) VALUES('en','t','T')",
    };
    ASSERT_TRUE(db->execute(fill));
    DBMgr::restore(true);
    // A count of "0" also shows that the table is there again, because a SELECT on a dropped table
    // fails.
    for (const auto& t : kTables) EXPECT_EQ(scalar(db, std::string("SELECT count(*) FROM ") + t[0]), "0") << t[0];
}

TEST_F(SystemTablesTest, FailingRestoreChangesNothing) {
    IDatabase* db = defaultDb();
    ASSERT_NE(db, nullptr);
    // An index already holds one of the names: that CREATE fails.
    ASSERT_TRUE(db->execute("CREATE TABLE x(a)"));
    ASSERT_TRUE(db->execute("CREATE INDEX S_TAGS ON x(a)"));
    const std::string before = schema(db);
    DBMgr::restore(false);
    // S_TAGS is the sixth table in creation order. An unchanged schema therefore means that the
    // five created before the failing statement were undone as well.
    EXPECT_EQ(schema(db), before);
}

TEST_F(SystemTablesTest, NoDefaultDatabase) {
    ASSERT_EQ(rmdir("data"), 0);  // SQLite cannot create the folder
    DBMgr::restore(false);
    // Without a database there is no number to give; the caller sees an empty string, the same
    // answer as for other failures.
    EXPECT_EQ(DBMgr::getSeed("SEED_USERID"), "");
    EXPECT_EQ(DBMgr::isDbConnected(DBMgr::kDefaultDb), nullptr);
}

TEST_F(SystemTablesTest, Counters) {
    struct Step {
        const char* key;
        const char* result;
    };
    // Two keys are interleaved to show that each has its own count: SEED_USERID goes on to 3
    // although DB_RECIPES starts at 1 in between. The key with an apostrophe must reach the SQL
    // properly quoted.
    const Step steps[] = {
        {"SEED_USERID", "1"}, {"SEED_USERID", "2"}, {"DB_RECIPES", "1"}, {"SEED_USERID", "3"},
        {"it's", "1"},        {"it's", "2"},        {"", ""},
    };
    for (const Step& s : steps) EXPECT_EQ(DBMgr::getSeed(s.key), s.result) << s.key;
    IDatabase* db = defaultDb();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->getDb(), nullptr);  // released after every counter
    // K sorts by byte value, so capitals come before "it's". The empty key has left no row.
    EXPECT_EQ(scalar(db, "SELECT group_concat(K || '=' || V, ' ') FROM (SELECT * FROM S_CFG ORDER BY K)"),
              "DB_RECIPES=1 SEED_USERID=3 it's=2");
    EXPECT_NE(db->getDb(), nullptr);  // reopened by the statement

    ASSERT_TRUE(db->execute("UPDATE S_CFG SET V = 'abc' WHERE K = 'DB_RECIPES'"));
    // Text that is no number counts as 0, so the next value is 1.
    EXPECT_EQ(DBMgr::getSeed("DB_RECIPES"), "1");

    // Counted in 64 bits: no wrap past 2,147,483,647; the largest value is
    // refused and stays stored.
    const struct {
        const char* stored;
        const char* next;
    } wide[] = {
        {"2147483647", "2147483648"},
        {"4294967295", "4294967296"},
        {"9223372036854775806", "9223372036854775807"},
        {"9223372036854775807", ""},
    };
    for (const auto& w : wide) {
        // Each case stores its own starting value, so the cases do not depend on each other's
        // results.
        ASSERT_TRUE(db->execute(std::string("UPDATE S_CFG SET V = '") + w.stored + "' WHERE K = 'DB_RECIPES'"));
        EXPECT_EQ(DBMgr::getSeed("DB_RECIPES"), w.next) << w.stored;
    }
    EXPECT_EQ(scalar(db, "SELECT V FROM S_CFG WHERE K = 'DB_RECIPES'"), "9223372036854775807");
}

TEST_F(SystemTablesTest, EmptyKeyTouchesNothing) {
    // The empty key is turned away before the default connection is opened, so neither a registry
    // entry nor a file comes into being.
    EXPECT_EQ(DBMgr::getSeed(""), "");
    EXPECT_EQ(DBMgr::isDbConnected(DBMgr::kDefaultDb), nullptr);
    EXPECT_EQ(access("data/default.db", F_OK), -1);
}

TEST_F(SystemTablesTest, CounterInsideAnOpenTransactionJoinsIt) {
    IDatabase* db = defaultDb();
    ASSERT_NE(db, nullptr);
    DBMgr::restore(false);
    db->begin_transaction();
    EXPECT_EQ(DBMgr::getSeed("SEED_USERGROUP"), "1");
    EXPECT_TRUE(db->inTransaction);
    EXPECT_NE(db->getDb(), nullptr);  // not closed under the open transaction
    db->rollback_transaction();
    // The rollback took the counter's row with it, so counting starts at 1 again; had getSeed
    // committed by itself, this would be "2".
    EXPECT_EQ(DBMgr::getSeed("SEED_USERGROUP"), "1");
}

TEST_F(SystemTablesTest, CounterThatCannotBeWrittenGivesNothing) {
    IDatabase* db = defaultDb();
    ASSERT_NE(db, nullptr);
    DBMgr::restore(false);
    // The first call stores the row while updates are still allowed. The next one has to change
    // that row, which the trigger refuses.
    ASSERT_EQ(DBMgr::getSeed("DB_RECIPES"), "1");
    ASSERT_TRUE(db->execute("CREATE TRIGGER no_update BEFORE UPDATE ON S_CFG BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_EQ(DBMgr::getSeed("DB_RECIPES"), "");
    EXPECT_EQ(scalar(db, "SELECT V FROM S_CFG WHERE K = 'DB_RECIPES'"), "1");
    // The failed call must also end the transaction it worked in, or later statements would run
    // inside it.
    EXPECT_FALSE(db->inTransaction);
}

TEST_F(SystemTablesTest, CounterStoredTwiceGivesNothing) {
    IDatabase* db = defaultDb();
    ASSERT_NE(db, nullptr);
    // Made by hand without the PRIMARY KEY that restore would declare, since only then can the
    // same key be stored twice.
    ASSERT_TRUE(db->execute("CREATE TABLE S_CFG(K TEXT, V TEXT)"));
    ASSERT_TRUE(db->execute("INSERT INTO S_CFG VALUES('SEED_USERID','4'), ('SEED_USERID','5')"));
    EXPECT_EQ(DBMgr::getSeed("SEED_USERID"), "");
    EXPECT_EQ(scalar(db, "SELECT group_concat(V) FROM S_CFG"), "4,5");
}

TEST_F(SystemTablesTest, ConcurrentCountersAreDistinct) {
    DBMgr::restore(false);
    constexpr int kCalls = 500;
    // Each thread appends to its own vector, so no lock is needed; they are read only after both
    // joins.
    std::vector<std::string> got[2];
    std::thread a([&] { for (int i = 0; i < kCalls; ++i) got[0].push_back(DBMgr::getSeed("SEED_USERID")); });
    std::thread b([&] { for (int i = 0; i < kCalls; ++i) got[1].push_back(DBMgr::getSeed("SEED_USERID")); });
    a.join();
    b.join();
    std::set<std::string> all;
    for (auto& v : got)
        for (auto& s : v) {
            EXPECT_NE(s, "");
            all.insert(s);
        }
    // The set drops duplicates, so 1000 entries from 2 x 500 calls mean that no number was given
    // out twice. The presence of "1000" shows that no increment was lost.
    EXPECT_EQ(all.size(), 2u * kCalls);
    EXPECT_EQ(all.count(std::to_string(2 * kCalls)), 1u);
}

}  // namespace
