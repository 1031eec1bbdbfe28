#include "base/internal/ReplyMailbox.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "base/SysMsg.h"
#include "base/internal/AwaitedCalls.h"
#include "core/ZelLooper.h"
#include "core/ZelTask.h"
#include "util/Debug.h"

namespace zel {
namespace base {
namespace internal {

struct ReplyMailbox::Box {
    struct Waiting {
        std::string text;
        bool answer;  // the outcome of a call that waited for it
    };
    std::mutex m;
    std::deque<Waiting> waiting;
    size_t bytes = 0;
    // Delivery tasks queued and not yet run: one for each waiting reply.
    size_t tasks = 0;
    bool closed = false;
    // Replies dropped in the current burst.
    size_t dropped = 0;
    // Set once; called on the owner's looper only.
    std::function<void(std::string)> deliver;
    void* owner = nullptr;
    ZelLooper* looper = nullptr;

    // Queues the tasks the waiting replies still lack. Under `m`.
    void postTasks(const std::shared_ptr<Box>& self) {
        while (tasks < waiting.size()) {
            ++tasks;
            looper->enqueue(makeZelTask<ZelCommonTaskPolicy>(owner, [self] { self->deliverOne(); }));
        }
    }

    void deliverOne() {
        std::string text;
        size_t lost = 0;
        {
            std::lock_guard<std::mutex> lk(m);
            if (tasks > 0) --tasks;
            if (closed || waiting.empty()) return;
            text = std::move(waiting.front().text);
            waiting.pop_front();
            bytes -= text.size();
            if (waiting.empty()) std::swap(lost, dropped);
        }
        if (lost > 0) ZLOG(1, "system service: %zu replies were dropped before their listener ran", lost);
        // The owner lives: its destruction would have taken this task.
        deliver(std::move(text));
    }
};

ReplyMailbox::ReplyMailbox(ZelObject* owner, std::function<void(std::string)> deliver)
    : box_(std::make_shared<Box>()) {
    box_->deliver = std::move(deliver);
    box_->owner = owner;
    box_->looper = owner->eventLooper();
}

ReplyMailbox::~ReplyMailbox() { close(); }

void ReplyMailbox::close() {
    std::lock_guard<std::mutex> lk(box_->m);
    box_->closed = true;
    box_->waiting.clear();
    box_->bytes = 0;
}

void ReplyMailbox::onReply(std::string text) {
    Box& b = *box_;
    const bool answer = AwaitedCalls::answers(text);
    bool burst = false;
    {
        std::lock_guard<std::mutex> lk(b.m);
        if (b.closed) return;
        // Room is made by the oldest reply that answers no waiting call
        // (reports, answers nobody waits for); an answer gives way only to
        // a newer answer, when nothing else is left to drop.
        bool keep = true;
        while (!b.waiting.empty() && (b.waiting.size() >= SysMsg::kMaxWaitingReplies ||
                                      b.bytes + text.size() > SysMsg::kMaxWaitingBytes)) {
            auto victim = std::find_if(b.waiting.begin(), b.waiting.end(),
                                       [](const Box::Waiting& w) { return !w.answer; });
            if (b.dropped++ == 0) burst = true;
            if (victim == b.waiting.end() && !answer) {
                keep = false;
                break;
            }
            if (victim == b.waiting.end()) victim = b.waiting.begin();
            b.bytes -= victim->text.size();
            b.waiting.erase(victim);
        }
        if (keep) {
            b.bytes += text.size();
            b.waiting.push_back(Box::Waiting{std::move(text), answer});
            b.postTasks(box_);
        }
    }
    if (burst)
        ZLOG(2, "system service: replies come faster than a listener takes them; the oldest are dropped, "
                "answers to waiting calls last (at most %zu replies and %zu bytes wait for each)",
             SysMsg::kMaxWaitingReplies, SysMsg::kMaxWaitingBytes);
}

ReplyMailbox::Load ReplyMailbox::load() const {
    std::lock_guard<std::mutex> lk(box_->m);
    return Load{box_->waiting.size(), box_->bytes};
}

}  // namespace internal
}  // namespace base
}  // namespace zel
