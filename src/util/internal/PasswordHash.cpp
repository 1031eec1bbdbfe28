#include "util/internal/PasswordHash.h"

#include <crypt.h>

#include <cstring>
#include <memory>

#include "util/Debug.h"
#include "util/internal/SameText.h"

namespace zel {
namespace util {
namespace internal {

namespace {

const char* const kHashPrefix = "$y$";

// Large (tens of kB): not on the stack.
std::unique_ptr<crypt_data> freshCryptData() {
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    return data;
}

}  // namespace

bool isPasswordHash(const std::string& stored) { return stored.compare(0, 3, kHashPrefix) == 0; }

std::string hashPassword(const std::string& password) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn(kHashPrefix, 0, nullptr, 0, salt, sizeof salt)) {
        ZLOG(3, "%s", "password: no salt for a hash");
        return std::string();
    }
    auto data = freshCryptData();
    const char* out = crypt_r(password.c_str(), salt, data.get());
    if (!out || out[0] == '*') {
        ZLOG(3, "%s", "password: hash failed");
        return std::string();
    }
    return out;
}

bool matchesPasswordHash(const std::string& password, const std::string& hash) {
    if (password.find('\0') != std::string::npos) return false;
    auto data = freshCryptData();
    const char* out = crypt_r(password.c_str(), hash.c_str(), data.get());
    return out && out[0] != '*' && sameText(out, hash);
}

}  // namespace internal
}  // namespace util
}  // namespace zel
