#pragma once
// One socket of the kernel's routing interface (rtnetlink), opened in the
// calling thread's network namespace (a thread may have one apart from the
// process's first): dumps read whole, and requests sent one at a time,
// each answered before the next goes.
#include <linux/netlink.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zel {
namespace misc {
namespace internal {

class Rtnl {
public:
    // With `groups` (RTMGRP_IPV6_IFADDR, ...), a socket that hears what the
    // kernel tells of its changes (next()).
    explicit Rtnl(uint32_t groups = 0);
    ~Rtnl();
    Rtnl(const Rtnl&) = delete;
    Rtnl& operator=(const Rtnl&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    // Asks for a dump of `type` (RTM_GETROUTE, RTM_GETADDR, ...) with
    // `header` (the family's header: rtmsg, ifaddrmsg, ...) and hands each
    // message of the answer to `each`. 0 when the whole dump was read; the
    // kernel's errno when it refused it (EOPNOTSUPP, ...); EINTR when the
    // kernel says the table changed while it was read (the dump is then
    // to be taken again); ETIMEDOUT when it did not answer in time, EPROTO
    // for an answer that is no netlink.
    int dump(uint16_t type, const void* header, size_t size, const std::function<void(const nlmsghdr&)>& each);

    // Sends request `type` with `flags` (NLM_F_REQUEST and NLM_F_ACK are
    // added) and `body` (the family's header and its attributes) and waits
    // for its answer: 0, or the kernel's errno, with the kernel's own
    // words (when it gave any) in `said`.
    int request(uint16_t type, uint16_t flags, const std::string& body, std::string* said = nullptr);

    // Waits up to `ms` for what the kernel tells (a socket made with
    // groups) and hands each message of it to `each`. False when nothing
    // came in time.
    bool next(int ms, const std::function<void(const nlmsghdr&)>& each);

private:
    // Receives the answers to `seq`, each handed to `handle` until it says
    // the last came (with the status to answer).
    int receive(uint32_t seq, const std::function<bool(const nlmsghdr&, int& status)>& handle);

    int fd_ = -1;
    uint32_t seq_ = 0;
    std::vector<char> buf_;
};

}  // namespace internal
}  // namespace misc
}  // namespace zel
