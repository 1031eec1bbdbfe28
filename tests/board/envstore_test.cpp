// test-labels: board arm
// The environment store shared by the board library and the core.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "misc/EnvVar.h"
#include "misc/internal/EnvVarStore.h"
#include "support/TestSupport.h"
#include "zel_envstore.h"

namespace {

// Moves the process-wide store path to a file in a temporary directory. setEnvVarPath returns the
// path it replaces, which TearDown puts back so that later tests do not write into this one's
// store.
class EnvStore : public ::testing::Test {
protected:
    void SetUp() override { old_ = zel::misc::internal::setEnvVarPath(dir_.file("env/envvar.json")); }
    void TearDown() override { zel::misc::internal::setEnvVarPath(old_); }
    zel_test::TempDir dir_;
    std::string old_;
};

TEST_F(EnvStore, SizedReadRoundTripsAndReportsMissingAndTooLong) {
    char buf[16];
    memset(buf, 'x', sizeof buf);
    // The result has three values: 0 for found, 1 for missing and -1 for a value that does not
    // fit.
    EXPECT_EQ(zel_env_read("backlight", buf, sizeof buf), 1) << "missing";
    ASSERT_EQ(setEnvVar("backlight", "80"), 0);
    EXPECT_EQ(zel_env_read("backlight", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "80");

    ASSERT_EQ(setEnvVar("dispout", "0123456789abcdef"), 0);  // 16 characters + terminator
    // Filled again so that a zero in buf[0] can only have been written by the failing read.
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(zel_env_read("dispout", buf, sizeof buf), -1);
    EXPECT_EQ(buf[0], '\0') << "terminated";
    // 16 characters and the terminator fill these 17 bytes exactly, the smallest buffer that
    // works.
    char fits[17];
    EXPECT_EQ(zel_env_read("dispout", fits, sizeof fits), 0);
    EXPECT_STREQ(fits, "0123456789abcdef");

    EXPECT_NE(setEnvVar("", "x"), 0) << "empty key";
    EXPECT_NE(setEnvVar(nullptr, "x"), 0);
    // A store that is not JSON reads as missing and is set aside by the next write.
    zel_test::writeFile(dir_.file("env/envvar.json"), "{\"backlight\": ");
    // The broken store does not block the next write, and its old bytes are kept unchanged in the
    // ".bad" file.
    EXPECT_EQ(zel_env_read("backlight", buf, sizeof buf), 1);
    ASSERT_EQ(setEnvVar("backlight", "50"), 0);
    EXPECT_EQ(zel_test::readFile(dir_.file("env/envvar.json.bad")), "{\"backlight\": ");
}

TEST_F(EnvStore, TheBoardAndTheCoreShareOneStore) {
    ASSERT_EQ(setEnvVar("dispout", "panel_a"), 0);
    std::string v;
    EXPECT_TRUE(zel::misc::EnvVar::readVar("dispout", v));
    EXPECT_EQ(v, "panel_a");

    // The length is given because a string built from the literal alone would end at the zero
    // byte.
    const std::string withZero("a\0b", 3);
    ASSERT_TRUE(zel::misc::EnvVar::writeVar("backlight", "35"));
    ASSERT_TRUE(zel::misc::EnvVar::writeVar("blob", withZero));
    // The sharing is checked in both directions: the C reader now sees what the C++ side wrote.
    char buf[48];
    EXPECT_EQ(zel_env_read("backlight", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "35");
    EXPECT_TRUE(zel::misc::EnvVar::readVar("blob", v));
    EXPECT_EQ(v, withZero) << "values keep their zero bytes";

    char path[512];
    zel_env_get_path(path, sizeof path);
    EXPECT_EQ(std::string(path), dir_.file("env/envvar.json"));
    EXPECT_EQ(zel::misc::internal::envVarPath(), dir_.file("env/envvar.json"));
}

}  // namespace
