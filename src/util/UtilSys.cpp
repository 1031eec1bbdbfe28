#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/internal/Wiring.h"
#include "util/DateUtil.h"
#include "util/Debug.h"
#include "util/Util.h"

extern char** environ;

namespace zel {
namespace util {

int Util::randnum(int n) {
    if (n < 0) return n;
    // A seed of its own per call instead of the shared C generator: the same
    // value within one second as before, without threads racing on its state.
    unsigned seed = static_cast<unsigned>(DateUtil::getTimeStamp());
    int value = rand_r(&seed);
    return n == 0 ? value : value % n;
}

uint64_t Util::getScrSize() {
    int w = 0, h = 0;
    base::internal::Wiring::screenSize(w, h);
    return (uint64_t(static_cast<uint32_t>(h)) << 32) | static_cast<uint32_t>(w);
}

int Util::exe(const std::string& command, const std::string& mode) {
    if (command.empty() || mode.empty()) return 1;
    std::thread([command, mode] {
        FILE* pipe = popen(command.c_str(), mode.c_str());
        if (!pipe) {
            ZLOG(2, "exe: cannot start [%s]: %s", command.c_str(), std::strerror(errno));
            return;
        }
        pclose(pipe);  // waits for the command
    }).detach();
    return 0;
}

bool Util::exeSync(const std::string& command, const std::string& mode, std::string& out) {
    if (command.empty() || mode.empty()) return false;
    FILE* pipe = popen(command.c_str(), mode.c_str());
    if (!pipe) return false;
    char piece[4096];
    while (std::fgets(piece, sizeof piece, pipe)) {
        out += piece;
        out += "\n";
    }
    pclose(pipe);
    return true;
}

int Util::run(const std::vector<std::string>& argv, std::string& output) {
    output.clear();
    if (argv.empty() || argv[0].empty()) {
        ZLOG(2, "run: no program given");
        return -1;
    }
    int fds[2];
    // Close-on-exec, so programs started by other threads at the same time
    // do not inherit this pipe and keep it open.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        ZLOG(2, "run: no pipe for %s: %s", argv[0].c_str(), std::strerror(errno));
        return -1;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        ZLOG(2, "run: cannot start %s: %s", argv[0].c_str(), std::strerror(rc));
        return -1;
    }
    char buf[4096];
    for (;;) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0) {
            output.append(buf, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            ZLOG(2, "run: lost %s: %s", argv[0].c_str(), std::strerror(errno));
            return -1;
        }
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int Util::enableWatchdog(int) { return 1; }
int Util::setMmaSize(int) { return -1; }
int Util::rgb(int, int, int) { return 0; }

}  // namespace util
}  // namespace zel
