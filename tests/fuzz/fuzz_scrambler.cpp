// The stored-password scrambler: every password without the key byte comes
// back with every companion; any stored text unscrambles without harm.
#include "fuzz/FuzzSupport.h"
#include "util/Encrypt.h"

using namespace zel::util;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char key = static_cast<char>(data[0]);
    const auto f = zel_fuzz::fields(data + 1, size - 1, 3);
    Decrypt(f[0], f[2], key);
    Decrypt(f[0], "@" + f[2], key);
    const std::string stored = Encrypt(f[0], f[1], key);
    if (key == '\0' || key == '\x1E' || key == '\x1F') {
        ZEL_FUZZ_CHECK(stored.empty());  // reserved by the scheme
        return 0;
    }
    ZEL_FUZZ_CHECK(!stored.empty() && stored[0] == '@');
    const std::string back = Decrypt(f[0], stored, key);
    const std::size_t cut = f[1].find(key);
    ZEL_FUZZ_CHECK(back == f[1].substr(0, cut));
    return 0;
}
