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
