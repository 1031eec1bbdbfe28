#pragma once
// Log lines are one line each: texts from outside (names, paths, settings,
// received data) must not break a line or forge another.
#include <string>

namespace zel {
namespace util {
namespace internal {

// `text` with control bytes written out: "\n", "\r" and "\xHH" for the
// others (DEL included); tabs and backslashes stay as they are. Bytes from 0x80 on
// (UTF-8) are kept. Line ends at the very end stay, so a message that ends
// its own line keeps doing so.
std::string escapeControls(const std::string& text);

}  // namespace internal
}  // namespace util
}  // namespace zel
