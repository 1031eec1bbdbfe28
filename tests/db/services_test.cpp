// test-labels: servers
// The test servers that scripts/services.sh starts: every endpoint variable
// the server tests read is set, and each server port accepts a TCP connection
// on 127.0.0.1. Without CI a missing server skips; under CI=true it fails.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

bool underCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// The names among `names` that are unset or empty, joined by blanks.
std::string missingVars(const std::vector<std::string>& names) {
    std::string missing;
    for (const auto& n : names) {
        const char* v = std::getenv(n.c_str());
        if (v == nullptr || *v == '\0') missing += (missing.empty() ? "" : " ") + n;
    }
    return missing;
}

// Missing variables fail under CI and skip elsewhere.
#define REQUIRE_VARS(...)                                                              \
    do {                                                                               \
        const std::string missing_ = missingVars({__VA_ARGS__});                       \
        if (!missing_.empty()) {                                                       \
            if (underCi()) FAIL() << "not set: " << missing_;                          \
            GTEST_SKIP() << "test servers not started (scripts/services.sh start); not set: " \
                         << missing_;                                                  \
        }                                                                              \
    } while (0)

bool acceptsTcp(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

int envPort(const char* name) { return std::atoi(std::getenv(name)); }

TEST(Services, PostgreSqlAcceptsConnections) {
    REQUIRE_VARS("ZEL_PG_CONNINFO", "ZEL_PG_PORT");
    const std::string conninfo = std::getenv("ZEL_PG_CONNINFO");
    EXPECT_NE(conninfo.find(std::string("port=") + std::getenv("ZEL_PG_PORT")), std::string::npos);
    EXPECT_TRUE(acceptsTcp(envPort("ZEL_PG_PORT")));
}

TEST(Services, MariaDbAcceptsConnections) {
    REQUIRE_VARS("ZEL_MYSQL_HOST", "ZEL_MYSQL_PORT", "ZEL_MYSQL_USER", "ZEL_MYSQL_PASSWORD",
                 "ZEL_MYSQL_DB");
    EXPECT_STREQ(std::getenv("ZEL_MYSQL_HOST"), "127.0.0.1");
    EXPECT_TRUE(acceptsTcp(envPort("ZEL_MYSQL_PORT")));
}

TEST(Services, RedisAcceptsConnections) {
    REQUIRE_VARS("ZEL_REDIS_HOST", "ZEL_REDIS_PORT", "ZEL_REDIS_PASSWORD");
    EXPECT_STREQ(std::getenv("ZEL_REDIS_HOST"), "127.0.0.1");
    EXPECT_TRUE(acceptsTcp(envPort("ZEL_REDIS_PORT")));
}

// Each alias folder's odbcinst.ini names an existing driver file as [SQL Server].
TEST(Services, OdbcAliasesNameInstalledDrivers) {
    REQUIRE_VARS("ZEL_ODBC_SQLITE_DIR", "ZEL_ODBC_PG_DIR");
    for (const char* var : {"ZEL_ODBC_SQLITE_DIR", "ZEL_ODBC_PG_DIR"}) {
        SCOPED_TRACE(var);
        std::ifstream in(std::string(std::getenv(var)) + "/odbcinst.ini");
        ASSERT_TRUE(in.good());
        std::string line, section, driver;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '[') section = line;
            else if (section == "[SQL Server]" && line.rfind("Driver=", 0) == 0) driver = line.substr(7);
        }
        ASSERT_FALSE(driver.empty());
        EXPECT_EQ(::access(driver.c_str(), R_OK), 0) << driver;
    }
}

}  // namespace
