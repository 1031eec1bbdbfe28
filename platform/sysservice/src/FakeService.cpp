/*
 * Runs a local socket server on one thread that takes packets from one client at a time, records
 * each and answers those whose "c" is "call". A packet goes from run() to received(), which
 * records it, then answerFor() picks a script or a handler and perform() sends the resulting
 * actions. Other threads may push packets or change scripts meanwhile, so three locks split the
 * state: ctlMtx_ for start and stop, sendMtx_ for the client descriptor, mtx_ for scripts and the
 * recording. Where two are nested, sendMtx_ is taken before mtx_; the reverse order could
 * deadlock.
 */
#include "zel_sysservice_fake.h"

#include <json-c/json.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "FakeJson.h"
#include "FakeWifiNetworks.h"
#include "HostStandIns.h"
#include "PageAnswers.h"
#include "WifiArea.h"
#include "WifiRadio.h"
#include "OtaArea.h"
#include "util/Debug.h"
#include "util/internal/WholeJson.h"

namespace zel {
namespace sysfake {

namespace {

// Larger than any packet the link sends, so a longer one shows as cut.
constexpr size_t kReceiveBuffer = 128 * 1024;
// How long a send waits for room in a full socket.
constexpr int kSendWaitMs = 2000;

// Keeps the text before parsing, so a malformed packet is still recorded as it came. Its members
// then stay empty, and with "c" empty it gets no answer. A member of the wrong type reads the same
// way: {"c":1} leaves c as "".
Request readRequest(std::string text) {
    Request r;
    r.text = std::move(text);
    json_object* root = zel::util::internal::parseWholeJson(r.text);
    if (root && json_object_is_type(root, json_type_object)) {
        r.isObject = true;
        r.c = stringMember(root, "c");
        r.p = stringMember(root, "p");
        r.t = stringMember(root, "t");
        json_object* m = nullptr;
        // "m" may be any JSON value, so it is kept as JSON text: a string member "x" is stored
        // with its quotes.
        if (json_object_object_get_ex(root, "m", &m)) r.m = plainJson(m);
    }
    // The members were copied into std::strings above, so the tree can go. json_object_put accepts
    // null, which covers text that did not parse.
    json_object_put(root);
    return r;
}

}  // namespace

// ---- actions -------------------------------------------------------------

Action Action::send(std::string packet) { return Action(Kind::Send, std::move(packet)); }

// Each json_object_object_add hands the new value to root, so the single put at the end frees them
// all. Strings go in with their length, which keeps embedded zero bytes. reply("4G", "up",
// "success") gives {"c":"call","p":"4G","t":"up","result":"success"}, with no "msg".
Action Action::reply(const std::string& p, const std::string& t, const std::string& result, const std::string& msg) {
    json_object* root = json_object_new_object();
    json_object_object_add(root, "c", json_object_new_string("call"));
    json_object_object_add(root, "p", json_object_new_string_len(p.data(), static_cast<int>(p.size())));
    json_object_object_add(root, "t", json_object_new_string_len(t.data(), static_cast<int>(t.size())));
    json_object_object_add(root, "result", json_object_new_string_len(result.data(), static_cast<int>(result.size())));
    if (!msg.empty())
        json_object_object_add(root, "msg", json_object_new_string_len(msg.data(), static_cast<int>(msg.size())));
    std::string text = plainJson(root);
    json_object_put(root);
    return send(std::move(text));
}

Action Action::state(const std::string& values) {
    json_object* v = zel::util::internal::parseWholeJson(values);
    if (!v || !json_object_is_type(v, json_type_object)) {
        json_object_put(v);
        ZLOG(3, "%s", "fake system service: a state action needs a JSON object; it sends nothing");
        // Silence rather than an exception or an empty packet: the script holding this action
        // still matches its request and so still keeps a handler from answering.
        return silence();
    }
    json_object* root = json_object_new_object();
    json_object_object_add(root, "c", json_object_new_string("state"));
    // Ownership of v passes to root here, so only root is released below; a second put on v would
    // free it twice.
    json_object_object_add(root, "v", v);
    std::string text = plainJson(root);
    json_object_put(root);
    return send(std::move(text));
}

Action Action::silence() { return Action(Kind::Silence, std::string()); }

Action Action::close() { return Action(Kind::Close, std::string()); }

// ---- the service ---------------------------------------------------------

FakeService::FakeService(std::string socketPath, std::string root)
    : path_(std::move(socketPath)),
      root_(std::move(root)),
      standIns_(std::make_unique<HostStandIns>()),
      wifi_(std::make_unique<WifiArea>()),
      wifiNetworks_(std::make_unique<FakeWifiNetworks>(
          root_.empty() ? std::string() : root_ + "/customer/wifi_networks.conf",
          [this](bool leased) { standIns_->leaseWlan(leased); })),
      wifiRadio_(std::make_unique<WifiRadio>([this] { return pushWifiScan(); })) {
    // Every member is constructed by now, which handle() needs for its lock and map. These
    // defaults are ordinary handlers: a later handle() for the same pair replaces them, and a
    // script takes precedence without removing them.
    addFourGAnswers(*this);
    addCloudAnswers(*this);
    wifi_->install(*this, [this](bool on) {
        wifiRadio_->switchTo(on);
        // The radio scans as it comes on.
        return on ? std::vector<Action>{Action::send(wifiNetworks_->scanReport())} : std::vector<Action>{};
    });
    installWifiNetworks();
}

void FakeService::setWifi(const WifiSettings& settings) { wifi_->set(settings); }

FakeService::WifiSettings FakeService::wifi() const { return wifi_->settings(); }

FakeService::~FakeService() { stop(); }

// Everything that can fail happens before the thread starts, and descriptors reach the members
// only once all of them exist, so a failed start leaves the object stopped and start() can be
// tried again.
bool FakeService::start() {
    std::lock_guard<std::mutex> lk(ctlMtx_);
    if (thread_.joinable()) return true;
    sockaddr_un addr{};
    // sun_path holds 108 bytes on Linux, and one is kept for the terminating zero that the zeroed
    // addr supplies: a path of 107 bytes passes, one of 108 is refused.
    if (path_.empty() || path_[0] != '/' || path_.size() >= sizeof addr.sun_path) {
        ZLOG(3, "fake system service: \"%s\" is no absolute socket path shorter than %zu bytes", path_.c_str(),
             sizeof addr.sun_path);
        return false;
    }
    struct stat st;
    // lstat does not follow links, so a symbolic link at the path counts as "no socket" and is
    // left alone, even when it points to one.
    if (::lstat(path_.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            ZLOG(3, "fake system service: %s exists and is no socket; left alone", path_.c_str());
            return false;
        }
        ::unlink(path_.c_str());
    }
    // SOCK_SEQPACKET keeps packet boundaries, so one recv yields one packet and no framing is
    // needed. Non-blocking mode keeps accept4 from hanging if a client has gone between poll and
    // accept.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        ZLOG(3, "fake system service: socket: %s", std::strerror(errno));
        return false;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path_.c_str(), path_.size());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
        ZLOG(3, "fake system service: cannot listen on %s: %s", path_.c_str(), std::strerror(errno));
        ::close(fd);
        return false;
    }
    // The thread never reads this counter, so once stop() writes to it the descriptor stays
    // readable and the wake-up cannot be lost, even when it comes before the thread reaches poll.
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        ZLOG(3, "fake system service: eventfd: %s", std::strerror(errno));
        ::close(fd);
        ::unlink(path_.c_str());
        return false;
    }
    // Set before the thread is created: run() reads both descriptors without a lock, relying on
    // their staying unchanged until stop() has joined it.
    listenFd_ = fd;
    wakeFd_ = wake;
    thread_ = std::thread([this] { run(); });
    return true;
}

// Joins while holding ctlMtx_, so a handler, which runs on the joined thread, must not call
// stop(), start(), running() or installHostStandIns(); it would wait for itself.
void FakeService::stop() {
    std::lock_guard<std::mutex> lk(ctlMtx_);
    if (thread_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
        thread_.join();
        // Only after the join, since run() uses its copy of the client descriptor without a lock.
        // Closing it earlier could let the number be reused under a pending recv.
        closeClient();
        ::close(listenFd_);
        ::close(wakeFd_);
        listenFd_ = wakeFd_ = -1;
        ::unlink(path_.c_str());
    }
    standIns_->uninstall();
}

bool FakeService::running() const {
    std::lock_guard<std::mutex> lk(ctlMtx_);
    return thread_.joinable();
}

// While this thread runs, only it replaces or closes the client descriptor, through accepted(),
// perform() or the end of this loop. That is why the copy taken under the lock stays valid for
// poll and recv after the lock is released.
void FakeService::run() {
    std::vector<char> buf(kReceiveBuffer);
    for (;;) {
        int client;
        {
            std::lock_guard<std::mutex> lk(sendMtx_);
            client = clientFd_;
        }
        pollfd fds[3] = {{wakeFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}, {client, POLLIN, 0}};
        const int n = ::poll(fds, client >= 0 ? 3 : 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            ZLOG(3, "fake system service: poll: %s", std::strerror(errno));
            return;
        }
        // Tested first, so a stop request wins over waiting clients and packets.
        if (fds[0].revents & POLLIN) return;  // stop()
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                accepted(fd);
                continue;  // the client may have changed; its packets wait
            }
        }
        if (client < 0 || !(fds[2].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        for (;;) {
            const ssize_t got = ::recv(client, buf.data(), buf.size(), MSG_DONTWAIT);
            if (got > 0) {
                received(std::string(buf.data(), static_cast<size_t>(got)));
                // An answer may have closed the connection.
                std::lock_guard<std::mutex> lk(sendMtx_);
                // No new client can be accepted during this inner loop, so a difference means that
                // an answer closed the connection and the copied descriptor must not be read
                // again.
                if (clientFd_ != client) break;
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            // On a sequenced-packet socket a zero result means either an empty packet or the end
            // of the connection. The zero-timeout poll tells them apart: without a hang-up it was
            // a packet, and it is recorded like the others.
            if (got == 0) {
                pollfd p{client, POLLRDHUP, 0};
                if (!(::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP)))) {
                    received(std::string());  // an empty packet
                    continue;
                }
            }
            // Reached at the end of the connection or on a receive error. Clearing the descriptor
            // makes sendPacket() return false and drops the third entry from the next poll.
            std::lock_guard<std::mutex> lk(sendMtx_);
            if (clientFd_ == client) {
                ::close(clientFd_);
                clientFd_ = -1;
                std::lock_guard<std::mutex> lk2(mtx_);
                connected_ = false;
            }
            break;
        }
    }
}

void FakeService::accepted(int fd) {
    // Only a client of root or of this process's user may reconfigure the
    // device.
    ucred cred{};
    socklen_t len = sizeof cred;
    // The kernel supplies these credentials, so the client cannot choose them. A refused client is
    // closed before it touches clientFd_, so the current connection and the counters stay as they
    // were.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || (cred.uid != 0 && cred.uid != ::geteuid())) {
        ZLOG(2, "fake system service: a client running as uid %ld, neither root nor this process's user, refused",
             len == sizeof cred ? static_cast<long>(cred.uid) : -1L);
        ::close(fd);
        return;
    }
    {
        std::lock_guard<std::mutex> lk(sendMtx_);
        // The newest connection is the runtime's: an older one is stale.
        if (clientFd_ >= 0) ::close(clientFd_);
        clientFd_ = fd;
    }
    std::vector<Action> actions;
    {
        std::lock_guard<std::mutex> lk(mtx_);
        ++connections_;
        connected_ = true;
        // Copied so that mtx_ is free during the sends, which may wait for a slow client;
        // onConnect() can replace the list meanwhile without disturbing this run.
        actions = onConnect_;
    }
    cv_.notify_all();
    perform(actions);
}

void FakeService::closeClient() {
    std::lock_guard<std::mutex> lk(sendMtx_);
    if (clientFd_ >= 0) ::close(clientFd_);
    clientFd_ = -1;
    std::lock_guard<std::mutex> lk2(mtx_);
    connected_ = false;
}

// The packet is recorded and the waiters are woken before the answer is worked out, so
// waitForRequests() may return before the reply has been sent. With a limit of 2, a third packet
// drops the oldest text while received_ still becomes 3.
void FakeService::received(std::string packet) {
    Request request = readRequest(std::move(packet));
    {
        std::lock_guard<std::mutex> lk(mtx_);
        requests_.push_back(request.text);
        ++received_;
        while (recordLimit_ > 0 && requests_.size() > recordLimit_) requests_.pop_front();
    }
    cv_.notify_all();
    if (request.c == "call") perform(answerFor(request));
}

// Looks for a script first, then a handler for the exact pair, then one for the area under an
// empty "t". A script with an empty list also counts as a match, so it silences the handlers.
std::vector<Action> FakeService::answerFor(const Request& request) {
    Handler handler;
    {
        std::lock_guard<std::mutex> lk(mtx_);
        auto s = scripts_.find({request.p, request.t});
        if (s != scripts_.end()) return s->second;
        auto h = handlers_.find({request.p, request.t});
        if (h == handlers_.end()) h = handlers_.find({request.p, std::string()});
        if (h == handlers_.end()) return {};
        handler = h->second;
    }
    // Called on a copy with mtx_ released, so a handler may itself call script(), handle() or
    // requests(), and replacing it during the call does no harm.
    return handler(request);
}

// Close ends the list, so actions after it are not performed. A failed send does not: the
// remaining actions are still tried.
void FakeService::perform(const std::vector<Action>& actions) {
    for (const Action& a : actions) {
        switch (a.kind()) {
        case Action::Kind::Send:
            sendPacket(a.packet());
            break;
        case Action::Kind::Close:
            closeClient();
            return;
        case Action::Kind::Silence:
            break;
        }
    }
}

// Holds sendMtx_ for the whole attempt, so the descriptor cannot be closed or replaced midway when
// push() comes from another thread. The price is that a full socket can hold up other senders, and
// the service's thread too, for the length of the wait.
bool FakeService::sendPacket(const std::string& packet) {
    std::lock_guard<std::mutex> lk(sendMtx_);
    if (clientFd_ < 0) return false;
    for (;;) {
        // MSG_NOSIGNAL turns a vanished peer into an error return; without it SIGPIPE could end
        // the process. A failure leaves the descriptor open for run() to close when it sees the
        // hang-up.
        const ssize_t n = ::send(clientFd_, packet.data(), packet.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) return true;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        pollfd p{clientFd_, POLLOUT, 0};
        if (::poll(&p, 1, kSendWaitMs) <= 0) return false;
    }
}

bool FakeService::push(const std::string& packet) { return sendPacket(packet); }

void FakeService::script(const std::string& p, const std::string& t, std::vector<Action> actions) {
    std::lock_guard<std::mutex> lk(mtx_);
    scripts_[{p, t}] = std::move(actions);
}

void FakeService::unscript(const std::string& p, const std::string& t) {
    std::lock_guard<std::mutex> lk(mtx_);
    scripts_.erase({p, t});
}

void FakeService::handle(const std::string& p, const std::string& t, Handler handler) {
    std::lock_guard<std::mutex> lk(mtx_);
    // An empty function removes the entry, so the request falls back to the area's handler, if
    // there is one. Stored instead, it would throw when answerFor() called it.
    if (handler)
        handlers_[{p, t}] = std::move(handler);
    else
        handlers_.erase({p, t});
}

void FakeService::onConnect(std::vector<Action> actions) {
    std::lock_guard<std::mutex> lk(mtx_);
    onConnect_ = std::move(actions);
}

bool FakeService::waitForClient(std::chrono::milliseconds bound) const {
    std::unique_lock<std::mutex> lk(mtx_);
    return cv_.wait_for(lk, bound, [this] { return connected_; });
}

size_t FakeService::connections() const {
    std::lock_guard<std::mutex> lk(mtx_);
    return connections_;
}

std::vector<std::string> FakeService::requests() const {
    std::lock_guard<std::mutex> lk(mtx_);
    return std::vector<std::string>(requests_.begin(), requests_.end());
}

size_t FakeService::received() const {
    std::lock_guard<std::mutex> lk(mtx_);
    return received_;
}

bool FakeService::waitForRequests(size_t n, std::chrono::milliseconds bound) const {
    std::unique_lock<std::mutex> lk(mtx_);
    // Compares the counter, not the size of the deque, so waiting for 10 packets works even when
    // the record keeps only 5. The count restarts at clearRequests().
    return cv_.wait_for(lk, bound, [this, n] { return received_ >= n; });
}

void FakeService::clearRequests() {
    std::lock_guard<std::mutex> lk(mtx_);
    requests_.clear();
    received_ = 0;
}

void FakeService::limitRecord(size_t limit) {
    std::lock_guard<std::mutex> lk(mtx_);
    recordLimit_ = limit;
    while (recordLimit_ > 0 && requests_.size() > recordLimit_) requests_.pop_front();
}

void FakeService::installHostStandIns() {
    // The same lock as stop(), so installing cannot overlap with the uninstall there.
    std::lock_guard<std::mutex> lk(ctlMtx_);
    standIns_->install();
}

std::vector<std::string> FakeService::platformRequests() const { return standIns_->platformRequests(); }

std::vector<std::string> FakeService::ethCalls() const { return standIns_->ethCalls(); }

// ---- script files --------------------------------------------------------

bool parseScriptLine(const std::string& line, std::string& p, std::string& t, std::string& packet,
                     std::string& error) {
    p.clear();
    t.clear();
    packet.clear();
    // Treating '\r' as blank lets files with CRLF line ends parse, since std::getline removes only
    // the '\n'.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    size_t i = 0;
    while (i < line.size() && blank(line[i])) ++i;
    if (i == line.size() || line[i] == '#') return true;
    auto word = [&](std::string& out) {
        const size_t start = i;
        while (i < line.size() && !blank(line[i])) ++i;
        out = line.substr(start, i - start);
        while (i < line.size() && blank(line[i])) ++i;
    };
    word(p);
    word(t);
    size_t end = line.size();
    while (end > i && blank(line[end - 1])) --end;
    packet = line.substr(i, end - i);
    if (t.empty() || packet.empty()) {
        error = "expected \"p t packet-json\"";
        // Blank lines also leave p empty, so callers must go by the return value to tell a bad
        // line from a skipped one.
        p.clear();
        return false;
    }
    if (p == "*" && t != "connect") {
        error = "\"*\" goes only with \"connect\"";
        p.clear();
        return false;
    }
    // Parsed only as a check: the packet is passed on as written, so its spacing and member order
    // reach the client unchanged.
    json_object* root = zel::util::internal::parseWholeJson(packet);
    const bool isObject = root && json_object_is_type(root, json_type_object);
    json_object_put(root);
    if (!isObject) {
        error = "the packet is not one JSON object";
        p.clear();
        return false;
    }
    return true;
}

bool FakeService::loadScript(const std::string& file, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = file + ": cannot be read";
        return false;
    }
    // Collected locally and merged only after the last line has passed, which is what leaves the
    // current scripts untouched when a line is bad.
    std::map<std::pair<std::string, std::string>, std::vector<Action>> lines;
    std::vector<Action> onConnect;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::string p, t, packet, why;
        if (!parseScriptLine(line, p, t, packet, why)) {
            error = file + ":" + std::to_string(number) + ": " + why;
            return false;
        }
        if (p.empty()) continue;
        if (p == "*")
            onConnect.push_back(Action::send(packet));
        else
            lines[{p, t}].push_back(Action::send(packet));
    }
    std::lock_guard<std::mutex> lk(mtx_);
    // Replaces the whole list of each pair the file names and leaves other pairs alone. The
    // connect actions are replaced only if the file has "*" lines.
    for (auto& entry : lines) scripts_[entry.first] = std::move(entry.second);
    if (!onConnect.empty()) onConnect_ = std::move(onConnect);
    return true;
}

// ---- Wi-Fi networks ------------------------------------------------------

void FakeService::installWifiNetworks() {
    // The handlers keep a plain pointer, which holds because the networks object lives as long as
    // the service and the destructor joins the thread that calls them before members are
    // destroyed.
    FakeWifiNetworks* w = wifiNetworks_.get();
    handle("wifi", "connect", [w](const Request& r) { return w->connect(r); });
    handle("wifi", "forget", [w](const Request& r) { return w->forget(r); });
}

void FakeService::setWifiScan(std::vector<std::string> names) { wifiNetworks_->setScan(std::move(names)); }
std::vector<std::string> FakeService::wifiScan() const { return wifiNetworks_->scan(); }
std::string FakeService::wifiScanReport() const { return wifiNetworks_->scanReport(); }
bool FakeService::pushWifiScan() { return push(wifiNetworks_->scanReport()); }
bool FakeService::wifiRadioOn() const { return wifiRadio_->isOn(); }
size_t FakeService::advanceWifiClock(std::chrono::milliseconds elapsed) { return wifiRadio_->advance(elapsed); }
void FakeService::paceWifiScans(bool paced) { wifiRadio_->pace(paced); }
std::string FakeService::wifiSavedFile() const { return wifiNetworks_->savedFile(); }
std::string FakeService::wifiConnected() const { return wifiNetworks_->connected(); }

}  // namespace sysfake
}  // namespace zel
