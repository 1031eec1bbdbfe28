#include "util/Encrypt.h"

#include "util/Debug.h"

namespace zel {
namespace util {

namespace {

// Both markers are control characters that no keyboard produces, so neither
// a typed password nor a user name can contain them.
constexpr char kSeparator = '\x1F';  // between password and companion in the prefix source
constexpr char kEndMark = '\x1E';    // ends the prefix; the password follows it
constexpr std::size_t kPrefixLength = 12;

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool keyUsable(char key, const char* who) {
    if (key == '\0' || key == kSeparator || key == kEndMark) {
        ZLOG(3, "%s: key byte 0x%02X is reserved by the scheme", who, static_cast<unsigned char>(key));
        return false;
    }
    return true;
}

std::string base64Encode(const std::string& in) {
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= in.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                     static_cast<unsigned char>(in[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    std::size_t rest = in.size() - i;
    if (rest == 1) {
        unsigned v = static_cast<unsigned char>(in[i]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Decodes into a string that grows with the input, so a stored text of any
// length is safe. Blanks and line breaks are skipped; "=" ends the data (one
// "=" leaves two bytes of the last group, two leave one); any other character
// outside the alphabet ends decoding and drops the unfinished group.
std::string base64Decode(const std::string& in, std::size_t from) {
    std::string out;
    out.reserve((in.size() - from) / 4 * 3);
    unsigned acc = 0;
    int have = 0;
    for (std::size_t i = from; i < in.size(); ++i) {
        char c = in[i];
        if (c == '\n' || c == '\r' || c == ' ')
            continue;
        if (c == '=') {
            if (have == 2) {
                out += static_cast<char>((acc >> 4) & 0xFF);
            } else if (have == 3) {
                out += static_cast<char>((acc >> 10) & 0xFF);
                out += static_cast<char>((acc >> 2) & 0xFF);
            }
            break;
        }
        int v = sextet(c);
        if (v < 0)
            break;
        acc = (acc << 6) | static_cast<unsigned>(v);
        if (++have == 4) {
            out += static_cast<char>((acc >> 16) & 0xFF);
            out += static_cast<char>((acc >> 8) & 0xFF);
            out += static_cast<char>(acc & 0xFF);
            acc = 0;
            have = 0;
        }
    }
    return out;
}

}  // namespace

std::string Encrypt(std::string const& companion, std::string const& password, char key) {
    if (!keyUsable(key, "Encrypt"))
        return std::string();

    // The prefix is the start of (password, separator, companion) repeated;
    // the unit is never empty because of the separator.
    std::string unit = password + kSeparator + companion;
    std::string body;
    body.reserve(kPrefixLength + 1 + password.size());
    for (std::size_t i = 0; i < kPrefixLength; ++i) {
        // The prefix is thrown away on unscrambling, so its bytes are free:
        // one equal to the key would scramble to the zero byte where
        // decoding stops, and an end mark would end the prefix early. Either
        // would lose the password whatever its own bytes (a companion "KEVIN"
        // under the key 'K').
        const char c = unit[i % unit.size()];
        body += (c == key || c == kEndMark) ? kSeparator : c;
    }
    body += kEndMark;
    body += password;

    for (char& c : body)
        c = static_cast<char>(c ^ key);
    return "@" + base64Encode(body);
}

std::string Decrypt(std::string const& /*companion*/, std::string const& text, char key) {
    if (text.empty() || text[0] != '@')
        return text;
    if (!keyUsable(key, "Decrypt"))
        return std::string();

    std::size_t encodedLength = text.size() - 1;
    if (encodedLength == 0 || encodedLength % 4 != 0)
        return std::string();

    std::string body = base64Decode(text, 1);
    // A zero byte ends the data: it is where a password byte equal to the key
    // was scrambled, so the password is cut there.
    std::size_t zero = body.find('\0');
    if (zero != std::string::npos)
        body.resize(zero);
    for (char& c : body)
        c = static_cast<char>(c ^ key);

    std::size_t mark = body.find(kEndMark);
    if (mark == std::string::npos)
        return std::string();
    return body.substr(mark + 1);
}

}  // namespace util
}  // namespace zel
