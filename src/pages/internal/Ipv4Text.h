#pragma once
// Dotted-quad texts typed on the setting pages. The checks follow the
// pages' patterns (leading zeros allowed, as users type them); what is
// applied or stored is the plain decimal form, since the system's tools read
// a leading zero as octal ("010" would be 8).
#include <string>

namespace zel {
namespace pages {
namespace internal {

// Four dotted parts of one to three digits each, at most 255 (a three-digit
// part starts with 0, 1 or 2), nothing before or after.
bool isIpv4Text(const std::string& text);
// A contiguous mask written without leading zeros: 255.255.255.X,
// 255.255.X.0, 255.X.0.0 or X.0.0.0, X one of 255 254 252 248 240 224 192
// 128 0.
bool isNetmaskText(const std::string& text);
// The plain form of an accepted address ("192.168.001.010" gives
// "192.168.1.10"); empty when `text` is not one.
std::string normalIpv4(const std::string& text);

}  // namespace internal
}  // namespace pages
}  // namespace zel
