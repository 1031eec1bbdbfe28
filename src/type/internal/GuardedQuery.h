#pragma once
// A query of a table variable that never lets the back end's error through.
// The PostgreSQL back end raises zel::Error for a statement that returns no
// rows (a dropped table, a bad filter); a view or recipe reloading from a
// queued slot must show an empty result instead of ending the process.
#include <string>

namespace zel {
namespace db {
class IDatabase;
}
namespace data {
class TTable;
namespace internal {

// Runs `sql` on `db` into `out`. False when the back end raised its error:
// `out` is left as the back end left it (untouched), `error` holds the
// connection's error text and one ERR line names `who`. True otherwise,
// `error` emptied (back ends that do not raise report through their own
// fields as before).
bool guardedQuery(db::IDatabase* db, const std::string& sql, TTable* out, std::string& error, const char* who,
                  const std::string& name);

}  // namespace internal
}  // namespace data
}  // namespace zel
