#pragma once
// The queue of texts bound for the device's system service. Written on the
// user-interface thread whenever "$sndmsg" changes, taken by whoever
// delivers them. Bounded: when it is full, the oldest text is dropped with a
// WARN, so an absent or stalled consumer cannot grow it without limit.
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace zel {
namespace base {
namespace internal {

class SndMsgQueue {
public:
    static constexpr size_t kDefaultBound = 256;

    explicit SndMsgQueue(size_t bound = kDefaultBound);

    // Appends `text`; empty texts are refused (false).
    bool push(std::string text);
    // The oldest text; false when the queue is empty.
    bool take(std::string& out);
    size_t size() const;
    size_t bound() const { return bound_; }

    // The process-wide queue; exists from library load and is never freed.
    static SndMsgQueue& global();

private:
    const size_t bound_;
    mutable std::mutex mtx_;
    std::deque<std::string> texts_;
};

}  // namespace internal
}  // namespace base
}  // namespace zel
