#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/internal/Wiring.h"
#include "util/DateUtil.h"
#include "util/Debug.h"
#include "util/Util.h"
#include "util/internal/RunProgram.h"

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
    return internal::runProgram("run", argv, {}, nullptr, -1, output);
}

int Util::enableWatchdog(int) { return 1; }
int Util::setMmaSize(int) { return -1; }
int Util::rgb(int, int, int) { return 0; }

}  // namespace util
}  // namespace zel
