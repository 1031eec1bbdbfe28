#pragma once
// What the system service's packets change in the application, from the
// link's thread: the state variables and "$rcvmsg" through the runtime's
// variable manager (so their subscribers hear of it), replies on the reply
// signal (SysMsg::replies(), where each listener has a bounded queue).
//
// A service may send faster than the user-interface thread takes what it
// sends. Variables are set at once while that thread keeps up; once
// kMaxUnseen changes have been made that it has not yet run past, later
// ones keep only the newest value of each variable and are set when it has
// caught up. What waits for the user-interface thread therefore never grows
// with the number of packets.
#include <cstddef>
#include <memory>
#include <string>
#include <variant>

#include "base/internal/SysLinkInbound.h"

namespace zel {

class IRuntime;
class ZelLooper;

namespace base {
namespace internal {

class RuntimeSink : public SysLinkSink {
public:
    static constexpr size_t kMaxUnseen = 64;

    // `looper`: the user-interface thread's, where the changes held back
    // are made.
    RuntimeSink(IRuntime* runtime, ZelLooper* looper);
    // Changes still held back are dropped.
    ~RuntimeSink() override;
    RuntimeSink(const RuntimeSink&) = delete;
    RuntimeSink& operator=(const RuntimeSink&) = delete;

    void setText(const std::string& name, const std::string& value) override;
    void setInt(const std::string& name, int value) override;
    // "$rcvmsg" takes the text, the reply signal emits it.
    void reply(const std::string& text) override;

private:
    struct Shared;
    void set(const std::string& name, std::variant<int, std::string> value);
    std::shared_ptr<Shared> shared_;
};

}  // namespace internal
}  // namespace base
}  // namespace zel
