#pragma once
// The process-wide factory and registry of database connections, and the
// system tables and counters of the default database.
//
// getdb returns the cached connection for a database, or opens and registers
// a new one. DBMgr owns every registered connection: callers get borrowed
// pointers that stay valid until remove() deletes the connection, and test
// the result for null (library missing, file not openable) before using it.
// Registered connections are never deleted at process exit.
//
// Keys: "./data/default.db" for the default database (an empty name, any
// kind); the file path for other SQLite files; for the server kinds 1-4 the
// kind, host, port, user and database joined with "|", so that the lookup
// and the registration of a server connection use the same key.
//
// Thread safety: all operations may be called from any thread. The registry
// lock is never held while a connection is being opened or while a
// connection's lock is taken (release() aside), so a thread inside a
// transaction, which holds its connection, may call DBMgr.
#include <cstdint>
#include <string>

#include "db/IDatabase.h"

namespace zel {
namespace db {

class DBMgr {
public:
    static constexpr const char* kDefaultDb = "./data/default.db";

    // The connection for these arguments, connected, or null. A registered
    // connection is returned as it is (a closed one reopens at its next
    // statement), after taking this call's name, kind, port, user, password
    // and database; its host stays. Kinds 0-4; anything else gives null.
    // A connection that cannot be made gives null and one ERR line saying
    // why (never with a password).
    static IDatabase* getdb(std::string name, uint8_t kind, std::string host, int port,
                            std::string user, std::string password, std::string database);
    // Creates the system tables of the default database, dropping them first
    // when `drop` is set (which loses every setting, user and saved value).
    static void restore(bool drop);
    // The next value of the counter `key` kept in S_CFG, as decimal text
    // ("1" for a new counter), or "" when the key is empty, there is no
    // default database or the counter could not be written. Closes the
    // default connection afterwards unless a transaction is open on it.
    static std::string getSeed(std::string key);
    // commit_transaction / close / rollback_transaction on every registered
    // connection in key order; they all stay registered.
    static void commitAll();
    static void closeAll();
    static void rollbackAll();
    // Forgets a registered connection and deletes it (closing it): at once,
    // or, while another thread's commitAll/closeAll/rollbackAll or getdb is
    // still using it, when that one is done. A pointer that is not
    // registered is left alone.
    static void remove(IDatabase* db);
    // Closes the connections of every loaded client library and unloads the
    // libraries; the next use loads them again. Waits for transactions of
    // other threads. The text is not used.
    static void release(std::string unused);
    // The connection registered under exactly `key`, or null.
    static IDatabase* isDbConnected(std::string const& key);

    // The registry key of a connection request (see above); "" for a kind
    // that has no back end and for a named SQLite request without a path
    // (which opens a private temporary database registered under "").
    static std::string registryKey(const std::string& name, uint8_t kind, const std::string& host,
                                   int port, const std::string& user, const std::string& database);
};

}  // namespace db
}  // namespace zel
