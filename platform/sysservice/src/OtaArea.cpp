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

#include "base/IDevicePlatform.h"
#include "util/Debug.h"

namespace zel {
namespace sysfake {

namespace {

constexpr int kOutcome = -1000;  // the pending step that ends a download
constexpr auto kPace = std::chrono::milliseconds(200);
constexpr size_t kMaxSmallFile = 4096;

const char* const kBadSignature = "package signature invalid";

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

// A small text file without its surrounding white space; false when it is
// missing, no regular file or too large.
bool readSmall(const std::string& path, std::string& out) {
    if (!regularFile(path)) return false;
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return false;
    if (text.size() > kMaxSmallFile) return false;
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
    if (installed.empty()) return !candidate.empty();
    auto parts = [](const std::string& v) {
        std::vector<long> out;
        std::stringstream ss(v);
        std::string item;
        while (std::getline(ss, item, '.')) out.push_back(std::strtol(item.c_str(), nullptr, 10));
        return out;
    };
    const std::vector<long> a = parts(candidate), b = parts(installed);
    for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
        const long x = i < a.size() ? a[i] : 0;
        const long y = i < b.size() ? b[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

bool verifyPackage(const std::string& file, const std::string& signatureHex, const std::string& keyHex) {
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    unsigned char sig[crypto_sign_BYTES];
    if (sodium_init() < 0 || !fromHex(keyHex, key, sizeof key) || !fromHex(signatureHex, sig, sizeof sig))
        return false;
    if (!regularFile(file)) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    crypto_sign_state state;
    crypto_sign_init(&state);
    char buf[64 * 1024];
    while (in) {
        in.read(buf, sizeof buf);
        const std::streamsize n = in.gcount();
        if (n > 0) crypto_sign_update(&state, reinterpret_cast<unsigned char*>(buf), static_cast<unsigned long long>(n));
    }
    if (!in.eof()) return false;
    return crypto_sign_final_verify(&state, sig, key) == 0;
}

OtaArea::OtaArea(FakeService& fake, std::string root, bool paced)
    : fake_(fake), root_(std::move(root)), paced_(paced) {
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
        std::lock_guard<std::mutex> lk(mtx_);
        pending_.clear();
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

std::vector<Action> OtaArea::finishDownload() {
    const Settings settings = readSettings(root_);
    const std::string server = serverFolder(root_, settings.server);
    std::string key;
    if (server.empty() || !readSmall(root_ + kPublicKey, key) || key.size() != 2 * crypto_sign_PUBLICKEYBYTES) {
        ZLOG(2, "%s", "fake system service: OTA server folder or device key missing or malformed");
        return {status(-2)};
    }
    std::string version, installed, signature;
    readSmall(server + "/version", version);
    readSmall(root_ + kInstalled, installed);
    if (!newerVersion(version, installed)) return {status(300)};
    const std::string copy = root_ + kCopy;
    {
        std::lock_guard<std::mutex> lk(mtx_);
        verifiedVersion_.clear();
    }
    const bool copied = copyPrivate(server + "/package.bin", copy);
    if (!copied || !readSmall(server + "/package.sig", signature) || !verifyPackage(copy, signature, key)) {
        ::unlink(copy.c_str());
        ZLOG(2, "%s", "fake system service: OTA package failed its signature check; deleted");
        return {status(-1, kBadSignature)};
    }
    // The signature is kept with the copy: the upgrade checks it again.
    if (!writeText(copy + ".sig", signature)) {
        ::unlink(copy.c_str());
        return {status(-1, kBadSignature)};
    }
    std::lock_guard<std::mutex> lk(mtx_);
    verifiedVersion_ = version;
    return {status(100)};
}

std::vector<Action> OtaArea::upgrade() {
    std::string version;
    {
        std::lock_guard<std::mutex> lk(mtx_);
        version = verifiedVersion_;
    }
    const std::string copy = root_ + kCopy;
    std::string key, signature;
    if (version.empty()) return {status(-1, "no verified package to install")};
    if (!readSmall(root_ + kPublicKey, key) || !readSmall(copy + ".sig", signature) ||
        !verifyPackage(copy, signature, key)) {
        ZLOG(2, "%s", "fake system service: no verified OTA package to apply; nothing applied");
        ::unlink(copy.c_str());
        return {status(-1, kBadSignature)};
    }
    if (!writeText(root_ + kInstalled, version)) return {status(-1, "the package could not be applied")};
    ::unlink(copy.c_str());
    ::unlink((copy + ".sig").c_str());
    {
        std::lock_guard<std::mutex> lk(mtx_);
        verifiedVersion_.clear();
    }
    devicePlatform().reboot();
    return {status(0)};
}

std::vector<Action> OtaArea::checkConfig() {
    const Settings settings = readSettings(root_);
    if (settings.enable == "1" && serverFolder(root_, settings.server).empty()) return {status(-2)};
    return {};
}

// ---- the area's part of the service ---------------------------------------

void FakeService::serveOta(bool paced) {
    std::lock_guard<std::mutex> lk(ctlMtx_);
    if (ota_) return;
    ota_ = std::make_unique<OtaArea>(*this, root_, paced);
    OtaArea* area = ota_.get();
    handle("OTA", "", [area](const Request& r) { return area->answer(r); });
}

bool FakeService::stepOta() { return ota_ && ota_->step(); }

}  // namespace sysfake
}  // namespace zel
