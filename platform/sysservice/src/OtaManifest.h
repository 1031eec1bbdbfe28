#pragma once
// What a system service checks before it reports an OTA package ready and
// again before it applies it, as docs/system-service.md asks of every
// service: the contract a real service copies. A package comes with a
// manifest, the only text the publisher signs, naming its version, its
// SHA-256 and (optionally) its size; one detached Ed25519 signature over
// the manifest's exact bytes covers all of them. Only a package whose
// manifest checks with the device's key, which is whole and matches its
// hash, and whose signed version is newer than the version the running
// image reports, may be installed. Each refusal has its own cause.
#include <string>

namespace zel {
namespace sysfake {

// Whether `candidate` is a newer version than `installed`: dot-separated
// decimal fields compared as numbers, field by field, a missing field
// counting as 0 ("2.10" is newer than "2.9", "1.0" equals "1.0.0"). A
// malformed version on either side (empty, an empty or non-digit field,
// more than 16 fields or a field of more than 18 digits) is never newer.
bool newerVersion(const std::string& candidate, const std::string& installed);
// Whether `version` is well formed in that sense.
bool wellFormedVersion(const std::string& version);

// A package's manifest: the lines "version=", "sha256=" (64 lower-case
// hexadecimal digits) and, optionally, "size=" (the package's bytes, in
// decimal), each once, nothing else.
struct OtaManifest {
    std::string version;
    std::string sha256;
    long long size = -1;  // -1: not given
};
// The manifest's text for `m` (with its size when given).
std::string manifestText(const OtaManifest& m);
// Reads a manifest's text (lines ending in LF or CRLF); false for anything
// but the lines above.
bool parseManifest(const std::string& text, OtaManifest& m);
// Checks a detached Ed25519 signature (128 hexadecimal digits) over the
// bytes of `text` with the public key `keyHex` (64 hexadecimal digits).
bool verifySignature(const std::string& text, const std::string& signatureHex, const std::string& keyHex);
// The SHA-256 of the whole of `file` in lower-case hexadecimal and its
// size; false when it is no regular file or cannot be read.
bool fileDigest(const std::string& file, std::string& sha256, long long& size);

// Why a package is refused, in the order the checks run.
enum class OtaRefusal {
    None,
    InstalledUnreadable,  // the running image's version cannot be read
    Missing,              // no package
    BadSignature,         // no manifest or signature, or it does not check with the key
    BadManifest,          // signed, but not a manifest
    Truncated,            // shorter than its signed size
    HashMismatch,         // another size or other bytes than signed
    NotNewer,             // the signed version is not newer than the installed one
};
// The text the service reports with "$otastatus" -1 in "$otamag".
const char* refusalText(OtaRefusal refusal);

// A package as the service kept it, and what it knows beside it.
struct OtaCandidate {
    std::string packageFile;  // the service's own copy
    bool haveManifest = false;
    std::string manifest;  // its exact bytes
    bool haveSignature = false;
    std::string signatureHex;
    bool haveInstalled = false;
    std::string installed;  // the running image's version
};
// Checks `c` with the device's key: OtaRefusal::None with the signed
// version in `version`, else the first cause found.
OtaRefusal checkCandidate(const OtaCandidate& c, const std::string& keyHex, std::string& version);

}  // namespace sysfake
}  // namespace zel
