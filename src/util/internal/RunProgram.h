#pragma once
// Starting a program with an argument vector, never through a shell: the one
// way the core runs tools that may be handed outside text.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace zel {
namespace util {
namespace internal {

// Asks a running program to stop from another thread: raised once, it stays
// raised. A program run with it gets SIGTERM at once and SIGKILL a second
// later if it has not ended by then.
class ProgramStop {
public:
    ProgramStop();
    ~ProgramStop();
    ProgramStop(const ProgramStop&) = delete;
    ProgramStop& operator=(const ProgramStop&) = delete;

    // Any thread; a second call does nothing.
    void raise();
    bool raised() const { return raised_.load(std::memory_order_acquire); }
    // Readable once raised (for poll); -1 when no pipe could be made, in
    // which case raised() is still told, at the next wake-up of the wait.
    int fd() const { return pipe_[0]; }
    // Waits up to `timeoutMs` (< 0: without limit) for the raise; true when
    // raised.
    bool wait(int timeoutMs) const;

private:
    std::atomic<bool> raised_{false};
    int pipe_[2] = {-1, -1};
};

// Runs argv[0] (searched in PATH when it has no "/") with exactly these
// arguments. `input` goes to its standard input (/dev/null when empty);
// `env` is its environment (null: this process's); its standard output
// replaces `output`. `timeoutMs` < 0 waits for it as long as it runs;
// otherwise it is killed once the time is up. Returns the exit status,
// 128 + the signal number when a signal ended it, or -1 with a WARN line
// starting with `tag` when it could not be started or was killed. A raised
// `stop` ends it the same way, with -1 and a line saying so.
int runProgram(const char* tag, const std::vector<std::string>& argv, const std::vector<uint8_t>& input,
               char* const* env, int timeoutMs, std::string& output, const ProgramStop* stop);
// The same with its standard error in `output` too, as the two come (a
// tool's complaint for the caller's own log line); otherwise standard
// error is this process's.
enum class ProgramErrors { Inherited, InOutput };
int runProgram(const char* tag, const std::vector<std::string>& argv, const std::vector<uint8_t>& input,
               char* const* env, int timeoutMs, std::string& output, const ProgramStop* stop,
               ProgramErrors errors);
int runProgram(const char* tag, const std::vector<std::string>& argv, const std::vector<uint8_t>& input,
               char* const* env, int timeoutMs, std::string& output);

}  // namespace internal
}  // namespace util
}  // namespace zel
