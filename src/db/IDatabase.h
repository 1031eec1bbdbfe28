#pragma once
// One connection to a database, whatever its kind. Every database access of
// the core goes through this class; DBMgr creates, caches and owns the
// connections. The data members are public because other subsystems read
// `inTransaction`, `errCode` and `errMsg` directly; their order and the order
// of the virtual operations below are part of the exported interface.
//
// Results: a statement reports by its bool result and by `errCode`/`errMsg`,
// which each back end fills with its own codes and texts (-1: no connection,
// -2: an empty statement list).
//
// Locking: every connection has one recursive lock. Each statement holds it
// from start to end, reconnection included, so a connection can be shared by
// several threads. An explicit transaction holds it for the thread that
// began it, from begin_transaction to commit_transaction,
// rollback_transaction or close(): statements of other threads on the
// connection wait until the transaction ends, so a rollback never undoes
// their work. Keep transactions short (one batch), and end them on the
// thread that began them. DBMgr never takes a connection's lock while it
// holds its registry lock (DBMgr::release aside), so code holding a
// connection's lock may call DBMgr.
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "type/TTable.h"

namespace zel {
namespace db {

class IDatabase {
public:
    // Outcome of the last operation (written under the connection's lock).
    int32_t errCode = 0;
    std::string errMsg;
    // Milliseconds; set through setTimeout().
    int32_t connectTimeout = 0;
    int32_t rwTimeout = 0;
    // Set by begin_transaction, cleared by commit/rollback and by close().
    bool inTransaction = false;
    // Name and kind of the latest DBMgr::getdb that returned this connection.
    std::string name;
    uint8_t kind = 0;
    // Connection parameters, used again when the connection reopens.
    std::string host;  // the file path for SQLite
    int32_t port = 0;
    std::string user;
    std::string password;
    std::string database;

    IDatabase() = default;
    IDatabase(const IDatabase&) = delete;
    IDatabase& operator=(const IDatabase&) = delete;
    virtual ~IDatabase() = default;

    virtual bool connect(std::string host, std::string user, std::string password,
                         std::string database, int port) = 0;
    virtual bool insert(std::string sql) = 0;
    // One statement.
    virtual bool execute(std::string sql) = 0;
    // The statements in order inside one transaction.
    virtual bool execute(std::list<std::string>& sqls) = 0;
    // The result rows in a table without name, key or label column.
    virtual zel::data::TTable query(std::string sql) = 0;
    // Fills `out` with the result rows, all columns text.
    virtual void query(std::string sql, zel::data::TTable* out) = 0;
    // Releases the client handle; the object and its parameters stay and the
    // next statement reconnects. Always true.
    virtual bool close() = 0;
    // The raw client handle, null when not connected.
    virtual void* getDb() = 0;
    virtual void* getStatement(std::string sql) = 0;
    virtual void closeStatment() = 0;
    virtual void begin_transaction() = 0;
    virtual void commit_transaction() = 0;
    virtual void rollback_transaction() = 0;
    // 0 SQLite, 1 MySQL, 2 PostgreSQL, 3 ODBC, 4 Redis.
    virtual uint8_t getDBType() = 0;
    virtual void setTimeout(int connectMs, int readWriteMs) {
        connectTimeout = connectMs;
        rwTimeout = readWriteMs;
    }
    virtual bool isConnectionAlive() { return true; }
    // Reconnects with the stored parameters when the connection is not
    // alive; the outcome is left in errCode/errMsg.
    virtual void checkConnection() {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (!isConnectionAlive()) connect(host, user, password, database, port);
    }
    // A value as a statement parameter takes it.
    struct BoundView {
        enum Kind : uint8_t { kNull, kText, kInteger } kind = kNull;
        int64_t integer = 0;
        std::string_view text;
    };
    // One value bound to a statement parameter: SQL NULL (the default, or
    // std::nullopt), a text, or an integer (BoundValue::integer).
    class BoundValue {
    public:
        BoundValue() = default;
        BoundValue(std::nullopt_t) {}
        BoundValue(std::string text) : kind_(BoundView::kText), text_(std::move(text)) {}
        BoundValue(const char* text) : kind_(BoundView::kText), text_(text) {}
        static BoundValue integer(int64_t value) {
            BoundValue v;
            v.kind_ = BoundView::kInteger;
            v.integer_ = value;
            return v;
        }
        // The text of a text value; empty for the others.
        const std::string& text() const { return text_; }
        BoundView view() const { return BoundView{kind_, integer_, text_}; }

    private:
        BoundView::Kind kind_ = BoundView::kNull;
        int64_t integer_ = 0;
        std::string text_;
    };
    // One row of values for executeRows.
    using BoundRow = std::vector<BoundValue>;
    // Rows of `width` values each, added one value after another: one block
    // of values and one of text for a whole batch, where a vector of
    // BoundRow takes a block for each row and each longer text.
    class BoundRows {
    public:
        explicit BoundRows(size_t width = 0) : width_(width) {}
        void reserve(size_t rows, size_t textBytes) {
            slots_.reserve(rows * width_);
            text_.reserve(textBytes);
        }
        void addNull() { slots_.emplace_back(); }
        void addInteger(int64_t value) { slots_.push_back(Slot{value, 0, BoundView::kInteger}); }
        void addText(std::string_view text) {
            slots_.push_back(Slot{static_cast<int64_t>(text_.size()), text.size(), BoundView::kText});
            text_.append(text);
        }
        // The integer at `index` becomes its decimal text.
        void integerToText(size_t index) {
            Slot& slot = slots_[index];
            if (slot.kind != BoundView::kInteger) return;
            const std::string digits = std::to_string(slot.integer);
            slot = Slot{static_cast<int64_t>(text_.size()), digits.size(), BoundView::kText};
            text_.append(digits);
        }
        // No rows, `width` values a row from now on; the space stays.
        void clear(size_t width) {
            width_ = width;
            slots_.clear();
            text_.clear();
        }
        size_t capacityBytes() const { return slots_.capacity() * sizeof(Slot) + text_.capacity(); }
        size_t width() const { return width_; }
        size_t rows() const { return width_ ? slots_.size() / width_ : 0; }
        // Value `index` in the order added (row * width + column).
        BoundView view(size_t index) const {
            const Slot& slot = slots_[index];
            if (slot.kind != BoundView::kText) return BoundView{slot.kind, slot.integer, {}};
            return BoundView{slot.kind, 0, std::string_view(text_).substr(static_cast<size_t>(slot.integer), slot.length)};
        }

    private:
        struct Slot {
            // The integer, or where a text starts in text_.
            int64_t integer = 0;
            size_t length = 0;
            BoundView::Kind kind = BoundView::kNull;
        };
        size_t width_;
        std::vector<Slot> slots_;
        std::string text_;
    };
    // Runs the one statement `sql`, prepared once, for each row, its
    // parameters bound to the row's values in order (parameters the row has
    // no value for are NULL). All rows form one unit that holds the
    // connection's lock from start to end: in a transaction of its own, or,
    // inside a transaction already open, in a savepoint that leaves that
    // transaction open. The first failing row undoes every row of the call;
    // false then, with errCode/errMsg of the failure. No rows: true.
    // Back ends without it answer false with errCode -3.
    virtual bool executeRows(const std::string& sql, const std::vector<BoundRow>& rows) {
        (void)sql;
        (void)rows;
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        errCode = -3;
        errMsg = "bound rows not supported";
        return false;
    }
    // The same for rows laid out one after another.
    virtual bool executeRows(const std::string& sql, const BoundRows& rows) {
        std::vector<BoundRow> split(rows.rows());
        for (size_t i = 0; i < rows.rows() * rows.width(); ++i) {
            const BoundView v = rows.view(i);
            split[i / rows.width()].push_back(v.kind == BoundView::kInteger ? BoundValue::integer(v.integer)
                                              : v.kind == BoundView::kText  ? BoundValue(std::string(v.text))
                                                                             : BoundValue());
        }
        return executeRows(sql, split);
    }

    // The connection's lock. A caller may hold it to make several statements
    // one unit that no other thread's statement interleaves with.
    std::recursive_mutex& connectionLock() { return mutex_; }

protected:
    // The transaction's hold: one more level of the lock, taken by the
    // thread that began the transaction and given back when it ends. Both
    // are called with the lock held.
    void holdForTransaction() {
        if (transactionHold_) return;
        mutex_.lock();
        transactionHold_ = true;
    }
    void releaseTransactionHold() {
        if (!transactionHold_) return;
        transactionHold_ = false;
        mutex_.unlock();
    }

    std::recursive_mutex mutex_;

private:
    bool transactionHold_ = false;  // under mutex_
};

}  // namespace db
}  // namespace zel
