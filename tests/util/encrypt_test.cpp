#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "util/Debug.h"
#include "util/Encrypt.h"

using zel::util::Decrypt;
using zel::util::Encrypt;

namespace {

constexpr char kKey = 'K';
constexpr char kEndMark = '\x1E';

// Compares two secrets without ever printing them: a failure names only the
// lengths and the first differing position.
::testing::AssertionResult sameSecret(const std::string& have, const std::string& want) {
    if (have == want)
        return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < have.size() && i < want.size() && have[i] == want[i]) ++i;
    return ::testing::AssertionFailure() << "secret differs: length " << have.size() << " vs " << want.size()
                                         << ", first difference at byte " << i;
}

// Deterministic password bytes over the whole 1..255 range (high bytes
// included), avoiding the key byte and the end mark.
std::string makePassword(std::size_t length, std::uint32_t seed) {
    std::string out;
    std::uint32_t x = seed * 2654435761u + 1;
    while (out.size() < length) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        char c = static_cast<char>(x & 0xFF);
        if (c == '\0' || c == kKey || c == kEndMark) continue;
        out += c;
    }
    return out;
}

}  // namespace

TEST(Encrypt, StoredFormIsStable) {
    // Values already in users' stores must keep unscrambling the same way.
    struct Case { const char* companion; const char* password; char key; const char* stored; };
    const Case cases[] = {
        {"", "", 'K', "@VFRUVFRUVFRUVFRUVQ=="},
        {"u", "ab", 'K', "@KilUPiopVD4qKVQ+VSop"},
        {"operator", "1234", 'Z', "@a2hpbkU1Kj8oOy41RGtoaW4="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Encrypt(c.companion, c.password, c.key), c.stored);
        EXPECT_TRUE(sameSecret(Decrypt(c.companion, c.stored, c.key), c.password)) << c.stored;
    }
}

TEST(Encrypt, RoundTripsPasswordsOfEveryLength) {
    const std::vector<std::string> companions = {"", "admin", std::string(40, 'c')};
    for (std::size_t length = 0; length <= 50; ++length) {
        for (std::size_t k = 0; k < companions.size(); ++k) {
            std::string password = makePassword(length, static_cast<std::uint32_t>(length * 7 + k));
            std::string stored = Encrypt(companions[k], password, kKey);
            ASSERT_EQ(stored[0], '@');
            ASSERT_EQ((stored.size() - 1) % 4, 0u);
            EXPECT_TRUE(sameSecret(Decrypt(companions[k], stored, kKey), password))
                << "length " << length << ", companion " << k;
        }
    }
    // Far beyond what a fixed decoding buffer would hold.
    std::string longPassword = makePassword(1000, 99);
    EXPECT_TRUE(sameSecret(Decrypt("", Encrypt("user", longPassword, kKey), kKey), longPassword));
}

TEST(Encrypt, KeyByteInPasswordCutsIt) {
    // The byte equal to the key scrambles to zero, where decoding stops: the
    // password comes back cut before it. (The prefix never holds the key
    // byte, so an early one no longer loses everything.)
    const std::string k(1, kKey);
    struct Case { std::string password; std::string want; };
    const Case cases[] = {
        {"abcdefghijklmn" + k + "xyz", "abcdefghijklmn"},
        {"abcdefghijkl" + k, "abcdefghijkl"},
        {"abc" + k + "def", "abc"},
        {k, ""},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(sameSecret(Decrypt("u", Encrypt("u", c.password, kKey), kKey), c.want))
            << "password length " << c.password.size();
}

TEST(Encrypt, CompanionsHoldingTheKeyByteOrEndMarkRoundTrip) {
    // Every password without the key byte comes back, whatever the companion:
    // the user name "KEVIN" under the key 'K', "admin" under 'a', names
    // holding the end mark, the key byte filling the whole prefix.
    const struct {
        std::string companion;
        std::string password;
        char key;
    } cases[] = {
        {"KEVIN", "ab", 'K'},
        {"admin", "secret", 'a'},
        {"admin", "", 'a'},
        {"KKKKKKKKKKKKKKKK", "x", 'K'},
        {std::string(1, kEndMark) + "user", "pw", 'K'},
        {"u", std::string(1, kEndMark) + "pw", 'K'},
        {"u", std::string(12, kEndMark), 'K'},
        {"\xFF\x80name", "\xFFpass", '\x80'},
    };
    for (const auto& c : cases) {
        const std::string stored = Encrypt(c.companion, c.password, c.key);
        EXPECT_TRUE(sameSecret(Decrypt(c.companion, stored, c.key), c.password))
            << "companion of " << c.companion.size() << " bytes, key " << int(c.key);
    }
}

TEST(Encrypt, DecryptPassesPlainTextAndRejectsBrokenText) {
    const std::string good = Encrypt("u", "secret-pw", kKey);
    const std::string goodBody = good.substr(1);
    struct Case { std::string text; std::string want; };
    const Case cases[] = {
        // no leading "@": a plain legacy value, returned as it is
        {"", ""},
        {"plain", "plain"},
        {"x@VFRU", "x@VFRU"},
        // nothing to decode, or a length that is not a multiple of 4
        {"@", ""},
        {"@VFRUV", ""},
        {good.substr(0, good.size() - 1), ""},
        // decodes, but holds no end mark
        {"@QUJD", ""},
        // a character outside the alphabet ends decoding at once
        {"@!" + goodBody.substr(1), ""},
        // blanks and line breaks are skipped (the length still counts them)
        {"@" + goodBody.substr(0, 8) + "\r\n \n" + goodBody.substr(8), "secret-pw"},
        // damage in the last group drops that group: the password is cut
        {"@" + goodBody.substr(0, goodBody.size() - 4) + "*==*", "secret-p"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(sameSecret(Decrypt("u", c.text, kKey), c.want)) << "case text length " << c.text.size();
}

TEST(Encrypt, ReservedKeyBytesAreRefusedWithoutShowingThePassword) {
    zel::util::DEBUG::set(3, true, false);
    const char reserved[] = {'\0', '\x1E', '\x1F'};
    for (char key : reserved) {
        zel_test::StdoutCapture cap;
        EXPECT_EQ(Encrypt("u", "hunter2-pw", key), "");
        EXPECT_EQ(Decrypt("u", "@KilUPiopVD4qKVQ+VSop", key), "");
        EXPECT_TRUE(sameSecret(Decrypt("u", "hunter2-pw", key), "hunter2-pw"));
        std::string out = cap.take();
        EXPECT_NE(out.find("ERR:"), std::string::npos);
        EXPECT_EQ(out.find("hunter2"), std::string::npos);
    }
    zel::util::DEBUG::set(0, false, false);
}
