#pragma once
// The device's network backend: changes go through the system's network
// tools, run with argument vectors (never a shell) under a time limit. The
// device build's platform carries its network requests out with it.
#include <string>
#include <vector>

#include "misc/internal/EthBackend.h"

namespace zel {
namespace util {
namespace internal {
class ProgramStop;
}  // namespace internal
}  // namespace util

namespace misc {
namespace internal {

// Runs one tool; its exit status, or -1 when it could not run, was killed
// at the limit or was stopped through `stop` (which may be null).
using EthToolRunner = int (*)(const std::vector<std::string>& argv, int timeoutMs,
                              const util::internal::ProgramStop* stop);

// The tools backend; the getters read the host (the caller's network
// namespace) as the desktop's does.
EthBackend& ethToolsBackend();
// Replaces the runner (null restores the one that starts the program) and
// returns the one before (null for that default).
EthToolRunner installEthToolRunner(EthToolRunner runner);
// The runner that starts the program, for a replacement that passes some
// runs on. What the tool writes (standard error too) goes into the log line
// of the request it fails.
int runEthTool(const std::vector<std::string>& argv, int timeoutMs, const util::internal::ProgramStop* stop);
// Waits for every lease request started by callDHCP to end.
void joinEthToolWorkers();

}  // namespace internal
}  // namespace misc
}  // namespace zel
