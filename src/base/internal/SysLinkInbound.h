#pragma once
// What the system-service link does with one packet it received, apart from
// the socket: a reply (an object whose "c" is "call") is handed on as its
// text; a state report ("c" is "state") sets those of its variables that
// the service may publish. Everything else is dropped with one WARN that
// names the kind of fault, never the packet's text.
#include <cstddef>
#include <string>
#include <string_view>

namespace zel {
namespace base {
namespace internal {

// Where the handler's results go. The link writes through the variable
// manager and the reply signal; tests and the fuzz target record.
class SysLinkSink {
public:
    virtual ~SysLinkSink() = default;
    // One of the text state variables ("$fgip", "$fgssid", "$wifissid",
    // "$otamag").
    virtual void setText(const std::string& name, const std::string& value) = 0;
    // One of the integer state variables ("$cloudstatus", "$otastatus").
    virtual void setInt(const std::string& name, int value) = 0;
    // A reply, as the service sent it.
    virtual void reply(const std::string& text) = 0;
};

class SysLinkInbound {
public:
    // The largest packet either side sends.
    static constexpr size_t kMaxPacket = 65536;

    // Handles one packet. `truncated`: the socket had more bytes than it
    // handed over, so the packet is too long whatever `bytes` holds.
    static void handle(std::string_view bytes, bool truncated, SysLinkSink& sink);

    // True for the six variables a state report may set.
    static bool isStateVariable(const std::string& name);
};

}  // namespace internal
}  // namespace base
}  // namespace zel
