#include "base/internal/SndMsgQueue.h"

#include <json-c/json.h>

#include "base/internal/Wiring.h"
#include "util/Debug.h"
#include "util/internal/LogText.h"
#include "util/internal/WholeJson.h"

namespace zel {
namespace base {
namespace internal {

namespace {
// Longer texts are not parsed only to name them in a log line.
constexpr size_t kDescribeLimit = 65536;
}  // namespace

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
    if (text.size() > kDescribeLimit) return sizeOnly;
    std::string p, t;
    bool isRequest = false;
    json_object* root = util::internal::parseWholeJson(text);
    if (root && json_object_is_type(root, json_type_object)) {
        json_object* v = nullptr;
        if (json_object_object_get_ex(root, "p", &v) && json_object_is_type(v, json_type_string)) {
            p = json_object_get_string(v);
            if (json_object_object_get_ex(root, "t", &v) && json_object_is_type(v, json_type_string)) {
                t = json_object_get_string(v);
                isRequest = true;
            }
        }
    }
    json_object_put(root);
    if (!isRequest || p.size() > 32 || t.size() > 32) return sizeOnly;
    return "request \"" + util::internal::escapeControls(p) + "\" \"" + util::internal::escapeControls(t) + "\"";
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
