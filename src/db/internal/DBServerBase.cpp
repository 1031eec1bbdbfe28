#include "db/internal/DBServerBase.h"

#include "util/Debug.h"
#include "util/Error.h"

namespace zel {
namespace db {

bool DBServerBase::ensureConnected() {
    checkConnection();
    if (getDb()) return true;
    setResult(-1, texts_.notConnected);
    return false;
}

void DBServerBase::rejectMissingTable(const char* backEnd) {
    setResult(kNoTable, "no result table");
    ZLOG(2, "%s: query without a result table", backEnd);
}

bool DBServerBase::execute(std::list<std::string>& sqls) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!ensureConnected()) return false;
    if (sqls.empty()) {
        setResult(-2, texts_.emptyList);
        return false;
    }
    begin_transaction();
    // Without a transaction the statements would commit one by one and a
    // failure could not undo the earlier ones.
    if (!inTransaction) return false;
    for (const std::string& sql : sqls) {
        bool ok = false;
        try {
            ok = execute(sql);
        } catch (const zel::Error& e) {
            // A back end whose statements may raise: the list still only
            // reports through its result.
            setResult(e.code(), errMsg);
        }
        if (!ok) {
            // Report the failing statement, not the rollback.
            const int code = errCode;
            const std::string msg = errMsg;
            rollback_transaction();
            setResult(code, msg);
            return false;
        }
    }
    return commitLocked();
}

bool DBServerBase::runControl(const char* sql) {
    if (!sql) return true;
    return execute(std::string(sql));
}

void DBServerBase::begin_transaction() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (inTransaction) return;
    // A begin that did not reach the server opens nothing: the next
    // begin_transaction must try again.
    inTransaction = runControl(texts_.begin);
}

bool DBServerBase::commitLocked() {
    if (!inTransaction) return true;
    // A commit that fails ends the transaction on the server all the same
    // (its work is undone), so there is nothing left to roll back.
    inTransaction = false;
    return runControl(texts_.commit);
}

void DBServerBase::commit_transaction() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    commitLocked();
}

void DBServerBase::rollback_transaction() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!inTransaction) return;
    inTransaction = false;
    runControl(texts_.rollback);
}

zel::data::TTable DBServerBase::query(std::string sql) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    zel::data::TTable local("", "", "");
    query(sql, &local);
    return local;
}

bool DBServerBase::close() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    releaseHandle();
    inTransaction = false;
    return true;
}

bool DBServerBase::isConnectionAlive() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return getDb() != nullptr;
}

}  // namespace db
}  // namespace zel
