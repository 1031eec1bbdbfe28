// test-labels: servers
// The Redis connection against the test server: replies as text, error
// replies, one-cell queries, command lists without transactions, and
// authentication.
#include "ServerTestSupport.h"
#include "db/internal/DBRedis.h"

using namespace zel::db;
using zel::data::TTable;
using zel_test::LogCapture;

namespace {

// Sends Redis commands as text and checks how each kind of reply is flattened into errMsg, the one
// string in which the caller finds it. The fixture takes its connection from the registry, and
// run() and cleanUp() pass their commands through keyed(), so the keys carry this process's
// prefix. A reply has to be read before the next command replaces it. The last tests build their
// own DBRedis objects to look at authentication and at a server that cannot be reached.
#define ZEL_REQUIRE_REDIS() ZEL_REQUIRE_VARS("ZEL_REDIS_HOST", "ZEL_REDIS_PORT", "ZEL_REDIS_PASSWORD")

struct Endpoint {
    std::string host = zel_test::env("ZEL_REDIS_HOST");
    int port = std::atoi(zel_test::env("ZEL_REDIS_PORT").c_str());
    std::string password = zel_test::env("ZEL_REDIS_PASSWORD");
};

// `text` with every "{k}" replaced by this process's key prefix.
std::string keyed(std::string text) {
    static const std::string prefix = zel_test::tableName("zt") + ":";
    // The search goes on at the start of the inserted prefix, so a prefix containing {k} would
    // keep the loop running forever.
    for (size_t at = text.find("{k}"); at != std::string::npos; at = text.find("{k}", at))
        text.replace(at, 3, prefix);
    return text;
}

class Redis : public ::testing::Test {
protected:
    void SetUp() override {
        ZEL_REQUIRE_REDIS();
        db_ = DBMgr::getdb("cache", 4, ep_.host, ep_.port, "", ep_.password, "");
        ASSERT_NE(db_, nullptr) << "Redis test server not reachable";
        // Keys that were left over would change counted replies, such as the INCR that expects 1.
        cleanUp();
    }
    void TearDown() override {
        if (!db_) return;
        cleanUp();
        DBMgr::remove(db_);
    }
    void cleanUp() {
        // Each key the tests write has to be named here; one left out would survive into the next
        // test.
        db_->execute(keyed("DEL {k}a {k}b {k}c {k}n {k}h {k}l {k}pct {k}sp {k}none"));
    }
    bool run(const std::string& command) { return db_->execute(keyed(command)); }

    Endpoint ep_;
    IDatabase* db_ = nullptr;
};

TEST_F(Redis, RepliesBecomeText) {
    EXPECT_EQ(db_->getDBType(), 4);
    EXPECT_EQ(db_->connectTimeout, 1500);
    struct Case {
        const char* command;
        const char* reply;
    };
    // Order matters: INCR starts a missing key at 0 and gives 1, and INCRBY 41 then gives 42. In
    // an array, a colon joins the two halves of a pair and a dash separates the pairs. A nil and
    // an empty array both read as empty text, so errMsg cannot tell them apart.
    const Case cases[] = {
        {"SET {k}a v1", "OK"},  // status
        {"GET {k}a", "v1"},     // string
        {"GET {k}none", ""},    // nil
        {"INCR {k}n", "1"},     // integer
        {"INCRBY {k}n 41", "42"},
        {"HSET {k}h f1 10 f2 20", "2"},
        {"HGETALL {k}h", "f1:10-f2:20"},  // array read as pairs
        {"RPUSH {k}l a b c", "3"},
        {"LRANGE {k}l 0 -1", "a:b-c"},  // an odd last element stands alone
        {"LRANGE {k}none 0 -1", ""},    // empty array
        // Nothing in a command is a format directive.
        {"SET {k}pct 100%s%d%%", "OK"},
        {"GET {k}pct", "100%s%d%%"},
        // A run of blanks separates like one.
        {"  SET   {k}sp    x  ", "OK"},
        {"STRLEN {k}sp", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_TRUE(run(c.command)) << db_->errMsg;
        EXPECT_EQ(db_->errCode, 0);
        EXPECT_EQ(db_->errMsg, c.reply);
    }
    EXPECT_FALSE(db_->inTransaction);
}

TEST_F(Redis, RefusedCommandsFailAndKeepTheLastOutcome) {
    ASSERT_TRUE(run("SET {k}a text"));
    ASSERT_EQ(db_->errMsg, "OK");
    // The server answers these with an error reply, and only the return value shows it: errCode
    // stays 0 and errMsg still holds the OK of the SET.
    for (const char* command : {"INCR {k}a", "NOSUCHCOMMAND x", "GET"}) {
        SCOPED_TRACE(command);
        EXPECT_FALSE(run(command));
        EXPECT_EQ(db_->errCode, 0);
        EXPECT_EQ(db_->errMsg, "OK");
    }
    // A command without a word is not sent.
    LogCapture log;
    EXPECT_FALSE(db_->execute("   "));
    // Unlike a refusal by the server, a blank command does set errCode.
    EXPECT_EQ(db_->errCode, DBRedis::kEmptyCommand);
    EXPECT_NE(log.take().find("WARN:"), std::string::npos);
    // The connection still works.
    EXPECT_TRUE(run("GET {k}a"));
    EXPECT_EQ(db_->errMsg, "text");
}

TEST_F(Redis, QueryGivesOneCellOrAnEmptyTable) {
    ASSERT_TRUE(run("SET {k}a 17"));
    TTable t("", "", "");
    db_->query(keyed("GET {k}a"), &t);
    EXPECT_EQ(t.getColumnNames(), std::vector<std::string>{"value"});
    ASSERT_EQ(t.size(), 1);
    EXPECT_EQ(t.getValue(0, 0), "17");
    EXPECT_EQ(db_->query(keyed("HGETALL {k}none")).getValue(0, "value"), "");

    // A refused command leaves the table empty, without columns.
    db_->query(keyed("INCR {k}none extra"), &t);
    // The extra argument makes the server refuse INCR. No exception is raised, and the column and
    // row from the first query are cleared.
    EXPECT_EQ(t.getColumnCount(), 0);
    EXPECT_EQ(t.size(), 0);
}

TEST_F(Redis, ListStopsAtTheFirstFailureAndKeepsWhatRan) {
    // HGET on a key that holds a string is an error for the server, so the list ends after one
    // completed command.
    std::list<std::string> commands{keyed("SET {k}a 1"), keyed("HGET {k}a field"), keyed("SET {k}c 3")};
    EXPECT_FALSE(db_->execute(commands));
    EXPECT_FALSE(db_->inTransaction);
    EXPECT_TRUE(run("GET {k}a"));
    EXPECT_EQ(db_->errMsg, "1");  // not rolled back
    EXPECT_TRUE(run("GET {k}c"));
    EXPECT_EQ(db_->errMsg, "");  // never sent

    std::list<std::string> good{keyed("SET {k}b 2"), keyed("INCR {k}b")};
    EXPECT_TRUE(db_->execute(good));
    // After a list, errMsg holds the reply to its last command: 2 incremented gives 3.
    EXPECT_EQ(db_->errMsg, "3");

    std::list<std::string> none;
    EXPECT_FALSE(db_->execute(none));
    EXPECT_EQ(db_->errCode, -2);
    EXPECT_EQ(db_->errMsg, "cmd list is empty");
}

TEST(RedisConnect, AuthenticatesAndRefusesWrongCredentials) {
    ZEL_REQUIRE_REDIS();
    const Endpoint ep;
    const std::string wrong = "zt-wrong-secret";
    LogCapture log;
    struct Case {
        const char* what;
        std::string user;
        std::string password;
        bool ok;
    };
    // An empty user means authentication by password alone, and default is the user name Redis has
    // built in.
    const Case cases[] = {
        {"password", "", ep.password, true},
        {"user and password", "default", ep.password, true},
        {"wrong password", "", wrong, false},
        {"unknown user", "zt_nobody", ep.password, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DBRedis db;
        EXPECT_EQ(db.connect(ep.host, c.user, c.password, "", ep.port), c.ok) << db.errMsg;
        if (c.ok) {
            EXPECT_EQ(db.errCode, 0);
            EXPECT_NE(db.getDb(), nullptr);
            EXPECT_TRUE(db.execute("PING"));
            EXPECT_EQ(db.errMsg, "PONG");
        } else {
            EXPECT_EQ(db.errCode, -1);
            EXPECT_EQ(db.getDb(), nullptr);
            EXPECT_NE(db.errMsg.find("WRONGPASS"), std::string::npos) << db.errMsg;  // the server's reply
        }
    }
    // The registry key has no password: another database field makes a new
    // connection, which the server refuses.
    EXPECT_EQ(DBMgr::getdb("cache", 4, ep.host, ep.port, "", wrong, "zt-other"), nullptr);

    const std::string out = log.take();
    EXPECT_EQ(out.find(wrong), std::string::npos) << out;
    EXPECT_EQ(out.find(ep.password), std::string::npos) << out;
}

TEST(RedisConnect, UnreachableServer) {
    DBRedis db;
    EXPECT_FALSE(db.connect("127.0.0.1", "", "", "", 1));
    EXPECT_EQ(db.errCode, -1);
    // rfind limited to position 0 tests for a prefix; the next check asks that some reason follows
    // it.
    EXPECT_EQ(db.errMsg.rfind("Connection error:", 0), 0u) << db.errMsg;
    EXPECT_GT(db.errMsg.size(), std::string("Connection error:").size());
    EXPECT_EQ(db.getDb(), nullptr);

    // Statements try to reconnect and fail; a query leaves its table alone.
    db.host = "127.0.0.1";
    db.port = 1;
    EXPECT_FALSE(db.execute("PING"));
    EXPECT_EQ(db.errCode, -1);
    EXPECT_EQ(db.errMsg, "redis server don't connect");
    TTable t("", "", "");
    t.addColumn("old", "", 0);
    db.query("PING", &t);
    // With no connection the table keeps its old column, whereas a refused command clears it.
    EXPECT_EQ(t.getColumnNames(), std::vector<std::string>{"old"});
    std::list<std::string> one{"PING"};
    EXPECT_FALSE(db.execute(one));
    EXPECT_EQ(db.errMsg, "redis server don't connect");
}

}  // namespace
