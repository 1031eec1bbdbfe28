#pragma once
// The one salted password hash of the core (yescrypt through libcrypt), used
// for user logins and the settings code alike.
#include <string>

namespace zel {
namespace util {
namespace internal {

// Whether a stored value is a well-formed hash as hashPassword makes them;
// a value that only begins like one is an older clear value.
bool isPasswordHash(const std::string& stored);

// A fresh salted hash of `password`, "" (with one ERROR line, never the
// password) when the library cannot make one.
std::string hashPassword(const std::string& password);

// Whether `password` gives `hash`, compared in constant time. A password
// holding a zero byte matches nothing: the hash would read only up to it.
bool matchesPasswordHash(const std::string& password, const std::string& hash);

}  // namespace internal
}  // namespace util
}  // namespace zel
