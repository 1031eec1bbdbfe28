#include "type/TTableView.h"

#include <cstdio>
#include <string>

#include "base/internal/Wiring.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "type/internal/GuardedQuery.h"
#include "type/internal/SqlName.h"
#include "util/Debug.h"
#include "util/StringUtil.h"

namespace zel {
namespace data {

using internal::sqlName;
using util::StringUtil;
using ViewLock = std::lock_guard<std::mutex>;

TTableView* TTableView::blankTable = nullptr;

namespace {

// Names the event helpers rely on: the warning view reads its rows from a
// scratch table that the event manager refills, and counts its records there
// too (its filters name columns the definitions table lacks); the event log
// is always in time order.
const char* const kWarningView = "S_WARNING_V";
const char* const kWarningRows = "S_WARNING_V_TMP";
const char* const kWarningCount = "S_WARNING_V_TMP";
const char* const kEventLog = "S_EVENTLOG";
const char* const kEventLogOrder = "LTIME";

class PagedViewFactory final : public base::internal::IPagedViewFactory {
public:
    IVariable* make(const std::string& name, const std::string& tblName, const std::string& key,
                    const std::string& label, const std::string& fields) override {
        return new TTableView(name, tblName, key, label, nullptr, fields, false, "");
    }
};

// Installed while the library loads, so the variable manager can make views
// from the first variable on. Never freed: a lookup may come while the
// process exits. The pointer stays reachable from here even while a test has
// swapped another factory in.
PagedViewFactory* const g_factory = new PagedViewFactory();
const bool g_installed = [] {
    base::internal::Wiring::installPagedViewFactory(g_factory);
    return true;
}();

}  // namespace

struct TTableView::State {
    db::IDatabase* db = nullptr;
    std::string tbl;
    std::string fields;
    std::string where;
    std::string key;
    bool desc = false;
    int pageIndex = 0;
    int pageSize = 0;
};

TTableView::TTableView(std::string const& name, std::string const& tblName, std::string const& key,
                       std::string const& label, db::IDatabase* db, std::string const& fields, bool desc,
                       std::string const& where)
    : TTable(name, key, label), tblName_(tblName), fields_(fields), where_(where), desc_(desc) {
    (void)g_installed;
    db_ = db ? db : db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    if (!db_) ZLOG(2, "view [%s]: no database, the view stays empty", name.c_str());
    // Nothing to load yet: nobody listens to a view that was just made.
}

TTableView::~TTableView() {
    std::vector<Followed> followed;
    db::IDatabase* db = nullptr;
    {
        ViewLock lk(viewMtx_);
        followed.swap(followed_);
        db = db_;
    }
    unfollow(followed);
    closeIfIdle(db);
}

int TTableView::getRecordCnt() {
    ViewLock lk(viewMtx_);
    return records_;
}

int TTableView::getPageIndex() {
    ViewLock lk(viewMtx_);
    return pageIndex_;
}

int TTableView::getPageSize() {
    ViewLock lk(viewMtx_);
    return pageSize_;
}

int TTableView::getPageCnt() {
    ViewLock lk(viewMtx_);
    return pageCnt_;
}

// ------------------------------------------------------------------ binding

void TTableView::bindPageSize(IVariable* var) {
    if (!var) return;
    // Connected first, remembered after: the connection refuses a duplicate.
    const bool connected = var->changed.connect(this, &TTableView::onPageSizeChanged, CONNECT_QUEUED);
    ViewLock lk(viewMtx_);
    pageSizeVar_ = var;
    if (connected) followed_.push_back({var, true});
}

void TTableView::bindPageIndex(IVariable* var) {
    if (!var) return;
    const bool connected = var->changed.connect(this, &TTableView::onPageIndexChanged, CONNECT_QUEUED);
    ViewLock lk(viewMtx_);
    pageIndexVar_ = var;
    if (connected) followed_.push_back({var, false});
}

void TTableView::bindPageCnt(IVariable* var) {
    if (!var) return;
    ViewLock lk(viewMtx_);
    pageCntVar_ = var;
}

void TTableView::unfollow(const std::vector<Followed>& followed) {
    for (const Followed& f : followed) {
        if (f.pageSize)
            f.var->changed.disconnect(this, &TTableView::onPageSizeChanged);
        else
            f.var->changed.disconnect(this, &TTableView::onPageIndexChanged);
    }
}

void TTableView::disBindAll() {
    std::vector<Followed> followed;
    {
        ViewLock lk(viewMtx_);
        followed.swap(followed_);
        pageCntVar_ = nullptr;
    }
    unfollow(followed);
    std::lock_guard<std::recursive_mutex> lk(tableMutex());
    recordCnt_ = nullptr;
}

void TTableView::closeIfIdle(db::IDatabase* db) {
    if (!db) return;
    // The event log keeps a transaction open on its connection for a while;
    // closing it here would end that transaction under its owner's feet.
    std::lock_guard<std::recursive_mutex> lk(db->connectionLock());
    if (db->inTransaction) return;
    db->close();
}

void TTableView::resetDB(db::IDatabase* db) {
    db::IDatabase* old = nullptr;
    {
        ViewLock lk(viewMtx_);
        if (!db || db == db_) return;
        old = db_;
        db_ = db;
    }
    closeIfIdle(old);
}

void TTableView::close() {
    db::IDatabase* db = nullptr;
    {
        ViewLock lk(viewMtx_);
        db = db_;
    }
    closeIfIdle(db);
}

db::IDatabase* TTableView::getDB() {
    ViewLock lk(viewMtx_);
    return db_;
}

// ------------------------------------------------------------- paging state

void TTableView::writeNumber(IVariable* var, int value) {
    if (var) var->set(std::to_string(value));
}

void TTableView::emitAlways() {
    if (!emitChange(nullptr)) changed.emit(nullptr, this);
}

TTableView::State TTableView::snapshot() {
    State s;
    {
        ViewLock lk(viewMtx_);
        s.db = db_;
        s.tbl = tblName_;
        s.fields = fields_;
        s.where = where_;
        s.desc = desc_;
        s.pageIndex = pageIndex_;
        s.pageSize = pageSize_;
    }
    std::lock_guard<std::recursive_mutex> lk(tableMutex());
    s.key = key_;
    return s;
}

void TTableView::setPageSize(int n) {
    bool differs = false;
    {
        ViewLock lk(viewMtx_);
        differs = n != pageSize_;
        pageSize_ = n;
    }
    if (differs) drawData(true);
    IVariable* var = nullptr;
    int size = 0;
    {
        ViewLock lk(viewMtx_);
        var = pageSizeVar_;
        size = pageSize_;
    }
    writeNumber(var, size);
}

void TTableView::enDesc(bool desc) {
    {
        ViewLock lk(viewMtx_);
        desc_ = desc;
    }
    drawData(false);
}

void TTableView::refine(std::string const& tblName, std::string const& where) {
    {
        ViewLock lk(viewMtx_);
        tblName_ = tblName;
        if (where != "NULL") where_ = where;
    }
    internalCalc();
}

void TTableView::setCountTable(std::string const& tblName) {
    ViewLock lk(viewMtx_);
    countTbl_ = tblName;
}

// ------------------------------------------------------------------- count

void TTableView::internalCalc() {
    db::IDatabase* db = nullptr;
    std::string tbl, where;
    {
        ViewLock lk(viewMtx_);
        db = db_;
        tbl = tblName_;
        where = where_;
        if (!tbl.empty() && where.empty() && !countTbl_.empty()) tbl = countTbl_;
    }
    if (!db || tbl.empty()) return;
    std::string sql = "SELECT count(*) AS C1 FROM " + (tbl == kWarningView ? std::string(kWarningCount) : sqlName(tbl));
    if (!where.empty()) sql += " WHERE " + where;
    // A failed count leaves the result empty: 0 records.
    TTable count("", "", "");
    std::string error;
    const bool counted = internal::guardedQuery(db, sql, &count, error, "view", getName());
    const int records = StringUtil::safeStoi(count.getValue(0, 0));

    IVariable* indexVar = nullptr;
    IVariable* cntVar = nullptr;
    bool paged = false, clamped = false;
    int index = 0, pages = 0;
    {
        ViewLock lk(viewMtx_);
        lastError_ = counted ? std::string() : error;
        records_ = records;
        if (pageSize_ > 0) {
            paged = true;
            pageCnt_ = records / pageSize_ + (records % pageSize_ ? 1 : 0);
            if (pageIndex_ >= pageCnt_) {
                pageIndex_ = pageCnt_ > 0 ? pageCnt_ - 1 : 0;
                clamped = true;
            }
            index = pageIndex_;
            pages = pageCnt_;
            indexVar = pageIndexVar_;
            cntVar = pageCntVar_;
        }
    }
    if (clamped) writeNumber(indexVar, index);
    if (paged) writeNumber(cntVar, pages);
    IVariable* recordVar = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lk(tableMutex());
        recordVar = recordCnt_;
    }
    writeNumber(recordVar, records);
}

// ------------------------------------------------------------------ reload

void TTableView::drawData(bool notifyAfter) {
    // A view nobody shows costs no query.
    if (changed.connectionCount() == 0) return;
    {
        // One reload at a time. A request that finds one running leaves it
        // the work: the running reload loads once more, with the paging
        // state this request set, before it publishes anything.
        std::lock_guard<std::mutex> lk(reloadMtx_);
        if (reloading_) {
            reloadAgain_ = true;
            return;
        }
        reloading_ = true;
        busy_.store(true);
    }
    bool folded = false;
    for (;;) {
        // Built aside and swapped in, so readers on other threads never see
        // a page half loaded.
        TTable page("", "", "");
        const bool loaded = loadPage(page);
        std::lock_guard<std::mutex> lk(reloadMtx_);
        if (reloadAgain_) {
            reloadAgain_ = false;
            folded = true;
            continue;
        }
        if (loaded) swapContent(page);
        reloading_ = false;
        busy_.store(false);
        break;
    }
    // A folded request's caller returned before this page was in place:
    // its receivers hear of it now.
    if (notifyAfter || folded) notify();
}

bool TTableView::loadPage(TTable& page) {
    State s = snapshot();
    if (!s.db || s.tbl.empty() || s.key.empty()) return false;
    internalCalc();
    {
        ViewLock lk(viewMtx_);
        s.pageIndex = pageIndex_;
        s.pageSize = pageSize_;
    }
    const std::string order = " ORDER BY " + (s.tbl == kEventLog ? std::string(kEventLogOrder) : sqlName(s.key)) +
                              (s.desc ? " DESC " : " ");
    std::string limit;
    if (s.pageIndex >= 0 && s.pageSize > 0) {
        const std::string size = std::to_string(s.pageSize);
        const std::string offset = std::to_string(static_cast<long long>(s.pageIndex) * s.pageSize);
        // The connection's own type decides: the default SQLite database
        // may have been asked for under another kind.
        switch (s.db->getDBType()) {
        case 0:
        case 1:
        case 2:
            limit = " LIMIT " + size + " OFFSET " + offset;
            break;
        case 3:
            limit = "OFFSET " + offset + " ROWS FETCH NEXT " + size + " ROWS ONLY";
            break;
        default:
            std::fputs("not support limit offset!\n", stdout);
            std::fflush(stdout);
            break;
        }
    }
    const std::string source = s.tbl == kWarningView ? std::string(kWarningRows) : sqlName(s.tbl);
    const std::string select = "SELECT " + (s.fields.empty() ? std::string("*") : s.fields) + " FROM " + source;
    const std::string where = s.where.empty() ? std::string() : " WHERE " + s.where;
    const std::string sql = select + " " + where + " " + order + " " + limit;
    // A failing statement shows an empty page: the page stays as made.
    std::string error;
    const bool ok = internal::guardedQuery(s.db, sql, &page, error, "view", getName());
    if (!ok) {
        ViewLock lk(viewMtx_);
        lastError_ = error;
    }
    return true;
}

std::string TTableView::lastError() {
    ViewLock lk(viewMtx_);
    return lastError_;
}

std::string TTableView::combineSql(bool withLimit) {
    const State s = snapshot();
    const std::string select =
        "SELECT " + (s.fields.empty() ? std::string("*") : s.fields) + " FROM " + sqlName(s.tbl);
    const std::string where = s.where.empty() ? std::string() : " WHERE " + s.where;
    const std::string order = " ORDER BY " + sqlName(s.key) + (s.desc ? " DESC" : "");
    std::string limit;
    if (withLimit && s.pageIndex >= 0 && s.pageSize > 0)
        limit = " LIMIT " + std::to_string(s.pageSize) + " OFFSET " +
                std::to_string(static_cast<long long>(s.pageIndex) * s.pageSize);
    return select + " " + where + " " + order + " " + limit;
}

// -------------------------------------------------------------- navigation

void TTableView::navigate(int step, int toEnd) {
    bool counted = false;
    {
        ViewLock lk(viewMtx_);
        if (pageSize_ <= 0) return;
        counted = pageCnt_ >= 0;
    }
    // Without a page count the last page would be -2, which loads the whole
    // table unpaged: count first.
    if (!counted) internalCalc();
    {
        ViewLock lk(viewMtx_);
        int index = 0;
        if (toEnd < 0) {
            index = 0;
        } else if (toEnd > 0) {
            index = pageCnt_ - 1;
        } else {
            index = pageIndex_ + step;
            if (index <= 0)
                index = 0;
            else if (index >= pageCnt_)
                index = pageCnt_ - 1;
        }
        // No records (or no count possible): the first page, never unpaged.
        pageIndex_ = index < 0 ? 0 : index;
    }
    drawData(false);
    emitAlways();
    IVariable* var = nullptr;
    int index = 0;
    {
        ViewLock lk(viewMtx_);
        var = pageIndexVar_;
        index = pageIndex_;
    }
    writeNumber(var, index);
}

void TTableView::navFirst() { navigate(0, -1); }
void TTableView::navNext() { navigate(1, 0); }
void TTableView::navBack() { navigate(-1, 0); }
void TTableView::navLast() { navigate(0, 1); }

// ------------------------------------------------------------------- slots

void TTableView::onPageSizeChanged(ZelObject* sender, IVariable* var) {
    if (sender == this || !var) return;
    const int n = StringUtil::safeStoi(var->toStr(0));
    bool moved = false;
    {
        ViewLock lk(viewMtx_);
        if (n <= 0 || n == pageSize_) return;
        // The first row of the page shown stays on the new page.
        const int index = static_cast<int>(static_cast<long long>(pageSize_) * pageIndex_ / n);
        moved = index != pageIndex_;
        pageIndex_ = index;
        pageSize_ = n;
    }
    drawData(true);
    IVariable* sizeVar = nullptr;
    IVariable* indexVar = nullptr;
    int size = 0, index = 0;
    {
        ViewLock lk(viewMtx_);
        sizeVar = pageSizeVar_;
        indexVar = pageIndexVar_;
        size = pageSize_;
        index = pageIndex_;
    }
    if (sizeVar) sizeVar->setWith(sender, std::to_string(size));
    // A pager bound to the index would otherwise show a page the view no
    // longer shows.
    if (moved) writeNumber(indexVar, index);
}

void TTableView::onPageIndexChanged(ZelObject* sender, IVariable* var) {
    if (sender == this || !var) return;
    const int n = StringUtil::safeStoi(var->toStr(0));
    {
        ViewLock lk(viewMtx_);
        if (n < 0 || n == pageIndex_) return;
        pageIndex_ = n;
    }
    // The count inside the reload brings an index past the end back.
    drawData(true);
}

}  // namespace data
}  // namespace zel
