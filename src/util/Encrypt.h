#pragma once
// Reversible scrambler for legacy stored passwords: "@" + Base64 of a body
// XORed with one key byte. It hides a password from a casual reader of the
// store; it is not encryption. New passwords are stored as salted hashes.
#include <string>

namespace zel {
namespace util {

// Scrambles `password`; `companion` (for example the user name) only feeds
// the 12-byte prefix that precedes the password in the body. `key` must be
// the same for Decrypt, and must not be 0 or one of the scheme's two marker
// bytes (0x1E, 0x1F): such a key is refused with an error line and "".
std::string Encrypt(std::string const& companion, std::string const& password, char key);

// The password inside a scrambled text, or `text` itself when it does not
// begin with "@" (a plain legacy value). A text that cannot be unscrambled
// gives "". `companion` is not needed to unscramble and is ignored.
std::string Decrypt(std::string const& companion, std::string const& text, char key);

}  // namespace util
}  // namespace zel
