// The alarm views of EventHelper: the paged views a table or label widget
// shows, built over the event-log files, cached by the alarm manager under an
// identifier made of the binding's parameters.
#include <string>
#include <vector>

#include "base/internal/Wiring.h"
#include "db/IDatabase.h"
#include "op/EventHelper.h"
#include "op/EventMgr.h"
#include "op/internal/EventTxn.h"
#include "op/internal/EventViewText.h"
#include "op/internal/IEventLogManager.h"
#include "type/TTableView.h"
#include "util/DateUtil.h"
#include "util/Debug.h"
#include "util/StringUtil.h"
#include "widgets/ZELWidget.h"
#include "widgets/ZELWidgetTypes.h"

namespace zel {
namespace op {

using base::internal::Wiring;

// "1" (current) or "0", then _text1_text2_a_b_c_d.
std::string createViewId(bool current, int a, int b, int c, const std::string& text1, const std::string& text2,
                         int d) {
    return std::string(current ? "1" : "0") + "_" + text1 + "_" + text2 + "_" + std::to_string(a) + "_" +
           std::to_string(b) + "_" + std::to_string(c) + "_" + std::to_string(d);
}

// The date-time text (19 characters) of the start or end of a date given as
// digits (yyyy .. yyyymmddhhmmss); missing parts take the first or last value.
std::string formatDate(const std::string& text, bool start) {
    std::string year = "2024", month = start ? "01" : "12", day = start ? "01" : "31";
    std::string hour = start ? "00" : "23", minute = start ? "00" : "59", second = start ? "00" : "59";
    const size_t n = text.size();
    if (n > 3) year = text.substr(0, 4);
    if (n > 5) {
        month = text.substr(4, 2);
        if (!start) {
            const int m = util::StringUtil::safeStoi(month);
            const int y = util::StringUtil::safeStoi(year);
            day = (m == 4 || m == 6 || m == 9 || m == 11) ? "30" : m == 2 ? (y % 4 == 0 ? "29" : "28") : "31";
        }
    }
    if (n > 7) day = text.substr(6, 2);
    if (n > 9) hour = text.substr(8, 2);
    if (n > 11) minute = text.substr(10, 2);
    if (n > 13) second = text.substr(12, 2);
    return year + "-" + month + "-" + day + " " + hour + ":" + minute + ":" + second;
}

namespace {

const char* const kCurrentFields = "EID,ENAME,ACCE,ACCT,LTIME,UNME,MEMO,EXT1";
const char* const kCurrentTmpFields = "EID,ENAME,ACCE,ACCT,LTIME,UNME,MEMO,EXT1,EXT2,MS";
const char* const kActiveOnly = " AND (EXT1 IS NULL OR EXT1='')";

// Empty, or digits of length 4, 6, 8, 10, 12 or 14: what may be placed into
// a view's filter.
bool isViewDate(const std::string& date) {
    if (date.empty()) return true;
    const size_t n = date.size();
    if (n < 4 || n > 14 || n % 2) return false;
    for (char c : date)
        if (c < '0' || c > '9') return false;
    return true;
}

// What keeps the views of bindings with different page sizes apart.
std::string pageSizeTag(int pageSize) { return pageSize > 0 ? "_p" + std::to_string(pageSize) : std::string(); }

std::string viewToday() { return std::to_string(util::DateUtil::today()); }

struct ViewSpec {
    std::string table, key, label, fields;
};

// The cached view of `id`, or a new one over the connection of `date` made
// and cached; empty without a connection.
std::shared_ptr<data::TTableView> cachedView(EventMgr* mgr, const std::string& id, const std::string& date,
                                             bool autoCreate, const ViewSpec& spec, bool desc,
                                             const std::string& where) {
    if (!mgr) return nullptr;
    {
        std::lock_guard<std::mutex> lk(mgr->viewsMutex());
        auto it = mgr->mapTableView.find(id);
        if (it != mgr->mapTableView.end()) return it->second;
    }
    // The cache mutex of the event log comes before any connection's lock.
    db::IDatabase* db = internal::alarmConnection(date, autoCreate);
    if (!db) {
        ZLOG(1, "%s", "[zel info]dbevent is null.");
        return nullptr;
    }
    auto view = std::make_shared<data::TTableView>(id, spec.table, spec.key, spec.label, db, spec.fields, desc, where);
    std::lock_guard<std::mutex> lk(mgr->viewsMutex());
    // Another binding may have made it meanwhile: the cached one wins.
    auto inserted = mgr->mapTableView.emplace(id, view);
    return inserted.first->second;
}

ViewSpec currentOrHistory(bool current, bool raw) {
    if (current)
        return raw ? ViewSpec{"S_WARNING_V_TMP", "MS", "MS", kCurrentTmpFields}
                   : ViewSpec{"S_WARNING_V", "EID", "EID", kCurrentFields};
    return raw ? ViewSpec{"S_EVENTLOG", "LID", "LTIME", ""} : ViewSpec{"S_EVENTLOG_V", "LID", "LTIME", ""};
}

// The page size a widget shows its view with: a table's own, 255 rows for a
// label (a banner).
int bindingPageSize(ZELWidget* widget) {
    return widget->widgetType() == WidgetType::Table ? Wiring::tablePageSize(widget) : 255;
}

// Binds `view` and gives it the widget's page size.
void attachView(EventMgr* mgr, ZELWidget* widget, const std::shared_ptr<data::TTableView>& view) {
    // A new view is empty, and a cached one nobody listened to was not
    // loaded at the changes since (it may still list an alarm that has ended
    // meanwhile): it is loaded before the widget shows it. The refresher's
    // next pass draws it too, as after an alarm change.
    const bool unwatched = view->changed.connectionCount() == 0;
    widget->bindData(std::static_pointer_cast<IVariable>(view));
    mgr->dataChanged.store(true, std::memory_order_seq_cst);
    const int size = bindingPageSize(widget);
    // A new page size loads the view itself; otherwise an unwatched one is
    // loaded here.
    const bool resized = size > 0 && size != view->getPageSize();
    if (size > 0) view->setPageSize(size);
    if (unwatched && !resized) view->drawData(true);
}

bool bindableWidget(ZELWidget* widget) {
    if (!widget) return false;
    const uint8_t type = widget->widgetType();
    return type == WidgetType::Table || type == WidgetType::Label;
}

// bind1 without queueing: true when a view was bound.
bool bindOnce(EventMgr* mgr, ZELWidget* widget, bool current, int cls, int level, const std::string& date,
              int extra, bool autoCreate, bool desc) {
    const std::string day = date.empty() ? viewToday() : date;
    const int size = bindingPageSize(widget);
    std::shared_ptr<data::TTableView> view =
        EventHelper::isByDay()
            ? EventHelper::getTV1(mgr, current, cls, level, day, extra, autoCreate, desc, size)
            : EventHelper::getTV2(mgr, current, cls, level, day, day, extra, autoCreate, desc, size);
    if (!view) return false;
    attachView(mgr, widget, view);
    return true;
}

}  // namespace

bool EventHelper::bind1(EventMgr* mgr, ZELWidget* widget, bool current, int cls, int level, const std::string& date,
                        int extra, bool autoCreate, bool desc) {
    if (!bindableWidget(widget) || !mgr) return false;
    if (!isViewDate(date)) {
        ZLOG(2, "alarm view refused: [%s] is not a date of digits", date.c_str());
        return false;
    }
    if (bindOnce(mgr, widget, current, cls, level, date, extra, autoCreate, desc)) return true;
    ZLOG(1, "%s", "EventMgr::bind tableview fail###########################################");
    std::shared_ptr<bool> alive = widget->aliveToken();
    mgr->queueRetry([mgr, widget, alive, current, cls, level, date, extra, autoCreate, desc] {
        // A widget deleted meanwhile has nothing to bind any more.
        if (!alive || !*alive) return true;
        if (bindOnce(mgr, widget, current, cls, level, date, extra, autoCreate, desc)) return true;
        ZLOG(1, "%s", "EventMgr::bind tableview fail###########################################");
        return false;
    });
    return false;
}

bool EventHelper::bind2(EventMgr* mgr, ZELWidget* widget, bool current, int firstCls, int lastCls, int levelMask,
                        const std::string& fromDate, const std::string& toDate, int extra, bool autoCreate,
                        bool desc) {
    if (!bindableWidget(widget) || !mgr) return false;
    if (!isViewDate(fromDate) || !isViewDate(toDate)) {
        ZLOG(2, "alarm view refused: [%s]..[%s] are not dates of digits", fromDate.c_str(), toDate.c_str());
        return false;
    }
    const std::string from = fromDate.empty() ? viewToday() : fromDate;
    const std::string to = toDate.empty() ? viewToday() : toDate;
    const int size = bindingPageSize(widget);
    std::shared_ptr<data::TTableView> view =
        isByDay() ? getTV1A(mgr, current, firstCls, lastCls, levelMask, from, extra, autoCreate, desc, size)
                  : getTV2A(mgr, current, firstCls, lastCls, levelMask, from, to, extra, autoCreate, desc, size);
    if (!view) {
        ZLOG(1, "%s", "[zel info]EventMgr::bind2 tableview fail.");
        return false;
    }
    attachView(mgr, widget, view);
    return true;
}

std::shared_ptr<data::TTableView> EventHelper::getTV1(EventMgr* mgr, bool current, int cls, int level,
                                                      const std::string& date, int extra, bool autoCreate,
                                                      bool desc, int pageSize) {
    if (!isViewDate(date)) return nullptr;
    const std::string id = createViewId(current, cls, cls, level, date, date, extra) + pageSizeTag(pageSize);
    std::string where = " CLSS = " + std::to_string(cls) + " AND WLVL = " + std::to_string(level);
    if (current && !EventMgr::isShowUnwarn) where += kActiveOnly;
    return cachedView(mgr, id, date, autoCreate, currentOrHistory(current, false), desc, where);
}

std::shared_ptr<data::TTableView> EventHelper::getTV1A(EventMgr* mgr, bool current, int firstCls, int lastCls,
                                                       int levelMask, const std::string& date, int extra,
                                                       bool autoCreate, bool desc, int pageSize) {
    if (!isViewDate(date)) return nullptr;
    // "_m": a level mask is not a level; a bind view must not serve it.
    const std::string id =
        createViewId(current, firstCls, lastCls, levelMask, date, date, extra) + "_m" + pageSizeTag(pageSize);
    std::string where = " CLSS >= " + std::to_string(firstCls) + " AND CLSS <= " + std::to_string(lastCls);
    std::vector<std::string> levels;
    for (int l = 0; l < 4; ++l)
        if (levelMask & (1 << l)) levels.push_back("WLVL=" + std::to_string(l));
    if (!levels.empty()) where += " AND (" + util::StringUtil::join(levels, " OR ") + ")";
    if (current && !EventMgr::isShowUnwarn) where += kActiveOnly;
    return cachedView(mgr, id, date, autoCreate, currentOrHistory(current, false), desc, where);
}

std::shared_ptr<data::TTableView> EventHelper::getTV2(EventMgr* mgr, bool current, int cls, int level,
                                                      const std::string& fromDate, const std::string& toDate,
                                                      int extra, bool autoCreate, bool desc, int pageSize) {
    if (!isViewDate(fromDate) || !isViewDate(toDate)) return nullptr;
    const std::string id = createViewId(current, cls, cls, level, fromDate, toDate, extra) + pageSizeTag(pageSize);
    std::string where = "CLSS = " + std::to_string(cls) + " AND WLVL = " + std::to_string(level);
    if (fromDate != "99999999")
        where += " AND LTIME >= '" + formatDate(fromDate, true) + "' AND LTIME <= '" + formatDate(toDate, false) + "'";
    if (current && !EventMgr::isShowUnwarn) where += kActiveOnly;
    return cachedView(mgr, id, "", autoCreate, currentOrHistory(current, false), desc, where);
}

std::shared_ptr<data::TTableView> EventHelper::getTV2A(EventMgr* mgr, bool current, int firstCls, int lastCls,
                                                       int levelMask, const std::string& fromDate,
                                                       const std::string& toDate, int extra, bool autoCreate,
                                                       bool desc, int pageSize) {
    if (!isViewDate(fromDate) || !isViewDate(toDate)) return nullptr;
    const std::string id =
        createViewId(current, firstCls, lastCls, levelMask, fromDate, toDate, extra) + "_m" + pageSizeTag(pageSize);
    std::vector<std::string> terms;
    if (!(firstCls == 0 && lastCls == 99))
        terms.push_back(" ( CLSS >= " + std::to_string(firstCls) + " AND CLSS <= " + std::to_string(lastCls) + ") ");
    std::vector<std::string> levels;
    for (int l = 0; l < 4; ++l)
        if (levelMask & (1 << l)) levels.push_back(std::to_string(l));
    if (!levels.empty() && levels.size() < 4)
        terms.push_back(" ( WLVL IN (" + util::StringUtil::join(levels, ",") + ")) ");
    if (current) {
        if (!EventMgr::isShowUnwarn) terms.push_back("(EXT1 IS NULL OR EXT1='')");
    } else if (fromDate.empty() || fromDate[0] != '9') {
        const int64_t start = util::DateUtil::getMsTimeStamp2(formatDate(fromDate, true), true);
        const int64_t end = util::DateUtil::getMsTimeStamp2(formatDate(toDate, false), false);
        terms.push_back(" ( LTIME >= " + std::to_string(start) + " AND LTIME <= " + std::to_string(end) + ") ");
    }
    return cachedView(mgr, id, "", autoCreate, currentOrHistory(current, true), desc,
                      util::StringUtil::join(terms, " AND "));
}

}  // namespace op
}  // namespace zel
