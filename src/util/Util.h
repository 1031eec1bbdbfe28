#pragma once
// General helpers of the core, all static. Each group lives in its own
// source file (Util<Group>.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "util/KVUtil.h"  // KV_Str_Str (settings JSON)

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
    // Local calendar time as milliseconds since 1970: the local date and time
    // fields taken as standard time (daylight flag cleared), x 1000 plus the
    // current millisecond. Also written as decimal text when `text` is not
    // null (room for 21 bytes). The value ticker clients receive.
    static long long getCurrentTimerMS(char* text);
    // Sleeps `ms` milliseconds, resuming after signals; nothing for ms <= 0.
    static void sleepfor(int ms);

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
    // A socket is a file descriptor; 0 or less means none. Reads take a byte
    // count (0: whatever arrives first) and a time-out in milliseconds, never
    // write past `count` bytes of the caller's buffer (256 when `count` is 0),
    // and give -1 on time-out or when the peer is gone. The last bool of the
    // read calls is accepted for the callers' sake and not used.
    static int socketConnect(const char* ip, int port);
    static int socketCreate(int port, bool blocking);
    static int socketAccept(int server);
    static int socketReadAll(long long socket, char* buffer, unsigned char count,
                             unsigned short timeoutMs, bool unused);
    static int socketWrite(long long socket, const char* data, int length, int flags);
    static int socketClose(int socket);
    // A serial port handle is a file descriptor; -1 means none.
    static long long openComPort(const char* port, int baud, int dataBits, int parity,
                                 int stopBits);
    static int uartRead(long long handle, unsigned char* buffer, int unused, int size);
    static int uartReadAll(long long handle, char* buffer, unsigned char count,
                           unsigned short timeoutMs, bool unused);
    static int uartWrite(long long handle, const unsigned char* data, int offset, int count);
    static int uartAvailable(long long handle);
    static int uartClose(long long handle);

    // --- shell commands and system information (UtilSys.cpp) ---
    // `n` when negative; otherwise a pseudo-random value modulo `n` (n > 0)
    // or the raw value (n == 0). The generator is seeded with the current
    // second at every call, so calls within one second agree.
    static int randnum(int n);
    // The active screen: width in the low 32 bits, height in the high 32.
    static uint64_t getScrSize();
    // Runs a fixed shell command text on a detached thread through a pipe
    // opened with `mode` ("r" or "w") and returns 0 at once; 1, starting
    // nothing, when either text is empty. Nothing reports the command's
    // outcome. Never pass outside text here: use run().
    static int exe(const std::string& command, const std::string& mode);
    // Runs a fixed shell command text and appends its output to `out` in
    // pieces of at most 4095 bytes (a line with its line end, or part of a
    // longer line), each followed by one more "\n". False when either text is
    // empty or the pipe cannot be opened. Never pass outside text here.
    static bool exeSync(const std::string& command, const std::string& mode, std::string& out);
    // Starts the program argv[0] (searched in PATH when it has no "/") with
    // exactly these arguments, no shell in between, standard input from
    // /dev/null, and replaces `output` with what it writes to standard
    // output. Returns its exit status, 128 + the signal number when a signal
    // ended it, -1 (WARN line) when it could not be started.
    static int run(const std::vector<std::string>& argv, std::string& output);
    // Stand-ins of the desktop build: 1, -1 and 0.
    static int enableWatchdog(int seconds);
    static int setMmaSize(int size);
    static int rgb(int r, int g, int b);

    // --- settings JSON (UtilJson.cpp) ---
    // Member texts: strings unescaped, numbers/objects/arrays as json-c
    // prints them, booleans "true"/"false", null and absent members "".
    // Parse errors log WARN "json_tokener_parse fail:%d" and give "".
    static std::string getValFromJsonc(const std::string& json, const std::string& key);
    // The settings reader. With declared keys, each value becomes its
    // member's text (absent members empty it). With an empty list, one pair
    // is appended per member in text order (booleans "1"/"0", null skipped).
    // False, list untouched, for an empty text or a parse error (WARN line).
    static bool getValsFromJsonc(const std::string& json, std::vector<KV_Str_Str>& list);
    // Appends one list per object of a JSON array (other elements skipped).
    // 0 for an empty text, a parse error or a root that is not an array (JSON
    // null counts as an empty array); 1 otherwise.
    static int getArrayFromJsonc(const std::string& json,
                                 std::vector<std::vector<KV_Str_Str>>& rows);
    // Appends "[" + the objects' texts joined by "," + "]" to `out`; false
    // (out untouched) for no rows.
    static bool convertArrayToJson(const std::vector<std::vector<KV_Str_Str>>& rows,
                                   std::string& out);

    // --- expressions (UtilCfg.cpp) ---
    // The value of one SQL expression as text, evaluated by the default
    // database as "SELECT " + expression: "" for an empty expression (no
    // database is opened), a NULL result, or anything refused. Widgets paste
    // variable values into these expressions, so the text is outside input:
    // it must be a single SELECT of literals, operators, CASE and the pure
    // functions listed in UtilCfg.cpp; table reads, further statements,
    // ATTACH, PRAGMA and every other function are refused with a WARN line.
    static std::string simpleCalc(const std::string& expression);

    // --- the settings password (CfgPassword.cpp) ---
    // The most characters (UTF-8 letters) a new settings password may have:
    // a longer one is refused when it is set. A longer clear one stored
    // from outside is still typed whole (util/internal/CfgPassword.h).
    static constexpr int kCfgPasswordMaxChars = 6;
    // True when `input` is the settings password kept under "cfgpwd" in the
    // environment store, or when none is kept there (an empty value means no
    // password). The code is kept as a salted hash; a clear value (as written
    // by the firmware or the design tool, also one that merely begins like a
    // hash) is accepted and replaced by its hash; a clear value too long to
    // be typed at all is reported with an ERR line. Compared in constant time; neither text is ever logged. The hash
    // takes a good part of a second: the setting pages check on a worker.
    static bool checkPassword(const std::string& input);
    // True when a settings password is kept (a non-empty "cfgpwd"); asks
    // without comparing anything, so nothing is logged.
    static bool hasCfgPassword();
    // Stores the hash of `newPassword` as the settings password, or no
    // password when it is empty. False, and nothing changed, unless
    // checkPassword(oldPassword) holds and the new value was stored; a new
    // password longer than kCfgPasswordMaxChars or holding a zero byte is
    // refused with a WARN line giving the reason.
    static bool changeCfgPassword(const std::string& oldPassword, const std::string& newPassword);
};

}  // namespace util
}  // namespace zel
