#pragma once
// The calls to the system service that wait for their answer. A request
// (an object whose "c" is "call", with "p" and "t") waits from the moment
// it is queued for the service; a reply with the same "p" and "t" whose
// "result" is an outcome ("success", "fail" or "error") answers it. The
// listeners' mailboxes keep such answers when other replies flood them, so
// a page that waits for an answer gets it. Bounded: at most kMaxCalls
// different calls wait, each counted at most kMaxCalls times; a call beyond
// that is not counted, and its answer is kept only as any other reply is.
#include <cstddef>
#include <string>

namespace zel {
namespace base {
namespace internal {

// The string members of a JSON object text that name a call and its
// outcome; a member that is absent or no string leaves its text empty.
struct CallFields {
    std::string c, p, t, result;
    bool hasPT = false;  // "p" and "t" are both strings
};
// False, with every field empty, for a text that is no JSON object.
bool readCallFields(const std::string& text, CallFields& out);

class AwaitedCalls {
public:
    static constexpr size_t kMaxCalls = 64;

    // `request` was queued for the service; anything but a call is ignored.
    static void sent(const std::string& request);
    // Whether `reply` is the outcome of a call that waits for it.
    static bool answers(const std::string& reply);
    // `reply` was handed to every listener: the call it answers, if any,
    // waits one answer less.
    static void answered(const std::string& reply);
};

}  // namespace internal
}  // namespace base
}  // namespace zel
