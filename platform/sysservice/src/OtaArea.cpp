/*
 * Plays the OTA side of the system service from a folder under a root directory. A download
 * request only queues progress values; step(), called by the pacing thread or from outside, takes
 * them one by one, and the last entry does the work of copying, checking and recording the
 * verified version. An upgrade checks the same copy again before it writes the installed version
 * and calls the reboot callback. filesMtx_ covers the copy's files, mtx_ the queue, the quit flag
 * and the verified version; where both are held, filesMtx_ is taken first. publishOtaPackage()
 * writes the folder that a download reads.
 */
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

#include "HostStandIns.h"
#include "util/Debug.h"

namespace zel {
namespace sysfake {

namespace {

// Lies outside the progress values 20 to 80, so that step() can tell it from a number to report.
constexpr int kOutcome = -1000;  // the pending step that ends a download
constexpr auto kPace = std::chrono::milliseconds(200);
constexpr size_t kMaxSmallFile = 4096;

const char* const kCopyFailed = "package could not be kept";
const char* const kNothingVerified = "no verified package to install";
const char* const kNotApplied = "the package could not be applied";

// Published beside the package in the server folder.
const char* const kPackageFile = "/package.bin";
const char* const kManifestFile = "/manifest";
const char* const kManifestSigFile = "/manifest.sig";
const char* const kServedVersionFile = "/version";

// A report of `$otastatus` with its failure text first, so that the page
// reads it when the status arrives; every other report empties the text,
// so that no later outcome is shown an earlier refusal.
Action status(int value, const std::string& message = std::string()) {
    // json-c prints members in the order they were added, so the order of these two calls is the
    // order in the text.
    json_object* v = json_object_new_object();
    json_object_object_add(v, "$otamag", json_object_new_string_len(message.data(), static_cast<int>(message.size())));
    json_object_object_add(v, "$otastatus", json_object_new_int(value));
    const std::string text = json_object_to_json_string_ext(v, JSON_C_TO_STRING_PLAIN);
    // The printed text belongs to v, so it has to be copied into the std::string before this
    // release.
    json_object_put(v);
    return Action::state(text);
}

// stat() follows symbolic links, so a link to a regular file counts as one; a folder, a FIFO or a
// missing path does not.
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
    // The loop may go past the limit by part of a block, which is how an oversized file shows. A
    // file of 4096 bytes takes four full reads and a fifth that gets nothing and meets the end,
    // and passes; one of 4097 bytes ends with 4097 in text and is refused.
    while (in && text.size() <= kMaxSmallFile) {
        in.read(buf, sizeof buf);
        text.append(buf, static_cast<size_t>(in.gcount()));
    }
    // A short read sets the fail bit at the end of the file too, so only eof() tells a complete
    // read from a broken one. On failure out keeps its old value.
    if (!in.eof() || text.size() > kMaxSmallFile) return false;
    out = std::move(text);
    return true;
}

// A small text file without its surrounding white space.
bool readSmall(const std::string& path, std::string& out) {
    std::string text;
    if (!readSmallExact(path, text)) return false;
    // A file of nothing but white space gives an empty string and still returns true, so callers
    // must check the content themselves.
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    out = text.substr(b, e - b);
    return true;
}

// Writes `from` to `to` (mode 0600) under a temporary name and renames it
// into place.
bool copyPrivate(const std::string& from, const std::string& to) {
    if (!regularFile(from)) return false;  // a FIFO would block the service
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    const std::string tmp = to + ".part";
    // O_TRUNC clears what an interrupted copy left behind, and O_NOFOLLOW makes the open fail when
    // the temporary name is a symbolic link.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // The mode given to open() counts only for a file it creates; this sets it on a leftover file
    // as well.
    bool ok = ::fchmod(fd, 0600) == 0;
    char buf[64 * 1024];
    while (ok && in) {
        in.read(buf, sizeof buf);
        const std::streamsize n = in.gcount();
        // write() may take less than it was given: if it accepts 40000 of 65536 bytes, the next
        // turn starts at offset 40000 with 25536 left. An interrupted call is repeated, and a
        // result of 0 ends the copy as a failure instead of looping forever.
        for (std::streamsize done = 0; ok && done < n;) {
            const ssize_t w = ::write(fd, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
    }
    // The data is synced before the rename, so that the final name is not given to bytes that are
    // not yet stored.
    ok = ok && in.eof() && ::fsync(fd) == 0;
    // close() stands first in the expression so that the descriptor is released even when ok is
    // already false.
    ok = ::close(fd) == 0 && ok;
    // The rename replaces an older copy in one step; until then the old file stays as it was.
    if (ok && ::rename(tmp.c_str(), to.c_str()) == 0) return true;
    ::unlink(tmp.c_str());
    return false;
}

bool writeText(const std::string& path, const std::string& text) {
    const std::string tmp = path + ".part";
    {
        // The inner block closes the stream before the rename. The added newline is harmless to
        // readers, since readSmall() trims it.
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

// A missing or unreadable settings file gives empty strings, the same as a file without these
// keys.
Settings readSettings(const std::string& root) {
    Settings s;
    const std::string path = root + OtaArea::kSettings;
    if (!regularFile(path)) return s;
    dictionary* d = iniparser_load(path.c_str());
    if (!d) return s;
    s.read = true;
    // iniparser's strings belong to the dictionary, so they are copied into s before it is freed.
    s.enable = iniparser_getstring(d, "ota:enable", "");
    s.server = iniparser_getstring(d, "ota:server", "");
    iniparser_freedict(d);
    return s;
}

// The server folder under the root; empty when the setting names none.
std::string serverFolder(const std::string& root, const std::string& server) {
    // The setting is appended to the root as text, so it must start with a slash and may not climb
    // with "..". The test is broad: "/a/../b" is refused, and so is a folder named "/..x".
    if (server.empty() || server[0] != '/' || server.find("/..") != std::string::npos) return std::string();
    const std::string path = root + server;
    return folder(path) ? path : std::string();
}

}  // namespace

OtaArea::OtaArea(FakeService& fake, std::string root, bool paced, std::function<void()> reboot)
    : fake_(fake), root_(std::move(root)), paced_(paced), reboot_(std::move(reboot)) {
    // The thread starts in the body, when the mutexes, the condition variable and the queue it
    // uses are already built.
    if (paced_) pacer_ = std::thread([this] { pace(); });
}

OtaArea::~OtaArea() { halt(); }

// The lock is released before the join because pace() needs it to see quit_. A second call finds
// nothing to join, so the destructor may follow an explicit halt(). It must not run on the pacing
// thread, which cannot join itself.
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
            // A new download replaces what is left of an earlier one, so its reports start again
            // at 20. Without pacing, five calls of step() give 20, 40, 60, 80 and the outcome, and
            // a sixth returns false.
            pending_ = {20, 40, 60, 80, kOutcome};
        }
        cv_.notify_all();
        return {status(0)};
    }
    // A cancel waits on filesMtx_ while a download's end or an upgrade is at work, so the copy is
    // not deleted under either of them.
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

// The value is taken under the lock but handled after its release, because finishDownload() locks
// mtx_ itself and the mutex is not recursive.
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

// An empty queue is waited on without a time limit. Once there is work, each entry is preceded by
// a full pause, so the report of 20 comes about 200 ms after the request and the outcome after
// about a second.
void OtaArea::pace() {
    std::unique_lock<std::mutex> lk(mtx_);
    while (!quit_) {
        if (pending_.empty()) {
            cv_.wait(lk, [this] { return quit_ || !pending_.empty(); });
            continue;
        }
        // A wait that ends early (a new download or halt) is looked at again.
        if (cv_.wait_for(lk, kPace, [this] { return quit_; })) break;
        // step() locks mtx_ itself, so holding it here would block the thread on its own lock.
        lk.unlock();
        step();
        lk.lock();
    }
}

// The callers hold filesMtx_. A file that does not exist is no error here, so this may run after a
// partial copy or none.
void OtaArea::dropCopy() {
    for (const char* f : {kCopy, kCopyManifest, kCopyManifestSig}) ::unlink((root_ + f).c_str());
}

std::vector<Action> OtaArea::checkCopy(const std::string& key, std::string& version) {
    OtaCandidate c;
    c.packageFile = root_ + kCopy;
    // The signature covers the manifest's exact bytes, so it is read untrimmed; the signature and
    // the installed version are trimmed because their files end in a newline.
    c.haveManifest = readSmallExact(root_ + kCopyManifest, c.manifest);
    c.haveSignature = readSmall(root_ + kCopyManifestSig, c.signatureHex);
    c.haveInstalled = readSmall(root_ + kInstalled, c.installed);
    const OtaRefusal refusal = checkCandidate(c, key, version);
    if (refusal == OtaRefusal::None) return {};
    ZLOG(2, "fake system service: OTA package refused: %s", refusalText(refusal));
    return {status(-1, refusalText(refusal))};
}

// The checks run from cheap to costly: settings and key (-2), installed version (-1), whether the
// offer is newer (300), then copy and full check. filesMtx_ is held throughout.
std::vector<Action> OtaArea::finishDownload() {
    std::lock_guard<std::mutex> files(filesMtx_);
    const Settings settings = readSettings(root_);
    const std::string server = serverFolder(root_, settings.server);
    std::string key;
    // Only the key's length is tested here, 64 characters for 32 bytes; whether they are
    // hexadecimal shows when the signature is checked.
    if (server.empty() || !readSmall(root_ + kPublicKey, key) || key.size() != 2 * crypto_sign_PUBLICKEYBYTES) {
        ZLOG(2, "%s", "fake system service: OTA server folder or device key missing or malformed");
        return {status(-2)};
    }
    // The installed version stands for the running image's: without it
    // nothing can be told newer.
    std::string served, installed;
    if (!readSmall(root_ + kInstalled, installed) || !wellFormedVersion(installed)) {
        ZLOG(2, "%s", "fake system service: the installed version cannot be read; nothing fetched");
        return {status(-1, refusalText(OtaRefusal::InstalledUnreadable))};
    }
    // What the server offers decides only whether there is anything to
    // fetch; the signed manifest decides what is installed.
    readSmall(server + kServedVersionFile, served);
    // An unreadable served version stays empty, which never counts as newer, so it also ends in
    // 300. So does "1.2" against an installed "1.2.0". An earlier verified copy is left in place
    // then.
    if (!newerVersion(served, installed)) return {status(300)};
    {
        // The record is cleared before its files go, so that it does not name a copy that is being
        // replaced.
        std::lock_guard<std::mutex> lk(mtx_);
        verifiedVersion_.clear();
    }
    dropCopy();
    // What the server lacks is left out of the copy; the check names it.
    bool kept = true;
    // copyPrivate() stands left of "&& kept", so the remaining files are still tried after a
    // failure while kept stays false.
    for (const auto& f : {std::make_pair(kPackageFile, kCopy), std::make_pair(kManifestFile, kCopyManifest),
                          std::make_pair(kManifestSigFile, kCopyManifestSig)})
        if (regularFile(server + f.first)) kept = copyPrivate(server + f.first, root_ + f.second) && kept;
    if (!kept) {
        dropCopy();
        ZLOG(2, "%s", "fake system service: the OTA package could not be copied; nothing kept");
        return {status(-1, kCopyFailed)};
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

// The files may have changed since the download reported 100, so the copy is checked from the
// start again and its signed version must equal the recorded one.
std::vector<Action> OtaArea::upgrade() {
    std::lock_guard<std::mutex> files(filesMtx_);
    std::string verified;
    {
        std::lock_guard<std::mutex> lk(mtx_);
        verified = verifiedVersion_;
    }
    if (verified.empty()) return {status(-1, kNothingVerified)};
    std::string key, version;
    std::vector<Action> refused;
    if (!readSmall(root_ + kPublicKey, key))
        refused = {status(-1, refusalText(OtaRefusal::BadSignature))};
    else
        refused = checkCopy(key, version);
    // Another copy than the one verified, signed all the same.
    if (refused.empty() && version != verified) refused = {status(-1, kNothingVerified)};
    // A refusal removes the copy and the record together, so further upgrades are refused until
    // another download succeeds.
    if (!refused.empty()) {
        ZLOG(2, "%s", "fake system service: no verified OTA package to apply; nothing applied");
        dropCopy();
        std::lock_guard<std::mutex> lk(mtx_);
        verifiedVersion_.clear();
        return refused;
    }
    // When the version cannot be written, copy and record both stay, so the upgrade can be
    // requested again.
    if (!writeText(root_ + kInstalled, version)) return {status(-1, kNotApplied)};
    dropCopy();
    {
        std::lock_guard<std::mutex> lk(mtx_);
        verifiedVersion_.clear();
    }
    // filesMtx_ is still held here, so the callback must not request a cancel or an upgrade from
    // this area on the same thread.
    reboot_();
    return {status(0)};
}

// Reports only a problem: "1" with no usable server folder gives -2, while any other value of
// enable gives no report at all.
std::vector<Action> OtaArea::checkConfig() {
    const Settings settings = readSettings(root_);
    if (settings.enable == "1" && serverFolder(root_, settings.server).empty()) return {status(-2)};
    return {};
}

// The manifest is built from the package's hash and size, and its text is then signed, so a change
// to package or version needs a new signature. secretKey must point to a full libsodium signing
// key, as only null is checked. A separate served value makes the offer differ from the signed
// version: "9.0" offered for a signed "1.0" is fetched, then refused on a device that has "1.0".
bool publishOtaPackage(const std::string& folder, const std::string& package, const std::string& version,
                       const unsigned char* secretKey, const std::string& served) {
    if (sodium_init() < 0 || !secretKey) return false;
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(package.data()), package.size());
    char hash[2 * crypto_hash_sha256_BYTES + 1];
    sodium_bin2hex(hash, sizeof hash, digest, sizeof digest);
    const std::string manifest = manifestText(OtaManifest{version, hash, static_cast<long long>(package.size())});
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
    // The writes stop at the first failure, and the served version comes last, so a new version is
    // not offered before its other files are written.
    return write(folder + kPackageFile, package) && write(folder + kManifestFile, manifest) &&
           write(folder + kManifestSigFile, std::string(sigHex) + "\n") &&
           write(folder + kServedVersionFile, (served.empty() ? version : served) + "\n");
}

// ---- the area's part of the service ---------------------------------------

void FakeService::serveOta(bool paced) {
    std::lock_guard<std::mutex> lk(ctlMtx_);
    // A second call keeps the first area, its pacing included; the handler's plain pointer relies
    // on the area not being replaced.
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
