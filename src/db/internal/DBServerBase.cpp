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

bool DBServerBase::readyForQuery(const zel::data::TTable* out, const char* backEnd) {
    if (!ensureConnected()) return false;
    if (out) return true;
    rejectMissingTable(backEnd);
    return false;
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

void DBServerBase::maskSecret(std::string& text, const std::string& secret) {
    if (secret.empty()) return;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
        text.replace(at, secret.size(), "***");
}

bool DBServerBase::recoverSession() {
    if (!getDb() || !sessionLost()) return false;
    const int code = errCode;
    std::string msg = errMsg;
    const bool wasInTransaction = inTransaction;
    std::string shown = msg;
    maskSecret(shown, password);
    // One log line: libpq's texts run over several.
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
    for (char& c : shown)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    ZLOG(2, "database kind %d: the server session is gone (%s), connecting again%s", getDBType(), shown.c_str(),
         wasInTransaction ? "; the open transaction is lost" : "");
    // Connecting closes the old handle first, which also ends the open
    // transaction and its hold on the connection.
    const bool connected = connect(host, user, password, database, port);
    if (connected && !wasInTransaction) return true;
    setResult(code, msg);
    return false;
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
    if (inTransaction && texts_.begin) holdForTransaction();
}

bool DBServerBase::commitLocked() {
    if (!inTransaction) return true;
    // Run while the transaction still counts as open, so that a lost
    // session is not answered by a commit on a new one. A commit that fails
    // ends the transaction on the server all the same (its work is undone),
    // so there is nothing left to roll back.
    const bool ok = runControl(texts_.commit);
    inTransaction = false;
    releaseTransactionHold();
    return ok;
}

void DBServerBase::commit_transaction() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    commitLocked();
}

void DBServerBase::rollback_transaction() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!inTransaction) return;
    runControl(texts_.rollback);
    inTransaction = false;
    releaseTransactionHold();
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
    releaseTransactionHold();
    return true;
}

bool DBServerBase::isConnectionAlive() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return getDb() != nullptr;
}

}  // namespace db
}  // namespace zel
