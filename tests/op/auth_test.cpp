// test-labels: threads
// The user store: users, groups and memberships in the default database, the
// login into the four system variables, password hashes and the values
// earlier versions stored, who may reset a password, and the login and
// password change with their hash work on the worker thread. No password of a
// test ever appears on standard output, whatever the log level.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/Constants.h"
#include "base/IVariable.h"
#include "core/ZelDispatch.h"
#include "core/ZelLooper.h"
#include "core/ZelObject.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/AuthMgr.h"
#include "op/internal/AuthStore.h"
#include "op/kit/OpKit.h"
#include "type/TTable.h"
#include "util/Debug.h"
#include "util/Encrypt.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"
#include "support/TestSupport.h"

using namespace zel;
using op::AuthMgr;
using op::User;
using zel_test::sqlite3;

namespace {

const char* const kDb = "./data/default.db";

class Auth : public zel_test::OpTest {
protected:
    void SetUp() override {
        OpTest::SetUp();
        util::DEBUG::set(3, true);
        out_ = std::make_unique<zel_test::StdoutCapture>();
        db::DBMgr::restore(false);
        db_ = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
        ASSERT_NE(db_, nullptr);
    }
    void TearDown() override {
        const std::string printed = out_->take();
        out_.reset();
        // The failures of the test itself went to the captured output.
        if (HasFailure()) std::fprintf(stderr, "%s", printed.c_str());
        for (const std::string& p : passwords_) EXPECT_EQ(printed.find(p), std::string::npos) << "printed: " << p;
        OpTest::TearDown();
    }
    // A password of this test, which must never be printed.
    const std::string& pw(const std::string& password) {
        passwords_.push_back(password);
        return passwords_.back();
    }
    std::string var(const std::string& name) { return vm_->get(name)->toStr(0); }
    std::vector<std::string> loginVars() {
        return {var(constant::SysVar::UserID), var(constant::SysVar::UserName), var(constant::SysVar::UserGrp),
                var(constant::SysVar::LoginTime)};
    }
    std::string stored(const std::string& uid) {
        zel::data::TTable t("", "", "");
        db_->query("SELECT PWD FROM S_USER WHERE UID = '" + uid + "'", &t);
        return t.size() ? t.getValue(0, 0) : "<none>";
    }
    std::string scalar(const std::string& sql) {
        zel::data::TTable t("", "", "");
        db_->query(sql, &t);
        return t.size() ? t.getValue(0, 0) : "<none>";
    }
    // Inserts a user row as an earlier version wrote it.
    void legacyUser(const std::string& uid, const std::string& name, const std::string& value) {
        ASSERT_TRUE(db_->execute("INSERT INTO S_USER(UID, UNAME, PWD) VALUES('" + uid + "','" + name + "','" +
                                 util::StringUtil::sqlEsc(value) + "')"));
    }
    bool login(const std::string& uid, const std::string& password) {
        User u;
        return AuthMgr::userAuth(uid, password, u);
    }

    db::IDatabase* db_ = nullptr;
    std::unique_ptr<zel_test::StdoutCapture> out_;
    std::vector<std::string> passwords_;
};

// ---- users, groups, memberships --------------------------------------------------

TEST_F(Auth, GroupsAndCounters) {
    EXPECT_EQ(AuthMgr::addGroup(""), "");
    EXPECT_EQ(AuthMgr::addGroup("op's"), "1");
    EXPECT_EQ(AuthMgr::addGroup("op's"), "");  // taken
    EXPECT_EQ(AuthMgr::addGroup("admin"), "2");
    EXPECT_EQ(sqlite3(kDb, "SELECT GID, GNAME FROM S_GRP ORDER BY GID"), "1|op's\n2|admin\n");
    EXPECT_EQ(AuthMgr::addUser("", "ann", pw("ann-pass-1"), ""), "1");
    EXPECT_EQ(AuthMgr::addUser("", "ann", pw("ann-pass-1"), ""), "");     // name taken
    EXPECT_EQ(AuthMgr::addUser("", "bob", pw("bob-pass-1"), "99"), "");   // no such group: no id used
    EXPECT_EQ(AuthMgr::addUser("1", "bob", pw("bob-pass-1"), ""), "");    // id taken
    EXPECT_EQ(AuthMgr::addUser("", "", pw("bob-pass-1"), ""), "");
    EXPECT_EQ(AuthMgr::addUser("", "bob", pw("bob-pass-1"), "2"), "2");
    // The user list shows a new member's group at once.
    EXPECT_EQ(sqlite3(kDb, "SELECT UID, UNAME, ifnull(EXT1, 'null') FROM S_USER ORDER BY UID"), "1|ann|null\n2|bob|admin\n");
    EXPECT_EQ(sqlite3(kDb, "SELECT GID, UID FROM S_GRP_USERS"), "2|2\n");
    // The counters live in the database.
    db_->close();
    db::DBMgr::remove(db_);
    db_ = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    EXPECT_EQ(AuthMgr::addGroup("third"), "3");
    EXPECT_EQ(AuthMgr::addUser("", "cy", pw("cy-pass-1"), ""), "3");

    const std::vector<KV_Str_Str> groups = AuthMgr::getAllGroupLists();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[1].key, "2");
    EXPECT_EQ(groups[1].value, "admin");
}

TEST_F(Auth, RenamesAndDeletesOfMissingIds) {
    ASSERT_EQ(AuthMgr::addGroup("g"), "1");
    ASSERT_EQ(AuthMgr::addUser("", "ann", pw("ann-pass-2"), ""), "1");
    struct Case {
        const char* what;
        bool result;
        bool expected;
    } const cases[] = {
        {"renUser missing", AuthMgr::renUser("7", "x"), false},
        {"delUser missing", AuthMgr::delUser("7"), false},
        {"renUser empty name", AuthMgr::renUser("1", ""), false},
        {"renGroup empty name", AuthMgr::renGroup("1", ""), false},
        {"renGroup missing", AuthMgr::renGroup("7", "x"), false},
        {"delGroup missing", AuthMgr::delGroup("7"), false},
        {"renUser", AuthMgr::renUser("1", "anna"), true},
        {"renGroup", AuthMgr::renGroup("1", "it's"), true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
    EXPECT_EQ(sqlite3(kDb, "SELECT UNAME FROM S_USER"), "anna\n");
    EXPECT_EQ(sqlite3(kDb, "SELECT GNAME FROM S_GRP"), "it's\n");
}

// A user takes no other user's name, nor a group another group's.
TEST_F(Auth, ARenameTakesNoOtherUsersNameAndReportsItsWrite) {
    ASSERT_TRUE(db_->execute("INSERT INTO S_GRP(GID, GNAME) VALUES ('3', 'three'), ('10', 'ten')"));
    ASSERT_EQ(AuthMgr::addUser("", "AAA", pw("aaa-pass-1"), "3"), "1");
    ASSERT_EQ(AuthMgr::addUser("", "BBB", pw("bbb-pass-1"), ""), "2");
    ASSERT_TRUE(AuthMgr::addUserToGroup("1", "10"));
    const std::string users = "SELECT group_concat(UID || '=' || UNAME) FROM (SELECT * FROM S_USER ORDER BY UID)";
    const std::string groups = "SELECT group_concat(GID || '=' || GNAME) FROM (SELECT * FROM S_GRP ORDER BY GID)";
    struct Case {
        const char* what;
        bool (*rename)(std::string, std::string);
        const char* id;
        const char* name;
        bool ok;
        const std::string& listed;
        const char* after;  // id=name after it
    } const cases[] = {
        {"another user's name", &AuthMgr::renUser, "2", "AAA", false, users, "1=AAA,2=BBB"},
        {"its own name", &AuthMgr::renUser, "1", "AAA", true, users, "1=AAA,2=BBB"},
        {"a free name", &AuthMgr::renUser, "2", "CCC", true, users, "1=AAA,2=CCC"},
        {"the name given up", &AuthMgr::renUser, "1", "BBB", true, users, "1=BBB,2=CCC"},
        {"another group's name", &AuthMgr::renGroup, "10", "three", false, groups, "10=ten,3=three"},
        {"a group's own name", &AuthMgr::renGroup, "3", "three", true, groups, "10=ten,3=three"},
        {"a free group name", &AuthMgr::renGroup, "10", "zehn", true, groups, "10=zehn,3=three"},
        {"the group name given up", &AuthMgr::renGroup, "3", "ten", true, groups, "10=zehn,3=ten"},
        {"an unknown group", &AuthMgr::renGroup, "7", "seven", false, groups, "10=zehn,3=ten"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rename(c.id, c.name), c.ok) << c.what;
        EXPECT_EQ(scalar(c.listed), c.after) << c.what;
    }
    // A write the database refuses is no rename.
    ASSERT_TRUE(db_->execute("CREATE TRIGGER no_rename BEFORE UPDATE OF UNAME ON S_USER BEGIN SELECT "
                             "RAISE(ABORT, 'renaming is off'); END"));
    EXPECT_FALSE(AuthMgr::renUser("2", "DDD"));
    EXPECT_EQ(scalar("SELECT UNAME FROM S_USER WHERE UID = '2'"), "CCC");

    // A renamed group is renamed in its members' lists.
    EXPECT_TRUE(AuthMgr::renGroup("3", "drei"));
    EXPECT_EQ(scalar("SELECT EXT1 FROM S_USER WHERE UID = '1'"), "zehn,drei");
}

// User names are 1 to 64 bytes of digits, "_" and ASCII letters, for
// every caller: anything else is refused with one WARN line, and nothing is
// stored or renamed.
TEST_F(Auth, UserNamesAreShortAndPlain) {
    ASSERT_EQ(AuthMgr::addUser("", "ann", pw("ann-pass-4"), ""), "1");
    const std::string longest(AuthMgr::kMaxNameBytes, 'n');
    struct Case {
        std::string name;
        bool ok;
    } const cases[] = {
        {std::string(100000, 'n'), false},
        {longest + "n", false},
        {"a b", false},
        {"a'b", false},
        {"名字", false},
        {std::string("ab\0c", 4), false},
        {longest, true},
        {"Z_9", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        const std::string users = scalar("SELECT group_concat(UID || '=' || UNAME) FROM S_USER");
        size_t seen = out_->peek().size();
        const std::string uid = AuthMgr::addUser("", c.name, pw("new-pass-1"), "");
        EXPECT_EQ(!uid.empty(), c.ok);
        std::string log = out_->peek().substr(seen);
        EXPECT_EQ(zel_test::occurrences(log, "WARN:"), c.ok ? 0 : 1) << log;
        if (!c.ok) {
            EXPECT_EQ(scalar("SELECT group_concat(UID || '=' || UNAME) FROM S_USER"), users);
        } else {
            ASSERT_TRUE(AuthMgr::delUser(uid));  // the name is free again for the rename
        }

        seen = out_->peek().size();
        EXPECT_EQ(AuthMgr::renUser("1", c.name), c.ok);
        log = out_->peek().substr(seen);
        EXPECT_EQ(zel_test::occurrences(log, "WARN:"), c.ok ? 0 : 1) << log;
        EXPECT_EQ(scalar("SELECT UNAME FROM S_USER WHERE UID = '1'"), c.ok ? c.name : "ann");
        ASSERT_TRUE(AuthMgr::renUser("1", "ann"));
    }
    EXPECT_EQ(out_->peek().find(std::string(1000, 'n')), std::string::npos) << "names are not logged";
}

// Group names are 1 to 16 characters without a comma, for a new group and
// a rename alike: a member's group names are kept joined with commas, and
// a longer name is more than its field shows. Anything else is refused
// with one WARN line, and nothing is stored or renamed.
TEST_F(Auth, GroupNamesAreShortAndHoldNoComma) {
    ASSERT_EQ(AuthMgr::addGroup("ops"), "1");
    const std::string longest(AuthMgr::kMaxGroupNameChars, 'g');
    std::string chinese;
    for (size_t i = 0; i < AuthMgr::kMaxGroupNameChars; ++i) chinese += "组";
    struct Case {
        const char* what;
        std::string name;
        bool ok;
    } const cases[] = {
        {"a comma", "a,b", false},
        {"a comma at the end", "ab,", false},
        {"300 characters", std::string(300, 'g'), false},
        {"one character too many", longest + "g", false},
        {"one Chinese character too many", chinese + "组", false},
        {"as many characters as the field shows", longest, true},
        {"as many Chinese characters", chinese, true},
        {"a quote", "op's", true},
    };
    const std::string groups = "SELECT group_concat(GID || '=' || GNAME) FROM (SELECT * FROM S_GRP ORDER BY GID)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t seen = out_->peek().size();
        const std::string before = scalar(groups);
        const std::string gid = AuthMgr::addGroup(c.name);
        EXPECT_EQ(!gid.empty(), c.ok);
        EXPECT_EQ(zel_test::occurrences(out_->peek().substr(seen), "WARN:"), c.ok ? 0 : 1);
        if (c.ok) {
            ASSERT_TRUE(AuthMgr::delGroup(gid));
        } else {
            EXPECT_EQ(scalar(groups), before);
        }

        seen = out_->peek().size();
        EXPECT_EQ(AuthMgr::renGroup("1", c.name), c.ok);
        EXPECT_EQ(zel_test::occurrences(out_->peek().substr(seen), "WARN:"), c.ok ? 0 : 1);
        EXPECT_EQ(scalar("SELECT GNAME FROM S_GRP WHERE GID = '1'"), c.ok ? c.name : "ops");
        ASSERT_TRUE(AuthMgr::renGroup("1", "ops"));
    }
}

TEST_F(Auth, MembershipsAndNameLists) {
    ASSERT_TRUE(db_->execute("INSERT INTO S_GRP(GID, GNAME) VALUES ('3', 'three'), ('10', 'ten'), ('4', 'four')"));
    ASSERT_EQ(AuthMgr::addUser("u1", "ann", pw("ann-pass-3"), ""), "u1");
    EXPECT_FALSE(AuthMgr::addUserToGroup("", "3"));
    EXPECT_FALSE(AuthMgr::addUserToGroup("u1", "99"));
    EXPECT_FALSE(AuthMgr::addUserToGroup("nobody", "3"));
    EXPECT_TRUE(AuthMgr::addUserToGroup("u1", "3"));
    EXPECT_TRUE(AuthMgr::addUserToGroup("u1", "10"));
    EXPECT_EQ(scalar("SELECT EXT1 FROM S_USER WHERE UID='u1'"), "ten,three");  // GID as text: 10 before 3
    ASSERT_TRUE(db_->execute("UPDATE S_USER SET EXT1 = 'mark' WHERE UID = 'u1'"));
    EXPECT_TRUE(AuthMgr::addUserToGroup("u1", "3"));  // already a member: EXT1 untouched
    EXPECT_EQ(scalar("SELECT EXT1 FROM S_USER WHERE UID='u1'"), "mark");
    EXPECT_TRUE(AuthMgr::delUserFromGroup("u1", "4"));  // not a member: the list is rewritten anyway
    EXPECT_EQ(scalar("SELECT EXT1 FROM S_USER WHERE UID='u1'"), "ten,three");
    EXPECT_TRUE(AuthMgr::delUserFromGroup("u1", "10"));
    EXPECT_EQ(scalar("SELECT EXT1 FROM S_USER WHERE UID='u1'"), "three");
    const std::vector<KV_Str_Str> mine = AuthMgr::getUserGroups("u1");
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].value, "three");
    EXPECT_EQ(AuthMgr::getGroupUsers("3").size(), 1u);
    EXPECT_TRUE(AuthMgr::getGroupUsers("10").empty());
}

// A membership and the name list the user list shows change together or
// not at all, and a write the database refuses is reported.
TEST_F(Auth, AMembershipAndItsNameListChangeAsOneUnit) {
    ASSERT_TRUE(db_->execute("INSERT INTO S_GRP(GID, GNAME) VALUES ('3', 'three'), ('4', 'four')"));
    ASSERT_EQ(AuthMgr::addUser("u1", "ann", pw("ann-pass-9"), "3"), "u1");
    const std::string before = "3|three";
    auto state = [&] {
        return scalar("SELECT group_concat(GID) FROM (SELECT GID FROM S_GRP_USERS WHERE UID = 'u1' ORDER BY GID)") +
               "|" + scalar("SELECT EXT1 FROM S_USER WHERE UID = 'u1'");
    };
    ASSERT_EQ(state(), before);
    struct Row {
        const char* what;
        const char* trigger;
        bool (*change)(std::string, std::string);
        const char* gid;
    } const rows[] = {
        {"a new membership refused", "BEFORE INSERT ON S_GRP_USERS", &AuthMgr::addUserToGroup, "4"},
        {"the name list refused on joining", "BEFORE UPDATE OF EXT1 ON S_USER", &AuthMgr::addUserToGroup, "4"},
        {"a membership's end refused", "BEFORE DELETE ON S_GRP_USERS", &AuthMgr::delUserFromGroup, "3"},
        {"the name list refused on leaving", "BEFORE UPDATE OF EXT1 ON S_USER", &AuthMgr::delUserFromGroup, "3"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(db_->execute(std::string("CREATE TRIGGER refused ") + r.trigger +
                                 " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        EXPECT_FALSE(r.change("u1", r.gid));
        EXPECT_EQ(state(), before);
        ASSERT_TRUE(db_->execute("DROP TRIGGER refused"));
    }
    EXPECT_TRUE(AuthMgr::addUserToGroup("u1", "4"));
    EXPECT_EQ(state(), "3,4|three,four");
    EXPECT_TRUE(AuthMgr::delUserFromGroup("u1", "3"));
    EXPECT_EQ(state(), "4|four");
}

TEST_F(Auth, DeletionsTakeTheirMembershipsAlong) {
    ASSERT_TRUE(db_->execute("INSERT INTO S_GRP(GID, GNAME) VALUES ('1', 'one'), ('2', 'two')"));
    ASSERT_EQ(AuthMgr::addUser("5", "ann", pw("ann-pass-4"), "1"), "5");
    ASSERT_EQ(AuthMgr::addUser("6", "bob", pw("bob-pass-4"), "1"), "6");
    ASSERT_TRUE(AuthMgr::addUserToGroup("5", "2"));
    ASSERT_TRUE(AuthMgr::addUserToGroup("6", "2"));
    EXPECT_TRUE(AuthMgr::delGroup("1"));
    EXPECT_EQ(sqlite3(kDb, "SELECT GID, UID FROM S_GRP_USERS ORDER BY UID"), "2|5\n2|6\n");
    EXPECT_EQ(sqlite3(kDb, "SELECT UID, EXT1 FROM S_USER ORDER BY UID"), "5|two\n6|two\n");
    EXPECT_TRUE(AuthMgr::delUser("5"));
    EXPECT_EQ(sqlite3(kDb, "SELECT GID, UID FROM S_GRP_USERS"), "2|6\n");
    // A stale membership of an id (left by an older version) is not inherited.
    ASSERT_TRUE(db_->execute("INSERT INTO S_GRP_USERS(GID, UID) VALUES ('2', '7')"));
    ASSERT_EQ(AuthMgr::addUser("7", "cy", pw("cy-pass-4"), ""), "7");
    EXPECT_TRUE(AuthMgr::getUserGroups("7").empty());
}

// Runs `a` on a thread of its own and `b` on this one, both once the other
// thread runs.
void both(const std::function<void()>& a, const std::function<void()>& b) {
    std::atomic<bool> ready{false};
    std::thread t([&] {
        ready = true;
        a();
    });
    while (!ready) std::this_thread::yield();
    b();
    t.join();
}

// Each group change is one unit against another thread's: one name makes
// one group, and a member's name list stays the list of its groups when a
// group goes while the member joins another.
TEST_F(Auth, GroupChangesOnTwoThreadsStayOneUnitEach) {
    ASSERT_EQ(AuthMgr::addUser("u1", "ann", pw("ann-pass-7"), ""), "u1");
    const std::string listed = "SELECT ifnull(EXT1, '') FROM S_USER WHERE UID = 'u1'";
    const std::string joined =
        "SELECT ifnull(group_concat(GNAME), '') FROM (SELECT g.GNAME FROM S_GRP g JOIN S_GRP_USERS m ON g.GID = "
        "m.GID WHERE m.UID = 'u1' ORDER BY g.GID)";
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string name = "g" + std::to_string(round);
        std::string first, second;
        both([&] { first = AuthMgr::addGroup(name); }, [&] { second = AuthMgr::addGroup(name); });
        EXPECT_EQ(scalar("SELECT count(*) FROM S_GRP WHERE GNAME = '" + name + "'"), "1");
        EXPECT_NE(first.empty(), second.empty()) << first << " / " << second;
        const std::string gone = first.empty() ? second : first;
        const std::string other = AuthMgr::addGroup(name + "b");
        ASSERT_FALSE(other.empty());
        ASSERT_TRUE(AuthMgr::addUserToGroup("u1", gone));
        bool deleted = false, added = false;
        both([&] { added = AuthMgr::addUserToGroup("u1", other); }, [&] { deleted = AuthMgr::delGroup(gone); });
        EXPECT_TRUE(deleted);
        EXPECT_TRUE(added);
        EXPECT_EQ(scalar(listed), name + "b");
        EXPECT_EQ(scalar(listed), scalar(joined));
        ASSERT_TRUE(AuthMgr::delGroup(other));
        if (HasFailure()) break;
    }
}

// Renames, new groups and deletions racing on two threads: one name makes
// one group whichever call gives it, and of two deletions of one user or
// one group one is done.
TEST_F(Auth, GroupNamesAndDeletionsStayOneUnitOnTwoThreads) {
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string name = "g" + std::to_string(round);
        const std::string a = AuthMgr::addGroup(name + "a"), b = AuthMgr::addGroup(name + "b");
        ASSERT_FALSE(a.empty());
        ASSERT_FALSE(b.empty());
        bool first = false, second = false;
        both([&] { first = AuthMgr::renGroup(a, name); }, [&] { second = AuthMgr::renGroup(b, name); });
        EXPECT_NE(first, second) << "two renames";
        EXPECT_EQ(scalar("SELECT count(*) FROM S_GRP WHERE GNAME = '" + name + "'"), "1");
        std::string added;
        const std::string other = name + "c";
        both([&] { first = AuthMgr::renGroup(a, other); }, [&] { added = AuthMgr::addGroup(other); });
        EXPECT_NE(first, !added.empty()) << "a rename and a new group";
        EXPECT_EQ(scalar("SELECT count(*) FROM S_GRP WHERE GNAME = '" + other + "'"), "1");

        const std::string uid = "u" + std::to_string(round);
        ASSERT_TRUE(db_->execute("INSERT INTO S_USER(UID, UNAME) VALUES ('" + uid + "', '" + uid + "')"));
        ASSERT_TRUE(AuthMgr::addUserToGroup(uid, a));
        both([&] { first = AuthMgr::delGroup(a); }, [&] { second = AuthMgr::delGroup(a); });
        EXPECT_NE(first, second) << "two deletions of a group";
        EXPECT_EQ(scalar("SELECT count(*) FROM S_GRP_USERS WHERE UID = '" + uid + "' OR GID = '" + a + "'"), "0");
        for (const std::string& g : {b, added}) {
            if (!g.empty()) {
                ASSERT_TRUE(AuthMgr::delGroup(g));
            }
        }
        if (HasFailure()) return;
    }
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("user " + std::to_string(round));
        const std::string uid = "v" + std::to_string(round);
        ASSERT_TRUE(db_->execute("INSERT INTO S_USER(UID, UNAME) VALUES ('" + uid + "', '" + uid + "')"));
        bool first = false, second = false;
        both([&] { first = AuthMgr::delUser(uid); }, [&] { second = AuthMgr::delUser(uid); });
        EXPECT_NE(first, second) << "two deletions of a user";
        if (HasFailure()) return;
    }
}

// ---- login ---------------------------------------------------------------------------

TEST_F(Auth, LoginSetsTheVariablesLogoutClearsThem) {
    ASSERT_TRUE(db_->execute("INSERT INTO S_GRP(GID, GNAME) VALUES ('3', 'three'), ('10', 'ten')"));
    ASSERT_EQ(AuthMgr::addUser("8", "ann", pw("ann-pass-5"), "3"), "8");
    ASSERT_TRUE(AuthMgr::addUserToGroup("8", "10"));
    vm_->get(constant::SysVar::Now)->set("1709600000");
    User user;
    user.pwd = "untouched";
    EXPECT_FALSE(AuthMgr::userAuth("8", pw("ann-pass-wrong"), user));
    EXPECT_FALSE(AuthMgr::userAuth("9", "ann-pass-5", user));
    EXPECT_EQ(loginVars(), (std::vector<std::string>{"", "", "", "0"}));
    ASSERT_TRUE(AuthMgr::userAuth("8", "ann-pass-5", user));
    EXPECT_EQ(user.uid, "8");
    EXPECT_EQ(user.uname, "ann");
    EXPECT_EQ(user.pwd, "untouched");
    EXPECT_EQ(loginVars(), (std::vector<std::string>{"8", "ann", "10,3", "1709600000"}));
    EXPECT_FALSE(AuthMgr::userAuth("8", "ann-pass-", user));  // a prefix is not the password
    EXPECT_EQ(loginVars(), (std::vector<std::string>{"8", "ann", "10,3", "1709600000"}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(AuthMgr::userLogout());
        EXPECT_EQ(loginVars(), (std::vector<std::string>{"", "", "", "0"}));
    }
}

TEST_F(Auth, PasswordsAreStoredAsSaltedHashes) {
    ASSERT_EQ(AuthMgr::addUser("1", "ann", pw("same-pass"), ""), "1");
    ASSERT_EQ(AuthMgr::addUser("2", "bob", "same-pass", ""), "2");
    const std::string a = stored("1"), b = stored("2");
    EXPECT_EQ(a.substr(0, 3), "$y$");
    EXPECT_EQ(b.substr(0, 3), "$y$");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find("same-pass"), std::string::npos);
    EXPECT_EQ(sqlite3(kDb, "SELECT COUNT(*) FROM S_USER WHERE PWD LIKE '$y$%' AND instr(PWD, 'same-pass') = 0"), "2\n");
    EXPECT_EQ(sqlite3(kDb, "PRAGMA integrity_check"), "ok\n");
    EXPECT_TRUE(login("1", "same-pass"));
    EXPECT_EQ(stored("1"), a);  // a hash stays as it is
    // Lists hand out the hash, never something a password can be read from.
    const std::vector<User> all = AuthMgr::getUserLists();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].pwd, a);
}

TEST_F(Auth, OlderStoredValuesAreAcceptedAndUpgraded) {
    legacyUser("1", "plain", "secret");
    legacyUser("2", "scrambled", util::Encrypt("2", pw("old-secret"), op::internal::kAuthStoreKey));
    legacyUser("3", "broken", "@!!not-scrambled!!");
    legacyUser("4", "empty", "");
    // Plain text that only begins like a hash.
    legacyUser("5", "dollar", "$y$pw");
    pw("secret");
    ASSERT_EQ(stored("2")[0], '@');
    for (const User& u : AuthMgr::getUserLists()) EXPECT_EQ(u.pwd, "") << u.uid;  // never handed out
    ASSERT_TRUE(db_->execute("INSERT INTO S_GRP(GID, GNAME) VALUES ('1', 'g')"));
    ASSERT_TRUE(db_->execute("INSERT INTO S_GRP_USERS(GID, UID) VALUES ('1', '1'), ('1', '2')"));
    for (const User& u : AuthMgr::getGroupUsers("1")) EXPECT_EQ(u.pwd, "") << u.uid;

    struct Case {
        const char* uid;
        const char* password;
        bool ok;
    } const cases[] = {
        {"1", "secret ", false}, {"1", "Secret", false}, {"1", "", false},        {"1", "secret", true},
        {"2", "old-secre", false}, {"2", "old-secret", true}, {"3", "", false}, {"3", "@!!not-scrambled!!", false},
        {"4", "x", false},       {"4", "", true},         {"5", "$y$p", false}, {"5", "$y$pw", true},
    };
    for (const Case& c : cases) {
        AuthMgr::userLogout();
        EXPECT_EQ(login(c.uid, c.password), c.ok) << c.uid << " [" << c.password << "]";
        EXPECT_EQ(var(constant::SysVar::UserID), c.ok ? c.uid : "") << c.uid;
    }
    for (const char* uid : {"1", "2", "4", "5"}) EXPECT_EQ(stored(uid).substr(0, 3), "$y$") << uid;
    EXPECT_NE(stored("5"), "$y$pw") << "replaced by a hash";
    EXPECT_TRUE(login("5", "$y$pw"));
    EXPECT_EQ(stored("3"), "@!!not-scrambled!!");
    EXPECT_TRUE(login("1", "secret"));
    EXPECT_TRUE(login("2", "old-secret"));
    EXPECT_FALSE(login("1", "secret "));
}

// ---- password changes -------------------------------------------------------------------

TEST_F(Auth, WhoMayChangeAPassword) {
    ASSERT_TRUE(db_->execute("CREATE TABLE PWLOG (UID TEXT)"));
    ASSERT_TRUE(db_->execute("CREATE TRIGGER pwlog AFTER UPDATE ON S_USER BEGIN INSERT INTO PWLOG VALUES (NEW.UID); END"));
    ASSERT_TRUE(db_->execute("INSERT INTO S_GRP(GID, GNAME) VALUES ('1', 'operators'), ('2', 'admins')"));
    ASSERT_EQ(AuthMgr::addUser("1", "ann", pw("ann-old"), "1"), "1");
    ASSERT_EQ(AuthMgr::addUser("2", "root", pw("root-pass"), "2"), "2");
    auto updates = [&] { return scalar("SELECT COUNT(*) FROM PWLOG"); };
    auto warnings = [&] {
        const std::string text = out_->take();
        out_ = std::make_unique<zel_test::StdoutCapture>();
        int n = 0;
        for (size_t at = text.find("WARN"); at != std::string::npos; at = text.find("WARN", at + 1)) ++n;
        for (const std::string& p : passwords_) EXPECT_EQ(text.find(p), std::string::npos) << p;
        return n;
    };
    warnings();

    EXPECT_FALSE(AuthMgr::changePwd("ann", "ann-old", pw("ann-new"), "ann-newer"));
    EXPECT_EQ(updates(), "0");
    EXPECT_FALSE(AuthMgr::changePwd("ann", pw("ann-wrong"), "ann-new", "ann-new"));
    EXPECT_FALSE(AuthMgr::changePwd("nobody", "ann-old", "ann-new", "ann-new"));
    EXPECT_EQ(updates(), "0");
    EXPECT_TRUE(AuthMgr::changePwd("ann", "ann-old", "ann-new", "ann-new"));
    EXPECT_EQ(updates(), "1");
    EXPECT_TRUE(login("1", "ann-new"));
    EXPECT_FALSE(login("1", "ann-old"));
    warnings();

    // An empty old password: only for administrators.
    util::KVUtil::setVal("Auth_AdminGroups", "5, 2");
    AuthMgr::userLogout();
    EXPECT_FALSE(AuthMgr::changePwd("ann", "", pw("ann-reset"), "ann-reset"));  // nobody logged in
    EXPECT_EQ(warnings(), 1);
    ASSERT_TRUE(login("1", "ann-new"));  // in group 1 only
    EXPECT_FALSE(AuthMgr::changePwd("ann", "", "ann-reset", "ann-reset"));
    EXPECT_EQ(warnings(), 1);
    EXPECT_EQ(updates(), "1");
    ASSERT_TRUE(login("2", "root-pass"));  // in group 2
    EXPECT_TRUE(AuthMgr::changePwd("ann", "", "ann-reset", "ann-reset"));
    EXPECT_EQ(updates(), "2");
    AuthMgr::userLogout();
    {
        AuthMgr::AdminScope outer;
        AuthMgr::AdminScope inner;
        EXPECT_TRUE(AuthMgr::changePwd("ann", "", pw("ann-scoped"), "ann-scoped"));
    }
    EXPECT_EQ(updates(), "3");
    EXPECT_FALSE(AuthMgr::changePwd("ann", "", "ann-after", "ann-after"));
    EXPECT_EQ(updates(), "3");
    EXPECT_EQ(warnings(), 1);
    EXPECT_TRUE(login("1", "ann-scoped"));
}

TEST_F(Auth, ChangingALegacyPasswordStoresAHash) {
    legacyUser("1", "ann", util::Encrypt("1", pw("legacy-pass"), op::internal::kAuthStoreKey));
    EXPECT_TRUE(AuthMgr::changePwd("ann", "legacy-pass", pw("fresh-pass"), "fresh-pass"));
    EXPECT_EQ(stored("1").substr(0, 3), "$y$");
    EXPECT_TRUE(login("1", "fresh-pass"));
}

// A password the hash would read only in part (up to a zero byte) or not at
// all (512 bytes or more) is refused before anything is stored or an id is
// taken, with one WARN line per refusal.
TEST_F(Auth, PasswordsTheHashCannotTakeWhole) {
    ASSERT_EQ(AuthMgr::addUser("", "ann", pw("abc"), ""), "1");
    const std::string longest = pw(std::string(511, 'p'));
    struct Case {
        const char* what;
        std::string password;
    } const cases[] = {{"a zero byte", std::string("abc\0def", 7)}, {"512 bytes", std::string(512, 'p')}};
    for (const Case& c : cases) {
        zel_test::StdoutCapture cap;
        EXPECT_EQ(AuthMgr::addUser("", "bob", c.password, ""), "") << c.what;
        EXPECT_FALSE(login("1", c.password)) << c.what;
        EXPECT_FALSE(AuthMgr::changePwd("ann", "abc", c.password, c.password)) << c.what;
        EXPECT_FALSE(AuthMgr::changePwd("ann", c.password, "new", "new")) << c.what;
        EXPECT_EQ(zel_test::occurrences(cap.take(), "WARN:"), 4) << c.what;
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM S_USER"), "1");
    EXPECT_TRUE(login("1", "abc"));
    // No id was used up by the refusals.
    EXPECT_EQ(AuthMgr::addUser("", "bob", longest, ""), "2");
    EXPECT_TRUE(login("2", longest));
}

TEST_F(Auth, WithoutADefaultDatabaseNothingHappens) {
    db_->close();
    db::DBMgr::remove(db_);
    ASSERT_EQ(::unlink("data/default.db"), 0);
    ::unlink("data/default.db-wal");
    ::unlink("data/default.db-shm");
    ASSERT_EQ(::rmdir("data"), 0);
    zel_test::writeFile("data", "not a folder");
    User u;
    EXPECT_EQ(AuthMgr::addGroup("g"), "");
    EXPECT_EQ(AuthMgr::addUser("", "ann", pw("no-db-pass"), ""), "");
    EXPECT_FALSE(AuthMgr::userAuth("1", "no-db-pass", u));
    EXPECT_FALSE(AuthMgr::delUser("1"));
    EXPECT_FALSE(AuthMgr::changePwd("ann", "no-db-pass", "x", "x"));
    EXPECT_TRUE(AuthMgr::getUserLists().empty());
    EXPECT_TRUE(AuthMgr::getAllGroupLists().empty());
    ::unlink("data");
    ASSERT_EQ(::mkdir("data", 0755), 0);
}

}  // namespace

namespace {
// Runs the test thread's looper until `answered` holds (bounded).
bool awaitAnswer(const bool& answered) {
    return zel_test::waitFor([&] {
        ZelLooper::currentLooper()->exec(0);
        return answered;
    }, std::chrono::seconds(30));
}
}  // namespace

// The worker's answers are userAuth's and changePwd's answers, with the same
// effects, and they arrive only through the test thread's looper.
TEST_F(Auth, AnswersFromTheWorkerAreTheDirectOnes) {
    legacyUser("1", "ann", util::Encrypt("1", pw("legacy-pass"), op::internal::kAuthStoreKey));
    ASSERT_EQ(AuthMgr::addUser("2", "bob", pw("bob-pass"), ""), "2");
    vm_->get(constant::SysVar::Now)->set("1709600000");
    struct Row {
        const char* uid;
        std::string password;
        bool ok;
        std::vector<std::string> vars;
    };
    const Row rows[] = {
        {"2", pw("bob-wrong"), false, {"", "", "", "0"}},
        {"9", "bob-pass", false, {"", "", "", "0"}},
        {"2", std::string("bob-pass\0x", 10), false, {"", "", "", "0"}},
        {"2", "bob-pass", true, {"2", "bob", "", "1709600000"}},
        {"1", "legacy-pass", true, {"1", "ann", "", "1709600000"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.uid);
        AuthMgr::userLogout();
        bool answered = false, ok = !r.ok;
        User user;
        auto ticket = AuthMgr::userAuthAsync(r.uid, r.password, [&](bool yes, const User& u) {
            answered = true;
            ok = yes;
            user = u;
        });
        EXPECT_FALSE(answered);  // never inside the call
        ASSERT_TRUE(awaitAnswer(answered));
        EXPECT_EQ(ok, r.ok);
        EXPECT_EQ(loginVars(), r.vars);
        if (r.ok) {
            EXPECT_EQ(user.uid, r.uid);
        }
    }
    EXPECT_EQ(stored("1").substr(0, 3), "$y$");  // the older value was upgraded

    struct Change {
        const char* old;
        const char* fresh;
        const char* confirm;
        bool ok;
    };
    for (const Change& c : {Change{"bob-wrong", "bob-2", "bob-2", false}, Change{"bob-pass", "bob-2", "bob-3", false},
                            Change{"bob-pass", "bob-2", "bob-2", true}}) {
        SCOPED_TRACE(c.fresh);
        bool answered = false, ok = !c.ok;
        auto ticket = AuthMgr::changePwdAsync("bob", c.old, pw(c.fresh), c.confirm, [&](bool yes) {
            answered = true;
            ok = yes;
        });
        ASSERT_TRUE(awaitAnswer(answered));
        EXPECT_EQ(ok, c.ok);
    }
    EXPECT_TRUE(login("2", "bob-2"));
}

// A check whose user changed meanwhile is refused; a cancelled ticket's
// answer never arrives. The worker runs its jobs in order, so a later check's
// answer shows the earlier one has had its chance.
TEST_F(Auth, ChangesDuringTheCheckAndCancelledTickets) {
    ASSERT_EQ(AuthMgr::addUser("2", "bob", pw("bob-pass"), ""), "2");
    bool first = false, firstOk = true;
    auto t1 = AuthMgr::userAuthAsync("2", "bob-pass", [&](bool yes, const User&) {
        first = true;
        firstOk = yes;
    });
    bool changed = false;
    auto t2 = AuthMgr::changePwdAsync("bob", "bob-pass", pw("bob-new"), "bob-new", [&](bool) { changed = true; });
    // The password changes under the pending login before its answer runs.
    ASSERT_TRUE(AuthMgr::changePwd("bob", "bob-pass", pw("bob-other"), "bob-other"));
    ASSERT_TRUE(awaitAnswer(changed));
    EXPECT_TRUE(first);
    EXPECT_FALSE(firstOk);
    EXPECT_EQ(var(constant::SysVar::UserID), "");
    EXPECT_TRUE(login("2", "bob-other"));  // the stale change was not written either
    AuthMgr::userLogout();

    bool dropped = false, last = false;
    auto t3 = AuthMgr::userAuthAsync("2", "bob-other", [&](bool, const User&) { dropped = true; });
    t3->cancel();
    auto t4 = AuthMgr::userAuthAsync("2", "bob-wrong", [&](bool, const User&) { last = true; });
    ASSERT_TRUE(awaitAnswer(last));
    EXPECT_FALSE(dropped);
    EXPECT_EQ(var(constant::SysVar::UserID), "");
}

// Code of an object (a page's, a box's) asks for checks and keeps no ticket,
// as careless code does, and the object is closed (its dispatch ended) or
// destroyed before the answers come: they are not delivered to it, and the
// checks log nobody in, as for a cancelled ticket.
TEST_F(Auth, AnswersForACallerThatClosedOrWentAreNotDelivered) {
    ASSERT_EQ(AuthMgr::addUser("2", "bob", pw("bob-pass"), ""), "2");
    struct Caller : ZelObject {
        ~Caller() override { delete member; }
        void answer(bool ok) { answers += ok ? *member : 0; }
        int* member = new int(1);
        int answers = 0;
    };
    for (bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "closed");
        AuthMgr::userLogout();
        auto* caller = new Caller();
        {
            const ZelDispatch::Frame code(caller);
            AuthMgr::userAuthAsync("2", "bob-pass", [caller](bool ok, const User&) { caller->answer(ok); });
        }
        if (destroyed)
            delete caller;
        else
            caller->endDispatch();
        // The worker runs its jobs in order: a later check's answer shows
        // the earlier one has had its chance.
        bool last = false;
        AuthMgr::userAuthAsync("2", "bob-wrong", [&](bool, const User&) { last = true; });
        ASSERT_TRUE(awaitAnswer(last));
        EXPECT_EQ(var(constant::SysVar::UserID), "");
        if (!destroyed) {
            EXPECT_EQ(caller->answers, 0);
            delete caller;
        }
    }
}
