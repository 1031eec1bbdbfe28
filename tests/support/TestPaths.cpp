// The one test-support file that knows the trees' paths (see TestPaths.h).
#include "support/TestPaths.h"

namespace zel_test {
const char* testBinDir() { return ZEL_TEST_BIN_DIR_PATH; }
const char* testSourceDir() { return ZEL_TEST_SOURCE_DIR_PATH; }
}  // namespace zel_test
