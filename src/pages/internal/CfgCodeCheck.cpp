/*
 * Splits a check or change of the settings code into three steps: reading on the calling thread,
 * hashing on the hash worker, then settling or storing back on the calling thread. The steps share
 * one heap object that the lambdas keep alive, so nothing refers to the caller's stack once the
 * call returns. `done` gets the outcome of the last step, and the returned ticket is the caller's
 * means to cancel.
 */
#include "pages/internal/CfgCodeCheck.h"

#include "core/ZelLooper.h"
#include "op/internal/HashWorker.h"

namespace zel {
namespace pages {
namespace internal {

namespace cfg = util::internal;

CodeTicket checkCfgCode(std::string code, std::function<void(bool)> done) {
    auto ticket = std::make_shared<op::AuthMgr::Ticket>();
    auto c = std::make_shared<cfg::CfgPasswordCheck>();
    c->input = std::move(code);
    cfg::readCfgPassword(*c);
    op::internal::offThread(
        ZelLooper::currentLooper(), ticket,
        [c] {
            cfg::compareCfgPassword(*c);
            c->input.clear();
        },
        [c, done = std::move(done)] {
            // Settled before `done` is looked at, so a call with an empty callback still counts as
            // a check.
            const bool ok = cfg::settleCfgPassword(*c);
            if (done) done(ok);
        },
        // The asker keeps the ticket; the settings gate's prompt, which
        // asks, closes before the answer comes.
        base::internal::WatchedObject());
    return ticket;
}

CodeTicket changeCfgCode(std::string oldCode, std::string newCode, std::function<void(cfg::CfgChange)> done) {
    auto ticket = std::make_shared<op::AuthMgr::Ticket>();
    auto c = std::make_shared<cfg::CfgPasswordChange>();
    // A refused change takes the same way through the worker with nothing to hash, so `done` gets
    // Refused later, as it gets any other result.
    const bool allowed = cfg::prepareCfgChange(oldCode, newCode, *c);
    op::internal::offThread(
        ZelLooper::currentLooper(), ticket,
        [c, allowed] {
            if (allowed) cfg::hashCfgChange(*c);
            c->old.input.clear();
            c->fresh.clear();
        },
        [c, allowed, done = std::move(done)] {
            const cfg::CfgChange result = allowed ? cfg::storeCfgChange(*c) : cfg::CfgChange::Refused;
            if (done) done(result);
        },
        base::internal::WatchedObject());
    return ticket;
}

}  // namespace internal
}  // namespace pages
}  // namespace zel
