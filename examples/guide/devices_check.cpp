// Runs guide_devices against a Modbus TCP server on 127.0.0.1 holding a
// level in register 0, and checks that the program ended well and left the
// set-point 1200 in registers 10 and 11.
// Usage: guide_devices_check PATH-OF-guide_devices
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "dvc/modbus/ModbusServer.h"

extern char** environ;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PATH-OF-guide_devices\n", argv[0]);
        return 2;
    }
    zel_test::ModbusServer controller;
    if (!controller.start()) {
        std::fprintf(stderr, "check: the Modbus server did not start\n");
        return 1;
    }
    controller.set(0, {655});
    const std::string port = std::to_string(controller.port());
    char* args[] = {argv[1], const_cast<char*>("127.0.0.1"), const_cast<char*>(port.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[1], nullptr, nullptr, args, environ) != 0) {
        std::fprintf(stderr, "check: cannot run %s\n", argv[1]);
        return 1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const std::vector<uint16_t> setpoint = controller.get(10, 2);
    const long held = (long(setpoint[0]) << 16) | setpoint[1];
    controller.stop();
    const bool exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::printf("check: guide_devices %s; the controller holds the set-point %ld\n",
                exited ? "ended with 0" : "FAILED", held);
    return exited && held == 1200 ? 0 : 1;
}
