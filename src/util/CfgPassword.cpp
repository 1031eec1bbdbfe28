// The settings password: the code kept under "cfgpwd" in the environment
// store, its checks and its changes.
#include "util/internal/CfgPassword.h"

#include <string>

#include "misc/EnvVar.h"
#include "util/Debug.h"
#include "util/Util.h"
#include "util/internal/PasswordHash.h"
#include "util/internal/SameText.h"

namespace zel {
namespace util {

namespace {

constexpr const char* kCfgPasswordKey = "cfgpwd";

// A read that fails gives the same empty text as a store without a code, so the functions below
// need only one test for "none".
std::string storedCfgPassword() {
    std::string stored;
    if (!misc::EnvVar::readVar(kCfgPasswordKey, stored)) stored.clear();
    return stored;
}

// Letters of a UTF-8 text, as the prompt counts them.
size_t letters(const std::string& text) {
    size_t n = 0;
    // A UTF-8 continuation byte has the top bits 10 and is skipped. The two bytes 0xC3 0xA9 of one
    // accented letter count once: 0xC3 & 0xC0 is 0xC0, while 0xA9 & 0xC0 is 0x80.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// A clear stored code too long to be typed at all.
bool untypeable(const std::string& stored) {
    return !stored.empty() && !internal::isPasswordHash(stored) &&
           letters(stored) > static_cast<size_t>(internal::kCfgTypedMaxChars);
}

void reportUntypeable() {
    ZLOG(3, "cfg: the settings password kept under \"%s\" is longer than %d characters and can never be typed; "
            "store one of at most %d",
         kCfgPasswordKey, internal::kCfgTypedMaxChars, Util::kCfgPasswordMaxChars);
}

}  // namespace

namespace internal {

// A check runs in three steps over one CfgPasswordCheck: this one reads the store,
// compareCfgPassword works on the struct alone, and settleCfgPassword logs and writes.
void readCfgPassword(CfgPasswordCheck& c) { c.stored = storedCfgPassword(); }

// Needs `input` and `stored` filled in. Leaves the verdict in `ok`, and in `upgrade` the hash to
// store, which is set only when a clear code matched.
void compareCfgPassword(CfgPasswordCheck& c) {
    c.ok = false;
    c.upgrade.clear();
    // No stored code means no password is set, so whatever was typed passes.
    if (c.stored.empty()) {
        c.ok = true;
    } else if (isPasswordHash(c.stored)) {
        c.ok = matchesPasswordHash(c.input, c.stored);
    } else if (sameText(c.input, c.stored)) {
        // A clear code written by the firmware or the design tool: kept as
        // a hash from now on.
        c.ok = true;
        c.upgrade = hashPassword(c.input);
    }
}

int cfgTypedChars() {
    const std::string stored = storedCfgPassword();
    if (stored.empty()) return Util::kCfgPasswordMaxChars;
    // A hash does not tell how long its code was, so the full typing limit applies. A clear code
    // gives its own letter count, held between the two limits.
    if (isPasswordHash(stored)) return kCfgTypedMaxChars;
    const size_t n = letters(stored);
    if (n <= static_cast<size_t>(Util::kCfgPasswordMaxChars)) return Util::kCfgPasswordMaxChars;
    return n < static_cast<size_t>(kCfgTypedMaxChars) ? static_cast<int>(n) : kCfgTypedMaxChars;
}

void reportLongCfgPassword() {
    const std::string stored = storedCfgPassword();
    if (stored.empty() || isPasswordHash(stored) || letters(stored) <= static_cast<size_t>(Util::kCfgPasswordMaxChars))
        return;
    // Has to come before the message below, which says that the password still opens the pages;
    // that is untrue for a code nobody can type.
    if (untypeable(stored)) {
        reportUntypeable();
        return;
    }
    ZLOG(2, "cfg: the settings password kept under \"%s\" is longer than the %d characters a new one may have; "
            "it opens the setting pages all the same, and a new one set on the settings password page is shorter",
         kCfgPasswordKey, Util::kCfgPasswordMaxChars);
}

// The answer is `c.ok` alone; a failed write of the hash is logged and does not turn a passed
// check into a refusal.
bool settleCfgPassword(const CfgPasswordCheck& c) {
    if (!c.ok) {
        if (untypeable(c.stored)) reportUntypeable();
        ZLOG(1, "%s", "cfg: settings password rejected");
        return false;
    }
    // The conditions inside run in order: the write is tried only with a hash at hand and while
    // the store still holds the code that was compared.
    if (!c.stored.empty() && !isPasswordHash(c.stored)) {
        // The check has passed whether or not the hash is stored; a code
        // changed meanwhile is left as it is.
        if (c.upgrade.empty() || storedCfgPassword() != c.stored ||
            !misc::EnvVar::writeVar(kCfgPasswordKey, c.upgrade))
            ZLOG(2, "%s", "cfg: the settings password could not be stored as a hash");
    }
    return true;
}

// An empty answer means the code may be used. The empty code passes too; storing it removes the
// password.
std::string cfgPasswordProblem(const std::string& code) {
    if (letters(code) > Util::kCfgPasswordMaxChars)
        return "it is longer than " + std::to_string(Util::kCfgPasswordMaxChars) +
               " characters, more than a new settings password may have";
    // The hash reads a code up to its first zero byte: such a code would
    // let in a shorter one.
    if (code.find('\0') != std::string::npos) return "it holds a zero byte";
    return std::string();
}

// The new code is judged before the store is read, so a refusal leaves `c` untouched. After true,
// hashCfgChange and then storeCfgChange must follow with the same `c`.
bool prepareCfgChange(const std::string& oldCode, const std::string& newCode, CfgPasswordChange& c) {
    const std::string problem = cfgPasswordProblem(newCode);
    if (!problem.empty()) {
        ZLOG(2, "cfg: settings password refused: %s", problem.c_str());
        return false;
    }
    c.old.input = oldCode;
    c.fresh = newCode;
    readCfgPassword(c.old);
    return true;
}

void hashCfgChange(CfgPasswordChange& c) {
    compareCfgPassword(c.old);
    c.hashed = false;
    // With a wrong old code nothing is hashed; storeCfgChange looks at `old.ok` first and reports
    // WrongOld.
    if (!c.old.ok) return;
    c.value = c.fresh.empty() ? std::string() : hashPassword(c.fresh);
    // An empty value is right only for an empty new code. For any other code it means that hashing
    // gave nothing, and storing it would remove the password.
    c.hashed = c.fresh.empty() || !c.value.empty();
}

CfgChange storeCfgChange(const CfgPasswordChange& c) {
    if (!c.old.ok) {
        ZLOG(1, "%s", "cfg: settings password rejected");
        return CfgChange::WrongOld;
    }
    if (!c.hashed) return CfgChange::NotStored;
    // The old code was compared with the text read in prepareCfgChange. If the store holds
    // something else by now, that verdict no longer covers it, and writing would overwrite another
    // change.
    if (storedCfgPassword() != c.old.stored) {
        ZLOG(2, "%s", "cfg: the settings password was not changed: it changed during the check");
        return CfgChange::NotStored;
    }
    if (!misc::EnvVar::writeVar(kCfgPasswordKey, c.value)) {
        ZLOG(2, "%s", "cfg: the settings password could not be stored");
        return CfgChange::NotStored;
    }
    return CfgChange::Changed;
}

}  // namespace internal

bool Util::checkPassword(const std::string& input) {
    internal::CfgPasswordCheck c;
    c.input = input;
    internal::readCfgPassword(c);
    internal::compareCfgPassword(c);
    return internal::settleCfgPassword(c);
}

bool Util::hasCfgPassword() { return !storedCfgPassword().empty(); }

// WrongOld and NotStored both come back as false here; only the log tells them apart.
bool Util::changeCfgPassword(const std::string& oldPassword, const std::string& newPassword) {
    internal::CfgPasswordChange c;
    if (!internal::prepareCfgChange(oldPassword, newPassword, c)) return false;
    internal::hashCfgChange(c);
    return internal::storeCfgChange(c) == internal::CfgChange::Changed;
}

}  // namespace util
}  // namespace zel
