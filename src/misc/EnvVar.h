#pragma once
// The persistent key/value environment store: settings of the system pages
// (switches, addresses, the settings password) and of the backlight, kept
// across restarts.
#include <string>

namespace zel {
namespace misc {

class EnvVar {
public:
    // True when `key` is stored; its value is then in `value`. A missing key
    // (or an unreadable store) gives false and leaves `value` untouched.
    static bool readVar(std::string const& key, std::string& value);
    // Stores the pair; true once it is safely on disk. An empty key gives
    // false.
    static bool writeVar(std::string const& key, std::string const& value);
};

}  // namespace misc
}  // namespace zel
