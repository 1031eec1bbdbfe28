// What the kernel held of an interface comes back from its record after
// something took it away that no step of an address change does itself
// (the link taken down, its routes flushed): next-hop objects and a group
// of them shared with another interface, an IPv6 route that expires. In a
// network namespace of the test's own (its thread moves; the host's network
// is never touched), with veth pairs whose other ends are up. IPv6 is on
// for eth0 alone, without a link-local address: the kernel's own IPv6
// routes of several interfaces would come back after the others of their
// key, an order nobody can put back. Needs root; skipped otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "misc/internal/LinkRecord.h"
#include "util/internal/RunProgram.h"

namespace {

using zel::misc::internal::LinkRecord;

int run(const std::vector<std::string>& argv) {
    std::string out;
    return zel::util::internal::runProgram("test", argv, {}, nullptr, 10000, out);
}

std::string shown(const std::vector<std::string>& argv) {
    std::string out;
    zel::util::internal::runProgram("test", argv, {}, nullptr, 10000, out);
    return out;
}

// Everything ip shows of the namespace, the seconds an expiring route has
// left (which run on) written as "N".
std::string everything() {
    const std::string all = shown({"ip", "-d", "addr", "show"}) + shown({"ip", "-d", "route", "show", "table", "all"}) +
                            shown({"ip", "-6", "-d", "route", "show", "table", "all"}) +
                            shown({"ip", "-d", "nexthop", "show"});
    return std::regex_replace(all, std::regex("expires [0-9]+sec"), "expires Nsec");
}

class LinkRecordInANamespace : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a network namespace of its own";
        hostNs_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(hostNs_, 0);
        if (::unshare(CLONE_NEWNET) != 0) {
            ::close(hostNs_);
            hostNs_ = -1;
            GTEST_SKIP() << "no network namespace of its own: " << std::strerror(errno);
        }
        struct stat host {}, now {};
        const int self = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(self, 0);
        const bool moved = ::fstat(self, &now) == 0 && ::fstat(hostNs_, &host) == 0 && now.st_ino != host.st_ino;
        ::close(self);
        ASSERT_TRUE(moved) << "still in the host's namespace: nothing is run";
        ASSERT_EQ(run({"sysctl", "-qw", "net.ipv6.conf.all.accept_dad=0", "net.ipv6.conf.default.accept_dad=0",
                       "net.ipv6.conf.default.disable_ipv6=1"}),
                  0);
        for (const char* n : {"0", "1"}) {
            const std::string eth = std::string("eth") + n, peer = std::string("peer") + n;
            ASSERT_EQ(run({"ip", "link", "add", eth, "type", "veth", "peer", "name", peer}), 0);
            ASSERT_EQ(run({"ip", "link", "set", peer, "up"}), 0);
        }
        ASSERT_EQ(run({"ip", "link", "set", "eth0", "addrgenmode", "none"}), 0);
        ASSERT_EQ(run({"sysctl", "-qw", "net.ipv6.conf.eth0.disable_ipv6=0"}), 0);
        for (const char* eth : {"eth0", "eth1"}) ASSERT_EQ(run({"ip", "link", "set", eth, "up"}), 0);
        ASSERT_EQ(run({"ip", "addr", "add", "192.168.50.7/24", "brd", "+", "dev", "eth0"}), 0);
        ASSERT_EQ(run({"ip", "addr", "add", "10.99.0.7/24", "dev", "eth1"}), 0);
    }
    void TearDown() override {
        // The namespace and its interfaces go with the last reference.
        if (hostNs_ >= 0) {
            EXPECT_EQ(::setns(hostNs_, CLONE_NEWNET), 0);
            ::close(hostNs_);
        }
    }

    int hostNs_ = -1;
};

// Taken with the link: a group of next-hop objects that holds one of eth0
// and one of eth1 (the kernel keeps the group with eth1's alone), and the
// routes through them; an IPv6 route that expires in ten minutes. Back as
// they were, the group whole again, the route with the time it had left.
TEST_F(LinkRecordInANamespace, WhatTheLinkTakenDownTookComesBack) {
    struct Row {
        const char* what;
        std::vector<std::vector<std::string>> held;
    } const rows[] = {
        {"next-hop objects, and a group of them shared with another interface",
         {{"ip", "nexthop", "add", "id", "7", "via", "192.168.50.3", "dev", "eth0"},
          {"ip", "nexthop", "add", "id", "9", "via", "192.168.50.4", "dev", "eth0"},
          {"ip", "nexthop", "add", "id", "8", "group", "7/9"},
          {"ip", "nexthop", "add", "id", "11", "via", "10.99.0.1", "dev", "eth1"},
          {"ip", "nexthop", "add", "id", "12", "group", "7/11"},
          {"ip", "route", "add", "10.13.0.0/16", "nhid", "8"},
          {"ip", "route", "add", "10.14.0.0/16", "nhid", "12"}}},
        {"an IPv6 route that expires",
         {{"ip", "-6", "addr", "add", "2001:db8::7/64", "dev", "eth0"},
          {"ip", "-6", "route", "add", "2001:db8:2::/48", "via", "2001:db8::1", "dev", "eth0", "expires", "600"}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        for (const auto& c : r.held) ASSERT_EQ(run(c), 0) << c[1] << " " << c[2];
        const std::string before = everything();
        LinkRecord record;
        ASSERT_TRUE(LinkRecord::read("eth0", record));
        ASSERT_EQ(run({"ip", "link", "set", "eth0", "down"}), 0);
        ASSERT_NE(everything(), before);
        std::string why;
        LinkRecord after;
        EXPECT_TRUE(LinkRecord::restore("eth0", record, why, &after)) << why;
        for (const std::string& d : after.differencesFrom(record)) ADD_FAILURE() << d;
        EXPECT_EQ(everything(), before);
        // Clean for the next row.
        run({"ip", "nexthop", "flush"});
        run({"ip", "-6", "addr", "flush", "dev", "eth0"});
    }
}

}  // namespace
