#include "util/internal/RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "util/Debug.h"

extern char** environ;

namespace zel {
namespace util {
namespace internal {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds to wait in poll: -1 without a deadline, never negative with one.
int msLeft(bool limited, Clock::time_point deadline) {
    if (!limited) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Grace a stopped program gets between SIGTERM and SIGKILL.
constexpr int kStopGraceMs = 1000;

// Whether `program` names an executable file, searched in PATH as
// posix_spawnp does when it has no "/". Looked for first: a spawn that
// cannot run the file reports it to the caller only where the child shares
// the caller's memory until the exec, which an emulator's fork does not.
bool executableFound(const std::string& program) {
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    const char* path = ::getenv("PATH");
    const std::string dirs = path ? path : "/bin:/usr/bin";
    for (std::size_t begin = 0;;) {
        const std::size_t end = dirs.find(':', begin);
        const std::string dir = dirs.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (::access(((dir.empty() ? "." : dir) + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) return false;
        begin = end + 1;
    }
}
// Without a pipe to wake the wait, a stop is looked for this often.
constexpr int kStopPollMs = 100;

}  // namespace

ProgramStop::ProgramStop() {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        ZLOG(2, "program stop: no pipe: %s", std::strerror(errno));
        pipe_[0] = pipe_[1] = -1;
    }
}

ProgramStop::~ProgramStop() {
    for (int fd : pipe_)
        if (fd >= 0) ::close(fd);
}

void ProgramStop::raise() {
    if (raised_.exchange(true, std::memory_order_acq_rel)) return;
    if (pipe_[1] >= 0) {
        const char one = 1;
        while (::write(pipe_[1], &one, 1) < 0 && errno == EINTR) {
        }
    }
}

bool ProgramStop::wait(int timeoutMs) const {
    const bool limited = timeoutMs >= 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    while (!raised()) {
        int left = msLeft(limited, deadline);
        if (left == 0) return raised();
        if (pipe_[0] < 0 && (left < 0 || left > kStopPollMs)) left = kStopPollMs;
        pollfd p{pipe_[0], POLLIN, 0};
        ::poll(&p, pipe_[0] >= 0 ? 1 : 0, left);
    }
    return true;
}

int runProgram(const char* tag, const std::vector<std::string>& argv, const std::vector<uint8_t>& input,
               char* const* env, int timeoutMs, std::string& output, const ProgramStop* stop) {
    return runProgram(tag, argv, input, env, timeoutMs, output, stop, ProgramErrors::Inherited);
}

int runProgram(const char* tag, const std::vector<std::string>& argv, const std::vector<uint8_t>& input,
               char* const* env, int timeoutMs, std::string& output, const ProgramStop* stop,
               ProgramErrors errors) {
    output.clear();
    if (argv.empty() || argv[0].empty()) {
        ZLOG(2, "%s: no program given", tag);
        return -1;
    }
    if (stop && stop->raised()) {
        ZLOG(2, "%s: %s not started: stopped before it began", tag, argv[0].c_str());
        return -1;
    }
    if (!executableFound(argv[0])) {
        ZLOG(2, "%s: cannot start %s: no such program", tag, argv[0].c_str());
        return -1;
    }
    // Standard input, when there is any, is a socket so that writing to a
    // program that has quit gives an error (MSG_NOSIGNAL) instead of a
    // SIGPIPE for the whole process. Everything is close-on-exec, so programs
    // started by other threads at the same time do not inherit these ends.
    int in[2] = {-1, -1};
    if (!input.empty() && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) {
        ZLOG(2, "%s: no socket pair for %s: %s", tag, argv[0].c_str(), std::strerror(errno));
        return -1;
    }
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ZLOG(2, "%s: no pipe for %s: %s", tag, argv[0].c_str(), std::strerror(errno));
        if (in[0] >= 0) {
            ::close(in[0]);
            ::close(in[1]);
        }
        return -1;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in[1] >= 0)
        posix_spawn_file_actions_adddup2(&actions, in[1], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (errors == ProgramErrors::InOutput) posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env ? env : environ);
    posix_spawn_file_actions_destroy(&actions);
    if (in[1] >= 0) ::close(in[1]);
    ::close(out[1]);
    if (rc != 0) {
        if (in[0] >= 0) ::close(in[0]);
        ::close(out[0]);
        ZLOG(2, "%s: cannot start %s: %s", tag, argv[0].c_str(), std::strerror(rc));
        return -1;
    }

    const bool limited = timeoutMs >= 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    int inFd = in[0];
    if (inFd >= 0) ::fcntl(inFd, F_SETFL, ::fcntl(inFd, F_GETFL) | O_NONBLOCK);
    ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);
    std::size_t sent = 0;
    bool timedOut = false;
    bool stopped = false;
    const int stopFd = stop ? stop->fd() : -1;
    char buf[4096];
    while (out[0] >= 0) {
        if (stop && stop->raised()) {
            stopped = true;
            break;
        }
        pollfd fds[3];
        nfds_t nfds = 0;
        fds[nfds++] = {out[0], POLLIN, 0};
        const nfds_t inAt = nfds;
        if (inFd >= 0) fds[nfds++] = {inFd, POLLOUT, 0};
        if (stopFd >= 0) fds[nfds++] = {stopFd, POLLIN, 0};
        int left = msLeft(limited, deadline);
        if (left == 0) {
            timedOut = true;
            break;
        }
        if (stop && stopFd < 0 && (left < 0 || left > kStopPollMs)) left = kStopPollMs;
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
        if (inFd >= 0 && fds[inAt].revents) {
            const ssize_t n = ::send(inFd, input.data() + sent, input.size() - sent, MSG_NOSIGNAL);
            if (n > 0) sent += static_cast<std::size_t>(n);
            // A program that stops reading gets no more; its exit status tells.
            if (sent == input.size() || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                ::close(inFd);
                inFd = -1;
            }
        }
    }
    if (inFd >= 0) ::close(inFd);
    if (out[0] >= 0) ::close(out[0]);
    if (timedOut) ::kill(pid, SIGKILL);
    // A stopped program may end on its own terms (a DHCP client gives its
    // lease back) within the grace; then it is killed.
    Clock::time_point graceEnd{};
    auto stopNow = [&] {
        stopped = true;
        ::kill(pid, SIGTERM);
        graceEnd = Clock::now() + std::chrono::milliseconds(kStopGraceMs);
    };
    if (stopped) stopNow();

    int status = 0;
    bool killed = timedOut;
    for (;;) {
        // Without a deadline (or once killed) the wait blocks; otherwise it
        // polls so that a program that closed its output but goes on running
        // is still stopped in time.
        const bool block = killed || (!limited && !stop);
        const pid_t w = ::waitpid(pid, &status, block ? 0 : WNOHANG);
        if (w == pid) break;
        if (w < 0 && errno != EINTR) {
            ZLOG(2, "%s: lost %s: %s", tag, argv[0].c_str(), std::strerror(errno));
            return -1;
        }
        if (w != 0) continue;
        if (stopped) {
            if (Clock::now() >= graceEnd) {
                killed = true;
                ::kill(pid, SIGKILL);
            } else {
                ::usleep(1000);
            }
        } else if (stop && stop->raised()) {
            stopNow();
        } else if (limited && msLeft(limited, deadline) == 0) {
            timedOut = killed = true;
            ::kill(pid, SIGKILL);
        } else {
            ::usleep(1000);
        }
    }
    if (stopped) {
        ZLOG(2, "%s: %s was stopped", tag, argv[0].c_str());
        return -1;
    }
    if (timedOut) {
        ZLOG(2, "%s: %s did not end within %d ms and was stopped", tag, argv[0].c_str(), timeoutMs);
        return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int runProgram(const char* tag, const std::vector<std::string>& argv, const std::vector<uint8_t>& input,
               char* const* env, int timeoutMs, std::string& output) {
    return runProgram(tag, argv, input, env, timeoutMs, output, nullptr);
}

}  // namespace internal
}  // namespace util
}  // namespace zel
