/*
 * Answers Wi-Fi "connect" and "forget" requests from an in-memory scan list and a file of network
 * blocks. A connect is checked against the scan list and the password limits, then saved as a
 * block, and after that the connected name changes and the lease callback runs. A forget goes the
 * other way: the blocks of that name leave the file first, then the connected name and the lease
 * are dropped if they belonged to it. One mutex guards the scan list, the connected name and the
 * file's read-modify-write. It is not recursive, so the request handlers call the helpers that
 * lock it without holding it themselves.
 */
#include "FakeWifiNetworks.h"

#include <fcntl.h>
#include <json-c/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "FakeJson.h"
#include "util/Debug.h"
#include "util/internal/WholeJson.h"

namespace zel {
namespace sysfake {

namespace {

// Both limits are inclusive and count bytes, so passwords of 8 and 63 bytes pass while 7 and 64
// are refused.
constexpr size_t kMinPassword = 8;
constexpr size_t kMaxPassword = 63;

json_object* text(const std::string& s) { return json_object_new_string_len(s.data(), static_cast<int>(s.size())); }

Action wifiReply(const std::string& t, const std::string& result, const std::string& msg = std::string()) {
    return Action::reply("wifi", t, result, msg);
}

// The text is copied into a string before json_object_put releases the object. The member added to
// it belongs to the object and goes with it.
Action wifiSsidState(const std::string& ssid) {
    json_object* v = json_object_new_object();
    json_object_object_add(v, "$wifissid", text(ssid));
    std::string values = plainJson(v);
    json_object_put(v);
    return Action::state(values);
}

// The name of a block line `ssid="…"`: between the first quote and the last.
bool blockSsid(const std::string& line, std::string& out) {
    const size_t at = line.find("ssid=\"");
    // A preceding 'b' means the match lies inside bssid="…", which is a different setting.
    if (at == std::string::npos || (at > 0 && line[at - 1] == 'b')) return false;
    // Skips the six characters of ssid=". For a tab followed by ssid="ab", the match is at 1, the
    // name starts at 7 and the last quote is at 9, giving "ab". With the opening quote alone, the
    // last quote lies before the start and the line is refused. Searching from the end lets a name
    // contain quotes itself.
    const size_t from = at + 6;
    const size_t end = line.rfind('"');
    if (end == std::string::npos || end < from) return false;
    out = line.substr(from, end - from);
    return true;
}

bool readWhole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    // A file that does not exist yet counts as read, leaving the caller's string as it was, so the
    // first saved network can create it. Other open errors are failures, which keeps an unreadable
    // file from being replaced as if it were empty.
    if (!in) return errno == ENOENT;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// Starts at 1 to skip a leading slash: "/a/b/c" creates "/a" and then "/a/b". Results are ignored
// because an existing directory also fails here; a directory that is really missing shows up when
// the temporary file is created.
void makeParents(const std::string& path) {
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0755);
}

// Replaces the file with `content`: a private file renamed over it.
bool writeAtomically(const std::string& path, const std::string& content) {
    makeParents(path);
    // The temporary file sits beside the target because rename() replaces a file atomically only
    // within one file system. mkstemp fills in the X characters in place, so tmp then holds the
    // real name.
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkstemp(&tmp[0]);
    if (fd < 0) {
        ZLOG(3, "fake system service: cannot write next to %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0;
    size_t done = 0;
    // write() may take only part of the data, so the loop continues from what was accepted. An
    // interrupted call is repeated; another error or a zero result ends the loop as a failure.
    while (ok && done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // The data is flushed before the rename, so the final name is not given to content that failed
    // to reach storage.
    ok = ok && ::fsync(fd) == 0;
    // close() stands on the left so that the descriptor is closed even after an earlier failure.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ZLOG(3, "fake system service: %s not written: %s", path.c_str(), std::strerror(errno));
        ::unlink(tmp.c_str());
    }
    return ok;
}

}  // namespace

FakeWifiNetworks::FakeWifiNetworks(std::string savedFile, LeaseFn lease)
    : savedFile_(std::move(savedFile)),
      lease_(std::move(lease)),
      scan_{"ZEL-Office", "\xE5\x8A\x9E\xE5\x85\xAC\xE5\xAE\xA4", "Guest-5G"} {}

void FakeWifiNetworks::setScan(std::vector<std::string> names) {
    std::lock_guard<std::mutex> lk(mtx_);
    scan_ = std::move(names);
}

std::vector<std::string> FakeWifiNetworks::scan() const {
    std::lock_guard<std::mutex> lk(mtx_);
    return scan_;
}

std::string FakeWifiNetworks::connected() const {
    std::lock_guard<std::mutex> lk(mtx_);
    return connected_;
}

// The backslash is escaped too, so an escape can be told from the same characters in a name: a\b
// becomes a\x5cb.
std::string FakeWifiNetworks::escapeName(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            // Room for a backslash, an x, two hex digits and the terminating zero.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

std::string FakeWifiNetworks::statusReport(const std::string& code) {
    json_object* root = json_object_new_object();
    json_object_object_add(root, "c", json_object_new_string("call"));
    json_object_object_add(root, "p", json_object_new_string("wifi"));
    json_object_object_add(root, "t", json_object_new_string("status"));
    json_object_object_add(root, "status", text(code));
    std::string out = plainJson(root);
    json_object_put(root);
    return out;
}

std::string FakeWifiNetworks::scanReport() const {
    json_object* list = json_object_new_array();
    // scan() returns a copy made under the lock, so the report is built without holding it.
    for (const std::string& name : scan()) {
        json_object* item = json_object_new_object();
        json_object_object_add(item, "ssid", text(escapeName(name)));
        json_object_array_add(list, item);
    }
    json_object* root = json_object_new_object();
    json_object_object_add(root, "c", json_object_new_string("call"));
    json_object_object_add(root, "p", json_object_new_string("wifi"));
    json_object_object_add(root, "t", json_object_new_string("scan"));
    json_object_object_add(root, "result", json_object_new_string("success"));
    json_object_object_add(root, "list", list);
    std::string out = plainJson(root);
    json_object_put(root);
    return out;
}

std::vector<Action> FakeWifiNetworks::connect(const Request& request) {
    json_object* m = zel::util::internal::parseWholeJson(request.m);
    const std::string ssid = stringMember(m, "ssid");
    const std::string pwd = stringMember(m, "pwd");
    json_object_put(m);
    const std::vector<std::string> names = scan();
    // The name must equal a scan entry byte for byte; the escaped form from the report is not
    // turned back here.
    const bool known = !ssid.empty() && std::find(names.begin(), names.end(), ssid) != names.end();
    // A line break would end the block's line early.
    const bool usable = pwd.size() >= kMinPassword && pwd.size() <= kMaxPassword &&
                        pwd.find_first_of("\r\n") == std::string::npos &&
                        ssid.find_first_of("\r\n") == std::string::npos;
    // The checks run from left to right, so the file is touched only for a known name and a usable
    // password. All failures, including a failed write, give the same reply and leave the
    // connected name and the lease alone.
    if (!known || !usable || !appendBlock(ssid, pwd))
        return {wifiReply("connect", "fail", "authentication failed")};
    {
        std::lock_guard<std::mutex> lk(mtx_);
        connected_ = ssid;
    }
    // Called after the lock is released, so a callback that asks for the connected name does not
    // deadlock.
    if (lease_) lease_(true);
    return {Action::send(statusReport("5")), wifiSsidState(ssid), Action::send(statusReport("6"))};
}

std::vector<Action> FakeWifiNetworks::forget(const Request& request) {
    json_object* m = zel::util::internal::parseWholeJson(request.m);
    const std::string ssid = stringMember(m, "ssid");
    json_object_put(m);
    // The file decides whether a network is known here, not the scan list: a saved network that is
    // out of the scan can still be forgotten.
    if (ssid.empty() || !removeBlocks(ssid)) return {wifiReply("forget", "fail", "no such network")};
    bool wasConnected = false;
    {
        std::lock_guard<std::mutex> lk(mtx_);
        // Compared and cleared under one lock, so a connection made to another name meanwhile is
        // not wiped.
        wasConnected = connected_ == ssid;
        if (wasConnected) connected_.clear();
    }
    std::vector<Action> out;
    if (wasConnected) {
        if (lease_) lease_(false);
        out = {Action::send(statusReport("4")), wifiSsidState(std::string())};
    }
    out.push_back(wifiReply("forget", "success"));
    return out;
}

bool FakeWifiNetworks::appendBlock(const std::string& ssid, const std::string& psk) {
    if (savedFile_.empty()) return true;  // no device root: nothing is saved
    std::lock_guard<std::mutex> lk(mtx_);
    std::string content;
    if (!readWhole(savedFile_, content)) return false;
    // Ends an unfinished last line, so that the new block's "network={" starts on a line of its
    // own.
    if (!content.empty() && content.back() != '\n') content.push_back('\n');
    content += "network={\n\tssid=\"" + ssid + "\"\n\tpsk=\"" + psk + "\"\n}\n";
    return writeAtomically(savedFile_, content);
}

// Copies the file line by line, holding back each block until its end shows whether it is kept.
// Connecting twice to one name saves two blocks, and both are removed here.
bool FakeWifiNetworks::removeBlocks(const std::string& ssid) {
    if (savedFile_.empty()) return false;
    std::lock_guard<std::mutex> lk(mtx_);
    std::string content;
    if (!readWhole(savedFile_, content)) return false;
    std::istringstream in(content);
    std::string line, kept, block, name;
    bool inBlock = false, named = false, removed = false;
    while (std::getline(in, line)) {
        if (line.find("network={") != std::string::npos) {
            if (inBlock) kept += block;  // an unclosed block stays as it was
            inBlock = true;
            named = false;
            block = line + "\n";
            continue;
        }
        if (!inBlock) {
            kept += line + "\n";
            continue;
        }
        block += line + "\n";
        std::string value;
        // The first ssid line of a block decides its name; later ones are kept as text only.
        if (!named && blockSsid(line, value)) {
            named = true;
            name = value;
        }
        // A brace on a line with quotes, such as psk="a}b", is part of a value and does not end
        // the block.
        if (line.find('}') != std::string::npos && line.find('"') == std::string::npos) {
            inBlock = false;
            if (named && name == ssid)
                removed = true;
            else
                kept += block;
        }
    }
    // A block cut off by the end of the file is kept, even if its name matches.
    if (inBlock) kept += block;
    // With no match the file is not rewritten.
    return removed && writeAtomically(savedFile_, kept);
}

}  // namespace sysfake
}  // namespace zel
