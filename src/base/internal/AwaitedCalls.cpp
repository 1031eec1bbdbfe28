/*
 * Keeps a process-wide table that counts, per "p" and "t" pair, the call requests still waiting
 * for an outcome. A request text raises its pair's count through sent(), answers() looks a reply
 * up without changing anything, and answered() lowers the count and drops the pair at zero. Both
 * directions parse the JSON text first and take the table's lock only for the lookup, so answers()
 * must be asked before answered() uses the count up.
 */
#include "base/internal/AwaitedCalls.h"

#include <json-c/json.h>

#include <map>
#include <mutex>
#include <utility>

#include "util/internal/WholeJson.h"

namespace zel {
namespace base {
namespace internal {

namespace {

// Packets are at most 64 KiB; longer texts are no call of the link.
constexpr size_t kCallTextLimit = 65536;

using CallKey = std::pair<std::string, std::string>;

struct Registry {
    std::mutex m;
    std::map<CallKey, size_t> waiting;
};

// Never freed: the link's thread may answer while the process exits.
Registry& registry() {
    static auto* r = new Registry();
    return *r;
}

bool isOutcome(const std::string& result) { return result == "success" || result == "fail" || result == "error"; }

// The call a reply gives the outcome of; false for any other text.
bool outcomeOf(const std::string& reply, CallKey& key) {
    // A reply that reports something other than an outcome, such as a "result" of "pending",
    // leaves the call waiting.
    CallFields f;
    if (!readCallFields(reply, f) || f.c != "call" || !f.hasPT || !isOutcome(f.result)) return false;
    key = {std::move(f.p), std::move(f.t)};
    return true;
}

}  // namespace

bool readCallFields(const std::string& text, CallFields& out) {
    out = CallFields();
    if (text.size() > kCallTextLimit) return false;
    json_object* root = util::internal::parseWholeJson(text);
    if (!root || !json_object_is_type(root, json_type_object)) {
        // Also reached with a null root, which json_object_put accepts.
        json_object_put(root);
        return false;
    }
    auto member = [root](const char* name, std::string& to) {
        json_object* v = nullptr;
        if (!json_object_object_get_ex(root, name, &v) || !json_object_is_type(v, json_type_string)) return false;
        to.assign(json_object_get_string(v), static_cast<size_t>(json_object_get_string_len(v)));
        return true;
    };
    member("c", out.c);
    member("result", out.result);
    // Read into two locals before they are combined, so that "t" is still filled in when "p" is
    // absent.
    const bool p = member("p", out.p);
    const bool t = member("t", out.t);
    out.hasPT = p && t;
    json_object_put(root);
    return true;
}

void AwaitedCalls::sent(const std::string& request) {
    CallFields f;
    if (!readCallFields(request, f) || f.c != "call" || !f.hasPT) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> lk(r.m);
    const CallKey key{std::move(f.p), std::move(f.t)};
    auto it = r.waiting.find(key);
    if (it == r.waiting.end()) {
        // A full table turns away new pairs only; pairs already in it go on counting.
        if (r.waiting.size() < kMaxCalls) r.waiting.emplace(key, 1);
    } else if (it->second < kMaxCalls) {
        ++it->second;
    }
}

bool AwaitedCalls::answers(const std::string& reply) {
    CallKey key;
    if (!outcomeOf(reply, key)) return false;
    Registry& r = registry();
    std::lock_guard<std::mutex> lk(r.m);
    return r.waiting.count(key) > 0;
}

void AwaitedCalls::answered(const std::string& reply) {
    CallKey key;
    if (!outcomeOf(reply, key)) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> lk(r.m);
    auto it = r.waiting.find(key);
    // Two equal requests count 2: the first outcome leaves 1, the second erases the pair, and a
    // third finds nothing to lower.
    if (it != r.waiting.end() && --it->second == 0) r.waiting.erase(it);
}

}  // namespace internal
}  // namespace base
}  // namespace zel
