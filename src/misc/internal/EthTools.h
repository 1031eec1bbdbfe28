#pragma once
// The device's backend for EthInf: changes go through the system's network
// tools, run with argument vectors (never a shell) under a time limit.
// Installed by a device integration next to its platform hook; the desktop
// never installs it.
#include <string>
#include <vector>

#include "misc/internal/EthBackend.h"

namespace zel {
namespace misc {
namespace internal {

// Runs one tool; its exit status, or -1 when it could not run or was
// killed at the limit.
using EthToolRunner = int (*)(const std::vector<std::string>& argv, int timeoutMs);

// The tools backend; the getters read the host as the default one does.
EthBackend& ethToolsBackend();
// Replaces the runner (null restores the one that starts the program) and
// returns the one before (null for that default).
EthToolRunner installEthToolRunner(EthToolRunner runner);
// Waits for every lease request started by callDHCP to end.
void joinEthToolWorkers();

}  // namespace internal
}  // namespace misc
}  // namespace zel
