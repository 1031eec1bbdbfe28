#pragma once
// The user store: users (S_USER), groups (S_GRP) and memberships
// (S_GRP_USERS) in the default database, and the login. The logged-in user
// lives only in the system variables $uid, $uname, $ugrp (the user's group
// ids, in text order, joined with ",") and $logintime; rights are group
// based and read $ugrp.
//
// Passwords are stored as salted slow hashes (yescrypt, "$y$..."). Values
// written by earlier versions are still accepted: "@..." scrambled ones and
// plain text; such a value is hashed at the next successful login or password
// change. Passwords are compared in constant time and never logged or handed
// out: a listed user's `pwd` is the stored hash, or "" for an older value.
//
// Ids are texts and sort as texts ("10" before "2"). Every function is meant
// for the user-interface thread. Without a default database the functions
// answer their failure results (an empty text, false, an empty list).
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "util/KVUtil.h"

namespace zel {
namespace op {

struct User {
    std::string uid;
    std::string uname;
    std::string pwd;
};

class AuthMgr {
public:
    // While one exists on the calling thread (nesting allowed), changePwd
    // may set a password without the old one. For the built-in user pages,
    // which sit behind the settings menu; user-interface thread only.
    class AdminScope {
    public:
        AdminScope();
        ~AdminScope();
        AdminScope(const AdminScope&) = delete;
        AdminScope& operator=(const AdminScope&) = delete;
    };

    // A check running on the hash worker. Cancelled (user-interface thread),
    // its answer is dropped instead of applied.
    class Ticket {
    public:
        void cancel() { cancelled_.store(true); }
        bool cancelled() const { return cancelled_.load(); }

    private:
        std::atomic<bool> cancelled_{false};
    };

    // What a user name may be: 1 to kMaxNameBytes bytes of kNameChars (the
    // characters the user edit page takes). addUser and renUser refuse any
    // other name with one WARN line and store nothing; names stored
    // otherwise are still listed and found.
    static const char* const kNameChars;
    static constexpr size_t kMaxNameBytes = 64;
    static bool isValidName(const std::string& name);

    // What a group name may be: 1 to kMaxGroupNameChars characters (as
    // many as the stored field, GNAME TEXT(16), shows) and no comma (a
    // member's group names are kept joined with commas). addGroup and
    // renGroup refuse any other name with one WARN line and store nothing.
    static constexpr size_t kMaxGroupNameChars = 16;
    // The new group's id (the counter SEED_USERGROUP), or "" for a name the
    // rule above refuses, a taken name or a failed write.
    static std::string addGroup(std::string name);
    // Deletes the group with its memberships and rewrites the former
    // members' lists of group names (EXT1), all or nothing. False when
    // there is no such group.
    static bool delGroup(std::string gid);
    // False for a name addGroup would refuse, an unknown group or a name
    // another group has (checked and written as one unit, as addGroup
    // does); else the update's success, the members' EXT1 lists renamed
    // with it.
    static bool renGroup(std::string gid, std::string name);
    // False for a name isValidName refuses, an unknown user, a name another
    // user has (checked and written as one unit, as addUser does) or a
    // failed write.
    static bool renUser(std::string uid, std::string name);
    // Deletes the user with their memberships, all or nothing; false for an
    // unknown user or a failed write.
    static bool delUser(std::string uid);
    // Sets the password of the user named `name` to `newPassword` when the
    // confirmation equals it and `oldPassword` is the current one. An empty
    // `oldPassword` is accepted only from an administrator: inside an
    // AdminScope, or while the logged-in user ($ugrp) is in one of the groups
    // listed in the setting "Auth_AdminGroups" (comma list, default none);
    // otherwise false with one WARN naming the user.
    static bool changePwd(std::string name, std::string oldPassword, std::string newPassword,
                          std::string confirmation);
    // Adds / removes a membership and rewrites the user's EXT1 (the names of
    // the user's groups in GID order) as one unit; false for an empty or
    // unknown id or a failed write. An existing membership is left as it is
    // (true, EXT1 untouched).
    static bool addUserToGroup(std::string uid, std::string gid);
    static bool delUserFromGroup(std::string uid, std::string gid);
    // GID and GNAME of every group, by GID.
    static std::vector<KV_Str_Str> getAllGroupLists();
    // Every user by UID.
    static std::vector<User> getUserLists();
    // Stores a user (`uid` empty: the next SEED_USERID; `gid` empty: in no
    // group, else with that group's name as EXT1) with every older
    // membership of that id cleared, all or nothing.
    // The id, or "" for a name isValidName refuses, a taken name, a taken
    // id, an unknown group or a failed write.
    static std::string addUser(std::string uid, std::string name, std::string password, std::string gid);
    // GID and GNAME of the user's groups, by GID.
    static std::vector<KV_Str_Str> getUserGroups(std::string uid);
    // Checks the password; on success fills `user` (uid, uname), logs the
    // user in (the four variables) and returns true. Nothing changes on
    // failure.
    static bool userAuth(std::string uid, std::string password, User& user);
    // userAuth with the slow hash work (the check and the upgrade of an older
    // stored value) on a worker thread, so the calling thread keeps running.
    // `done` later runs on the calling thread's looper with userAuth's
    // answer; on success the user is logged in just before. A user whose
    // stored password changed or who was deleted meanwhile is refused. Every
    // refusal, also an immediate one, arrives through `done`; nothing arrives
    // (and nothing is applied) once the ticket is cancelled, or once the page
    // or box whose code asked is closed or gone: `done` runs as its code.
    // The same holds for the two below.
    static std::shared_ptr<Ticket> userAuthAsync(std::string uid, std::string password,
                                                 std::function<void(bool, const User&)> done);
    // addUser in the same way: the new password hashed on the worker, the
    // checks again and the write on the calling thread, then `done` with the
    // new id ("" for a refusal).
    static std::shared_ptr<Ticket> addUserAsync(std::string uid, std::string name, std::string password,
                                                std::string gid, std::function<void(const std::string&)> done);
    // changePwd in the same way: the check of the old password and the new
    // hash on the worker, the write and `done` on the calling thread.
    static std::shared_ptr<Ticket> changePwdAsync(std::string name, std::string oldPassword, std::string newPassword,
                                                  std::string confirmation, std::function<void(bool)> done);
    // The users in the group, by UID.
    static std::vector<User> getGroupUsers(std::string gid);
    // Empties $uid, $uname, $ugrp and sets $logintime to 0; always true.
    static bool userLogout();
};

}  // namespace op
}  // namespace zel
