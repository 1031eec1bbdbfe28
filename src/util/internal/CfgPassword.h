#pragma once
// The settings password in steps, so that its slow hash work can run on
// another thread while the calling thread keeps running: what is read and
// written (the environment key "cfgpwd") stays on the calling thread, the
// hash comparison and the new hash may run anywhere. Util's checkPassword
// and changeCfgPassword run the steps in a row.
#include <string>

namespace zel {
namespace util {
namespace internal {

// A check of a typed code against the stored one.
struct CfgPasswordCheck {
    std::string stored;  // "" when none is kept
    std::string input;
    bool ok = false;
    std::string upgrade;  // the hash replacing a clear value that matched
};

// Reads the stored code (calling thread).
void readCfgPassword(CfgPasswordCheck& c);
// Compares (any thread): a hash by the hash, a clear value as text; no code
// kept accepts everything. A clear value that matched is hashed.
void compareCfgPassword(CfgPasswordCheck& c);
// Whether the check passed (calling thread); a clear value that matched is
// replaced by its hash unless the stored value changed meanwhile. Logs a
// refusal, never the code.
bool settleCfgPassword(const CfgPasswordCheck& c);

// How many characters a settings code is typed with (the gate's prompt,
// the old code on the settings password page). A clear code written into
// the store by hand may be longer than a new one may be: it is typed whole,
// up to kCfgTypedMaxChars. A hash hides its code's length, and a long clear
// code becomes one at its first right entry: a hash is typed up to that
// limit too. Util::kCfgPasswordMaxChars otherwise.
constexpr int kCfgTypedMaxChars = 32;
int cfgTypedChars();
// At start: one WARN when the stored code is a clear one longer than a new
// code may be (it still opens the pages), an ERR when it is longer than it
// can be typed.
void reportLongCfgPassword();

// A change of the code.
enum class CfgChange {
    Changed,
    WrongOld,   // the old code did not match
    Refused,    // the new code is not allowed (its reason logged)
    NotStored,  // no hash could be made, the store refused, or the stored
                // code changed during the check
};
struct CfgPasswordChange {
    CfgPasswordCheck old;
    std::string fresh;
    std::string value;  // what is stored: the new code's hash, "" for none
    bool hashed = false;
};

// Why `code` cannot be a settings code ("" when it can): longer than the
// prompt takes, or holding a zero byte.
std::string cfgPasswordProblem(const std::string& code);
// Refuses a new code that cannot be one (false, one WARN with the reason),
// else reads the stored code (calling thread).
bool prepareCfgChange(const std::string& oldCode, const std::string& newCode, CfgPasswordChange& c);
// The old code compared and the new one hashed (any thread).
void hashCfgChange(CfgPasswordChange& c);
// Stores the new value (calling thread) unless the old code failed or the
// stored code changed since it was read.
CfgChange storeCfgChange(const CfgPasswordChange& c);

}  // namespace internal
}  // namespace util
}  // namespace zel
