#include "op/AuthMgr.h"

#include <crypt.h>

#include <cstring>
#include <list>
#include <memory>

#include "base/Constants.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "core/ZelLooper.h"
#include "db/DBMgr.h"
#include "db/internal/DefaultDb.h"
#include "db/IDatabase.h"
#include "op/internal/AuthStore.h"
#include "op/internal/HashWorker.h"
#include "type/TTable.h"
#include "util/Debug.h"
#include "util/Encrypt.h"
#include "util/StringUtil.h"
#include "util/internal/PasswordHash.h"
#include "util/internal/SameText.h"

namespace zel {
namespace op {

using base::internal::Wiring;
using constant::SysVar;
using util::StringUtil;
using util::internal::hashPassword;
using util::internal::sameText;

namespace {

// Not 0x00, 0x1E or 0x1F, which the scrambler refuses.
constexpr char kStoreKey = internal::kAuthStoreKey;
static_assert(kStoreKey != 0 && kStoreKey != 0x1E && kStoreKey != 0x1F, "key byte refused by the scrambler");
const char* const kAdminGroupsKey = "Auth_AdminGroups";

thread_local int t_adminDepth = 0;

bool isHash(const std::string& stored) { return util::internal::isPasswordHash(stored); }

// isValidName, with one WARN line naming what `what` refused (never the
// name itself: it may be anything, of any length).
bool acceptableName(const std::string& name, const char* what) {
    if (AuthMgr::isValidName(name)) return true;
    if (name.size() > AuthMgr::kMaxNameBytes)
        ZLOG(2, "auth: %s refused: the user name has %zu bytes, more than %zu", what, name.size(),
             AuthMgr::kMaxNameBytes);
    else if (!name.empty())
        ZLOG(2, "auth: %s refused: the user name holds a character other than %s", what, AuthMgr::kNameChars);
    return false;
}

// A group name as addGroup and renGroup take it (AuthMgr.h), counted in
// characters, not bytes: a name in Chinese shows as many as one in letters.
bool acceptableGroupName(const std::string& name, const char* what) {
    if (name.empty()) return false;
    size_t chars = 0;
    for (unsigned char c : name)
        if ((c & 0xC0) != 0x80) ++chars;
    if (name.find(',') != std::string::npos) {
        ZLOG(2, "auth: %s refused: a group name holds no comma (a member's group names are joined with commas)", what);
        return false;
    }
    if (chars > AuthMgr::kMaxGroupNameChars) {
        ZLOG(2, "auth: %s refused: the group name has %zu characters, more than %zu", what, chars,
             AuthMgr::kMaxGroupNameChars);
        return false;
    }
    return true;
}

std::string q(const std::string& text) { return StringUtil::sqlEsc(text); }

data::TTable query(db::IDatabase* db, const std::string& sql) {
    data::TTable t("", "", "");
    db->query(sql, &t);
    return t;
}

// Whether `password` opens the stored value of user `uid`: a hash, an
// older scrambled ("@") value or plain text. An empty stored value opens
// only the empty password; a scrambled value that does not unscramble opens
// nothing.
bool verify(const std::string& uid, const std::string& stored, const std::string& password) {
    if (isHash(stored)) return util::internal::matchesPasswordHash(password, stored);
    if (!stored.empty() && stored[0] == '@') {
        const std::string clear = util::Decrypt(uid, stored, kStoreKey);
        return !clear.empty() && sameText(clear, password);
    }
    return sameText(stored, password);
}

// The hash reads a password up to its first zero byte and refuses one as
// long as its buffer or longer: either would let another password in, or
// fail only after an id was taken. Refused with one WARN line (the password
// itself is never logged).
bool acceptablePassword(const std::string& password, const char* what) {
    if (password.find('\0') != std::string::npos) {
        ZLOG(2, "auth: %s refused: the password holds a zero byte", what);
        return false;
    }
    if (password.size() >= CRYPT_MAX_PASSPHRASE_SIZE) {
        ZLOG(2, "auth: %s refused: the password is longer than %d bytes", what, CRYPT_MAX_PASSPHRASE_SIZE - 1);
        return false;
    }
    return true;
}

// What a caller may see of a stored value: a hash, never an older value it
// could read the password from.
std::string shown(const std::string& stored) { return isHash(stored) ? stored : std::string(); }

std::vector<User> users(const std::string& sql) {
    std::vector<User> out;
    db::IDatabase* db = db::internal::defaultDb();
    if (!db) return out;
    data::TTable t = query(db, sql);
    for (int r = 0; r < t.size(); ++r) out.push_back(User{t.getValue(r, 0), t.getValue(r, 1), shown(t.getValue(r, 2))});
    return out;
}

std::vector<KV_Str_Str> groups(const std::string& sql) {
    std::vector<KV_Str_Str> out;
    db::IDatabase* db = db::internal::defaultDb();
    if (!db) return out;
    data::TTable t = query(db, sql);
    for (int r = 0; r < t.size(); ++r) {
        KV_Str_Str kv;
        kv.key = t.getValue(r, 0);
        kv.value = t.getValue(r, 1);
        out.push_back(kv);
    }
    return out;
}

// The names of the user's groups in GID order, joined with ","; group
// `without` left out, group `with` taken in, and group `renamed.key` named
// `renamed.value`.
std::string groupNames(db::IDatabase* db, const std::string& uid, const std::string& without = std::string(),
                       const KV_Str_Str& renamed = KV_Str_Str(), const std::string& with = std::string()) {
    std::string sql =
        "SELECT GNAME, GID FROM S_GRP WHERE (GID IN (SELECT GID FROM S_GRP_USERS  WHERE UID='" + q(uid) + "')";
    if (!with.empty()) sql += " OR GID = '" + q(with) + "'";
    sql += ")";
    if (!without.empty()) sql += " AND GID <> '" + q(without) + "'";
    data::TTable t = query(db, sql + " ORDER BY GID");
    std::vector<std::string> names;
    for (int r = 0; r < t.size(); ++r)
        names.push_back(!renamed.key.empty() && t.getValue(r, 1) == renamed.key ? renamed.value : t.getValue(r, 0));
    return StringUtil::join(names, ",");
}

bool rowExists(db::IDatabase* db, const std::string& sql) { return query(db, sql).size() > 0; }

std::string groupNamesUpdate(const std::string& uid, const std::string& names) {
    return "UPDATE S_USER SET EXT1 = '" + q(names) + "' WHERE UID = '" + q(uid) + "';";
}

// A membership added or removed with the name list the user list shows, as
// one unit: false for an unknown id or a failed write.
bool changeMembership(const std::string& uid, const std::string& gid, bool join) {
    if (uid.empty() || gid.empty()) return false;
    db::IDatabase* db = db::internal::defaultDb();
    if (!db) return false;
    std::lock_guard<std::recursive_mutex> lk(db->connectionLock());
    if (!rowExists(db, "SELECT UID FROM S_USER WHERE UID = '" + q(uid) + "'")) return false;
    if (!rowExists(db, "SELECT GID FROM S_GRP WHERE GID = '" + q(gid) + "'")) return false;
    std::list<std::string> sqls;
    if (join) {
        if (rowExists(db, "SELECT GID FROM S_GRP_USERS WHERE UID = '" + q(uid) + "' and GID = '" + q(gid) + "'"))
            return true;
        sqls.push_back("INSERT INTO S_GRP_USERS(GID, UID) VALUES('" + q(gid) + "','" + q(uid) + "');");
        sqls.push_back(groupNamesUpdate(uid, groupNames(db, uid, std::string(), KV_Str_Str(), gid)));
    } else {
        sqls.push_back("DELETE FROM S_GRP_USERS WHERE UID = '" + q(uid) + "' and GID = '" + q(gid) + "'");
        sqls.push_back(groupNamesUpdate(uid, groupNames(db, uid, gid)));
    }
    if (!db->execute(sqls)) {
        ZLOG(2, "auth: membership of user [%s] in group [%s] not changed: %s", uid.c_str(), gid.c_str(),
             db->errMsg.c_str());
        return false;
    }
    return true;
}

// The logged-in user is in one of the configured administrator groups.
bool loggedInAsAdmin() {
    std::vector<std::string> admin, mine;
    StringUtil::split(util::KVUtil::getVal(kAdminGroupsKey, ""), ",", admin);
    std::string ugrp;
    Wiring::varManager()->getChar(SysVar::UserGrp, ugrp, false);
    StringUtil::split(ugrp, ",", mine);
    for (const std::string& g : mine)
        for (const std::string& a : admin)
            if (!g.empty() && StringUtil::trim(a) == g) return true;
    return false;
}

// A login in its three steps: the stored row (calling thread), the hash work
// (any thread), the login itself (calling thread).
struct LoginCheck {
    std::string uid;
    std::string password;
    std::string storedUid;
    std::string uname;
    std::string stored;
    bool ok = false;
    std::string upgrade;  // the new hash of an older stored value
};

bool loginRow(db::IDatabase* db, const std::string& uid, LoginCheck& c) {
    data::TTable row = query(db, "SELECT UID, UNAME, PWD FROM S_USER WHERE UID = '" + q(uid) + "'");
    if (row.size() != 1) return false;
    c.uid = uid;
    c.storedUid = row.getValue(0, 0);
    c.uname = row.getValue(0, 1);
    c.stored = row.getValue(0, 2);
    return true;
}

void checkLogin(LoginCheck& c) {
    c.ok = verify(c.storedUid, c.stored, c.password);
    // An older value is replaced by a hash now that the password is known.
    if (c.ok && !isHash(c.stored)) c.upgrade = hashPassword(c.password);
}

bool applyLogin(db::IDatabase* db, const LoginCheck& c, User& user) {
    if (!c.ok) return false;
    user.uid = c.storedUid;
    user.uname = c.uname;
    std::vector<std::string> ids;
    for (const KV_Str_Str& g : AuthMgr::getUserGroups(c.uid)) ids.push_back(g.key);
    IVarManager* vm = Wiring::varManager();
    if (IVariable* v = vm->get(SysVar::UserID)) v->set(user.uid);
    if (IVariable* v = vm->get(SysVar::UserName)) v->set(user.uname);
    if (IVariable* v = vm->get(SysVar::UserGrp)) v->set(StringUtil::join(ids, ","));
    long long now = 0;
    vm->getLong(SysVar::Now, now, false);
    vm->setLong(SysVar::LoginTime, now, false);
    // The login stands even if the upgrade's write fails.
    if (!isHash(c.stored)) {
        if (c.upgrade.empty() ||
            !db->execute("UPDATE S_USER SET PWD = '" + q(c.upgrade) + "' WHERE UID = '" + q(c.storedUid) + "';"))
            ZLOG(2, "auth: stored password of user [%s] not upgraded", c.storedUid.c_str());
    }
    return true;
}

// A password change in the same three steps.
struct PwdChange {
    std::string name;
    std::string uid;
    std::string stored;
    std::string oldPassword;
    std::string newPassword;
    std::string hash;  // the new password's hash; "" refuses the change
};

bool pwdChangeRow(const std::string& name, const std::string& oldPassword, const std::string& newPassword,
                  const std::string& confirmation, PwdChange& c) {
    if (!sameText(newPassword, confirmation)) return false;
    if (!acceptablePassword(oldPassword, "password change") || !acceptablePassword(newPassword, "password change"))
        return false;
    if (oldPassword.empty() && t_adminDepth == 0 && !loggedInAsAdmin()) {
        ZLOG(2, "auth: password of user [%s] not reset: the old password is needed", name.c_str());
        return false;
    }
    db::IDatabase* db = db::internal::defaultDb();
    if (!db) return false;
    data::TTable row = query(db, "SELECT UNAME, PWD, UID FROM S_USER WHERE UNAME = '" + q(name) + "'");
    if (row.size() != 1) return false;
    c.name = name;
    c.stored = row.getValue(0, 1);
    c.uid = row.getValue(0, 2);
    c.oldPassword = oldPassword;
    c.newPassword = newPassword;
    return true;
}

void checkPwdChange(PwdChange& c) {
    if (!c.oldPassword.empty() && !verify(c.uid, c.stored, c.oldPassword)) return;
    c.hash = hashPassword(c.newPassword);
}

bool applyPwdChange(db::IDatabase* db, const PwdChange& c) {
    if (c.hash.empty()) return false;
    return db->execute("UPDATE S_USER SET PWD = '" + q(c.hash) + "' WHERE UNAME = '" + q(c.name) + "';");
}

// Whether the user's stored password is still the one a check read.
bool unchanged(db::IDatabase* db, const std::string& column, const std::string& key, const std::string& stored) {
    data::TTable row = query(db, "SELECT PWD FROM S_USER WHERE " + column + " = '" + q(key) + "'");
    return row.size() == 1 && row.getValue(0, 0) == stored;
}

// A new user in the same three steps as a login: the checks (calling
// thread), the hash (any thread), the write (calling thread).
struct NewUser {
    std::string uid;
    std::string name;
    std::string password;
    std::string gid;
    std::string hash;
};

// Whether the name, the id and the group still allow the user.
bool newUserFree(const NewUser& u) {
    db::IDatabase* db = db::internal::defaultDb();
    if (!db) return false;
    if (rowExists(db, "SELECT UID FROM S_USER WHERE UNAME = '" + q(u.name) + "'")) return false;
    if (!u.gid.empty() && !rowExists(db, "SELECT GID FROM S_GRP WHERE GID = '" + q(u.gid) + "'")) return false;
    return u.uid.empty() || !rowExists(db, "SELECT UID FROM S_USER WHERE UID = '" + q(u.uid) + "'");
}

bool newUserRow(const std::string& uid, const std::string& name, const std::string& password, const std::string& gid,
                NewUser& u) {
    if (!acceptableName(name, "new user") || !acceptablePassword(password, "new user")) return false;
    u.uid = uid;
    u.name = name;
    u.password = password;
    u.gid = gid;
    return newUserFree(u);
}

void hashNewUser(NewUser& u) {
    u.hash = hashPassword(u.password);
    u.password.clear();
}

// Stores the user when the name, the id and the group still allow it: the
// checks and the writes hold the connection's lock as one unit, so that no
// other thread takes the name in between (renaming holds it the same way).
std::string storeNewUser(NewUser& u) {
    db::IDatabase* db = db::internal::defaultDb();
    if (!db || u.hash.empty()) return std::string();
    std::lock_guard<std::recursive_mutex> lk(db->connectionLock());
    if (!newUserFree(u)) return std::string();
    std::string groupName;
    if (!u.gid.empty()) {
        data::TTable g = query(db, "SELECT GNAME FROM S_GRP WHERE GID = '" + q(u.gid) + "'");
        if (g.size() != 1) return std::string();
        groupName = g.getValue(0, 0);
    }
    if (u.uid.empty()) {
        u.uid = db::DBMgr::getSeed("SEED_USERID");
        if (u.uid.empty()) return std::string();
    }
    // A re-used id (the counter behind the table) must not inherit the
    // groups, and with them the rights, of the user it belonged to. The
    // user list shows the group names kept with the user: a new member's
    // starts with its group's.
    std::list<std::string> sqls{"DELETE FROM S_GRP_USERS WHERE UID = '" + q(u.uid) + "'"};
    if (u.gid.empty()) {
        sqls.push_back("INSERT INTO S_USER(UID, UNAME, PWD) VALUES('" + q(u.uid) + "','" + q(u.name) + "','" +
                       q(u.hash) + "');");
    } else {
        sqls.push_back("INSERT INTO S_USER(UID, UNAME, PWD, EXT1) VALUES('" + q(u.uid) + "','" + q(u.name) + "','" +
                       q(u.hash) + "','" + q(groupName) + "');");
        sqls.push_back("INSERT INTO S_GRP_USERS(GID, UID) VALUES('" + q(u.gid) + "','" + q(u.uid) + "');");
    }
    return db->execute(sqls) ? u.uid : std::string();
}

}  // namespace

const char* const AuthMgr::kNameChars = "0123456789_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool AuthMgr::isValidName(const std::string& name) {
    return !name.empty() && name.size() <= kMaxNameBytes && name.find_first_not_of(kNameChars) == std::string::npos;
}

AuthMgr::AdminScope::AdminScope() { ++t_adminDepth; }

AuthMgr::AdminScope::~AdminScope() { --t_adminDepth; }

std::string AuthMgr::addGroup(std::string name) {
    if (!acceptableGroupName(name, "new group")) return std::string();
    db::IDatabase* db = db::internal::defaultDb();
    if (!db) return std::string();
    // The check and the insert as one unit, so that group names stay unique.
    std::lock_guard<std::recursive_mutex> lk(db->connectionLock());
    if (rowExists(db, "SELECT GID, GNAME FROM S_GRP WHERE GNAME = '" + q(name) + "'")) return std::string();
    const std::string gid = db::DBMgr::getSeed("SEED_USERGROUP");
    if (gid.empty()) return std::string();
    if (!db->execute("INSERT INTO S_GRP(GID, GNAME) VALUES('" + q(gid) + "','" + q(name) + "');")) return std::string();
    return gid;
}

bool AuthMgr::delGroup(std::string gid) {
    db::IDatabase* db = db::internal::defaultDb();
    if (!db) return false;
    // The former members' name lists lose the group in the same unit, with
    // no member joining or leaving in between.
    std::lock_guard<std::recursive_mutex> lk(db->connectionLock());
    if (!rowExists(db, "SELECT GID FROM S_GRP WHERE GID = '" + q(gid) + "'")) return false;
    data::TTable members = query(db, "SELECT UID FROM S_GRP_USERS WHERE GID = '" + q(gid) + "'");
    std::list<std::string> sqls{"DELETE FROM S_GRP WHERE GID = '" + q(gid) + "'",
                                "DELETE FROM S_GRP_USERS WHERE GID = '" + q(gid) + "'"};
    for (int r = 0; r < members.size(); ++r) {
        const std::string uid = members.getValue(r, 0);
        sqls.push_back(groupNamesUpdate(uid, groupNames(db, uid, gid)));
    }
    return db->execute(sqls);
}

bool AuthMgr::renGroup(std::string gid, std::string name) {
    if (!acceptableGroupName(name, "renaming a group")) return false;
    db::IDatabase* db = db::internal::defaultDb();
    if (!db) return false;
    // The checks and the members' name lists in the same unit as the new
    // name, so that group names stay unique (as addGroup keeps them).
    std::lock_guard<std::recursive_mutex> lk(db->connectionLock());
    if (!rowExists(db, "SELECT GID FROM S_GRP WHERE GID = '" + q(gid) + "'")) return false;
    if (rowExists(db, "SELECT GID FROM S_GRP WHERE GNAME = '" + q(name) + "' AND GID <> '" + q(gid) + "'")) {
        ZLOG(2, "%s", "auth: renaming a group refused: another group has that name");
        return false;
    }
    data::TTable members = query(db, "SELECT UID FROM S_GRP_USERS WHERE GID = '" + q(gid) + "'");
    std::list<std::string> sqls{"UPDATE S_GRP SET GNAME = '" + q(name) + "' WHERE GID = '" + q(gid) + "'"};
    KV_Str_Str renamed;
    renamed.key = gid;
    renamed.value = name;
    for (int r = 0; r < members.size(); ++r) {
        const std::string uid = members.getValue(r, 0);
        sqls.push_back(groupNamesUpdate(uid, groupNames(db, uid, std::string(), renamed)));
    }
    return db->execute(sqls);
}

bool AuthMgr::renUser(std::string uid, std::string name) {
    if (!acceptableName(name, "renaming")) return false;
    db::IDatabase* db = db::internal::defaultDb();
    if (!db) return false;
    // The check and the rename as one unit, as a new user's.
    std::lock_guard<std::recursive_mutex> lk(db->connectionLock());
    if (query(db, "SELECT UID, PWD FROM S_USER WHERE UID = '" + q(uid) + "'").size() != 1) return false;
    if (rowExists(db, "SELECT UID FROM S_USER WHERE UNAME = '" + q(name) + "' AND UID <> '" + q(uid) + "'")) {
        ZLOG(2, "%s", "auth: renaming refused: another user has that name");
        return false;
    }
    if (!db->execute("UPDATE S_USER SET UNAME = '" + q(name) + "' WHERE UID = '" + q(uid) + "';")) {
        ZLOG(2, "auth: renaming failed: %s", db->errMsg.c_str());
        return false;
    }
    return true;
}

bool AuthMgr::delUser(std::string uid) {
    db::IDatabase* db = db::internal::defaultDb();
    if (!db) return false;
    // The check and the deletion as one unit: of two deletions of one user
    // one is done.
    std::lock_guard<std::recursive_mutex> lk(db->connectionLock());
    if (query(db, "SELECT UID, PWD FROM S_USER WHERE UID = '" + q(uid) + "'").size() != 1) return false;
    std::list<std::string> sqls{"DELETE FROM S_USER WHERE UID = '" + q(uid) + "';",
                                "DELETE FROM S_GRP_USERS WHERE UID = '" + q(uid) + "'"};
    return db->execute(sqls);
}

bool AuthMgr::changePwd(std::string name, std::string oldPassword, std::string newPassword, std::string confirmation) {
    PwdChange c;
    if (!pwdChangeRow(name, oldPassword, newPassword, confirmation, c)) return false;
    checkPwdChange(c);
    db::IDatabase* db = db::internal::defaultDb();
    return db && applyPwdChange(db, c);
}

std::shared_ptr<AuthMgr::Ticket> AuthMgr::changePwdAsync(std::string name, std::string oldPassword,
                                                         std::string newPassword, std::string confirmation,
                                                         std::function<void(bool)> done) {
    auto ticket = std::make_shared<Ticket>();
    auto c = std::make_shared<PwdChange>();
    const bool found = pwdChangeRow(name, oldPassword, newPassword, confirmation, *c);
    internal::offThread(
        ZelLooper::currentLooper(), ticket, [c, found] { if (found) checkPwdChange(*c); },
        [c, found, done = std::move(done)] {
            db::IDatabase* db = db::internal::defaultDb();
            bool ok = found && db && !c->hash.empty();
            if (ok && !unchanged(db, "UNAME", c->name, c->stored)) {
                ZLOG(2, "auth: password of user [%s] not changed: it changed during the check", c->name.c_str());
                ok = false;
            }
            ok = ok && applyPwdChange(db, *c);
            if (done) done(ok);
        },
        base::internal::WatchedObject::caller());
    return ticket;
}

bool AuthMgr::addUserToGroup(std::string uid, std::string gid) { return changeMembership(uid, gid, true); }

bool AuthMgr::delUserFromGroup(std::string uid, std::string gid) { return changeMembership(uid, gid, false); }

std::vector<KV_Str_Str> AuthMgr::getAllGroupLists() { return groups("SELECT GID, GNAME FROM S_GRP ORDER BY GID"); }

std::vector<User> AuthMgr::getUserLists() { return users("SELECT UID, UNAME, PWD FROM S_USER ORDER BY UID"); }

std::string AuthMgr::addUser(std::string uid, std::string name, std::string password, std::string gid) {
    NewUser u;
    if (!newUserRow(uid, name, password, gid, u)) return std::string();
    // Hashed before an id is taken: a hash that fails uses up no id.
    hashNewUser(u);
    return storeNewUser(u);
}

std::shared_ptr<AuthMgr::Ticket> AuthMgr::addUserAsync(std::string uid, std::string name, std::string password,
                                                      std::string gid, std::function<void(const std::string&)> done) {
    auto ticket = std::make_shared<Ticket>();
    auto u = std::make_shared<NewUser>();
    const bool allowed = newUserRow(uid, name, password, gid, *u);
    internal::offThread(
        ZelLooper::currentLooper(), ticket, [u, allowed] { if (allowed) hashNewUser(*u); },
        [u, allowed, done = std::move(done)] {
            // The store may have changed during the hash: checked again.
            const std::string id = allowed ? storeNewUser(*u) : std::string();
            if (done) done(id);
        },
        base::internal::WatchedObject::caller());
    return ticket;
}

std::vector<KV_Str_Str> AuthMgr::getUserGroups(std::string uid) {
    return groups("SELECT * FROM S_GRP WHERE GID IN (SELECT GID FROM S_GRP_USERS  WHERE UID='" + q(uid) +
                  "') ORDER BY GID");
}

bool AuthMgr::userAuth(std::string uid, std::string password, User& user) {
    if (!acceptablePassword(password, "login")) return false;
    db::IDatabase* db = db::internal::defaultDb();
    LoginCheck c;
    if (!db || !loginRow(db, uid, c)) return false;
    c.password = std::move(password);
    checkLogin(c);
    return applyLogin(db, c, user);
}

std::shared_ptr<AuthMgr::Ticket> AuthMgr::userAuthAsync(std::string uid, std::string password,
                                                        std::function<void(bool, const User&)> done) {
    auto ticket = std::make_shared<Ticket>();
    auto c = std::make_shared<LoginCheck>();
    bool found = acceptablePassword(password, "login");
    if (found) {
        db::IDatabase* db = db::internal::defaultDb();
        found = db && loginRow(db, uid, *c);
    }
    c->password = std::move(password);
    internal::offThread(
        ZelLooper::currentLooper(), ticket,
        [c, found] {
            if (found) checkLogin(*c);
            c->password.clear();
        },
        [c, found, done = std::move(done)] {
            db::IDatabase* db = db::internal::defaultDb();
            User user;
            bool ok = found && db && c->ok;
            if (ok && !unchanged(db, "UID", c->storedUid, c->stored)) {
                ZLOG(2, "auth: login of user [%s] refused: the user changed during the check", c->storedUid.c_str());
                ok = false;
            }
            ok = ok && applyLogin(db, *c, user);
            if (done) done(ok, user);
        },
        base::internal::WatchedObject::caller());
    return ticket;
}

std::vector<User> AuthMgr::getGroupUsers(std::string gid) {
    return users("SELECT UID, UNAME, PWD FROM S_USER WHERE UID IN (SELECT UID FROM S_GRP_USERS  WHERE GID='" + q(gid) +
                 "') ORDER BY UID");
}

bool AuthMgr::userLogout() {
    IVarManager* vm = Wiring::varManager();
    for (const std::string* name : {&SysVar::UserID, &SysVar::UserName, &SysVar::UserGrp})
        if (IVariable* v = vm->get(*name)) v->set(std::string());
    vm->setLong(SysVar::LoginTime, 0, false);
    return true;
}

}  // namespace op
}  // namespace zel
