#pragma once
// General helpers of the core, all static. Each group lives in its own
// source file (Util<Group>.cpp).
#include <cstdint>
#include <string>
#include <vector>

namespace zel {
namespace util {

class Util {
public:
    // --- run-time library loading (UtilDll.cpp) ---
    // Returns `handle` unchanged when it is not null; otherwise loads `file`
    // with RTLD_NOW, logging WARN "dlopen error:%s" on failure.
    static void* loadDll(void* handle, const char* file);
    // WARN "please load the dll first" for a null handle, WARN "dlsym error: %s"
    // for a missing symbol; null in both cases.
    static void* loadFunc(void* handle, const char* symbol);
    static void* dllopen(const char* file, int mode);
    static void* dllsym(void* handle, const char* symbol);
    static int dllclose(void* handle);
    static const char* dllerror();

    // --- clocks (UtilClock.cpp) ---

    // --- BCD (UtilBcd.cpp) ---

    // --- sockets and serial ports (UtilSocket.cpp, UtilSerial.cpp) ---

    // --- shell commands and system information (UtilSys.cpp) ---

    // --- settings JSON (UtilJson.cpp) ---
};

}  // namespace util
}  // namespace zel
