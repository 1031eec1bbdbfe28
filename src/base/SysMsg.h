#pragma once
// Requests to the device's system service and its replies, for the setting
// pages. A request is a JSON object text
//
//     {"c":"call","p":AREA,"t":OPERATION}            or
//     {"c":"call","p":AREA,"t":OPERATION,"m":{...}}  (members as strings)
//
// written once to "$sndmsg", which queues it for the link to the service
// (UbusHelper). Each reply the link receives is set into "$rcvmsg" and
// emitted, as its text, on the process-wide reply signal; a page listens to
// it (each listener has its own bounded queue of replies waiting for it)
// and reads the reply's fields with readReply().
//
//     SysMsg::listen(this, &MyPage::onRcvMsg);        // createParts
//     SysMsg::send(SysMsg::request("4G", "up"));
//     void MyPage::onRcvMsg(std::string reply) {      // user-interface thread
//         std::vector<KV_Str_Str> f;
//         if (!SysMsg::readReply(reply, "4G", f)) return;
//         ... KVUtil::getVal(f, "t"), KVUtil::getVal(f, "result") ...
//     }
//     SysMsg::unlisten(this, &MyPage::onRcvMsg);      // destructor
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "core/ZelObject.h"
#include "core/ZelSignal.h"
#include "util/KVUtil.h"

namespace zel {

class SysMsg {
public:
    using ReplySignal = ZelSignal<std::string>;

    // The request object text, built with a JSON library: every value is a
    // JSON string, escaped as needed, so no value can add or change a
    // member. Members in the order c, p, t (and m).
    static std::string request(const std::string& area, const std::string& op);
    // With "m": an object of the members, each value a string, in the
    // order given.
    static std::string request(const std::string& area, const std::string& op,
                               const std::vector<KV_Str_Str>& members);

    // Writes `text` to "$sndmsg" once, which queues it once (a repeated
    // request is queued again). With `secret` (a request carrying a
    // password) "$sndmsg" is emptied right after, so the text does not stay
    // in a variable that widgets may show. False, writing nothing, for an
    // empty text or when there is no "$sndmsg" (no variable manager).
    static bool send(const std::string& text, bool secret = false);

    // Fills `reply` with the fields "c", "p", "t", "list", "result", "msg"
    // and "status" of the reply text, in that order, each as text (a number
    // or boolean as its JSON text, an object or array as its JSON text,
    // null or missing as ""). True only when "c" is "call" and "p" is
    // `area`, both non-empty. Empty or non-JSON text: every field empty and
    // false (the JSON reader logs a WARN for the latter).
    static bool readReply(const std::string& text, const std::string& area, std::vector<KV_Str_Str>& reply);

    // The signal every reply is emitted on, as its text. Made on first use
    // and never freed, so connecting or disconnecting stays safe at any time
    // of the process's life.
    static ReplySignal& replies();

    // What may wait for one listener that has not yet taken its replies (a
    // busy user-interface thread): beyond either bound the oldest waiting
    // replies are dropped, with one WARN for each burst. The answer to a
    // request sent and not yet answered (same "p" and "t", "result"
    // "success", "fail" or "error") is dropped last, after every other
    // reply, so a page waiting for it gets it.
    static constexpr size_t kMaxWaitingReplies = 64;
    static constexpr size_t kMaxWaitingBytes = 1024 * 1024;

    // Has `member` of `receiver` (a ZelObject) called on the receiver's
    // looper with each reply, as a copy of its own, in order. The listening
    // goes with the receiver when it is destroyed; a page still unlistens in
    // its destructor. False when already listening.
    template <class Receiver, class Member>
    static bool listen(Receiver* receiver, Member member) {
        static_assert(std::is_base_of_v<ZelObject, Receiver>, "a listener is a ZelObject");
        static_assert(std::is_member_function_pointer_v<Member>, "listen needs a member function");
        if (!receiver) return false;
        return listenAs(receiver, keyOf(member), [receiver, member](std::string reply) {
            (receiver->*member)(std::move(reply));
        });
    }
    // Stops listening; replies waiting for it and not yet delivered are
    // dropped. False when it was not listening.
    template <class Receiver, class Member>
    static bool unlisten(Receiver* receiver, Member member) {
        static_assert(std::is_base_of_v<ZelObject, Receiver>, "a listener is a ZelObject");
        if (!receiver) return false;
        return unlistenAs(receiver, keyOf(member));
    }

private:
    template <class Member>
    static std::string keyOf(const Member& member) {
        return std::string(typeid(Member).name()) + ":" +
               std::string(reinterpret_cast<const char*>(&member), sizeof(Member));
    }
    // The listening of `owner` under `key`, delivering through `deliver` on
    // the owner's looper; undone by unlistenAs or when `owner` is destroyed.
    static bool listenAs(ZelObject* owner, const std::string& key, std::function<void(std::string)> deliver);
    static bool unlistenAs(ZelObject* owner, const std::string& key);
};

}  // namespace zel
