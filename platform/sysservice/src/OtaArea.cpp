#include "OtaArea.h"

#include <fcntl.h>
#include <iniparser/iniparser.h>
#include <json-c/json.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "HostStandIns.h"
#include "util/Debug.h"

namespace zel {
namespace sysfake {

namespace {

constexpr int kOutcome = -1000;  // the pending step that ends a download
constexpr auto kPace = std::chrono::milliseconds(200);
constexpr size_t kMaxSmallFile = 4096;

const char* const kBadSignature = "package signature invalid";
const char* const kBadManifest = "package manifest invalid";
const char* const kNotNewer = "package version not newer than the installed one";

// Published beside the package in the server folder.
const char* const kPackageFile = "/package.bin";
const char* const kManifestFile = "/manifest";
const char* const kManifestSigFile = "/manifest.sig";
const char* const kServedVersionFile = "/version";

constexpr size_t kMaxVersionFields = 16;
constexpr size_t kMaxFieldDigits = 18;  // fits in 64 bits

// A report of `$otastatus` (with the failure text first, so that the page
// reads it when the status arrives).
Action status(int value, const std::string& message = std::string()) {
    json_object* v = json_object_new_object();
    if (!message.empty())
        json_object_object_add(v, "$otamag", json_object_new_string_len(message.data(), static_cast<int>(message.size())));
    json_object_object_add(v, "$otastatus", json_object_new_int(value));
    const std::string text = json_object_to_json_string_ext(v, JSON_C_TO_STRING_PLAIN);
    json_object_put(v);
    return Action::state(text);
}

bool regularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool folder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A small file's bytes as they are; false when it is missing, no regular
// file or too large.
bool readSmallExact(const std::string& path, std::string& out) {
    if (!regularFile(path)) return false;
    std::ifstream in(path, std::ios::binary);
    std::string text;
    char buf[1024];
    while (in && text.size() <= kMaxSmallFile) {
        in.read(buf, sizeof buf);
        text.append(buf, static_cast<size_t>(in.gcount()));
    }
    if (!in.eof() || text.size() > kMaxSmallFile) return false;
    out = std::move(text);
    return true;
}

// A small text file without its surrounding white space.
bool readSmall(const std::string& path, std::string& out) {
    std::string text;
    if (!readSmallExact(path, text)) return false;
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    out = text.substr(b, e - b);
    return true;
}

bool fromHex(const std::string& hex, unsigned char* out, size_t size) {
    if (hex.size() != 2 * size) return false;
    size_t got = 0;
    return sodium_hex2bin(out, size, hex.data(), hex.size(), nullptr, &got, nullptr) == 0 && got == size;
}

// The fields of a version; false for a malformed one.
bool versionFields(const std::string& v, std::vector<unsigned long long>& out) {
    out.clear();
    size_t from = 0;
    for (;;) {
        const size_t dot = v.find('.', from);
        const std::string field = v.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        if (field.empty() || field.size() > kMaxFieldDigits || out.size() == kMaxVersionFields) return false;
        for (char c : field)
            if (c < '0' || c > '9') return false;
        out.push_back(std::stoull(field));
        if (dot == std::string::npos) return true;
        from = dot + 1;
    }
}

// Writes `from` to `to` (mode 0600) under a temporary name and renames it
// into place.
bool copyPrivate(const std::string& from, const std::string& to) {
    if (!regularFile(from)) return false;  // a FIFO would block the service
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    const std::string tmp = to + ".part";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, 0600) == 0;
    char buf[64 * 1024];
    while (ok && in) {
        in.read(buf, sizeof buf);
        const std::streamsize n = in.gcount();
        for (std::streamsize done = 0; ok && done < n;) {
            const ssize_t w = ::write(fd, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
    }
    ok = ok && in.eof() && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(tmp.c_str(), to.c_str()) == 0) return true;
    ::unlink(tmp.c_str());
    return false;
}

bool writeText(const std::string& path, const std::string& text) {
    const std::string tmp = path + ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text << "\n";
        if (!out.flush()) return false;
    }
    return ::rename(tmp.c_str(), path.c_str()) == 0;
}

struct Settings {
    bool read = false;
    std::string enable, server;
};

Settings readSettings(const std::string& root) {
    Settings s;
    const std::string path = root + OtaArea::kSettings;
    if (!regularFile(path)) return s;
    dictionary* d = iniparser_load(path.c_str());
    if (!d) return s;
    s.read = true;
    s.enable = iniparser_getstring(d, "ota:enable", "");
    s.server = iniparser_getstring(d, "ota:server", "");
    iniparser_freedict(d);
    return s;
}

// The server folder under the root; empty when the setting names none.
std::string serverFolder(const std::string& root, const std::string& server) {
    if (server.empty() || server[0] != '/' || server.find("/..") != std::string::npos) return std::string();
    const std::string path = root + server;
    return folder(path) ? path : std::string();
}

}  // namespace

bool newerVersion(const std::string& candidate, const std::string& installed) {
    std::vector<unsigned long long> a, b;
    if (!versionFields(candidate, a)) return false;
    if (installed.empty()) return true;
    if (!versionFields(installed, b)) return false;
    for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
        const unsigned long long x = i < a.size() ? a[i] : 0;
        const unsigned long long y = i < b.size() ? b[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

std::string manifestText(const OtaManifest& m) { return "version=" + m.version + "\nsha256=" + m.sha256 + "\n"; }

bool parseManifest(const std::string& text, OtaManifest& m) {
    OtaManifest got;
    bool haveVersion = false, haveHash = false;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "version" && !haveVersion) {
            haveVersion = true;
            got.version = value;
        } else if (key == "sha256" && !haveHash) {
            haveHash = true;
            got.sha256 = value;
        } else {
            return false;
        }
    }
    if (!haveVersion || !haveHash || got.sha256.size() != 2 * crypto_hash_sha256_BYTES) return false;
    for (char c : got.sha256)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    std::vector<unsigned long long> fields;
    if (!versionFields(got.version, fields)) return false;
    m = got;
    return true;
}

bool verifySignature(const std::string& text, const std::string& signatureHex, const std::string& keyHex) {
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    unsigned char sig[crypto_sign_BYTES];
    if (sodium_init() < 0 || !fromHex(keyHex, key, sizeof key) || !fromHex(signatureHex, sig, sizeof sig))
        return false;
    return crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(text.data()), text.size(), key) ==
           0;
}

std::string fileSha256(const std::string& file) {
    if (sodium_init() < 0 || !regularFile(file)) return std::string();
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::string();
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    char buf[64 * 1024];
    while (in) {
        in.read(buf, sizeof buf);
        const std::streamsize n = in.gcount();
        if (n > 0)
            crypto_hash_sha256_update(&state, reinterpret_cast<unsigned char*>(buf), static_cast<unsigned long long>(n));
    }
    if (!in.eof()) return std::string();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    char hex[2 * crypto_hash_sha256_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

OtaArea::OtaArea(FakeService& fake, std::string root, bool paced, std::function<void()> reboot)
    : fake_(fake), root_(std::move(root)), paced_(paced), reboot_(std::move(reboot)) {
    if (paced_) pacer_ = std::thread([this] { pace(); });
}

OtaArea::~OtaArea() { halt(); }

void OtaArea::halt() {
    {
        std::lock_guard<std::mutex> lk(mtx_);
        quit_ = true;
        pending_.clear();
    }
    cv_.notify_all();
    if (pacer_.joinable()) pacer_.join();
}

std::vector<Action> OtaArea::answer(const Request& request) {
    if (request.t == "download") {
        {
            std::lock_guard<std::mutex> lk(mtx_);
            pending_ = {20, 40, 60, 80, kOutcome};
        }
        cv_.notify_all();
        return {status(0)};
    }
    if (request.t == "cancel") {
        // Also after the end: the report of 0 leaves nothing to install.
        std::lock_guard<std::mutex> files(filesMtx_);
        {
            std::lock_guard<std::mutex> lk(mtx_);
            pending_.clear();
            verifiedVersion_.clear();
        }
        dropCopy();
        return {status(0)};
    }
    if (request.t == "upgrade") return upgrade();
    if (request.t == "config") return checkConfig();
    ZLOG(2, "fake system service: OTA request \"%.32s\" is unknown; ignored", request.t.c_str());
    return {};
}

bool OtaArea::step() {
    int next;
    {
        std::lock_guard<std::mutex> lk(mtx_);
        if (pending_.empty()) return false;
        next = pending_.front();
        pending_.pop_front();
    }
    const std::vector<Action> actions = next == kOutcome ? finishDownload() : std::vector<Action>{status(next)};
    for (const Action& a : actions)
        if (a.kind() == Action::Kind::Send) fake_.push(a.packet());
    return true;
}

void OtaArea::pace() {
    std::unique_lock<std::mutex> lk(mtx_);
    while (!quit_) {
        if (pending_.empty()) {
            cv_.wait(lk, [this] { return quit_ || !pending_.empty(); });
            continue;
        }
        // A wait that ends early (a new download or halt) is looked at again.
        if (cv_.wait_for(lk, kPace, [this] { return quit_; })) break;
        lk.unlock();
        step();
        lk.lock();
    }
}

void OtaArea::dropCopy() {
    for (const char* f : {kCopy, kCopyManifest, kCopyManifestSig}) ::unlink((root_ + f).c_str());
}

std::vector<Action> OtaArea::checkCopy(const std::string& key, std::string& version) {
    std::string manifest, signature, installed;
    if (!readSmallExact(root_ + kCopyManifest, manifest) || !readSmall(root_ + kCopyManifestSig, signature) ||
        !verifySignature(manifest, signature, key)) {
        ZLOG(2, "%s", "fake system service: OTA manifest unsigned or not signed by the device key; refused");
        return {status(-1, kBadSignature)};
    }
    OtaManifest m;
    if (!parseManifest(manifest, m)) {
        ZLOG(2, "%s", "fake system service: OTA manifest signed but malformed; refused");
        return {status(-1, kBadManifest)};
    }
    if (fileSha256(root_ + kCopy) != m.sha256) {
        ZLOG(2, "%s", "fake system service: OTA package does not match its signed manifest; refused");
        return {status(-1, kBadSignature)};
    }
    readSmall(root_ + kInstalled, installed);
    // The signed version decides, never what the server claims: an older
    // package, validly signed, must not come back as an update.
    if (!newerVersion(m.version, installed)) {
        ZLOG(2, "fake system service: OTA package version %.32s is not newer than the installed %.32s; refused",
             m.version.c_str(), installed.c_str());
        return {status(-1, kNotNewer)};
    }
    version = m.version;
    return {};
}

std::vector<Action> OtaArea::finishDownload() {
    std::lock_guard<std::mutex> files(filesMtx_);
    const Settings settings = readSettings(root_);
    const std::string server = serverFolder(root_, settings.server);
    std::string key;
    if (server.empty() || !readSmall(root_ + kPublicKey, key) || key.size() != 2 * crypto_sign_PUBLICKEYBYTES) {
        ZLOG(2, "%s", "fake system service: OTA server folder or device key missing or malformed");
        return {status(-2)};
    }
    // What the server offers decides only whether there is anything to
    // fetch; the signed manifest decides what is installed.
    std::string served, installed;
    readSmall(server + kServedVersionFile, served);
    readSmall(root_ + kInstalled, installed);
    if (!newerVersion(served, installed)) return {status(300)};
    {
        std::lock_guard<std::mutex> lk(mtx_);
        verifiedVersion_.clear();
    }
    dropCopy();
    if (!copyPrivate(server + kPackageFile, root_ + kCopy) || !copyPrivate(server + kManifestFile, root_ + kCopyManifest) ||
        !copyPrivate(server + kManifestSigFile, root_ + kCopyManifestSig)) {
        dropCopy();
        ZLOG(2, "%s", "fake system service: OTA package, manifest or signature missing; nothing kept");
        return {status(-1, kBadSignature)};
    }
    std::string version;
    std::vector<Action> refused = checkCopy(key, version);
    if (!refused.empty()) {
        dropCopy();
        return refused;
    }
    std::lock_guard<std::mutex> lk(mtx_);
    verifiedVersion_ = version;
    return {status(100)};
}

std::vector<Action> OtaArea::upgrade() {
    std::lock_guard<std::mutex> files(filesMtx_);
    std::string verified;
    {
        std::lock_guard<std::mutex> lk(mtx_);
        verified = verifiedVersion_;
    }
    if (verified.empty()) return {status(-1, "no verified package to install")};
    std::string key, version;
    std::vector<Action> refused;
    if (!readSmall(root_ + kPublicKey, key))
        refused = {status(-1, kBadSignature)};
    else
        refused = checkCopy(key, version);
    if (refused.empty() && version != verified) refused = {status(-1, kBadSignature)};
    if (!refused.empty()) {
        ZLOG(2, "%s", "fake system service: no verified OTA package to apply; nothing applied");
        dropCopy();
        std::lock_guard<std::mutex> lk(mtx_);
        verifiedVersion_.clear();
        return refused;
    }
    if (!writeText(root_ + kInstalled, version)) return {status(-1, "the package could not be applied")};
    dropCopy();
    {
        std::lock_guard<std::mutex> lk(mtx_);
        verifiedVersion_.clear();
    }
    reboot_();
    return {status(0)};
}

std::vector<Action> OtaArea::checkConfig() {
    const Settings settings = readSettings(root_);
    if (settings.enable == "1" && serverFolder(root_, settings.server).empty()) return {status(-2)};
    return {};
}

bool publishOtaPackage(const std::string& folder, const std::string& package, const std::string& version,
                       const unsigned char* secretKey, const std::string& served) {
    if (sodium_init() < 0 || !secretKey) return false;
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(package.data()), package.size());
    char hash[2 * crypto_hash_sha256_BYTES + 1];
    sodium_bin2hex(hash, sizeof hash, digest, sizeof digest);
    const std::string manifest = manifestText(OtaManifest{version, hash});
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size(),
                         secretKey);
    char sigHex[2 * crypto_sign_BYTES + 1];
    sodium_bin2hex(sigHex, sizeof sigHex, sig, sizeof sig);
    auto write = [](const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        return static_cast<bool>(out.flush());
    };
    return write(folder + kPackageFile, package) && write(folder + kManifestFile, manifest) &&
           write(folder + kManifestSigFile, std::string(sigHex) + "\n") &&
           write(folder + kServedVersionFile, (served.empty() ? version : served) + "\n");
}

// ---- the area's part of the service ---------------------------------------

void FakeService::serveOta(bool paced) {
    std::lock_guard<std::mutex> lk(ctlMtx_);
    if (ota_) return;
    // The restart is the stand-ins' whether they are installed or not: the
    // process's own platform would restart the machine on a device build.
    ota_ = std::make_unique<OtaArea>(*this, root_, paced, [this] { standIns_->reboot(); });
    OtaArea* area = ota_.get();
    handle("OTA", "", [area](const Request& r) { return area->answer(r); });
}

bool FakeService::stepOta() { return ota_ && ota_->step(); }

}  // namespace sysfake
}  // namespace zel
