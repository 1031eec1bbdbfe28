// test-labels: board arm
// Panel initialisation: the bit-banged 3-wire link over the fake kernel's
// GPIO files, the sequences and the stored command table.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "board/support/BoardTest.h"
#include "board/support/SpiDecoder.h"
#include "display/board_panel_internal.h"
#include "mi_fake.h"
#include "zel_board_panel.h"

namespace {

using zel_board_test::BoardTest;
using zel_board_test::FakeKernel;
using zel_board_test::SpiWord;
using zel_board_test::spiFrames;
using zel_board_test::spiGroups;
using zel_board_test::spiWords;
using Bytes = std::vector<uint8_t>;

// Splits the fake SDK's log at its newlines and frees the text. A null log gives no lines, and
// characters after the last newline would be left out.
std::vector<std::string> logLines() {
    char* t = mi_fake_log_text();
    std::vector<std::string> lines;
    std::string cur;
    for (const char* p = t; p && *p; p++) {
        if (*p == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    free(t);
    return lines;
}

// Fixture with emulated GPIO files and a clock that only counts its sleeps, so the link can be
// read back from file writes and the long panel delays cost no real time.
class Panel : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        kernel().emulateSysfs();
        useVirtualClock();
    }
    // Closes the panel lines before the base class tears down, so no open line is carried from one
    // test into the next.
    void TearDown() override {
        user_spi_deinit();
        BoardTest::TearDown();
    }
    // Rounds down to whole milliseconds, so microsecond waits show only once they add up to 1 ms.
    uint64_t waitedMs() { return clock().sleptUs() / 1000; }
};

TEST_F(Panel, Sequences) {
    struct Case {
        const char* name;
        void (*run)();
        bool needsPreparedLines;  // the vendor-GPIO sequences use lines prepared earlier
        size_t commands, data;
        uint64_t waitMs;  // line set-up and sequence
        Bytes first, last;
        std::vector<std::string> prints;
        std::vector<std::string> vendor;  // the fake SDK's log
    };
    const std::vector<std::string> plain = {"init panel start", "init panel end"};
    const std::vector<std::string> normal = {"init panel start", "spi panel normal init", "init panel end"};
    const Case cases[] = {
        {"ST7701S_BH", init_panel_ST7701S_BH, false, 47, 201, 10, {0x11}, {0x29},
         {"init_panel_ST7701S_BH start", "init_panel_ST7701S_BH end"}, {}},
        {"ST7796S", init_panel_ST7796S, true, 20, 56, 24 + 40, {0x11}, {0x2C}, plain,
         {"MI_PANEL_GPIO_Init({0xFFFF, 10, 9, 10, 8, 12})", "MI_PANEL_SetGpioStatus(12, 1)",
          "MI_PANEL_SetGpioStatus(8, 1)", "MI_PANEL_SetGpioStatus(9, 1)", "MI_PANEL_SetGpioStatus(10, 1)",
          "MI_PANEL_SetGpioStatus(10, 1)", "MI_PANEL_SetGpioStatus(10, 0)", "MI_PANEL_SetGpioStatus(10, 1)"}},
        {"ST7796S_N", init_panel_ST7796S_N, true, 18, 50, 60 + 100, {0x11}, {0x20}, plain,
         {"MI_PANEL_GPIO_Init({0xFFFF, 10, 9, 10, 8, 12})", "MI_PANEL_SetGpioStatus(12, 1)",
          "MI_PANEL_SetGpioStatus(9, 1)", "MI_PANEL_SetGpioStatus(10, 1)", "MI_PANEL_SetGpioStatus(8, 1)",
          "MI_PANEL_SetGpioStatus(10, 1)", "MI_PANEL_SetGpioStatus(10, 0)", "MI_PANEL_SetGpioStatus(10, 1)"}},
        {"ST7701S", init_panel_ST7701S, true, 35, 164, 60, {0x11}, {0x29}, plain,
         {"MI_PANEL_GPIO_Init({0xFFFF, 65535, 9, 10, 8, 65535})", "MI_PANEL_SetGpioStatus(8, 1)",
          "MI_PANEL_SetGpioStatus(9, 1)", "MI_PANEL_SetGpioStatus(10, 1)"}},
        {"LX45FWI4077", init_panel_LX45FWI4077, false, 42, 187, 350, {0xFF, 0x77, 0x01, 0x00, 0x00, 0x13}, {0x29},
         plain, {}},
        {"3AMB040CP", init_panel_3AMB040CP, false, 44, 198, 44, {0xFF, 0x77, 0x01, 0x00, 0x00, 0x13}, {0x29}, normal,
         {}},
        {"QV040HT", init_panel_QV040HT, false, 34, 163, 200, {0x11}, {0x29}, normal, {}},
        {"QV040AH", init_panel_QV040AH, false, 34, 167, 200, {0x11}, {0x29}, plain, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These sequences do not open the lines themselves. The preparation is done before the
        // records are cleared, so its writes, waits and calls are not counted as the sequence's
        // own.
        if (c.needsPreparedLines) {
            zel_test::StdoutCapture quiet;
            ASSERT_EQ(user_spi_init(), 0);
        }
        kernel().clearTrace();
        clock().clearSleeps();
        mi_fake_log_clear();
        std::string printed;
        {
            zel_test::StdoutCapture out;
            c.run();
            printed = out.take();
        }
        const std::vector<SpiWord> words = spiWords(kernel().writes());
        // A group is a command with the data bytes after it. A first group of just {0x11}
        // therefore means that this command carries no data.
        const auto groups = spiGroups(words);
        size_t cmds = 0, data = 0;
        // The dc flag picks the counter: set for data, clear for a command. ST7701S_BH must come
        // to 47 commands and 201 data bytes, 248 words in all.
        for (const SpiWord& w : words) (w.dc ? data : cmds)++;
        EXPECT_EQ(cmds, c.commands);
        EXPECT_EQ(data, c.data);
        EXPECT_EQ(waitedMs(), c.waitMs);
        ASSERT_FALSE(groups.empty());
        EXPECT_EQ(groups.front(), c.first);
        EXPECT_EQ(groups.back(), c.last);
        std::string want;
        for (const std::string& p : c.prints) want += p + "\n";
        // Lines the set-up printed (the exports) come between; the sequence's own are in order.
        size_t at = 0;
        for (const std::string& p : c.prints) {
            // The search goes on from the last match, which enforces the order. After a miss, at
            // is npos and the later searches fail too.
            at = printed.find(p + "\n", at);
            EXPECT_NE(at, std::string::npos) << p << " in " << printed;
        }
        // Nothing may be printed after the closing line: "init panel end" and its newline must
        // start 15 characters before the end of the output.
        EXPECT_EQ(printed.rfind(c.prints.back() + "\n"), printed.size() - c.prints.back().size() - 1);
        std::vector<std::string> vendor;
        // Keeps only the panel calls, so other SDK calls in the log do not affect the comparison.
        for (const std::string& l : logLines())
            if (l.rfind("MI_PANEL_", 0) == 0) vendor.push_back(l);
        EXPECT_EQ(vendor, c.vendor);
    }
}

TEST_F(Panel, EveryByteIsItsOwnNineBitWord) {
    {
        zel_test::StdoutCapture quiet;
        ASSERT_EQ(user_spi_init(), 0);
    }
    kernel().clearTrace();
    spi_set_cmd(0x1A5);  // only the low byte counts
    spi_send_data(0x00);
    const auto frames = spiFrames(kernel().writes());
    ASSERT_EQ(frames.size(), 2u);
    // 0xA5 is 1010 0101, sent with the highest bit first behind a leading 0 for a command. The
    // data word below has a leading 1.
    EXPECT_EQ(frames[0], (std::vector<int>{0, 1, 0, 1, 0, 0, 1, 0, 1}));
    EXPECT_EQ(frames[1], (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0})) << "a zero byte is nine bits too";

    // QV040HT carries the six-byte FF command near its end.
    kernel().clearTrace();
    {
        zel_test::StdoutCapture quiet;
        init_panel_QV040HT();
    }
    const auto groups = spiGroups(spiWords(kernel().writes()));
    bool six = false;
    // The group holds the command byte FF and its six data bytes. The flag stays set once any
    // group matches.
    for (const Bytes& g : groups) six |= g == Bytes{0xFF, 0x77, 0x01, 0x00, 0x00, 0x00, 0x13};
    EXPECT_TRUE(six);
}

TEST_F(Panel, UserSpiWriteSendsTheTopBytes) {
    {
        zel_test::StdoutCapture quiet;
        ASSERT_EQ(user_spi_init(), 0);
    }
    struct Case {
        uint8_t n;
        std::vector<int> bits;
    } cases[] = {
        {1, {1, 0, 1, 0, 0, 1, 0, 1}},
        {2, {1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 0, 0, 0, 0, 1, 1}},
        {3, {1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        kernel().clearTrace();
        clock().clearSleeps();
        // The value is 16 bits and goes out from the top: one byte sends A5, two send A5 C3, and a
        // third has nothing left and sends zeros. All of it is one frame of 8n bits, without the
        // leading command or data bit.
        user_spi_write(0xA5C3, c.n);
        const auto frames = spiFrames(kernel().writes());
        ASSERT_EQ(frames.size(), 1u) << int(c.n);
        EXPECT_EQ(frames[0], c.bits) << int(c.n);
        // 13 us a bit and 7 us around the frame: 111, 215 and 319 us for one, two and three bytes.
        EXPECT_EQ(clock().sleptUs(), 1u + 1u + c.n * 8u * 13u + 5u);
    }
}

TEST_F(Panel, RunningTwiceReexportsSilentlyAndSendsAgain) {
    zel_test::StdoutCapture out;
    init_panel_ST7701S_BH();
    // Clears what the first run wrote, so the counts below belong to the second run alone.
    kernel().clearTrace();
    init_panel_ST7701S_BH();
    const std::string printed = out.take();
    EXPECT_EQ(printed.find("Cannot open"), std::string::npos);
    const auto exports = kernel().writesTo("/sys/class/gpio/export");
    EXPECT_EQ(exports.size(), 3u) << "exported again, refused by the kernel";
    EXPECT_EQ(spiWords(kernel().writes()).size(), 47u + 201u);
    // Still one open value file for each of the three lines; a second run that kept the old ones
    // open would give 6.
    EXPECT_EQ(zel_panel_lines_open(), 3) << "the value files were reopened, not leaked";
}

TEST_F(Panel, TheCommandTableGoesThroughTheVendorCall) {
    {
        zel_test::StdoutCapture out;
        init_panel_LX50FWB();
        EXPECT_EQ(out.take(), "init panel start\ninit panel end\n");
    }
    const std::vector<std::string> log = logLines();
    // The checks below read the first six entries directly: one initialisation call and five line
    // changes. The words start at index 6.
    ASSERT_GE(log.size(), 7u);
    EXPECT_EQ(log[0], "MI_PANEL_GPIO_Init({0xFFFF, 10, 9, 10, 8, 65535})");
    const std::vector<std::string> setup(log.begin() + 1, log.begin() + 6);
    EXPECT_EQ(setup, (std::vector<std::string>{"MI_PANEL_SetGpioStatus(8, 1)", "MI_PANEL_SetGpioStatus(9, 1)",
                                               "MI_PANEL_SetGpioStatus(10, 1)", "MI_PANEL_SetGpioStatus(10, 0)",
                                               "MI_PANEL_SetGpioStatus(10, 1)"}));
    // After the set-up: every word framed by line 8 low and high.
    std::vector<std::string> words;
    for (size_t i = 6; i + 2 < log.size(); i += 3) {
        EXPECT_EQ(log[i], "MI_PANEL_SetGpioStatus(8, 0)") << i;
        EXPECT_EQ(log[i + 2], "MI_PANEL_SetGpioStatus(8, 1)") << i;
        words.push_back(log[i + 1]);
    }
    ASSERT_EQ(words.size(), 354u);
    EXPECT_EQ(words.front(), "MI_PANEL_SetCmd(0x20F0, 16)");
    EXPECT_EQ(words[1], "MI_PANEL_SetCmd(0x0001, 16)");
    EXPECT_EQ(words[2], "MI_PANEL_SetCmd(0x405A, 16)");
    EXPECT_EQ(words.back(), "MI_PANEL_SetCmd(0x4000, 16)");
    EXPECT_EQ(waitedMs(), 20u + 120u + 50u);
    // The 190 ms are slept as 190 separate sleeps, not as three long ones.
    EXPECT_EQ(clock().sleeps().size(), 190u) << "1 ms sleeps";

    // A table without its end marker stops after its 357 entries.
    zel_panel_cmd_t saved = Initialization_CmdTable[356];
    Initialization_CmdTable[356] = Initialization_CmdTable[354];  // a word instead of the end
    mi_fake_log_clear();
    {
        zel_test::StdoutCapture out;
        init_panel_LX50FWB();
    }
    // The 354 words from before and the one put in place of the end marker. The loop must stop at
    // the table's size, not read on.
    EXPECT_EQ(mi_fake_calls("MI_PANEL_SetCmd"), 355u);
    Initialization_CmdTable[356] = saved;
}

TEST_F(Panel, AfterQV040AHTheLinesAreClosedUntilPreparedAgain) {
    auto quietly = [](const std::function<void()>& f) {
        zel_test::StdoutCapture out;
        f();
    };
    quietly(init_panel_QV040AH);
    EXPECT_EQ(zel_panel_lines_open(), 0);
    kernel().clearTrace();
    // This sequence relies on lines that are already open. They are closed here, so its writes go
    // nowhere until user_spi_init() opens them again.
    quietly(init_panel_ST7796S);
    EXPECT_TRUE(kernel().writes().empty()) << "nothing reaches the lines";
    quietly([] { ASSERT_EQ(user_spi_init(), 0); });
    kernel().clearTrace();
    quietly(init_panel_ST7796S);
    EXPECT_EQ(spiWords(kernel().writes()).size(), 20u + 56u);
}

TEST_F(Panel, MissingSysfsFilesLeaveThePanelDarkAndTheHostRunning) {
    struct Case {
        FakeKernel::Op op;
        std::string path;
        const char* printed;
        bool sends;
    } cases[] = {
        {FakeKernel::Op::Open, "/sys/class/gpio/export", "Cannot open export file.\n", false},
        {FakeKernel::Op::Open, "/sys/class/gpio/gpio9/direction", "Cannot open direction file.\n", false},
        {FakeKernel::Op::Open, "/sys/class/gpio/gpio10/value", "Cannot open gpio value file.\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        // Closes the lines left over from the pass before, so the sequence has to open its files
        // again and meets the refusal.
        user_spi_deinit();
        kernel().refuse(c.op, c.path, ENOENT, 1);
        kernel().clearTrace();
        std::string printed;
        {
            zel_test::StdoutCapture out;
            init_panel_ST7701S_BH();
            printed = out.take();
        }
        EXPECT_NE(printed.find(c.printed), std::string::npos);
        EXPECT_EQ(kernel().writesTo("/sys/class/gpio/gpio10/value").size(), 0u) << "that line is never written";
        if (!c.sends) {
            EXPECT_TRUE(spiFrames(kernel().writes()).empty());
        }
    }
}

}  // namespace
