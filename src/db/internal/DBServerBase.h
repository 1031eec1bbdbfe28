#pragma once
// What the connections to database servers (MySQL, PostgreSQL, ODBC, Redis)
// have in common: the statement list inside one transaction, the
// transaction statements, `insert` as `execute`, the by-value query, closing,
// and the loading of their client library.
//
// Locking: every operation holds the connection's lock for its whole run. A
// statement list holds it from its begin statement to its commit, so that a
// thread sharing the connection never slips a statement into another
// thread's list. begin_transaction keeps holding it for the calling thread
// until commit_transaction, rollback_transaction or close(): other threads'
// statements wait for the transaction's end instead of joining it.
//
// Lost sessions: when a statement fails because the server session is gone
// (restart, killed connection, read time-out), the connection is made again
// once with the stored settings (one WARN line). Outside a transaction the
// statement then runs once more; inside one it fails, and the transaction is
// over (the server ended it with the session).
//
// A list inside a transaction that is already open joins it and ends it: the
// list's commit commits the earlier statements too, its rollback undoes them.
// Savepoints are not used.
//
// Statement texts reach the server as the caller wrote them; callers escape
// their values.
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/IDatabase.h"
#include "db/internal/ClientLibrary.h"

namespace zel {
namespace db {

class DBServerBase : public IDatabase {
public:
    // errCode of a query called without a result table.
    static constexpr int kNoTable = -3;

    // The texts of one back end; a null statement is not sent (a server
    // without transactions).
    struct Texts {
        const char* notConnected;
        const char* emptyList;
        const char* begin;
        const char* commit;
        const char* rollback;
    };

    explicit DBServerBase(const Texts& texts) : texts_(texts) {}

    using IDatabase::execute;
    // The statements in order inside one transaction. Tests the connection
    // first (-1 and the not-connected text), then the list (-2 and the
    // empty-list text). At the first statement that fails the transaction is
    // rolled back, the rest is not run, and errCode/errMsg keep that
    // statement's outcome. A begin or commit that fails also makes the list
    // fail. Never throws.
    bool execute(std::list<std::string>& sqls) override;
    // Same as execute(sql): only SQLite reports an inserted row id.
    bool insert(std::string sql) override { return execute(sql); }
    // The result rows in a table without name, key or label column.
    zel::data::TTable query(std::string sql) override;
    using IDatabase::query;
    // Releases the client handle (the server ends an open transaction with
    // it) and clears inTransaction; the next statement reconnects.
    bool close() override;
    void* getStatement(std::string) override { return nullptr; }
    void closeStatment() override {}
    // Runs the begin statement, unless a transaction is already open, and
    // sets inTransaction when it succeeded. Commit and rollback run their statement and clear
    // inTransaction only when one is open. The outcome is left in
    // errCode/errMsg.
    void begin_transaction() override;
    void commit_transaction() override;
    void rollback_transaction() override;
    // True exactly when the client handle is set.
    bool isConnectionAlive() override;

protected:
    // Releases the client handle and clears it; the lock is held.
    virtual void releaseHandle() = 0;
    // Stores a failure (or another outcome) of the last operation.
    void setResult(int code, const std::string& text) {
        errCode = code;
        errMsg = text;
    }
    // Reconnects when there is no handle; false (with -1 and the
    // not-connected text) when there is still none. The lock is held.
    bool ensureConnected();
    // Logs and reports a call without a result table.
    void rejectMissingTable(const char* backEnd);
    // The start of a query into `out`: connected (ensureConnected) and given
    // a table (else rejectMissingTable(backEnd)). The lock is held.
    bool readyForQuery(const zel::data::TTable* out, const char* backEnd);
    // Whether the failure just reported means that the server session is
    // gone, while the client handle is still set. The lock is held.
    virtual bool sessionLost() { return false; }
    // After a failed statement, with the lock held: when the session is gone,
    // connects again with the stored settings. True when the statement
    // should run once more (reconnected, and no transaction was open);
    // otherwise the statement's own outcome stays in errCode/errMsg.
    bool recoverSession();
    // One attempt of a statement and, when it failed and recoverSession()
    // says so, one more; true when an attempt succeeded. The lock is held.
    template <class Attempt>
    bool withSessionRetry(Attempt attempt) {
        return attempt() || (recoverSession() && attempt());
    }

public:
    // `text` with every occurrence of `secret` replaced by "***".
    static void maskSecret(std::string& text, const std::string& secret);

protected:
    const Texts texts_;

private:
    // Runs one transaction statement; false when it failed.
    bool runControl(const char* sql);
    bool commitLocked();
};


}  // namespace db
}  // namespace zel
