#pragma once
// The queue of texts bound for the device's system service. Every write of
// a non-empty text to "$sndmsg" appends that text at once, on the writing
// thread (a command written twice is sent twice), and whoever delivers them
// takes them. Bounded: when it is full, the oldest text is dropped with a
// WARN, so an absent or stalled consumer cannot grow it without limit. The
// WARN never carries the text (a Wi-Fi connect request holds a password):
// it names the request's "p" and "t", or only the text's length.
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "type/TVchar.h"

namespace zel {
namespace base {
namespace internal {

class SndMsgQueue {
public:
    static constexpr size_t kDefaultBound = 256;

    explicit SndMsgQueue(size_t bound = kDefaultBound);

    // Appends `text`; empty texts are refused (false).
    bool push(std::string text);
    // Puts `text` back in front, for a consumer that took it and could not
    // deliver it. It is the oldest text, so a full queue drops it (WARN) as
    // push would. False for an empty or dropped text.
    bool pushFront(std::string text);
    // The oldest text; false when the queue is empty.
    bool take(std::string& out);
    size_t size() const;
    size_t bound() const { return bound_; }

    // The process-wide queue; exists from library load and is never freed.
    static SndMsgQueue& global();

    // What a log line may say of a queued text: `"p" "t"` of a request
    // object, else its length.
    static std::string describe(const std::string& text);

private:
    const size_t bound_;
    mutable std::mutex mtx_;
    std::deque<std::string> texts_;
};

// "$sndmsg": a text variable whose every non-empty write is appended to the
// global queue and announced to the consumer (Wiring::notifySndMsg) before
// the variable stores it. The text is taken at the write, not when a change
// notification runs later, so no command is lost or sent twice.
class SndMsgVar : public data::TVchar {
public:
    explicit SndMsgVar(const std::string& name);

protected:
    void written(const std::vector<uint8_t>& bytes) override;
};

}  // namespace internal
}  // namespace base
}  // namespace zel
