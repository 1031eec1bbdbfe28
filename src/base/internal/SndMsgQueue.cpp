#include "base/internal/SndMsgQueue.h"

#include "base/internal/AwaitedCalls.h"
#include "base/internal/Wiring.h"
#include "util/Debug.h"
#include "util/internal/LogText.h"

namespace zel {
namespace base {
namespace internal {

SndMsgQueue::SndMsgQueue(size_t bound) : bound_(bound ? bound : 1) {}

bool SndMsgQueue::push(std::string text) {
    if (text.empty()) return false;
    std::string dropped;
    {
        std::lock_guard<std::mutex> lk(mtx_);
        if (texts_.size() >= bound_) {
            dropped = std::move(texts_.front());
            texts_.pop_front();
        }
        texts_.push_back(std::move(text));
    }
    if (!dropped.empty())
        ZLOG(2, "outgoing message queue full (%zu): oldest text dropped: %s", bound_, describe(dropped).c_str());
    return true;
}

bool SndMsgQueue::pushFront(std::string text) {
    if (text.empty()) return false;
    {
        std::lock_guard<std::mutex> lk(mtx_);
        if (texts_.size() < bound_) {
            texts_.push_front(std::move(text));
            return true;
        }
    }
    ZLOG(2, "outgoing message queue full (%zu): oldest text dropped: %s", bound_, describe(text).c_str());
    return false;
}

std::string SndMsgQueue::describe(const std::string& text) {
    // Members of a request object that carry no secret; anything else of
    // the text may (a password in "m").
    const std::string sizeOnly = "a text of " + std::to_string(text.size()) + " bytes";
    CallFields f;
    if (!readCallFields(text, f) || !f.hasPT || f.p.size() > 32 || f.t.size() > 32) return sizeOnly;
    return "request \"" + util::internal::escapeControls(f.p) + "\" \"" + util::internal::escapeControls(f.t) + "\"";
}

bool SndMsgQueue::take(std::string& out) {
    std::lock_guard<std::mutex> lk(mtx_);
    if (texts_.empty()) return false;
    out = std::move(texts_.front());
    texts_.pop_front();
    return true;
}

size_t SndMsgQueue::size() const {
    std::lock_guard<std::mutex> lk(mtx_);
    return texts_.size();
}

SndMsgQueue& SndMsgQueue::global() {
    // Never freed: a consumer thread may still take texts while the process exits.
    static SndMsgQueue* const q = new SndMsgQueue();
    return *q;
}

SndMsgVar::SndMsgVar(const std::string& name) : data::TVchar(name, std::string()) {}

void SndMsgVar::written(const std::vector<uint8_t>& bytes) {
    std::string text(bytes.begin(), bytes.end());
    // Waits for its answer from now: the answer may come before this
    // thread is back.
    AwaitedCalls::sent(text);
    if (SndMsgQueue::global().push(std::move(text))) Wiring::notifySndMsg();
}

namespace {
// Created while the library loads, before any application object exists.
[[maybe_unused]] SndMsgQueue& g_loadTime = SndMsgQueue::global();
}  // namespace

}  // namespace internal
}  // namespace base
}  // namespace zel
