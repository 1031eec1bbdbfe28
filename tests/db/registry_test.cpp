// The connection registry: which request finds which connection, what a
// repeated request changes, removal, closing all, and loading, refusing and
// releasing the SQLite library.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

#include "DbTestSupport.h"
#include "db/internal/DBSqlite.h"

using namespace zel::db;
using zel_test::DbTest;

namespace {

// Exercises the registry that hands out database connections, mostly with SQLite files. A request
// is reduced to a key, and a request whose key is already known gets the existing object back.
// Removing a connection ends the object, while closing all or releasing the library only closes
// it, and its next statement opens it again. The library handle and its function pointers are
// global, so the tests that watch loading call release first to start from an unloaded state.
class RegistryTest : public DbTest {};

TEST(RegistryKey, OneKeyPerDatabase) {
    struct Case {
        const char* name;
        int kind;
        const char* host;
        int port;
        const char* user;
        const char* database;
        const char* key;
    };
    // An empty name wins over the kind, so kind 3 also gets the default path. Kind 0 uses the host
    // as its path, while the server kinds join five fields with bars and keep the place of empty
    // ones. An unknown kind and a file without a path both give an empty key, so the key alone
    // does not tell them apart.
    const Case cases[] = {
        {"", 0, "", 3306, "", "", "./data/default.db"},
        {"", 3, "srv", 1433, "sa", "x", "./data/default.db"},  // empty name: the default, any kind
        {"log", 0, "./data/log.db", 3306, "", "", "./data/log.db"},
        {"m", 1, "10.0.0.1", 3306, "root", "plant", "1|10.0.0.1|3306|root|plant"},
        {"other", 1, "10.0.0.1", 3306, "root", "plant", "1|10.0.0.1|3306|root|plant"},  // name not in it
        {"p", 2, "10.0.0.1", 5432, "root", "plant", "2|10.0.0.1|5432|root|plant"},
        {"r", 4, "10.0.0.1", 6379, "", "", "4|10.0.0.1|6379||"},
        {"x", 5, "y.db", 0, "", "", ""},
        {"x", 0, "", 0, "", "", ""},  // a private temporary database
    };
    for (const Case& c : cases)
        EXPECT_EQ(DBMgr::registryKey(c.name, static_cast<uint8_t>(c.kind), c.host, c.port, c.user, c.database),
                  c.key)
            << c.name << " kind " << c.kind;
}

// A script of requests; each finds a connection made by an earlier one, opens
// a new one, or gets none.
TEST_F(RegistryTest, RequestsFindTheirConnection) {
    constexpr int kNew = -1, kNull = -2;
    struct Step {
        const char* name;
        int kind;
        const char* host;
        int port;
        const char* user;
        int sameAs;  // index of an earlier step, kNew or kNull
        const char* expName;
        const char* expHost;
    };
    // Step 2 has an empty name and so gets the default database of step 0, although it gives
    // another kind and host. Step 3 opens a file and is named after its path; step 4 finds it
    // again and renames it Log. Step 5 still finds it with another port and user.
    const Step steps[] = {
        {"", 0, "", 3306, "", kNew, "", "./data/default.db"},
        {"", 0, "", 3306, "", 0, "", "./data/default.db"},
        {"", 1, "elsewhere", 3306, "", 0, "", "./data/default.db"},
        {"log", 0, "log.db", 3306, "", kNew, "log.db", "log.db"},
        {"Log", 0, "log.db", 3306, "", 3, "Log", "log.db"},
        {"Log2", 0, "log.db", 5432, "bob", 3, "Log2", "log.db"},
        {"x", 5, "x.db", 3306, "", kNull, "", ""},
        // A named file without a path: SQLite's private temporary database,
        // registered under the empty path.
        {"x", 0, "", 3306, "", kNew, "", ""},
        {"y", 0, "", 3306, "", 8, "y", ""},
    };
    keys_.push_back("log.db");
    keys_.push_back("");
    std::vector<IDatabase*> got;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        IDatabase* db = DBMgr::getdb(s.name, static_cast<uint8_t>(s.kind), s.host, s.port, s.user, "", "");
        // A null result is stored too, so that positions in got stay equal to the step numbers.
        got.push_back(db);
        if (s.sameAs == kNull) {
            EXPECT_EQ(db, nullptr);
            continue;
        }
        ASSERT_NE(db, nullptr);
        if (s.sameAs == kNew)
            for (size_t j = 0; j < i; ++j) EXPECT_NE(db, got[j]);
        else
            EXPECT_EQ(db, got[s.sameAs]);
        EXPECT_EQ(db->name, s.expName);
        EXPECT_EQ(db->host, s.expHost);
        // These fields follow the latest request, while host stays as first opened: step 2 sets
        // kind 1 on the default database and leaves its path.
        EXPECT_EQ(db->kind, s.kind);
        EXPECT_EQ(db->port, s.port);
        EXPECT_EQ(db->user, s.user);
        EXPECT_EQ(DBMgr::isDbConnected(s.expHost), db);
    }
    EXPECT_EQ(DBMgr::isDbConnected("x.db"), nullptr);
    EXPECT_EQ(access("x.db", F_OK), -1);
    IDatabase* temp = got.back();
    ASSERT_NE(temp, nullptr);
    EXPECT_TRUE(temp->execute("CREATE TABLE t(x)"));
    EXPECT_TRUE(temp->execute("INSERT INTO t VALUES(1)"));
    EXPECT_EQ(scalar(temp, "SELECT count(*) FROM t"), "1");
}

TEST_F(RegistryTest, RepeatedRequestDoesNotReconnect) {
    IDatabase* db = fileDb("a.db");
    ASSERT_NE(db, nullptr);
    db->close();
    // The key a.db is found and only the fields are updated; the closed handle stays closed until
    // a statement needs it.
    ASSERT_EQ(DBMgr::getdb("A", 0, "a.db", 1, "u", "p", "d"), db);
    EXPECT_EQ(db->getDb(), nullptr);
    EXPECT_EQ(db->password, "p");
    EXPECT_EQ(db->database, "d");
}

TEST_F(RegistryTest, CloseAllKeepsConnectionsRegistered) {
    IDatabase* def = defaultDb();
    IDatabase* file = fileDb("b.db");
    ASSERT_TRUE(def && file);
    ASSERT_TRUE(file->execute("CREATE TABLE t(x)"));
    DBMgr::closeAll();
    EXPECT_EQ(DBMgr::isDbConnected(DBMgr::kDefaultDb), def);
    EXPECT_EQ(DBMgr::isDbConnected("b.db"), file);
    EXPECT_EQ(def->getDb(), nullptr);
    EXPECT_EQ(file->getDb(), nullptr);
    // The pointer outlives closeAll, and the statement reopens the file, where table t is still
    // stored.
    EXPECT_TRUE(file->execute("INSERT INTO t VALUES(1)"));
    EXPECT_NE(file->getDb(), nullptr);
}

TEST_F(RegistryTest, RemoveDeletesOnlyRegisteredConnections) {
    IDatabase* file = fileDb("c.db");
    ASSERT_NE(file, nullptr);
    DBMgr::remove(nullptr);
    EXPECT_EQ(DBMgr::isDbConnected("c.db"), file);

    DBSqlite loose;  // not registered: remove must leave it alone
    ASSERT_TRUE(loose.connect("loose.db", "", "", "", 0));
    DBMgr::remove(&loose);
    // Works only if remove neither closed nor deleted the object, which lives on the stack.
    EXPECT_TRUE(loose.execute("CREATE TABLE t(x)"));

    DBMgr::remove(file);
    EXPECT_EQ(DBMgr::isDbConnected("c.db"), nullptr);
    IDatabase* again = fileDb("c.db");
    ASSERT_NE(again, nullptr);
    // The new object is not compared with file, because the deleted one's address may be reused.
    EXPECT_EQ(DBMgr::isDbConnected("c.db"), again);
}

TEST_F(RegistryTest, UnknownKindLoadsNothing) {
    DBMgr::release("");
    ASSERT_EQ(dl_sqlite3_plib, nullptr);
    EXPECT_EQ(DBMgr::getdb("x", 5, "x.db", 3306, "", "", ""), nullptr);
    EXPECT_EQ(DBMgr::getdb("x", 200, "x.db", 3306, "", "", ""), nullptr);
    EXPECT_EQ(dl_sqlite3_plib, nullptr);
}

TEST_F(RegistryTest, LibraryLackingASymbolIsRefusedAndUnloaded) {
    DBMgr::release("");
    const std::string fake = zel_test::builtLib("libzt_fake_sqlite.so");
    zel::util::DEBUG::set(2, true, false);
    zel_test::StdoutCapture cap;
    EXPECT_EQ(DBSqlite::initLIB(fake), nullptr);
    EXPECT_EQ(DBSqlite::initLIB(fake), nullptr);  // not looked for (or warned about) again
    std::string out = cap.take();
    // Two attempts but one line: the refusal is remembered.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("WARN:"), std::string::npos) << out;
    EXPECT_NE(out.find("sqlite3_column_text"), std::string::npos) << out;
    // RTLD_NOLOAD returns a handle only for a library already in memory, so null means it was
    // unloaded.
    EXPECT_EQ(dlopen(fake.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
    EXPECT_EQ(dl_sqlite3_plib, nullptr);
    // The function pointers are global; one left set would point into the unloaded library.
    EXPECT_EQ(dl_sqlite3_open_v2, nullptr);  // nothing half-bound
    EXPECT_EQ(dl_sqlite3_step, nullptr);

    // The real library is still found afterwards.
    IDatabase* db = defaultDb();
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(db->execute("CREATE TABLE t(x)"));
}

TEST_F(RegistryTest, ReleaseClosesConnectionsAndNextUseReloads) {
    IDatabase* db = defaultDb();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->execute("CREATE TABLE t(x)"));
    db->begin_transaction();
    ASSERT_TRUE(db->execute("INSERT INTO t VALUES(7)"));

    // The transaction is still open here. Without a commit on closing, SQLite would roll the
    // insert back and the row would be missing below. The db pointer stays valid, as the object is
    // closed but not deleted.
    DBMgr::release("");
    EXPECT_EQ(dl_sqlite3_plib, nullptr);
    EXPECT_EQ(dl_sqlite3_step, nullptr);
    EXPECT_EQ(db->getDb(), nullptr);
    EXPECT_FALSE(db->inTransaction);

    EXPECT_EQ(scalar(db, "SELECT x FROM t"), "7");  // committed before closing; reloaded and reopened
    EXPECT_NE(dl_sqlite3_plib, nullptr);
    EXPECT_EQ(DBMgr::isDbConnected(DBMgr::kDefaultDb), db);
}

}  // namespace
