#pragma once
// Starting a program with an argument vector, never through a shell: the one
// way the core runs tools that may be handed outside text.
#include <cstdint>
#include <string>
#include <vector>

namespace zel {
namespace util {
namespace internal {

// Runs argv[0] (searched in PATH when it has no "/") with exactly these
// arguments. `input` goes to its standard input (/dev/null when empty);
// `env` is its environment (null: this process's); its standard output
// replaces `output`. `timeoutMs` < 0 waits for it as long as it runs;
// otherwise it is killed once the time is up. Returns the exit status,
// 128 + the signal number when a signal ended it, or -1 with a WARN line
// starting with `tag` when it could not be started or was killed.
int runProgram(const char* tag, const std::vector<std::string>& argv, const std::vector<uint8_t>& input,
               char* const* env, int timeoutMs, std::string& output);

}  // namespace internal
}  // namespace util
}  // namespace zel
