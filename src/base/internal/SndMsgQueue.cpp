#include "base/internal/SndMsgQueue.h"

#include "base/internal/Wiring.h"
#include "util/Debug.h"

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
        ZLOG(2, "outgoing message queue full (%zu): oldest text dropped: %s", bound_, dropped.c_str());
    return true;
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
    if (SndMsgQueue::global().push(std::string(bytes.begin(), bytes.end()))) Wiring::notifySndMsg();
}

namespace {
// Created while the library loads, before any application object exists.
[[maybe_unused]] SndMsgQueue& g_loadTime = SndMsgQueue::global();
}  // namespace

}  // namespace internal
}  // namespace base
}  // namespace zel
