// zel-sysservice-fake: the fake system service as a program, for the
// desktop and for tests that need it in a process of its own.
//
//   zel-sysservice-fake --socket PATH [--root DIR] [--script FILE]
//
// Runs until SIGINT or SIGTERM (exit 0), then prints what it was asked to
// do in the device's place (a restart after an upgrade, a clock or an
// address), one line each: its host stand-ins record those on every build,
// and nothing is carried out. Exit 2 for bad arguments or a bad script
// line, 1 when it cannot listen.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "zel_sysservice_fake.h"

namespace {

constexpr size_t kRecordLimit = 1000;

int usage(const char* why) {
    std::fprintf(stderr, "zel-sysservice-fake: %s\nusage: zel-sysservice-fake --socket PATH [--root DIR] [--script FILE]\n",
                 why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string socketPath, root, scriptFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string* target = arg == "--socket" ? &socketPath : arg == "--root" ? &root : arg == "--script" ? &scriptFile
                                                                                                       : nullptr;
        if (!target) return usage(("unknown argument \"" + arg + "\"").c_str());
        if (i + 1 >= argc) return usage((arg + " needs a value").c_str());
        *target = argv[++i];
    }
    if (socketPath.empty()) return usage("--socket is required");

    // Blocked before any thread starts, so only sigwait below takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    zel::sysfake::FakeService fake(socketPath, root);
    // A device build's own platform would restart, re-time or re-address
    // the machine the fake runs on.
    fake.installHostStandIns();
    // It runs for as long as the desktop does: the newest packets only.
    fake.limitRecord(kRecordLimit);
    // OTA requests are served from the files under the root, paced.
    fake.serveOta(true);
    // While the radio is on, its scans are reported every 10 s.
    fake.paceWifiScans(true);
    if (!scriptFile.empty()) {
        std::string error;
        if (!fake.loadScript(scriptFile, error)) {
            std::fprintf(stderr, "zel-sysservice-fake: %s\n", error.c_str());
            return 2;
        }
    }
    if (!fake.start()) {
        std::fprintf(stderr, "zel-sysservice-fake: cannot listen on %s\n", socketPath.c_str());
        return 1;
    }
    std::printf("zel-sysservice-fake: listening on %s\n", socketPath.c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stopSignals, &sig);
    fake.stop();
    std::printf("zel-sysservice-fake: stopped (%s) after %zu packets\n", sig == SIGINT ? "SIGINT" : "SIGTERM",
                fake.received());
    for (std::string request : fake.platformRequests()) {
        while (!request.empty() && request.back() == ' ') request.pop_back();
        std::printf("zel-sysservice-fake: recorded, not carried out: %s\n", request.c_str());
    }
    return 0;
}
