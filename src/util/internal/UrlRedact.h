#pragma once
// Log lines never carry the credentials or tokens of a URL.
#include <string>

namespace zel {
namespace util {
namespace internal {

// `text` with, in every URL it holds ("scheme://" up to the next white
// space), the user part before the host ("user:password@" or "user@") shown
// as "***@" and every query value as "***". Nothing else changes; a text
// without "://" comes back as it is.
std::string redactUrl(const std::string& text);

}  // namespace internal
}  // namespace util
}  // namespace zel
