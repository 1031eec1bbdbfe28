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
constexpr size_t kHashLetters = 43;    // 256 bits in the hash's base 64

// Large (tens of kB): not on the stack.
std::unique_ptr<crypt_data> freshCryptData() {
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    return data;
}

// The letters of the hash's own base-64 form.
bool hashLetters(const std::string& s, size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i) {
        const char c = s[i];
        if (!(c == '.' || c == '/' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

}  // namespace

bool isPasswordHash(const std::string& stored) {
    // "$y$" parameters "$" salt "$" 43 letters of hash: anything else that
    // begins with "$y$" is a clear value an earlier version stored.
    if (stored.size() >= CRYPT_OUTPUT_SIZE || stored.compare(0, 3, kHashPrefix) != 0) return false;
    const size_t params = 3;
    const size_t salt = stored.find('$', params);
    if (salt == std::string::npos) return false;
    const size_t hash = stored.find('$', salt + 1);
    if (hash == std::string::npos || stored.size() - hash - 1 != kHashLetters) return false;
    return hashLetters(stored, params, salt) && hashLetters(stored, salt + 1, hash) &&
           hashLetters(stored, hash + 1, stored.size());
}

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
