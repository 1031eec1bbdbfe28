#pragma once
// The default database (./data/default.db), opened through the registry on
// first use.
#include "db/DBMgr.h"

namespace zel {
namespace db {
namespace internal {

inline IDatabase* defaultDb() { return DBMgr::getdb("", 0, "", 3306, "", "", ""); }

}  // namespace internal
}  // namespace db
}  // namespace zel
