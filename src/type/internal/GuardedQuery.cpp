#include "type/internal/GuardedQuery.h"

#include <exception>
#include <mutex>

#include "db/IDatabase.h"
#include "type/TTable.h"
#include "util/Debug.h"
#include "util/Error.h"

namespace zel {
namespace data {
namespace internal {

bool guardedQuery(db::IDatabase* db, const std::string& sql, TTable* out, std::string& error, const char* who,
                  const std::string& name) {
    // The error text is read under the connection's lock, before another
    // thread's statement replaces it.
    std::lock_guard<std::recursive_mutex> connection(db->connectionLock());
    try {
        db->query(sql, out);
        error.clear();
        return true;
    } catch (const zel::Error& e) {
        error = db->errMsg.empty() ? "status " + std::to_string(e.code()) : db->errMsg;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unknown error";
    }
    // libpq's texts end with a newline.
    while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
    ZLOG(3, "%s [%s]: statement failed, showing nothing: %s", who, name.c_str(), error.c_str());
    return false;
}

}  // namespace internal
}  // namespace data
}  // namespace zel
