#pragma once
// Where the device's fixed folders live. On the panel "/vendor" (removable
// disks), "/customer", "/misc", "/sys", "/dev" and "/etc" (the time zone)
// are the real folders; tests and the desktop build point them into a
// folder of their own so that nothing reads or writes the host's system
// folders.
#include <string>

namespace zel {
namespace util {
namespace internal {

// `path` with the root put in front when it starts with one of the device
// folders ("/vendor", "/customer", "/misc", "/sys", "/dev", "/etc", as a
// whole path component); any other path, and every path while the root is
// empty, unchanged.
std::string devicePath(const std::string& path);

// The root, "" by default (the panel's own folders). A trailing "/" is
// dropped. Returns the previous root.
std::string setDeviceRoot(const std::string& root);
std::string deviceRoot();

}  // namespace internal
}  // namespace util
}  // namespace zel
