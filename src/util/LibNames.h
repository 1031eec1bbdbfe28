#pragma once
// Linux file names of the optional run-time libraries. Each entry lists the
// files tried in order; the first that loads wins.
#include <string>

namespace zel {
namespace util {
namespace libnames {

inline constexpr const char* kSqlite[] = {"libsqlite3.so.0"};
inline constexpr const char* kMysql[] = {"libmariadb.so.3", "libmysqlclient.so.21"};
inline constexpr const char* kPq[] = {"libpq.so.5"};
inline constexpr const char* kOdbc[] = {"libodbc.so.2"};
// Debian 12 ships the 0.14 reply layout: no dval, no RESP3 types.
inline constexpr const char* kHiredis[] = {"libhiredis.so.0.14"};
inline constexpr const char* kCurl[] = {"libcurl.so.4"};
inline constexpr const char* kAssets[] = {"libzel_assets.so"};

// A driver called `name` lives in "lib" + name + ".so"; it is only ever
// opened by absolute path from the plug-in folder.
inline std::string driverPluginFile(const std::string& name) { return "lib" + name + ".so"; }
inline std::string driverFactorySymbol(const std::string& name) { return "lib" + name + "_loadDriver"; }

}  // namespace libnames
}  // namespace util
}  // namespace zel
