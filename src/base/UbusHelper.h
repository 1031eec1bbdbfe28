#pragma once
// The link from the runtime to the device's system service: one connection
// over a local sequenced-packet socket (AF_UNIX, SOCK_SEQPACKET) at an
// absolute path. It sends the texts of the outgoing message queue (what was
// written to "$sndmsg"), in order, one packet each, and takes in the
// service's packets: replies go to "$rcvmsg" and the reply signal
// (SysMsg::replies()), state reports set "$fgip", "$fgssid", "$wifissid",
// "$otamag", "$cloudstatus" and "$otastatus". docs/system-service.md is the
// contract a service implements.
//
// The address is the runtime parameter "sysservice", else the environment
// variable ZEL_SYSSERVICE. The runtime owns one link and starts it from
// HmiAppBase::init(); one link runs per process.
#include <memory>
#include <mutex>
#include <string>

#include "core/ZelObject.h"

namespace zel {

class IRuntime;

namespace base {
namespace internal {
class UbusHelperThread;
struct UbusHelperLink;
}  // namespace internal
}  // namespace base

class UbusHelper : public ZelObject {
public:
    // The runtime gives the address and the variable manager.
    explicit UbusHelper(IRuntime* runtime);
    // quit().
    ~UbusHelper() override;

    // Starts the link's thread: 1 when it runs (also when it already ran).
    // 0 without an address (one INFO line), for an address that is not an
    // absolute path short enough for a socket, or while another link of
    // the process runs; no thread then, and texts keep waiting in the
    // queue (which keeps its bound).
    int start();
    // Stops and joins the link's thread (bounded) and closes the
    // connection; a text taken but not yet sent goes back to the front of
    // the queue. A second call does nothing. Any thread but the link's.
    void quit();
    bool isRunning() const;
    // The address of the running link; empty when it does not run.
    std::string address() const;

private:
    IRuntime* runtime_;
    mutable std::mutex mtx_;  // serialises start and quit
    // What the thread works on; made before the thread and freed after it.
    std::unique_ptr<base::internal::UbusHelperLink> link_;
    std::unique_ptr<base::internal::UbusHelperThread> thread_;
};

}  // namespace zel
