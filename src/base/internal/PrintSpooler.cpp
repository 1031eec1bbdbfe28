#include "base/internal/PrintSpooler.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <sstream>

#include "util/Debug.h"
#include "util/StringUtil.h"

extern char** environ;

namespace zel {
namespace base {
namespace internal {

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// The process environment with LC_ALL=C in place of any LC_ALL it has.
std::vector<std::string> toolEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        if (std::strncmp(*e, "LC_ALL=", 7) != 0) env.emplace_back(*e);
    }
    env.emplace_back("LC_ALL=C");
    return env;
}

std::mutex g_spoolerMtx;
std::shared_ptr<PrintSpooler> g_spooler;

}  // namespace

int runTool(const std::vector<std::string>& argv, const std::vector<uint8_t>& input,
            std::string& output, int timeoutMs) {
    output.clear();
    if (argv.empty() || argv[0].empty()) {
        ZLOG(2, "runTool: no program given");
        return -1;
    }
    // Standard input is a socket so that writing to a tool that has quit
    // gives an error (MSG_NOSIGNAL) instead of a SIGPIPE for the process.
    int in[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) {
        ZLOG(2, "runTool: no socket pair for %s: %s", argv[0].c_str(), std::strerror(errno));
        return -1;
    }
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ZLOG(2, "runTool: no pipe for %s: %s", argv[0].c_str(), std::strerror(errno));
        ::close(in[0]);
        ::close(in[1]);
        return -1;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::vector<std::string> envText = toolEnvironment();
    std::vector<char*> env;
    for (const std::string& e : envText) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[1], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[1]);
    ::close(out[1]);
    if (rc != 0) {
        ::close(in[0]);
        ::close(out[0]);
        ZLOG(2, "runTool: cannot start %s: %s", argv[0].c_str(), std::strerror(rc));
        return -1;
    }
    ::fcntl(in[0], F_SETFL, ::fcntl(in[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int inFd = in[0];
    std::size_t sent = 0;
    if (input.empty()) {
        ::close(inFd);
        inFd = -1;
    }
    bool timedOut = false;
    char buf[4096];
    while (out[0] >= 0) {
        pollfd fds[2];
        nfds_t nfds = 0;
        fds[nfds++] = {out[0], POLLIN, 0};
        if (inFd >= 0) fds[nfds++] = {inFd, POLLOUT, 0};
        const int left = msLeft(deadline);
        if (left == 0) {
            timedOut = true;
            break;
        }
        const int pr = ::poll(fds, nfds, left);
        if (pr < 0 && errno != EINTR) break;
        if (pr <= 0) continue;
        if (fds[0].revents) {
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n > 0) {
                output.append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                ::close(out[0]);
                out[0] = -1;
            }
        }
        if (nfds > 1 && fds[1].revents) {
            const ssize_t n = ::send(inFd, input.data() + sent, input.size() - sent, MSG_NOSIGNAL);
            if (n > 0) sent += static_cast<std::size_t>(n);
            // A tool that stops reading gets no more; its exit status tells.
            if (sent == input.size() || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                ::close(inFd);
                inFd = -1;
            }
        }
    }
    if (inFd >= 0) ::close(inFd);
    if (out[0] >= 0) ::close(out[0]);
    if (timedOut) ::kill(pid, SIGKILL);

    int status = 0;
    for (;;) {
        const pid_t w = ::waitpid(pid, &status, timedOut ? 0 : WNOHANG);
        if (w == pid) break;
        if (w < 0 && errno != EINTR) {
            ZLOG(2, "runTool: lost %s: %s", argv[0].c_str(), std::strerror(errno));
            return -1;
        }
        if (w == 0) {
            if (msLeft(deadline) == 0) {
                timedOut = true;
                ::kill(pid, SIGKILL);
            } else {
                ::usleep(1000);
            }
        }
    }
    if (timedOut) {
        ZLOG(2, "runTool: %s did not end within %d ms and was stopped", argv[0].c_str(), timeoutMs);
        return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

bool LpSpooler::listPrinters(std::vector<std::string>& names) {
    names.clear();
    std::string out;
    const int rc = runTool({"lpstat", "-e"}, {}, out, timeoutMs_);
    if (rc != 0) return false;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        line = util::StringUtil::trim(line);
        if (!line.empty()) names.push_back(line);
    }
    return true;
}

bool LpSpooler::defaultPrinter(std::string& name) {
    name.clear();
    std::string out;
    if (runTool({"lpstat", "-d"}, {}, out, timeoutMs_) != 0) return false;
    static const std::string kPrefix = "system default destination:";
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, kPrefix.size(), kPrefix) == 0) {
            name = util::StringUtil::trim(line.substr(kPrefix.size()));
            return !name.empty();
        }
    }
    return false;
}

bool LpSpooler::printRaw(const std::string& printer, const std::string& title,
                         const std::vector<uint8_t>& data) {
    std::string out;
    const int rc = runTool({"lp", "-d", printer, "-o", "raw", "-t", title}, data, out, timeoutMs_);
    if (rc != 0) ZLOG(1, "lp for printer %s ended with %d", printer.c_str(), rc);
    return rc == 0;
}

std::shared_ptr<PrintSpooler> printSpooler() {
    std::lock_guard<std::mutex> lk(g_spoolerMtx);
    if (!g_spooler) g_spooler = std::make_shared<LpSpooler>();
    return g_spooler;
}

std::shared_ptr<PrintSpooler> setPrintSpooler(std::shared_ptr<PrintSpooler> spooler) {
    std::lock_guard<std::mutex> lk(g_spoolerMtx);
    std::shared_ptr<PrintSpooler> old = g_spooler ? g_spooler : std::make_shared<LpSpooler>();
    g_spooler = spooler ? std::move(spooler) : std::make_shared<LpSpooler>();
    return old;
}

}  // namespace internal
}  // namespace base
}  // namespace zel
