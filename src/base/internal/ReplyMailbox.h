#pragma once
// The replies of the system service waiting for one listener of
// SysMsg::listen. Connected directly to the reply signal, it keeps each
// reply as it comes (on the link's thread) and has it delivered on the
// listener's looper, one task each, in order. At most
// SysMsg::kMaxWaitingReplies replies and SysMsg::kMaxWaitingBytes bytes
// wait: beyond either, the oldest go, with one WARN for each burst (until
// the listener has taken everything). The answer to a call that waits for
// it (AwaitedCalls) goes last: the oldest other reply goes first, and a
// reply that answers nothing is dropped itself rather than an answer.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "core/ZelObject.h"

namespace zel {
namespace base {
namespace internal {

class ReplyMailbox : public ZelObject {
public:
    // Delivers through `deliver` on the looper of `owner`, which owns the
    // delivery tasks: they go when it is destroyed.
    ReplyMailbox(ZelObject* owner, std::function<void(std::string)> deliver);
    // close().
    ~ReplyMailbox() override;
    ReplyMailbox(const ReplyMailbox&) = delete;
    ReplyMailbox& operator=(const ReplyMailbox&) = delete;

    // A reply for the listener; any thread.
    void onReply(std::string text);
    // Nothing more is delivered, not even what already waits.
    void close();

    // What waits for the listener now.
    struct Load {
        size_t replies = 0;
        size_t bytes = 0;
    };
    Load load() const;

private:
    struct Box;
    std::shared_ptr<Box> box_;
};

// What waits for `listener` in all its mailboxes (SysMsg::listen); for
// tests, which check the bounds.
ReplyMailbox::Load repliesWaitingFor(ZelObject* listener);

}  // namespace internal
}  // namespace base
}  // namespace zel
