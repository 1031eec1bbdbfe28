/*
 * Talks rtnetlink over one socket: it frames a request, sends it to the kernel and walks the
 * messages that come back. dump() and request() each take a new sequence number, send, and leave
 * the reading to receive(), whose callback decides which message is the last and what status it
 * means. next() is the separate path for notifications and does not look at sequence numbers. All
 * paths share one descriptor, one buffer and one counter without a lock, so an object must not be
 * used by two threads at once. A failed constructor leaves the descriptor at -1, which the public
 * calls test before using it.
 */
#include "misc/internal/Rtnl.h"

#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#ifndef NETLINK_CAP_ACK
// The fallback values let the code build with kernel headers that do not define these names yet.
#define NETLINK_CAP_ACK 10
#endif
#ifndef NETLINK_EXT_ACK
#define NETLINK_EXT_ACK 11
#endif
#ifndef NLM_F_ACK_TLVS
#define NLM_F_ACK_TLVS 0x200
#endif
#ifndef NLMSGERR_ATTR_MSG
#define NLMSGERR_ATTR_MSG 1
#endif

namespace zel {
namespace misc {
namespace internal {

namespace {

// How long the kernel may take to answer; it answers at once.
constexpr int kReplyLimitMs = 2000;

// The kernel's words in the attributes after an error answer (sent with
// NETLINK_EXT_ACK), when there are any.
std::string kernelWords(const nlmsghdr& h) {
    // The flag says that attributes follow the error; without it, the bytes after the nlmsgerr
    // must not be read as such.
    if ((h.nlmsg_flags & NLM_F_ACK_TLVS) == 0) return std::string();
    // With NETLINK_CAP_ACK the request comes back as its header only.
    size_t at = NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(nlmsgerr));
    const char* base = reinterpret_cast<const char*>(&h);
    // The walk starts at byte 36: 16 for the message header and 20 for nlmsgerr. An attribute
    // shorter than its own header, or reaching past the message, ends it; a length of 0 would
    // otherwise loop forever.
    while (at + sizeof(nlattr) <= h.nlmsg_len) {
        nlattr a;
        std::memcpy(&a, base + at, sizeof a);
        if (a.nla_len < sizeof(nlattr) || at + a.nla_len > h.nlmsg_len) break;
        // The mask removes the nested and byte-order flags that share the type field.
        if ((a.nla_type & NLA_TYPE_MASK) == NLMSGERR_ATTR_MSG) {
            std::string text(base + at + NLA_HDRLEN, a.nla_len - NLA_HDRLEN);
            // The text is cut at its closing NUL, which the attribute's length includes. Without a
            // NUL, find() gives npos and the whole text stays.
            return text.substr(0, text.find('\0'));
        }
        at += NLA_ALIGN(a.nla_len);
    }
    return std::string();
}

}  // namespace

Rtnl::Rtnl(uint32_t groups) : buf_(64 * 1024) {
    fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd_ < 0) return;
    if (groups != 0) {
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        local.nl_groups = groups;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd_);
            // Resetting the descriptor makes isOpen() false and keeps the destructor from closing
            // it a second time.
            fd_ = -1;
            return;
        }
    }
    // Answers to requests carry the request's header only, and the
    // kernel's words on why it refused one; older kernels lack both.
    const int on = 1;
    ::setsockopt(fd_, SOL_NETLINK, NETLINK_CAP_ACK, &on, sizeof on);
    ::setsockopt(fd_, SOL_NETLINK, NETLINK_EXT_ACK, &on, sizeof on);
}

Rtnl::~Rtnl() {
    if (fd_ >= 0) ::close(fd_);
}

// The time limit applies to each wait, not to the whole answer, so a long dump may take more than
// two seconds in total. The caller must have checked that the socket is open.
int Rtnl::receive(uint32_t seq, const std::function<bool(const nlmsghdr&, int& status)>& handle) {
    for (;;) {
        pollfd p = {fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, kReplyLimitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return ETIMEDOUT;
        // A message larger than the buffer grows it rather than being cut.
        const ssize_t whole = ::recv(fd_, buf_.data(), buf_.size(), MSG_DONTWAIT | MSG_PEEK | MSG_TRUNC);
        if (whole < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (whole < 0) return errno;
        // MSG_PEEK leaves the message queued and MSG_TRUNC reports its full length, so the buffer
        // can grow before the real read. It keeps that size for later calls.
        if (static_cast<size_t>(whole) > buf_.size()) buf_.resize(static_cast<size_t>(whole));
        const ssize_t n = ::recv(fd_, buf_.data(), buf_.size(), MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return n < 0 ? errno : EPROTO;
        const size_t got = static_cast<size_t>(n);
        for (size_t at = 0; at + sizeof(nlmsghdr) <= got;) {
            nlmsghdr h;
            std::memcpy(&h, buf_.data() + at, sizeof h);
            // The loop condition keeps `at` within `got`, so the subtraction cannot wrap. Refusing
            // a length below the header's also guarantees progress.
            if (h.nlmsg_len < sizeof(nlmsghdr) || h.nlmsg_len > got - at) return EPROTO;
            const auto* msg = reinterpret_cast<const nlmsghdr*>(buf_.data() + at);
            at += NLMSG_ALIGN(h.nlmsg_len);
            // Skips leftovers of an earlier exchange that ended early, for example after a
            // timeout, so that they are not taken for this answer.
            if (h.nlmsg_seq != seq) continue;
            int status = 0;
            if (handle(*msg, status)) return status;
        }
    }
}

// Reads one datagram per call, and a negative `ms` polls without waiting. True does not promise
// that `each` ran: ENOBUFS also gives true, and there the kernel has dropped notifications because
// the socket's queue was full.
bool Rtnl::next(int ms, const std::function<void(const nlmsghdr&)>& each) {
    if (fd_ < 0) return false;
    pollfd p = {fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, ms < 0 ? 0 : ms);
    if (ready <= 0) return false;
    const ssize_t n = ::recv(fd_, buf_.data(), buf_.size(), MSG_DONTWAIT);
    if (n <= 0) return n < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOBUFS);
    const size_t got = static_cast<size_t>(n);
    for (size_t at = 0; at + sizeof(nlmsghdr) <= got;) {
        nlmsghdr h;
        std::memcpy(&h, buf_.data() + at, sizeof h);
        if (h.nlmsg_len < sizeof(nlmsghdr) || h.nlmsg_len > got - at) break;
        each(*reinterpret_cast<const nlmsghdr*>(buf_.data() + at));
        at += NLMSG_ALIGN(h.nlmsg_len);
    }
    return true;
}

int Rtnl::dump(uint16_t type, const void* header, size_t size, const std::function<void(const nlmsghdr&)>& each) {
    if (fd_ < 0) return EBADF;
    // The length is 16 bytes of netlink header plus `size`; a 12-byte rtmsg gives 28.
    std::string req(NLMSG_LENGTH(size), '\0');
    nlmsghdr h{};
    h.nlmsg_len = static_cast<uint32_t>(req.size());
    h.nlmsg_type = type;
    h.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    h.nlmsg_seq = ++seq_;
    std::memcpy(&req[0], &h, sizeof h);
    std::memcpy(&req[NLMSG_HDRLEN], header, size);
    sockaddr_nl kernel{};
    // nl_pid stays 0, which addresses the kernel.
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd_, req.data(), req.size(), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(req.size()))
        return errno ? errno : EIO;
    // A dump the kernel says changed while it was taken (NLM_F_DUMP_INTR)
    // is read to its end and answered EINTR: the caller takes it again.
    bool interrupted = false;
    return receive(h.nlmsg_seq, [&](const nlmsghdr& m, int& status) {
        // Checked before the message type, so that a mark on the closing NLMSG_DONE counts too.
        if ((m.nlmsg_flags & NLM_F_DUMP_INTR) != 0) interrupted = true;
        if (m.nlmsg_type == NLMSG_DONE) {
            status = interrupted ? EINTR : 0;
            return true;
        }
        if (m.nlmsg_type == NLMSG_ERROR) {
            nlmsgerr e{};
            if (m.nlmsg_len >= NLMSG_LENGTH(sizeof e))
                std::memcpy(&e, reinterpret_cast<const char*>(&m) + NLMSG_HDRLEN, sizeof e);
            // The kernel reports errors as negative errno values. Zero is an acknowledgement,
            // which does not end a dump, so it becomes EPROTO. `each` may have run by then, and
            // the caller has to discard what it collected.
            status = e.error < 0 ? -e.error : EPROTO;
            return true;
        }
        each(m);
        return false;
    });
}

int Rtnl::request(uint16_t type, uint16_t flags, const std::string& body, std::string* said) {
    if (said) said->clear();
    if (fd_ < 0) return EBADF;
    std::string req(NLMSG_HDRLEN, '\0');
    req += body;
    nlmsghdr h{};
    h.nlmsg_len = static_cast<uint32_t>(req.size());
    h.nlmsg_type = type;
    h.nlmsg_flags = static_cast<uint16_t>(flags | NLM_F_REQUEST | NLM_F_ACK);
    h.nlmsg_seq = ++seq_;
    std::memcpy(&req[0], &h, sizeof h);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd_, req.data(), req.size(), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(req.size()))
        return errno ? errno : EIO;
    return receive(h.nlmsg_seq, [&](const nlmsghdr& m, int& status) {
        // An acknowledgement is also an NLMSG_ERROR message, with error 0. Other messages carrying
        // this sequence number are passed over until it comes.
        if (m.nlmsg_type != NLMSG_ERROR) return false;
        nlmsgerr e{};
        if (m.nlmsg_len < NLMSG_LENGTH(sizeof e)) {
            status = EPROTO;
            return true;
        }
        std::memcpy(&e, reinterpret_cast<const char*>(&m) + NLMSG_HDRLEN, sizeof e);
        status = e.error < 0 ? -e.error : 0;
        if (status != 0 && said) *said = kernelWords(m);
        return true;
    });
}

}  // namespace internal
}  // namespace misc
}  // namespace zel
