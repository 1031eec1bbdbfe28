// Where the tests' build and source trees are. Functions rather than
// compile-time strings: a path on every test's command line made each clone
// compile its tests anew instead of taking them from the compiler cache.
#pragma once

namespace zel_test {
const char* testBinDir();
const char* testSourceDir();
}  // namespace zel_test

#define ZEL_TEST_BIN_DIR (::zel_test::testBinDir())
#define ZEL_TEST_SOURCE_DIR (::zel_test::testSourceDir())
