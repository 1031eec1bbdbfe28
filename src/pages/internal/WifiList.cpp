/*
 * Turns a saved-networks text file into network records, and decodes escaped network names. The
 * reader opens the path, checks on the open descriptor that it is a regular file of bounded size,
 * then cuts the bytes into lines, and a small state machine collects one record per block.
 * Finished blocks gather in a local vector and reach the caller's list only after the whole file
 * was accepted, so a refusal leaves that list untouched. The helpers keep no state between calls.
 */
#include "pages/internal/WifiList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/Debug.h"

namespace {
namespace wifi_list {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The characters between `key` (which ends in a double quote) and the last
// double quote after it, at most 255; false when there is no such pair.
bool quotedValue(const std::string& line, const char* key, char (&out)[256]) {
    // In `ssid="Cafe"` the value starts at 6 and the last quote is at 10, so 4 bytes are copied.
    // Without a closing quote rfind meets the quote that ends `key`, at from - 1, and the `end <
    // from` test leaves `out` as it was. Searching from the end keeps quotes inside a name.
    const size_t at = line.find(key);
    if (at == std::string::npos) return false;
    const size_t from = at + std::strlen(key);
    const size_t end = line.rfind('"');
    if (end == std::string::npos || end < from) return false;
    const size_t n = std::min<size_t>(end - from, sizeof out - 1);
    std::memcpy(out, line.data() + from, n);
    out[n] = '\0';
    return true;
}

int32_t leadingInt(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str()) return 0;
    // strtol saturates at the ends of long, which may be wider than 32 bits, so the number is
    // clamped before it is narrowed.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

void failedToOpen() { std::fputs("Failed to open file\n", stderr); }

}  // namespace wifi_list
}  // namespace

namespace zel {
namespace pages {
namespace internal {

std::string unescape_hex_string(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Two more characters must follow the 'x'. "\x41b" gives 4 * 16 + 1 = 65, 'A', and then
        // 'b': i += 3 and the loop's own step together pass the four characters of the escape.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            const int hi = wifi_list::hexValue(text[i + 2]);
            const int lo = wifi_list::hexValue(text[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

int read_wifi_list(const std::string& path, std::vector<PageWifiTest::WifiNetwork>& networks) {
    // Opened without waiting: a FIFO at the path would block the
    // user-interface thread until something wrote to it.
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    const bool usable = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                        static_cast<unsigned long long>(st.st_size) <= kMaxWifiListFile;
    FILE* f = usable ? ::fdopen(fd, "rb") : nullptr;
    if (!f) {
        // Once fdopen succeeds, fclose closes the descriptor too; here no stream owns it, so it is
        // closed directly.
        if (fd >= 0) {
            ::close(fd);
            ZLOG(2, "Wi-Fi list: %s is no file of at most %zu bytes; not read", path.c_str(), kMaxWifiListFile);
        }
        wifi_list::failedToOpen();
        return -1;
    }
    std::vector<PageWifiTest::WifiNetwork> found;
    PageWifiTest::WifiNetwork record{};
    bool inBlock = false;
    std::string line;
    size_t total = 0;
    int c = 0;
    auto takeLine = [&] {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) return;
        line.erase(0, start);
        if (line.find("network={") != std::string::npos) {
            // An opening line met inside an unfinished block drops that block, and no field of it
            // leaks into the next record.
            record = PageWifiTest::WifiNetwork{};
            inBlock = true;
            return;
        }
        if (!inBlock) return;
        // A line such as `scan_ssid=1` lands here too, but it lacks `ssid="`, so quotedValue
        // changes nothing.
        if (line.find("ssid=") != std::string::npos) {
            wifi_list::quotedValue(line, "ssid=\"", record.ssid);
        } else if (line.find("psk=") != std::string::npos) {
            wifi_list::quotedValue(line, "psk=\"", record.psk);
        } else if (const size_t d = line.find("disabled="); d != std::string::npos) {
            record.disabled = wifi_list::leadingInt(line.substr(d + std::strlen("disabled=")));
        } else if (line.find('}') != std::string::npos) {
            // A brace ends the block only on a line without the keys tested above, so one inside a
            // quoted name does not close it.
            found.push_back(record);
            inBlock = false;
        }
    };
    // The file may grow while it is read: the bound holds for what is read.
    while ((c = std::fgetc(f)) != EOF && total++ <= kMaxWifiListFile) {
        if (c == '\n') {
            takeLine();
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    std::fclose(f);
    // A file of exactly the limit leaves total equal to it; a single byte more is counted and
    // discards all blocks found.
    if (total > kMaxWifiListFile) {
        wifi_list::failedToOpen();
        return -1;
    }
    // The last line may lack its newline; after a final newline `line` is empty and this does
    // nothing.
    takeLine();
    networks.insert(networks.end(), found.begin(), found.end());
    return 0;
}

bool check_ssid_in_list(const std::string& ssid, const std::vector<PageWifiTest::WifiNetwork>& networks) {
    return std::any_of(networks.begin(), networks.end(),
                       [&](const PageWifiTest::WifiNetwork& n) { return ssid == n.ssid; });
}

}  // namespace internal
}  // namespace pages
}  // namespace zel
