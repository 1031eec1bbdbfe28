// The Wi-Fi list page's text helpers: escaped network names and the
// saved-networks file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "pages/internal/WifiList.h"
#include "support/TestSupport.h"

using zel::pages::internal::check_ssid_in_list;
using zel::pages::internal::read_wifi_list;
using zel::pages::internal::unescape_hex_string;
using zel_test::StdoutCapture;
using zel_test::TempDir;
using zel_test::writeFile;
using Net = PageWifiTest::WifiNetwork;

// Raw strings hand the function the backslashes themselves, while the expected side uses plain
// literals whose escapes are already bytes. An escape counts only as backslash, x and two hex
// digits; anything short of that is copied unchanged and scanning goes on, so \x4Z\x41 gives
// \x4ZA. A doubled backslash is not collapsed: in \\x41 the first one is copied and the second
// starts the escape, giving \A. The \x00 row needs the explicit length 2, since a plain literal
// would end at the zero byte.
TEST(WifiList, UnescapesHexBytes) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {R"(\x41\x42\x43)", "ABC"},
        {R"(\x4a)", "J"},
        {R"(\x4A)", "J"},
        {R"(a\xe5\x8a\x9e)", "a\xe5\x8a\x9e"},
        {R"(\)", R"(\)"},
        {R"(ab\)", R"(ab\)"},
        {R"(\x4)", R"(\x4)"},
        {R"(x\x)", R"(x\x)"},
        {R"(\xZZ)", R"(\xZZ)"},
        {R"(\x4Z\x41)", R"(\x4ZA)"},
        {R"(\\x41)", R"(\A)"},
        {R"(\x00z)", std::string("\0z", 2)},
        {"", ""},
    };
    for (const auto& [in, out] : rows) EXPECT_EQ(unescape_hex_string(in), out) << in;
}

class WifiListFile : public ::testing::Test {
protected:
    // Reads `text` as the file; the networks found (the call's answer in `rc`).
    std::vector<Net> read(const std::string& text, int& rc) {
        writeFile(dir_.file("wpa.conf"), text);
        // A new vector for each call, because the reader appends and a table test calling this
        // repeatedly would otherwise count earlier networks.
        std::vector<Net> out;
        rc = read_wifi_list(dir_.file("wpa.conf"), out);
        return out;
    }
    TempDir dir_;
};

TEST_F(WifiListFile, ReadsCompleteBlocksOnly) {
    // Neither of the reader's answers, 0 or -1, so a result that was never assigned shows up.
    int rc = -2;
    // Three blocks open but only two close, so two networks are expected; the name ahead of the
    // first block belongs to none.
    const auto nets = read(
        "ctrl_interface=/var/run/wpa_supplicant\n"
        "ssid=\"outside\"\n"
        "network={\n"
        "\tssid=\"Home\"\n"
        "\tpsk=\"pa\"ss\\word\"\n"
        "}\n"
        "  network={\n"
        "    bssid=11:22:33:44:55:66\n"
        "    ssid=\"Office\"\n"
        "    disabled=1\n"
        "  }\n"
        "network={\n"
        "\tssid=\"Unclosed\"\n",
        rc);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(nets.size(), 2u);
    EXPECT_STREQ(nets[0].ssid, "Home");
    // The inner quote does not end the value and the backslash stays as it is: no unescaping
    // happens here.
    EXPECT_STREQ(nets[0].psk, "pa\"ss\\word");
    EXPECT_EQ(nets[0].disabled, 0);
    EXPECT_STREQ(nets[1].ssid, "Office");
    // Office has no psk line, and the key of Home must not carry over.
    EXPECT_STREQ(nets[1].psk, "");
    EXPECT_EQ(nets[1].disabled, 1);
    EXPECT_TRUE(check_ssid_in_list("Office", nets));
    EXPECT_FALSE(check_ssid_in_list("office", nets));
    EXPECT_FALSE(check_ssid_in_list("Unclosed", nets));
}

// Lines a block may hold, each block alone in a file.
TEST_F(WifiListFile, BlockLines) {
    struct Row {
        const char* body;
        const char* ssid;
        const char* psk;
        int disabled;
    };
    // A disabled value that is no number reads as 0, while -3 is kept as it stands, not reduced to
    // 0 or 1.
    const Row rows[] = {
        {"ssid=4142\n", "", "", 0},                        // unquoted name: empty
        {"ssid=\"A\"\nbssid=00:11:22:33:44:55\n", "A", "", 0},  // bssid leaves the name
        {"psk=0123456789abcdef\n", "", "", 0},             // unquoted key: empty
        {"ssid=\"A\"\ndisabled=x\n", "A", "", 0},
        {"disabled=-3\n", "", "", -3},
        {"ssid=\"A\nssid=\"B\"\n", "B", "", 0},            // no closing quote: ignored
        {"ssid=\"\"\n", "", "", 0},
    };
    for (const Row& r : rows) {
        int rc = -2;
        const auto nets = read(std::string("network={\n") + r.body + "}\n", rc);
        ASSERT_EQ(rc, 0) << r.body;
        ASSERT_EQ(nets.size(), 1u) << r.body;
        EXPECT_STREQ(nets[0].ssid, r.ssid) << r.body;
        EXPECT_STREQ(nets[0].psk, r.psk) << r.body;
        EXPECT_EQ(nets[0].disabled, r.disabled) << r.body;
    }
}

// The key is checked too: the second start must clear the psk already read, not just replace the
// name.
TEST_F(WifiListFile, SecondBlockStartDropsTheFirstRecord) {
    int rc = -2;
    const auto nets = read("network={\nssid=\"First\"\npsk=\"12345678\"\nnetwork={\nssid=\"Second\"\n}\n", rc);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(nets.size(), 1u);
    EXPECT_STREQ(nets[0].ssid, "Second");
    EXPECT_STREQ(nets[0].psk, "");
}

TEST_F(WifiListFile, LongValuesAreCutTo255Bytes) {
    int rc = -2;
    const std::string name(300, 'n');
    // The closing brace ends the file without a newline and must still complete the block.
    const auto nets = read("network={\nssid=\"" + name + "\"\npsk=\"" + std::string(400, 'k') + "\"\n}", rc);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(nets.size(), 1u);
    EXPECT_EQ(std::string(nets[0].ssid), name.substr(0, 255));
    EXPECT_EQ(std::string(nets[0].psk), std::string(255, 'k'));
}

// A missing file, a folder, a FIFO (which must not block the reader) and
// a file above the bound: -1, the message on standard error, nothing
// appended.
TEST_F(WifiListFile, UnreadableFilesAreRefused) {
    // Starts with a valid block, so a reader that parsed it despite the size would append a
    // network.
    std::string big = "network={\nssid=\"Big\"\n}\n";
    big.resize(2 * 1024 * 1024, '#');
    writeFile(dir_.file("big.conf"), big);
    // Nothing opens the writing end, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo(dir_.file("fifo.conf").c_str(), 0600), 0);
    for (const std::string& path : {dir_.file("missing.conf"), dir_.path(), dir_.file("fifo.conf"),
                                    dir_.file("big.conf"), std::string()}) {
        // One entry beforehand shows that a refused file neither adds to the list nor empties it.
        std::vector<Net> nets(1, Net{});
        StdoutCapture err(2);
        EXPECT_EQ(read_wifi_list(path, nets), -1) << path;
        EXPECT_NE(err.take().find("Failed to open file\n"), std::string::npos) << path;
        EXPECT_EQ(nets.size(), 1u) << path;
    }
}
