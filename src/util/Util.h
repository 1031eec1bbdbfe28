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
    // Sign-magnitude BCD: bit 15 (bit 31) is the sign, the top digit has three
    // bits, so magnitudes stop at 7999 (79999999); larger ones clamp with a WARN.
    static short DecimalToBCD16(short value);
    // -7999 with a WARN when a digit nibble is not decimal.
    static short BCD16toDecimal(short bcd);
    static int DecimalToBCD32(int value);
    static int BCD32toDecimal(int bcd);
    // Unsigned BCD of 0..99999999; 0 for values of 0 or less.
    static unsigned DecimalToBCD(int value);
    // No digit check: a nibble of 10..15 counts with its value.
    static unsigned BCDtoDecimal(unsigned bcd);

    // --- sockets and serial ports (UtilSocket.cpp, UtilSerial.cpp) ---

    // --- shell commands and system information (UtilSys.cpp) ---

    // --- settings JSON (UtilJson.cpp) ---
};

}  // namespace util
}  // namespace zel
