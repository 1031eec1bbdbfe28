#pragma once
// Reading the kernel's IPv4 routing table text (/proc/net/route).
#include <string>

namespace zel {
namespace misc {
namespace internal {

// The gateway of the default route of interface `name` in `routeText` (the
// lowest metric wins), dotted-decimal into `out`. False, `out` untouched,
// when the interface has no default route through a gateway.
bool defaultGateway(const std::string& routeText, const std::string& name, std::string& out);

}  // namespace internal
}  // namespace misc
}  // namespace zel
