#include "db/DBMgr.h"

#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "db/internal/DBMySQL.h"
#include "db/internal/DBRedis.h"
#include "db/internal/DB_ODBC.h"
#include "db/internal/DBPostgreSQL.h"
#include "db/internal/DBSqlite.h"
#include "db/internal/DefaultDb.h"
#include "util/Debug.h"
#include "util/LibNames.h"
#include "util/StringUtil.h"

namespace zel {
namespace db {

namespace {

// The registry. Never destroyed: threads still running at process exit may
// look connections up, and the connections are deliberately not closed then.
struct Registry {
    std::mutex mutex;
    std::map<std::string, IDatabase*> v_dbs_list;
    // Connections are used outside the registry lock (a transaction holds
    // its connection, and its thread may wait for the registry). While any
    // such use runs, remove() leaves the connections it takes out to the
    // last user to delete.
    int users = 0;
    std::vector<IDatabase*> removed;
};

Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

// Keeps the connections read from the registry alive while it lives. Made
// with the registry lock held.
class RegistryUse {
public:
    explicit RegistryUse(Registry& r) : r_(r) { ++r_.users; }
    ~RegistryUse() {
        std::vector<IDatabase*> dead;
        {
            std::lock_guard<std::mutex> lock(r_.mutex);
            if (--r_.users == 0) dead.swap(r_.removed);
        }
        for (IDatabase* db : dead) delete db;
    }
    RegistryUse(const RegistryUse&) = delete;
    RegistryUse& operator=(const RegistryUse&) = delete;

private:
    Registry& r_;
};

// Whether a registered connection's parameters differ from this request's.
// Called with the registry lock held: the fields are written under both
// locks, so either one is enough to read them.
bool differs(const IDatabase* db, const std::string& name, uint8_t kind, int port, const std::string& user,
             const std::string& password, const std::string& database) {
    return !(db->name == name && db->kind == kind && db->port == port && db->user == user &&
             db->password == password && db->database == database);
}

// Gives a registered connection the parameters of this request; its host
// stays. Written under the connection's lock (a reconnect on another thread
// reads them) and then the registry lock (differs() reads them), taken in
// that order and without the registry lock held before.
void adopt(IDatabase* db, const std::string& name, uint8_t kind, int port, const std::string& user,
           const std::string& password, const std::string& database) {
    std::lock_guard<std::recursive_mutex> connection(db->connectionLock());
    std::lock_guard<std::mutex> lock(registry().mutex);
    db->name = name;
    db->kind = kind;
    db->port = port;
    db->user = user;
    db->password = password;
    db->database = database;
}

// Where a server connection goes, for the log: never a password, and a
// PostgreSQL connection text (which may hold one) is not shown.
std::string serverPlace(uint8_t kind, const std::string& host, int port, const std::string& user,
                        const std::string& database) {
    if (kind == 2 && DBPostgreSQL::isConnectionText(host)) return "a connection text";
    std::string place = (user.empty() ? "" : user + "@") + host;
    if (port > 0) place += ":" + std::to_string(port);
    if (!database.empty()) place += "/" + database;
    return place;
}

// A server connection of back end T, loading its client library first; null
// when the library is missing or the server refuses (one ERR line saying
// why).
template <typename T>
IDatabase* openServer(uint8_t kind, const std::string& host, int port, const std::string& user,
                      const std::string& password, const std::string& database) {
    // A missing library has its one WARN line from the loader.
    if (!T::initLIB(T::libraryFile())) return nullptr;
    std::unique_ptr<T> db(new T);
    if (!db->connect(host, user, password, database, port)) {
        const std::string place = serverPlace(kind, host, port, user, database);
        std::string why = db->errMsg;
        DBServerBase::maskSecret(why, password);
        if (kind == 2) DBPostgreSQL::maskConnectionSecrets(why, host);
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
        ZLOG(3, "db: no connection of kind %d to %s: %s", kind, place.c_str(), why.c_str());
        return nullptr;
    }
    return db.release();
}

IDatabase* openSqlite(const std::string& path) {
    if (!DBSqlite::initLIB(util::libnames::kSqlite[0])) return nullptr;
    std::unique_ptr<DBSqlite> db(new DBSqlite);
    if (!db->connect(path, "", "", "", 0)) {
        ZLOG(3, "db: cannot open %s: %s", path.c_str(), db->errMsg.c_str());
        return nullptr;
    }
    return db.release();
}

// The eight system tables, in creation order. The column spelled LANGAUGE
// and the two statements without a semicolon are stored schema that the
// language manager and existing files depend on: do not "fix" them.
const char* const kSystemTables[][2] = {
    {"S_CFG", "CREATE TABLE IF NOT EXISTS S_CFG(K TEXT(32) PRIMARY KEY,V TEXT(64));"},
    {"S_USER",
     "CREATE TABLE IF NOT EXISTS S_USER(UID TEXT(16) NOT NULL UNIQUE, UNAME TEXT(16) NOT NULL, PWD "
     "TEXT(32), EXT1 TEXT(64), EXT2 TEXT(64), ID INTEGER, PRIMARY KEY(ID AUTOINCREMENT) );"},
    {"S_GRP",
     "CREATE TABLE IF NOT EXISTS S_GRP (GID TEXT(16) NOT NULL UNIQUE, GNAME TEXT(16) NOT NULL, EXT1 "
     "TEXT(64), EXT2 TEXT(64), ID INTEGER, PRIMARY KEY(ID AUTOINCREMENT) );"},
    {"S_GRP_USERS", "CREATE TABLE IF NOT EXISTS S_GRP_USERS (GID TEXT(16) NOT NULL,UID TEXT(16) NOT NULL)"},
    {"S_OPLOG",
     "CREATE TABLE IF NOT EXISTS S_OPLOG(LID INTEGER PRIMARY KEY AUTOINCREMENT,TDATE INTEGER,UID "
     "TEXT(16),WIN TEXT(32),CNAME TEXT(32),COMMENT TEXT(32),ACTION TEXT(32),TAG_NAME "
     "TEXT(32),INFORMATION TEXT(32))"},
    {"S_TAGS", "CREATE TABLE IF NOT EXISTS S_TAGS(TAG TEXT);"},
    {"S_LANGUAGES", "CREATE TABLE IF NOT EXISTS S_LANGUAGES(LANGAUGE TEXT, FONT TEXT default '');"},
    {"S_I18N", "CREATE TABLE IF NOT EXISTS S_I18N(LANGAUGE TEXT, TAG TEXT, TRANS TEXT, FONT TEXT default '');"},
};


}  // namespace

std::string DBMgr::registryKey(const std::string& name, uint8_t kind, const std::string& host, int port,
                               const std::string& user, const std::string& database) {
    if (name.empty()) return kDefaultDb;
    // An empty path is a key too: SQLite opens a private temporary database.
    if (kind == 0) return host;
    if (kind > 4) return "";
    return std::to_string(kind) + "|" + host + "|" + std::to_string(port) + "|" + user + "|" + database;
}

IDatabase* DBMgr::getdb(std::string name, uint8_t kind, std::string host, int port, std::string user,
                        std::string password, std::string database) {
    if (!name.empty() && kind > 4) {
        ZLOG(3, "db: no database for \"%s\": kind %d has no back end", name.c_str(), kind);
        return nullptr;
    }
    const std::string key = registryKey(name, kind, host, port, user, database);
    Registry& r = registry();
    IDatabase* found = nullptr;
    bool changed = false;
    std::unique_ptr<RegistryUse> use;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.v_dbs_list.find(key);
        if (it != r.v_dbs_list.end()) {
            found = it->second;
            changed = differs(found, name, kind, port, user, password, database);
            if (changed) use = std::make_unique<RegistryUse>(r);
        }
    }
    if (found) {
        // Outside the registry lock: the thread holding the connection (a
        // transaction) may itself be waiting for the registry.
        if (changed) adopt(found, name, kind, port, user, password, database);
        return found;
    }

    // Opened without the registry lock: a slow open must not stall every
    // other thread's getdb.
    IDatabase* fresh = nullptr;
    if (name.empty() || kind == 0) {
        fresh = openSqlite(key);
    } else if (kind == 1) {
        fresh = openServer<DBMySQL>(kind, host, port, user, password, database);
    } else if (kind == 2) {
        fresh = openServer<DBPostgreSQL>(kind, host, port, user, password, database);
    } else if (kind == 3) {
        fresh = openServer<DB_ODBC>(kind, host, port, user, password, database);
    } else {
        fresh = openServer<DBRedis>(kind, host, port, user, password, database);
    }
    if (!fresh) return nullptr;
    fresh->kind = kind;
    fresh->host = name.empty() ? std::string(kDefaultDb) : host;
    fresh->name = name.empty() ? std::string() : (kind == 0 ? host : name);
    fresh->port = port;
    fresh->user = user;
    fresh->password = password;
    fresh->database = database;

    IDatabase* winner = nullptr;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.v_dbs_list.find(key);
        if (it == r.v_dbs_list.end()) {
            r.v_dbs_list.emplace(key, fresh);
            return fresh;
        }
        // Another thread registered the same database meanwhile: use its
        // connection and drop ours, so that no unregistered copy lingers.
        winner = it->second;
        changed = differs(winner, name, kind, port, user, password, database);
        if (changed) use = std::make_unique<RegistryUse>(r);
    }
    if (changed) adopt(winner, name, kind, port, user, password, database);
    delete fresh;
    return winner;
}

IDatabase* DBMgr::isDbConnected(std::string const& key) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.v_dbs_list.find(key);
    return it == r.v_dbs_list.end() ? nullptr : it->second;
}

namespace {
// Calls `fn` on every registered connection in key order, without the
// registry lock: a transaction holds its connection, and its thread may be
// waiting for the registry.
template <typename Fn>
void forEachRegistered(Fn fn) {
    Registry& r = registry();
    std::vector<IDatabase*> all;
    std::unique_ptr<RegistryUse> use;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        all.reserve(r.v_dbs_list.size());
        for (auto& entry : r.v_dbs_list) all.push_back(entry.second);
        use = std::make_unique<RegistryUse>(r);
    }
    for (IDatabase* db : all) fn(db);
}
}  // namespace

void DBMgr::commitAll() {
    forEachRegistered([](IDatabase* db) { db->commit_transaction(); });
}

void DBMgr::closeAll() {
    forEachRegistered([](IDatabase* db) { db->close(); });
}

void DBMgr::rollbackAll() {
    forEachRegistered([](IDatabase* db) { db->rollback_transaction(); });
}

void DBMgr::remove(IDatabase* db) {
    if (!db) return;
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.v_dbs_list.begin();
        while (it != r.v_dbs_list.end() && it->second != db) ++it;
        if (it == r.v_dbs_list.end()) return;
        r.v_dbs_list.erase(it);
        if (r.users > 0) {
            // Another thread is using it through the registry right now;
            // the last such user deletes it.
            r.removed.push_back(db);
            return;
        }
    }
    delete db;
}

void DBMgr::release(std::string) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Hold every connection's lock until the libraries are gone, so that no
    // statement is inside a library while it is unloaded; each closed
    // connection loads its library again at its next statement. (It waits
    // for transactions of other threads, whose threads must not need the
    // registry meanwhile.)
    std::vector<std::unique_lock<std::recursive_mutex>> held;
    for (auto& entry : r.v_dbs_list) {
        held.emplace_back(entry.second->connectionLock());
        entry.second->close();
    }
    DBSqlite::deinitLIB();
    DBMySQL::deinitLIB();
    DBPostgreSQL::deinitLIB();
    DB_ODBC::deinitLIB();
    DBRedis::deinitLIB();
}

void DBMgr::restore(bool drop) {
    IDatabase* db = internal::defaultDb();
    if (!db) return;
    std::list<std::string> sqls;
    if (drop)
        for (const auto& table : kSystemTables) sqls.push_back(std::string("drop table if exists ") + table[0] + ";");
    for (const auto& table : kSystemTables) sqls.push_back(table[1]);
    if (!db->execute(sqls)) ZLOG(3, "db: system tables not created: %s", db->errMsg.c_str());
}

std::string DBMgr::getSeed(std::string key) {
    if (key.empty()) return "";
    IDatabase* db = internal::defaultDb();
    if (!db) return "";
    const std::string k = util::StringUtil::sqlEsc(key);
    std::lock_guard<std::recursive_mutex> lock(db->connectionLock());
    db->execute("CREATE TABLE IF NOT EXISTS S_CFG (K TEXT PRIMARY KEY, V TEXT);");
    // Read, increment and write as one unit: the lock keeps this process's
    // other threads out, the immediate transaction other processes. Inside a
    // transaction someone else opened, the counter joins it.
    const bool ownTransaction = !db->inTransaction;
    if (ownTransaction && !db->execute("BEGIN IMMEDIATE")) {
        ZLOG(3, "db: counter %s not taken: %s", key.c_str(), db->errMsg.c_str());
        return "";
    }
    std::string result;
    bool ok = false;
    zel::data::TTable rows("", "", "");
    db->query("SELECT K, V FROM S_CFG WHERE K='" + k + "'", &rows);
    if (db->errCode == 0 && rows.size() == 1) {
        // 64-bit: a counter passes 2,147,483,647 without wrapping.
        const long long current = util::StringUtil::safeStoll(rows.getValue(0, 1));
        if (current == std::numeric_limits<long long>::max()) {
            ZLOG(3, "db: counter %s is at its largest value", key.c_str());
        } else {
            result = std::to_string(current + 1);
            ok = db->execute("UPDATE S_CFG SET V = '" + result + "' WHERE K = '" + k + "';");
        }
    } else if (db->errCode == 0 && rows.size() == 0) {
        result = "1";
        ok = db->execute("INSERT INTO S_CFG(K,V) VALUES('" + k + "','" + result + "');");
    } else if (db->errCode == 0) {
        ZLOG(3, "db: counter %s is stored %d times", key.c_str(), rows.size());
    }
    if (ownTransaction) {
        if (ok) ok = db->execute("COMMIT");
        if (!ok) db->execute("ROLLBACK");
    }
    if (!ok) {
        ZLOG(3, "db: counter %s not written: %s", key.c_str(), db->errMsg.c_str());
        result.clear();
    }
    // The shared default connection is released after every counter; its
    // next statement, from any caller, reopens it. A transaction someone
    // else opened keeps it open.
    if (!db->inTransaction) db->close();
    return result;
}

}  // namespace db
}  // namespace zel
