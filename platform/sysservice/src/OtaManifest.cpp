/*
 * Decides whether a package may be installed. checkCandidate() ties the other functions together:
 * it verifies the signature over the manifest's raw text, then parses that text, then hashes the
 * package and compares versions, so no value is used from a manifest that fails the key. The
 * functions share no state of their own, and parsing, hashing and the final check hand out results
 * only on success. manifestText() produces the form that parseManifest() reads, which keeps
 * publisher and checker in step.
 */
#include "OtaManifest.h"

#include <sodium.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace zel {
namespace sysfake {

namespace {

constexpr size_t kMaxVersionFields = 16;
constexpr size_t kMaxFieldDigits = 18;  // fits in 64 bits

// The length limit keeps std::stoull and std::stoll from throwing on the result: eighteen nines
// are still below the signed 64-bit maximum of about 9.2 * 10^18.
bool digits(const std::string& s) {
    if (s.empty() || s.size() > kMaxFieldDigits) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The fields of a version; false for a malformed one.
bool versionFields(const std::string& v, std::vector<unsigned long long>& out) {
    out.clear();
    size_t from = 0;
    // For "2.10" the first turn takes "2" and moves past the dot, the second finds no further dot,
    // takes "10" and returns true. A trailing dot, as in "1.", leaves an empty last field, which
    // digits() refuses.
    for (;;) {
        const size_t dot = v.find('.', from);
        const std::string field = v.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        // The count is tested before the push, so sixteen fields pass and a seventeenth is
        // refused.
        if (!digits(field) || out.size() == kMaxVersionFields) return false;
        out.push_back(std::stoull(field));
        if (dot == std::string::npos) return true;
        from = dot + 1;
    }
}

bool fromHex(const std::string& hex, unsigned char* out, size_t size) {
    if (hex.size() != 2 * size) return false;
    size_t got = 0;
    // With no characters to ignore and no end pointer, sodium accepts the text only if all of it
    // is hexadecimal; separators such as colons make it fail.
    return sodium_hex2bin(out, size, hex.data(), hex.size(), nullptr, &got, nullptr) == 0 && got == size;
}

std::string toHex(const unsigned char* bytes, size_t size) {
    // sodium also writes a closing zero byte, so 32 bytes need 65 characters; pop_back() then
    // leaves the 64 digits.
    std::string hex(2 * size + 1, '\0');
    sodium_bin2hex(&hex[0], hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

}  // namespace

bool wellFormedVersion(const std::string& version) {
    std::vector<unsigned long long> fields;
    return versionFields(version, fields);
}

bool newerVersion(const std::string& candidate, const std::string& installed) {
    std::vector<unsigned long long> a, b;
    if (!versionFields(candidate, a) || !versionFields(installed, b)) return false;
    // The first differing field decides. For "1.2.1" against "1.2" the third turn compares 1 with
    // a filled-in 0 and returns true; versions equal in every field are not newer.
    for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
        const unsigned long long x = i < a.size() ? a[i] : 0;
        const unsigned long long y = i < b.size() ? b[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

std::string manifestText(const OtaManifest& m) {
    std::string text = "version=" + m.version + "\nsha256=" + m.sha256 + "\n";
    if (m.size >= 0) text += "size=" + std::to_string(m.size) + "\n";
    return text;
}

// Values are collected in got and copied to m at the end, so a refused text leaves the caller's
// manifest unchanged.
bool parseManifest(const std::string& text, OtaManifest& m) {
    OtaManifest got;
    bool haveVersion = false, haveHash = false, haveSize = false;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The first "=" splits the line. An empty line has none, so a blank line anywhere refuses
        // the whole manifest.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        // The have flags make a repeated key fall through to the last branch, which refuses it, as
        // it does an unknown key or a size that is not plain digits.
        if (key == "version" && !haveVersion) {
            haveVersion = true;
            got.version = value;
        } else if (key == "sha256" && !haveHash) {
            haveHash = true;
            got.sha256 = value;
        } else if (key == "size" && !haveSize && digits(value)) {
            haveSize = true;
            got.size = std::stoll(value);
        } else {
            return false;
        }
    }
    if (!haveVersion || !haveHash || got.sha256.size() != 2 * crypto_hash_sha256_BYTES) return false;
    // Upper case is refused because the hash is later compared as text with the lower-case output
    // of toHex().
    for (char c : got.sha256)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    if (!wellFormedVersion(got.version)) return false;
    m = got;
    return true;
}

bool verifySignature(const std::string& text, const std::string& signatureHex, const std::string& keyHex) {
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    unsigned char sig[crypto_sign_BYTES];
    // sodium_init() may be called repeatedly, since it returns 1 when already done; only a
    // negative result is a failure.
    if (sodium_init() < 0 || !fromHex(keyHex, key, sizeof key) || !fromHex(signatureHex, sig, sizeof sig))
        return false;
    return crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(text.data()), text.size(), key) ==
           0;
}

bool fileDigest(const std::string& file, std::string& sha256, long long& size) {
    struct stat st {};
    if (sodium_init() < 0 || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    long long total = 0;
    char buf[64 * 1024];
    while (in) {
        in.read(buf, sizeof buf);
        const std::streamsize n = in.gcount();
        // A file whose size is a multiple of 64 KiB ends with a read of nothing: 131072 bytes give
        // two full blocks and then an empty one that meets the end.
        if (n > 0) {
            crypto_hash_sha256_update(&state, reinterpret_cast<unsigned char*>(buf), static_cast<unsigned long long>(n));
            total += n;
        }
    }
    // A loop that stopped for a reason other than the end of the file has hashed only a part, so
    // no digest is given out.
    if (!in.eof()) return false;
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    sha256 = toHex(digest, sizeof digest);
    size = total;
    return true;
}

const char* refusalText(OtaRefusal refusal) {
    switch (refusal) {
        case OtaRefusal::None: return "";
        case OtaRefusal::InstalledUnreadable: return "installed version cannot be read";
        case OtaRefusal::Missing: return "package missing";
        case OtaRefusal::BadSignature: return "package signature invalid";
        case OtaRefusal::BadManifest: return "package manifest invalid";
        case OtaRefusal::Truncated: return "package truncated";
        case OtaRefusal::HashMismatch: return "package does not match its signed hash";
        case OtaRefusal::NotNewer: return "package version not newer than the installed one";
    }
    return "package refused";
}

OtaRefusal checkCandidate(const OtaCandidate& c, const std::string& keyHex, std::string& version) {
    // Without the running image's version nothing can be told newer: an
    // older package, validly signed, must not come back as an update.
    if (!c.haveInstalled || !wellFormedVersion(c.installed)) return OtaRefusal::InstalledUnreadable;
    std::string sha256;
    long long size = 0;
    struct stat st {};
    // Testing for the package before the signature lets an empty download be reported as missing
    // instead of as badly signed.
    if (::stat(c.packageFile.c_str(), &st) != 0) return OtaRefusal::Missing;
    if (!c.haveManifest || !c.haveSignature || !verifySignature(c.manifest, c.signatureHex, keyHex))
        return OtaRefusal::BadSignature;
    OtaManifest m;
    if (!parseManifest(c.manifest, m)) return OtaRefusal::BadManifest;
    if (!fileDigest(c.packageFile, sha256, size)) return OtaRefusal::Missing;
    // With a signed size of 1000, a file of 900 bytes is truncated and one of 1100 is a mismatch.
    // Without a signed size, a short file shows only through its hash.
    if (m.size >= 0 && size < m.size) return OtaRefusal::Truncated;
    if ((m.size >= 0 && size != m.size) || sha256 != m.sha256) return OtaRefusal::HashMismatch;
    // The signed version decides, never what the server claims.
    if (!newerVersion(m.version, c.installed)) return OtaRefusal::NotNewer;
    version = m.version;
    return OtaRefusal::None;
}

}  // namespace sysfake
}  // namespace zel
