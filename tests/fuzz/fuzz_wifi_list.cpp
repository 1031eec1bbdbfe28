// Network names and saved-networks files: any bytes decode without reading
// past the text, and any file reads into complete records only.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "pages/internal/WifiList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string decoded = zel::pages::internal::unescape_hex_string(text);
    ZEL_FUZZ_CHECK(decoded.size() <= text.size());

    static const std::string path = zel_fuzz::scratchFolder("wifi") + "/networks.conf";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ZEL_FUZZ_CHECK(fd >= 0);
    const bool written = ::write(fd, data, size) == static_cast<ssize_t>(size);
    ::close(fd);
    if (written) {
        std::vector<PageWifiTest::WifiNetwork> nets;
        const int rc = zel::pages::internal::read_wifi_list(path, nets);
        ZEL_FUZZ_CHECK(rc == 0);
        ZEL_FUZZ_CHECK(nets.size() <= size / 10);  // "network={" and "}" per record
        for (const auto& n : nets) {
            ZEL_FUZZ_CHECK(std::memchr(n.ssid, 0, sizeof n.ssid) != nullptr);
            ZEL_FUZZ_CHECK(std::memchr(n.psk, 0, sizeof n.psk) != nullptr);
        }
    }
    return 0;
}
