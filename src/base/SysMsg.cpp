/*
 * Builds JSON requests, hands them to the link through a variable, and spreads the replies to
 * listeners. Each listening has its own mailbox connected to the reply signal, and a registry maps
 * an owner to a ListenWatch holding its mailboxes by key. listenAs() fills the registry;
 * unlistenAs() or the owner's destruction empties it. One mutex guards the registry, and it is
 * released before mailboxes are connected or dropped and watchers added or removed.
 */
#include "base/SysMsg.h"

#include <json-c/json.h>

#include <map>
#include <mutex>

#include "base/Constants.h"
#include "base/IVariable.h"
#include "base/IVarManager.h"
#include "base/internal/ReplyMailbox.h"
#include "base/internal/Wiring.h"
#include "util/Debug.h"
#include "util/Util.h"

namespace zel {

namespace {

// Passing the length keeps a zero byte inside the text from cutting it short.
json_object* sysMsgText(const std::string& s) {
    return json_object_new_string_len(s.data(), static_cast<int>(s.size()));
}

// The returned text belongs to `obj`, so it is copied before the caller releases the object. The
// flags leave out spacing and keep "/" unescaped.
std::string sysMsgPlain(json_object* obj) {
    size_t len = 0;
    const char* s = json_object_to_json_string_length(obj, JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE,
                                                      &len);
    return s ? std::string(s, len) : std::string();
}

// Adding a value to an object hands over its ownership, so the single put of `root` frees the
// whole tree. A null `members` leaves "m" out, while an empty list gives "m":{}; of two members
// with the same key the later one remains.
std::string buildSysRequest(const std::string& area, const std::string& op, const std::vector<KV_Str_Str>* members) {
    json_object* root = json_object_new_object();
    json_object_object_add(root, "c", json_object_new_string("call"));
    json_object_object_add(root, "p", sysMsgText(area));
    json_object_object_add(root, "t", sysMsgText(op));
    if (members) {
        json_object* m = json_object_new_object();
        for (const KV_Str_Str& kv : *members) json_object_object_add(m, kv.key.c_str(), sysMsgText(kv.value));
        json_object_object_add(root, "m", m);
    }
    std::string text = sysMsgPlain(root);
    json_object_put(root);
    return text;
}

// The mailboxes of one listener, dropped when it is destroyed without
// having unlistened.
class ListenWatch final : public ZelObjectWatcher {
public:
    void watchedDestroyed(ZelObject* object) override;
    std::map<std::string, base::internal::ReplyMailbox*> mailboxes;
};

// Guards the registry and the mailbox map inside each watch. Never freed, so a listener destroyed
// late in the process's exit can still lock it.
std::mutex& listenWatchMutex() {
    static auto* m = new std::mutex();
    return *m;
}
// Never freed, like the signal it serves.
std::map<ZelObject*, ListenWatch*>& listenWatches() {
    static auto* w = new std::map<ZelObject*, ListenWatch*>();
    return *w;
}

// Once disconnected, no emission runs into the mailbox any more.
void dropMailbox(base::internal::ReplyMailbox* box) {
    SysMsg::replies().disconnect(box, &base::internal::ReplyMailbox::onReply);
    delete box;
}

void ListenWatch::watchedDestroyed(ZelObject* object) {
    {
        std::lock_guard<std::mutex> lk(listenWatchMutex());
        auto it = listenWatches().find(object);
        // The entry is erased only if it still names this watch.
        if (it != listenWatches().end() && it->second == this) listenWatches().erase(it);
    }
    // Only addresses are compared: the receiver's derived parts are gone.
    for (auto& entry : mailboxes) dropMailbox(entry.second);
    // The watch was made by listenAs() and has no other owner left, so it frees itself; nothing
    // may use its members after this.
    delete this;
}

}  // namespace

// Adds up the mailboxes of one listener under its different keys. The lock is held throughout, so
// none of them can be taken out of the registry and deleted during the count.
base::internal::ReplyMailbox::Load base::internal::repliesWaitingFor(ZelObject* listener) {
    ReplyMailbox::Load all;
    std::lock_guard<std::mutex> lk(listenWatchMutex());
    auto it = listenWatches().find(listener);
    if (it == listenWatches().end()) return all;
    for (const auto& entry : it->second->mailboxes) {
        const ReplyMailbox::Load one = entry.second->load();
        all.replies += one.replies;
        all.bytes += one.bytes;
    }
    return all;
}

std::string SysMsg::request(const std::string& area, const std::string& op) {
    return buildSysRequest(area, op, nullptr);
}

std::string SysMsg::request(const std::string& area, const std::string& op, const std::vector<KV_Str_Str>& members) {
    return buildSysRequest(area, op, &members);
}

bool SysMsg::send(const std::string& text, bool secret) {
    if (text.empty()) {
        ZLOG(2, "%s", "SysMsg::send: empty request refused");
        return false;
    }
    IVariable* snd = base::internal::Wiring::varManager()->get(constant::SysVar::SndMsg);
    // An untyped variable counts as a missing one, so a null check alone would not be enough.
    if (!snd || snd->type() == IVariable::kUntyped) {
        ZLOG(3, "%s", "SysMsg::send: no \"$sndmsg\" variable; request not sent");
        return false;
    }
    snd->set(text);
    if (secret) snd->set(std::string());
    return true;
}

// The fields are filled even when the result is false: a reply for "4G" read with area "wifi"
// yields its values and false. A failed parse needs no check of its own, because "c" then stays
// empty and the comparison fails.
bool SysMsg::readReply(const std::string& text, const std::string& area, std::vector<KV_Str_Str>& reply) {
    reply.clear();
    util::KVUtil::build(reply, "c,p,t,list,result,msg,status", "");
    util::Util::getValsFromJsonc(text, reply);
    const std::string c = util::KVUtil::getVal(reply, "c");
    const std::string p = util::KVUtil::getVal(reply, "p");
    return c == "call" && !p.empty() && p == area;
}

SysMsg::ReplySignal& SysMsg::replies() {
    static auto* s = new ReplySignal();
    return *s;
}

bool SysMsg::listenAs(ZelObject* owner, const std::string& key, std::function<void(std::string)> deliver) {
    ListenWatch* fresh = nullptr;
    {
        // This early look spares making a mailbox for a key already taken. It decides nothing for
        // good, since the lock is released before the mailbox is registered.
        std::lock_guard<std::mutex> lk(listenWatchMutex());
        auto it = listenWatches().find(owner);
        if (it != listenWatches().end() && it->second->mailboxes.count(key)) return false;
    }
    // Made and connected outside the lock, as the watch below is added
    // outside it: connecting watches the mailbox, and the watchers' lists
    // have a lock of their own, which a destruction holds while it calls
    // watchedDestroyed (which takes this lock).
    auto* box = new base::internal::ReplyMailbox(owner, std::move(deliver));
    // Direct, so the mailbox receives the reply in the emitting thread and does the handing over
    // to the owner itself.
    replies().connect(box, &base::internal::ReplyMailbox::onReply, CONNECT_DIRECT);
    bool twice = false;
    {
        std::lock_guard<std::mutex> lk(listenWatchMutex());
        auto it = listenWatches().find(owner);
        twice = it != listenWatches().end() && it->second->mailboxes.count(key);
        if (!twice) {
            // An owner has one watch however many members listen; `fresh` is set only when it is
            // made here, so it is added to the owner once.
            if (it == listenWatches().end()) it = listenWatches().emplace(owner, fresh = new ListenWatch()).first;
            it->second->mailboxes[key] = box;
        }
    }
    // Another thread listened for the same owner and member meanwhile.
    if (twice) {
        dropMailbox(box);
        return false;
    }
    if (fresh) owner->addWatcher(fresh);
    return true;
}

bool SysMsg::unlistenAs(ZelObject* owner, const std::string& key) {
    ListenWatch* gone = nullptr;
    base::internal::ReplyMailbox* box = nullptr;
    {
        // Under the lock the entries are only taken out of the maps; the deleting follows after
        // it, when no other thread can find them there.
        std::lock_guard<std::mutex> lk(listenWatchMutex());
        auto it = listenWatches().find(owner);
        if (it == listenWatches().end()) return false;
        auto m = it->second->mailboxes.find(key);
        if (m == it->second->mailboxes.end()) return false;
        box = m->second;
        it->second->mailboxes.erase(m);
        // With two members listening, the first unlisten keeps the watch for the other and the
        // second removes it.
        if (it->second->mailboxes.empty()) {
            gone = it->second;
            listenWatches().erase(it);
        }
    }
    dropMailbox(box);
    if (gone) {
        // Removed before it is deleted, or the owner's destruction would call a freed watch.
        owner->removeWatcher(gone);
        delete gone;
    }
    return true;
}

}  // namespace zel
