#pragma once
// The paged table view (type code 6): one page of a database table or view,
// held as the rows and columns of a table variable, so every widget that
// shows a table shows a view too. The view builds its statements from a
// table name, an optional field list and filter, the key column (the order)
// and the paging state; each reload counts the records and loads the page at
// the current index.
//
// Page size, page index and page count can be bound to variables: the view
// follows changes of the first two (queued to its own looper) and writes all
// three back, so a pager and a table widget stay in step.
//
// Threads: a refresher thread may reload the view while the user-interface
// thread navigates and reads it. Reloads are exclusive (an overlapping one
// returns at once and the running one loads again with its paging state
// before publishing); the page is read into a table of its own and swapped in
// under the table's lock, so a reader sees the old page or the new one,
// never a half-built one. The paging state has its own lock; neither lock is
// held while a statement runs or a variable is written.
//
// Statement texts are compared by the table widget's export and by tests:
// keep their blanks as they are.
#include <mutex>
#include <string>
#include <vector>

#include "type/TTable.h"

namespace zel {
namespace db {
class IDatabase;
}

namespace data {

class TTableView : public TTable {
public:
    // Shared placeholder that the sampling manager binds to a widget in place
    // of a sample table that does not exist; null until it makes one.
    static TTableView* blankTable;

    // `db` null: the default database. Page index 0, page size 50, page and
    // record counts -1. Loads nothing yet: nobody listens.
    TTableView(std::string const& name, std::string const& tblName, std::string const& key,
               std::string const& label, db::IDatabase* db, std::string const& fields, bool desc,
               std::string const& where);
    // Disconnects from the bound variables and closes the database unless a
    // transaction is open on it (the connection stays registered).
    ~TTableView() override;

    uint8_t type() const override { return 6; }
    // Records of the last count (-1 before the first); size() is the rows of
    // the page held.
    int getRecordCnt() override;

    int getPageIndex();
    int getPageSize();
    int getPageCnt();

    // Follow `var` (queued to this view's looper) and write the page size /
    // index into it. Null is ignored; the variable bound last is the one
    // written, an earlier one stays connected (until disBindAll).
    void bindPageSize(IVariable* var);
    void bindPageIndex(IVariable* var);
    // Written with the page count at every count.
    void bindPageCnt(IVariable* var);
    // Stops following every page-size and page-index variable bound (their
    // pending calls are dropped) and forgets the page-count and record-count
    // variables. The first two are still written by setPageSize/navigation.
    void disBindAll();
    // Takes another connection (closing the current one unless a transaction
    // is open on it); nothing is reloaded. Null or the current one: nothing.
    void resetDB(db::IDatabase* db);
    // The connection the view reads now (null: none).
    db::IDatabase* getDB();

    // Closes the view's connection unless a transaction is open on it; the
    // connection opens itself again at its next use.
    void close();

    // Reloads (with notification) when `n` differs, then writes the page-size
    // variable. The index is not rescaled.
    void setPageSize(int n);
    // Reloads without notification.
    void enDesc(bool desc);
    // New table and filter ("NULL" keeps the filter), then a count; the rows
    // held stay until the next reload. Both are SQL fragments from project
    // settings or core code; a filter built from user input must escape its
    // literals.
    void refine(std::string const& tblName, std::string const& where);
    // While no filter is set, count the records in `tblName` instead of the
    // view's table: for a view with exactly one row per row of that table
    // (a numbering view), whose own count would compute every row. ""
    // counts the view's table again.
    void setCountTable(std::string const& tblName);

    // Page navigation: counts first when nothing was counted yet, moves the
    // index (never below 0), reloads without notification, then emits the
    // change signal whatever the notify bit and writes the page-index
    // variable. Nothing when the page size is 0 or less.
    void navFirst();
    void navNext();
    void navBack();
    void navLast();

    // The SELECT of the view, with " LIMIT n OFFSET m" when `withLimit` and
    // paging applies; the export of all records passes false.
    std::string combineSql(bool withLimit);
    // Counts the records; clamps the page index to the last page and writes
    // the bound variables.
    void internalCalc();
    // Reloads the page; nothing when nobody listens. A call while another
    // thread's reload runs returns at once and that reload loads once more,
    // with the newest paging state, before it publishes (and then notifies).
    // A statement that fails shows an empty page and keeps its error text
    // (lastError). `notifyAfter`: notify() at the end.
    void drawData(bool notifyAfter);
    // The error text of the count or page statement that failed last; empty
    // after a count that succeeded.
    std::string lastError();

    // Slots of the bound variables; a change this view sent itself is
    // ignored.
    void onPageSizeChanged(ZelObject* sender, IVariable* var);
    void onPageIndexChanged(ZelObject* sender, IVariable* var);

private:
    struct State;
    // A variable whose change signal reaches one of the slots.
    struct Followed {
        IVariable* var;
        bool pageSize;  // onPageSizeChanged, else onPageIndexChanged
    };
    void unfollow(const std::vector<Followed>& followed);
    State snapshot();
    // Writes `value` into `var` as decimal text (null: nothing).
    static void writeNumber(IVariable* var, int value);
    // The change signal, also while the notify bit is off.
    void emitAlways();
    // Navigation: `step` is added to the index; `toEnd` -1 goes to the first
    // page, +1 to the last.
    void navigate(int step, int toEnd);
    // Closes `db` unless a transaction holds it.
    static void closeIfIdle(db::IDatabase* db);
    // Counts, then reads the page at the index into `page`; false when the
    // view has no database, table name or key column.
    bool loadPage(TTable& page);

    mutable std::mutex viewMtx_;  // guards every field below
    db::IDatabase* db_ = nullptr;
    std::string tblName_;
    std::string countTbl_;
    std::string fields_;
    std::string where_;
    bool desc_ = false;
    int pageIndex_ = 0;
    int pageSize_ = 50;
    int pageCnt_ = -1;
    int records_ = -1;
    IVariable* pageSizeVar_ = nullptr;
    IVariable* pageIndexVar_ = nullptr;
    IVariable* pageCntVar_ = nullptr;
    // Every variable connected to a slot, so that none is left pointing at
    // a destroyed view.
    std::vector<Followed> followed_;
    std::string lastError_;

    // The reload in progress and whether a request came meanwhile.
    std::mutex reloadMtx_;
    bool reloading_ = false;
    bool reloadAgain_ = false;
};

}  // namespace data
}  // namespace zel
