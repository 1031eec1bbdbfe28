#pragma once
// The Wi-Fi list page's text helpers: the service's escaped network names
// and the device's saved-networks file (blocks of a wpa_supplicant
// configuration). Not installed; the page, its tests and the fuzz target
// call them directly.
#include <cstddef>
#include <string>
#include <vector>

#include "pages/PageWifiTest.h"

namespace zel {
namespace pages {
namespace internal {

// The largest saved-networks file read; a larger one is refused like one
// that cannot be opened.
constexpr size_t kMaxWifiListFile = 1024 * 1024;

// "\xHH" (either case) becomes the byte 0xHH; everything else, a lone
// backslash and a cut-off escape at the end included, is copied.
std::string unescape_hex_string(const std::string& text);

// Appends the complete network blocks of the file at `path` to `networks`,
// in file order; 0, or -1 with "Failed to open file" on standard error when
// the file cannot be opened or is larger than kMaxWifiListFile (`networks`
// unchanged then).
int read_wifi_list(const std::string& path, std::vector<PageWifiTest::WifiNetwork>& networks);

// True when an entry's name equals `ssid` exactly.
bool check_ssid_in_list(const std::string& ssid, const std::vector<PageWifiTest::WifiNetwork>& networks);

}  // namespace internal
}  // namespace pages
}  // namespace zel
