#pragma once
// The worker behind the network-test page: sends ICMP echo requests to one
// host, one a second, and writes one line per echo reply into the page's
// text variable. Needs a raw ICMP socket (CAP_NET_RAW); without one, open()
// fails and the page stays idle.
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "core/ZelThread.h"

namespace zel {
namespace data {
class TVchar;
}

namespace misc {

class PingHelperThread : public ZelThread {
public:
    // Stores the host and the output variable (not owned); finished, not
    // started.
    PingHelperThread(std::string const& host, zel::data::TVchar* out);
    // Finishes the run and joins the thread (bounded) before freeing.
    ~PingHelperThread() override;

    // Resolves the host (IPv4), opens a raw ICMP socket and starts the
    // thread running; false (log line) when the host does not resolve, the
    // socket cannot be opened or a run is already going.
    bool open();
    // Running -> paused; true when it was running.
    bool pause();
    // Paused -> running; true when it was paused.
    bool resume();
    // Any other state -> finished; true unless it was finished already.
    bool finish();
    // The host the worker was made for.
    const std::string& host() const { return host_; }

    // One pass: sends a request when due while running, reads the replies
    // that arrived; once finished, closes the socket and ends the thread.
    bool threadRun() override;

    // Sends a 27-byte echo request with the low 16 bits of `id` and `seq`;
    // 0 when sent, -1 when not.
    static int send_echo_request(int sock, sockaddr_in* addr, int id, int seq);
    // Receives one datagram (IP header + ICMP) and, when it is an echo reply
    // for `id`, sets the output to "ping <address> seq=<n> <ms>ms\n". 0 for
    // a reported reply, a skipped datagram or no data yet; -1 for other
    // receive errors.
    int recv_echo_reply(int sock, int id);

private:
    void closeSocket();

    const std::string host_;
    std::atomic<int> state_{0};
    zel::data::TVchar* out_;

    // Set by open() before the thread starts; read by the thread only.
    std::atomic<int> sock_{-1};
    sockaddr_in target_{};
    uint16_t ident_ = 0;
    uint16_t seq_ = 0;
    bool sentOnce_ = false;
    uint64_t lastSendMs_ = 0;
    // One log line per run for a failing send or receive, not one a pass.
    bool sendFailLogged_ = false;
    bool recvFailLogged_ = false;
};

}  // namespace misc
}  // namespace zel
