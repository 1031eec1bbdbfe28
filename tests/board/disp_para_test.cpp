// test-labels: board arm
// The display and touch parameters: defaults, "/misc/config.ini" with the
// "dispout" section, "/customer/cfginfo.ini", the command list and the
// number reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "board/support/BoardTest.h"
#include "display/board_params_internal.h"
#include "mi_fake.h"
#include "zel_envstore.h"

namespace {

using zel_board_test::BoardTest;

// Copies the bytes out with memcpy, so the offset need not be aligned for T and the record's own
// type does not matter. There is no bounds check: offset plus sizeof(T) must stay inside the
// record.
template <typename T>
T at(const void* record, size_t offset) {
    T v;
    memcpy(&v, static_cast<const unsigned char*>(record) + offset, sizeof v);
    return v;
}

// Runs the loaders against files under the test root. The loaded records are globals that outlive
// a test, so they are reset on both sides of it, and the environment store is pointed at a file of
// the test's own to keep a real "dispout" value out of the results.
class DispPara : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        zel_board_params_reset();
        // The old path has to be read before the new one is set. It is copied into a member
        // because this buffer ends with SetUp.
        char old[512];
        zel_env_get_path(old, sizeof old);
        oldEnv_ = old;
        zel_env_set_path(full("/env.json").c_str());
    }
    // Undoes SetUp in reverse order, with the base class last.
    void TearDown() override {
        zel_board_params_reset();
        zel_env_set_path(oldEnv_.c_str());
        BoardTest::TearDown();
    }
    // Loads the three records as start-up does; returns what it printed.
    std::string load() {
        // The capture has to exist before the loader runs, or its messages would miss the returned
        // text. The loader is expected to return 0 in every case here, with files missing or
        // refused too, so the tests tell the sources apart by the printed text and the fields.
        zel_test::StdoutCapture out;
        EXPECT_EQ(korvi_get_disp_rts_para(&stPanelParam, &mipiDsiConfig, &ts_parameter), 0);
        return out.take();
    }
    bool opened(const std::string& path) const {
        // The const_cast is there to call kernel() from a const method. Paths are compared whole
        // and as the board code names them, without the test root that full() puts in front.
        for (const std::string& p : const_cast<DispPara*>(this)->kernel().opens())
            if (p == path) return true;
        return false;
    }
    std::string oldEnv_;
};

// Compared as whole output in some cases, so the text and its newline must match the loader's
// print exactly.
const char kDefaultDisp[] = "[zel] load default disp parameters\n";
const char kDefaultTouch[] = "[zel] load default touch screen parameters\n";

TEST_F(DispPara, Sources) {
    // One row is one start-up: the files and the "dispout" value that exist, then the checks on
    // the result. The check is a lambda so that it can use the fixture and receive the text load()
    // returned.
    struct Case {
        const char* name;
        const char* configIni;  // null: no file
        const char* cfginfoIni;
        const char* dispout;
        std::function<void(const std::string& out)> check;
    };
    const Case cases[] = {
        {"nothing present", nullptr, nullptr, nullptr,
         [&](const std::string& out) {
             // The order counts: the display line is printed before the touch line.
             EXPECT_EQ(out, std::string(kDefaultDisp) + kDefaultTouch);
             EXPECT_STREQ(stPanelParam.m_pPanelName, "AT070TN92");
             EXPECT_EQ(stPanelParam.u16Width, 800);
             EXPECT_EQ(stPanelParam.u16Height, 480);
             EXPECT_EQ(stPanelParam.eLinkType, 0u);
             EXPECT_EQ(stPanelParam.u32MaxSET, 0x1C848Eu);
             EXPECT_STREQ(ts_parameter.rts_name, "ns2009");
             EXPECT_EQ(ts_parameter.rts_rmin, 650);
         }},
        {"dispout names a missing section", "[other]\nu16Width = 1024\n", "[display]\ndisp_name = NOPE\n", "nosuch",
         [&](const std::string& out) {
             // The file was read, so no defaults message appears even though the section is
             // missing. The fields still hold their default values, and NOPE from cfginfo.ini does
             // not reach the panel name.
             EXPECT_EQ(out.find("load default disp"), std::string::npos);
             EXPECT_STREQ(stPanelParam.m_pPanelName, "AT070TN92");
             EXPECT_EQ(stPanelParam.u16Width, 800);
             EXPECT_EQ(getLcdPara(&stPanelParam, &mipiDsiConfig), 0);
             // Clears the opens left by load() and getLcdPara(), so the two checks below see the
             // files opened by this one call.
             kernel().clearTrace();
             EXPECT_EQ(korvi_get_disp_para(&stPanelParam, &mipiDsiConfig), 0);
             EXPECT_TRUE(opened("/misc/config.ini"));
             EXPECT_FALSE(opened("/customer/cfginfo.ini")) << "config.ini answered; cfginfo.ini is not consulted";
         }},
        {"a short cfginfo name replaces the whole name", nullptr, "[display]\ndisp_name = ABC\n", nullptr,
         [&](const std::string& out) {
             EXPECT_EQ(out, "") << "cfginfo.ini has no touch keys, but it was read";
             // Compares all 48 bytes, 3 letters and 45 zeros. A string compare would stop at the
             // first zero and miss leftovers: writing "ABC" and its terminator over "AT070TN92"
             // without clearing would leave "0TN92" behind.
             EXPECT_EQ(std::string(stPanelParam.m_pPanelName, 48), std::string("ABC") + std::string(45, '\0'));
         }},
        {"cfginfo values are cut to 16 bits; start derived; link forced to TTL", nullptr,
         "[display]\ndisp_Width = 70000\ndisp_HSyncWidth = 20\ndisp_HSyncBackPorch = 40\n"
         "disp_VSyncWidth=3\ndisp_VSyncBackPorch=7\ndisp_Step = 12\n",
         nullptr,
         [&](const std::string&) {
             // 70000 - 65536 = 4464, the low 16 bits of the value.
             EXPECT_EQ(stPanelParam.u16Width, 4464);
             // The start is the sync width plus the back porch: 20 + 40 = 60 across, and 3 + 7 =
             // 10 down.
             EXPECT_EQ(stPanelParam.u16HStart, 60);
             EXPECT_EQ(stPanelParam.u16VStart, 10);
             EXPECT_EQ(stPanelParam.u16SpreadSpectrumStep, 12);
             EXPECT_EQ(stPanelParam.u16Height, 480) << "missing keys keep their fields";
             EXPECT_EQ(stPanelParam.u8Dither, 1);
         }},
        {"a config.ini value of -1 reads as missing", "[p]\nu16Width = -1\nu16Height = 0x258\n", nullptr, "p",
         [&](const std::string& out) {
             // The display came from config.ini, so its defaults line is absent. The touch line is
             // still printed because there is no cfginfo.ini.
             EXPECT_EQ(out, kDefaultTouch);
             // -1 cannot be told from an absent key, so the default 800 stays instead of 65535.
             EXPECT_EQ(stPanelParam.u16Width, 800);
             // Hexadecimal values are accepted: 0x258 is 600.
             EXPECT_EQ(stPanelParam.u16Height, 600);
         }},
        {"link 0 reads no MIPI key", "[p]\neLinkType = 0\nm_wHactive = 720\nm_pCmdBuff = {1}\n", nullptr, "p",
         [&](const std::string&) {
             // 720 stands in the file, but with link type 0 the default 800 is kept and no command
             // buffer is allocated.
             EXPECT_EQ(mipiDsiConfig.m_wHactive, 800);
             EXPECT_EQ(mipiDsiConfig.m_pCmdBuff, nullptr);
         }},
        {"link 11 reads the MIPI keys and the command list", 
         "[mipi]\nm_pPanelName = MIPI_PANEL\neLinkType = 11\nm_wHactive = 720\nm_wTaGo = 300\nm_VsyncRef = 7\n"
         "m_enPacketType = 2\nm_pCmdBuff = {0x29, 0, 120}\n",
         nullptr, "mipi",
         [&](const std::string&) {
             EXPECT_STREQ(stPanelParam.m_pPanelName, "MIPI_PANEL");
             EXPECT_EQ(mipiDsiConfig.m_wHactive, 720);
             // The field keeps the low byte: 300 - 256 = 44.
             EXPECT_EQ(mipiDsiConfig.m_wTaGo, 300 & 0xFF);
             EXPECT_EQ(mipiDsiConfig.m_VsyncRef, 7);
             EXPECT_EQ(mipiDsiConfig.m_enPacketType, 2u);
             // A fatal check, because the next one reads three bytes through the pointer.
             ASSERT_EQ(mipiDsiConfig.m_u32CmdBufSize, 3u);
             EXPECT_EQ(std::vector<unsigned char>(mipiDsiConfig.m_pCmdBuff, mipiDsiConfig.m_pCmdBuff + 3),
                       (std::vector<unsigned char>{0x29, 0x00, 120}));
         }},
        {"the command list missing", "[mipi]\neLinkType = 11\n", nullptr, "mipi",
         [&](const std::string& out) {
             // A missing list is reported but does not fail the load: load() still expects 0, and
             // the buffer pointer stays null.
             EXPECT_NE(out.find("INI_GET_PNL_ARRAY: Get mipi:m_pCmdBuff error\n"), std::string::npos) << out;
             EXPECT_EQ(mipiDsiConfig.m_pCmdBuff, nullptr);
         }},
        {"touch keys", nullptr,
         "[touch_screen]\nrts_name = gt911\nrts_rmax = 1\nrts_rx = 2\nrts_ry = -3\nts_resx = 1024\nts_resy = 600\n",
         nullptr,
         [&](const std::string& out) {
             // Neither defaults line is printed although the file has no [display] section. Being
             // able to read the file is what counts, not which keys it holds.
             EXPECT_EQ(out, "") << "cfginfo.ini serves the display and the touch screen";
             EXPECT_STREQ(ts_parameter.rts_name, "gt911");
             EXPECT_EQ(ts_parameter.rts_rmax, 1);
             EXPECT_EQ(ts_parameter.rts_rx, 2);
             // Negative touch values are kept with their sign, and rts_rmin, which has no key in
             // this file, keeps its default of 650.
             EXPECT_EQ(ts_parameter.rts_ry, -3);
             EXPECT_EQ(ts_parameter.ts_resx, 1024);
             EXPECT_EQ(ts_parameter.ts_resy, 600);
             EXPECT_EQ(ts_parameter.rts_rmin, 650);
         }},
        {"a dispout of 48 characters counts as missing", "[p]\nu16Width = 1\n", nullptr,
         "0123456789012345678901234567890123456789abcdefgh",
         [&](const std::string& out) {
             // 48 characters need 49 bytes with the terminator. The value is then dropped rather
             // than cut short, so config.ini's width of 1 is not used and the defaults are loaded.
             EXPECT_NE(out.find("dispout value does not fit"), std::string::npos) << out;
             EXPECT_NE(out.find(kDefaultDisp), std::string::npos);
             EXPECT_EQ(stPanelParam.u16Width, 800);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from default records and no files, so nothing carries over from the
        // row before. Removing env.json also clears "dispout", which is how a null dispout comes
        // to mean an unset one.
        zel_board_params_reset();
        std::remove(full("/misc/config.ini").c_str());
        std::remove(full("/customer/cfginfo.ini").c_str());
        std::remove(full("/env.json").c_str());
        if (c.configIni) put("/misc/config.ini", c.configIni);
        if (c.cfginfoIni) put("/customer/cfginfo.ini", c.cfginfoIni);
        if (c.dispout) {
            ASSERT_EQ(setEnvVar("dispout", c.dispout), 0);
        }
        // Setup may have opened files as well. Clearing here leaves the opens of load() alone in
        // the trace.
        kernel().clearTrace();
        c.check(load());
    }
}

TEST_F(DispPara, AFullDispoutSectionSetsEveryPanelField) {
    // Every key of the panel table with a value of its own.
    struct Key {
        // Ties a key to a byte offset and a width in stPanelParam. The numbers are written out
        // rather than taken from the struct, so the test also pins the record's binary layout:
        // moving or resizing a field fails here.
        const char* key;
        size_t offset;
        int width;  // bytes
    } keys[] = {
        {"u8Dither", 48, 1}, {"eLinkType", 52, 4}, {"u8DualPort", 56, 1}, {"u8SwapPort", 57, 1},
        {"u8SwapOdd_ML", 58, 1}, {"u8SwapOdd_RB", 60, 1}, {"u8SwapEven_RB", 61, 1}, {"u8SwapLVDS_POL", 62, 1},
        {"u8SwapLVDS_CH", 63, 1}, {"u8PDP10BIT", 64, 1}, {"u8LVDS_TI_MODE", 65, 1}, {"u8DCLKDelay", 66, 1},
        {"u8InvDCLK", 67, 1}, {"u8InvDE", 68, 1}, {"u8InvHSync", 69, 1}, {"u8InvVSync", 70, 1},
        {"u8DCKLCurrent", 71, 1}, {"u8DECurrent", 72, 1}, {"u8ODDDataCurrent", 73, 1}, {"u8EvenDataCurrent", 74, 1},
        {"u16OnTiming1", 76, 2}, {"u16OnTiming2", 78, 2}, {"u16OffTiming1", 80, 2}, {"u16OffTiming2", 82, 2},
        {"u16HSyncWidth", 84, 2}, {"u16HSyncBackPorch", 86, 2}, {"u16VSyncWidth", 88, 2},
        {"u16VSyncBackPorch", 90, 2}, {"u16HStart", 92, 2}, {"u16VStart", 94, 2}, {"u16Width", 96, 2},
        {"u16Height", 98, 2}, {"u16MaxHTotal", 100, 2}, {"u16HTotal", 102, 2}, {"u16MinHTotal", 104, 2},
        {"u16MaxVTotal", 106, 2}, {"u16VTotal", 108, 2}, {"u16MinVTotal", 110, 2}, {"u16MaxDCLK", 112, 2},
        {"u16DCLK", 114, 2}, {"u16MinDCLK", 116, 2}, {"u16SpreadSpectrumStep", 118, 2},
        {"u16SpreadSpectrumSpan", 120, 2}, {"u8PwmPeriodL", 122, 1}, {"u8PwmPeriodH", 123, 1},
        {"u8PwmDuty", 124, 1}, {"u8DeinterMode", 125, 1}, {"ePanelAspectRatio", 128, 4},
        {"u16LVDSTxSwapValue", 132, 2}, {"eTiBitMode", 136, 4}, {"eOutputFormatBitMode", 140, 4},
        {"u8SwapOdd_RG", 144, 1}, {"u8SwapEven_RG", 145, 1}, {"u8SwapOdd_GB", 146, 1}, {"u8SwapEven_GB", 147, 1},
        {"u8DoubleClk", 148, 1}, {"u32MaxSET", 152, 4}, {"u32MinSET", 156, 4}, {"eOutTimingMode", 160, 4},
        {"u8NoiseDith", 164, 1}, {"eCh0", 168, 4}, {"eCh1", 172, 4}, {"eCh2", 176, 4}, {"eCh3", 180, 4},
        {"eCh4", 184, 4},
    };
    // Gives keys values that differ by index, so a key stored in its neighbour's field shows up.
    // Index 0, one byte wide, gets 100; u16Width, index 30, gets 3030; u32MaxSET, index 56, gets
    // 70056, which does not fit 16 bits and so exposes a cut field. With 65 keys the one-byte
    // values end below 256; a much longer table would overflow them.
    auto valueOf = [](size_t i, int width) -> uint32_t {
        if (i == 1) return 5;  // a link type that is neither TTL nor MIPI
        return width == 1 ? 100 + i : width == 2 ? 3000 + i : 70000 + i;
    };
    std::string ini = "[Panel_X]\nm_pPanelName = LONG_PANEL_NAME_FROM_CONFIG\n";
    for (size_t i = 0; i < sizeof keys / sizeof keys[0]; i++)
        ini += std::string(keys[i].key) + " = " + std::to_string(valueOf(i, keys[i].width)) + "\n";
    put("/misc/config.ini", ini);
    // Present so that the touch defaults line is not printed and the whole output can be expected
    // empty.
    put("/customer/cfginfo.ini", "[touch_screen]\nrts_name = t\n");
    ASSERT_EQ(setEnvVar("dispout", "Panel_X"), 0);
    EXPECT_EQ(load(), "");
    EXPECT_STREQ(stPanelParam.m_pPanelName, "LONG_PANEL_NAME_FROM_CONFIG");
    for (size_t i = 0; i < sizeof keys / sizeof keys[0]; i++) {
        const Key& k = keys[i];
        // Reads exactly the field's width. A wider read would pull in neighbouring fields and a
        // narrower one would hide lost high bytes.
        const uint32_t got = k.width == 1 ? at<uint8_t>(&stPanelParam, k.offset)
                             : k.width == 2 ? at<uint16_t>(&stPanelParam, k.offset)
                                            : at<uint32_t>(&stPanelParam, k.offset);
        // Start values from config.ini are taken as written, not derived as with cfginfo.ini:
        // u16HStart is expected to be 3028, not the sum of sync width and back porch, 3024 + 3025.
        EXPECT_EQ(got, valueOf(i, k.width)) << k.key << " at " << k.offset;
    }
    // The bytes without a key stay zero.
    for (size_t off : {49, 50, 51, 59, 75, 126, 127, 134, 135, 149, 150, 151, 165, 166, 167})
        EXPECT_EQ(at<uint8_t>(&stPanelParam, off), 0) << off;
    EXPECT_EQ(mipiDsiConfig.m_wHactive, 800) << "link 5 reads no MIPI key";
}

TEST_F(DispPara, LoadingTwiceHoldsOneCommandBuffer) {
    // The second load meets a buffer left by the first, with no reset between them. It has to
    // replace that buffer and its size, not add another.
    put("/misc/config.ini", "[m]\neLinkType = 11\nm_pCmdBuff = {1, 2, 3, 4}\n");
    ASSERT_EQ(setEnvVar("dispout", "m"), 0);
    load();
    // Used for the null check alone. After the second load this pointer may refer to released
    // memory, so it must not be read or compared there.
    const MI_U8* first = mipiDsiConfig.m_pCmdBuff;
    ASSERT_NE(first, nullptr);
    // A shorter list, with a blank instead of a comma, so that a stale size or stale contents
    // would be seen.
    put("/misc/config.ini", "[m]\neLinkType = 11\nm_pCmdBuff = {9 8}\n");
    load();
    EXPECT_EQ(zel_board_params_cmd_buffers(), 1);
    ASSERT_EQ(mipiDsiConfig.m_u32CmdBufSize, 2u);
    EXPECT_EQ(mipiDsiConfig.m_pCmdBuff[0], 9);
    EXPECT_EQ(mipiDsiConfig.m_pCmdBuff[1], 8);
    // LeakSanitizer checks at exit that the first buffer was released.
}

// The parser refuses a file with a line of 1024 characters or more: the file
// is named, by the parser and by one line saying what is used instead.
TEST_F(DispPara, AFileTheParserRefusesIsNamed) {
    // Builds a command line of a known length: 12 characters before the entries, 5 for an entry
    // such as "0x0A,", and 1 for the closing brace. The mask holds an entry to two digits, which
    // keeps that length fixed.
    auto cmdLine = [](int entries) {
        std::string line = "m_pCmdBuff={";
        for (int i = 0; i < entries; i++) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X,", i & 0xFF);
            line += hex;
        }
        return line + "}";
    };
    // 12 + 200 * 5 + 1 = 1013, and with 202 entries 1023. These two lengths lie on either side of
    // the parser's limit, so the cases below depend on them.
    ASSERT_EQ(cmdLine(200).size(), 1013u);
    ASSERT_EQ(cmdLine(202).size(), 1023u) << "with its end of line, 1024";
    // The expected lines are listed in print order. A refused cfginfo.ini is named twice, once for
    // the display and once for the touch screen, since both are read from it.
    const struct {
        const char* file;
        std::string text;
        bool read;
        std::vector<std::string> lines;  // the "[zel]" lines printed
    } cases[] = {
        {"/misc/config.ini", "[mipi]\nm_pPanelName = MIPI\neLinkType = 11\n" + cmdLine(200) + "\n", true,
         {"[zel] load default touch screen parameters"}},
        {"/misc/config.ini", "[mipi]\nm_pPanelName = MIPI\neLinkType = 11\n" + cmdLine(202) + "\n", false,
         {"[zel] " + full("/misc/config.ini") +
              " refused by the ini parser (a syntax error or a line over 1023 characters); the panel parameters "
              "come from /customer/cfginfo.ini or the defaults",
          "[zel] load default disp parameters", "[zel] load default touch screen parameters"}},
        {"/customer/cfginfo.ini", "[display]\ndisp_name = " + std::string(1100, 'N') + "\n", false,
         {"[zel] " + full("/customer/cfginfo.ini") +
              " refused by the ini parser (a syntax error or a line over 1023 characters); the default display "
              "parameters are used",
          "[zel] load default disp parameters",
          "[zel] " + full("/customer/cfginfo.ini") +
              " refused by the ini parser (a syntax error or a line over 1023 characters); the default touch "
              "screen parameters are used",
          "[zel] load default touch screen parameters"}},
    };
    // Set once for all cases. The loop below therefore leaves env.json in place, unlike the one in
    // Sources.
    ASSERT_EQ(setEnvVar("dispout", "mipi"), 0);
    for (const auto& c : cases) {
        // The texts are too long to print, so the size marks the failing case.
        SCOPED_TRACE(c.text.size());
        zel_board_params_reset();
        std::remove(full("/misc/config.ini").c_str());
        std::remove(full("/customer/cfginfo.ini").c_str());
        put(c.file, c.text);
        // The parser's own complaint goes to stderr, apart from the stdout text that load()
        // captures. This capture must start before load().
        zel_test::StdoutCapture err(2);
        const std::string out = load();
        const std::string parser = err.take();
        std::vector<std::string> lines;
        // Cuts out the text from "[zel]" to the end of its line and goes on from there, so other
        // output is skipped. If the last line has no newline, at becomes npos and the next search
        // ends the loop.
        for (size_t at = 0; (at = out.find("[zel]", at)) != std::string::npos; at = out.find('\n', at))
            lines.push_back(out.substr(at, out.find('\n', at) - at));
        EXPECT_EQ(lines, c.lines) << out;
        if (c.read) {
            EXPECT_STREQ(stPanelParam.m_pPanelName, "MIPI");
            ASSERT_EQ(mipiDsiConfig.m_u32CmdBufSize, 200u);
            // The last of the 200 entries is 0xC7, or 199. Finding it shows that the long line was
            // not cut at its end.
            EXPECT_EQ(mipiDsiConfig.m_pCmdBuff[199], 199);
            continue;
        }
        EXPECT_NE(parser.find(full(c.file)), std::string::npos) << parser;
        // The message has to name the file itself; a descriptor path would tell the reader nothing
        // about which file to correct.
        EXPECT_EQ(parser.find("/proc/self/fd"), std::string::npos) << parser;
        // A refused file leaves nothing behind, not even the name and link type that stood on the
        // good lines before the long one.
        EXPECT_STREQ(stPanelParam.m_pPanelName, "AT070TN92");
        EXPECT_EQ(stPanelParam.eLinkType, 0u);
        EXPECT_EQ(mipiDsiConfig.m_pCmdBuff, nullptr);
    }
}

TEST_F(DispPara, CommandLists) {
    // An empty elements list marks a text the parser must refuse. Blanks, tabs and commas all
    // separate, and repeated ones yield no empty element: "{\t1,,2 ,\t3}" gives three.
    struct Case {
        const char* text;
        std::vector<std::string> elements;  // empty: refused
        const char* printed;
    } cases[] = {
        {"{0x29, 0, 120}", {"0x29", "0", "120"}, ""},
        {"  {0x29 0x00}", {"0x29", "0x00"}, ""},
        {"{\t1,,2 ,\t3}", {"1", "2", "3"}, ""},
        {"{}", {}, "No contain!\n"},
        {"{   }", {}, "No contain!\n"},
        {"0x29}", {}, "Do not detect : '{'\n"},
        {"{0x29", {}, "Do not detect : '}'\n"},
        {"{ , }", {}, "No value.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts from values the function would not produce, so a count of 0 after a refusal shows
        // that it was written and not left over.
        char** elements = reinterpret_cast<char**>(0x1);
        int count = -1;
        zel_test::StdoutCapture out;
        char* copy = iniparser_parser_string_to_array(c.text, &elements, &count);
        EXPECT_EQ(out.take(), c.printed);
        if (c.elements.empty()) {
            EXPECT_EQ(copy, nullptr);
            EXPECT_EQ(count, 0);
            continue;
        }
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(count, static_cast<int>(c.elements.size()));
        for (int i = 0; i < count; i++) EXPECT_EQ(elements[i], c.elements[i]);
        // The caller owns two allocations, the pointer array and the returned copy. Elements are
        // not freed one by one, and they are compared before either is released.
        free(elements);
        free(copy);
    }
    char** elements = nullptr;
    int count = 0;
    EXPECT_EQ(iniparser_parser_string_to_array(nullptr, &elements, &count), nullptr);
}

TEST_F(DispPara, SimpleStrtoul) {
    // Base 0 picks the base from the prefix: "0x1F" is hexadecimal 31, "017" octal 15, "17"
    // decimal. Parsing stops at the first character that is no digit of that base, so "019" gives
    // 1 after two characters and "0xg" gives 0 after one. A minus sign is not consumed, and
    // 4294967297 wraps modulo 2^32 to 1.
    struct Case {
        const char* text;
        unsigned base;
        uint32_t value;
        size_t used;
    } cases[] = {
        {"0x1F", 0, 31, 4}, {"0X1f,", 0, 31, 4}, {"017", 0, 15, 3}, {"17", 0, 17, 2}, {"0xg", 0, 0, 1},
        {"ff", 16, 255, 2}, {"-1", 0, 0, 0},     {"4294967297", 0, 1, 10}, {"019", 0, 1, 2}, {"120}", 10, 120, 3},
    };
    for (const Case& c : cases) {
        char* end = nullptr;
        EXPECT_EQ(simple_strtoul(c.text, &end, c.base), c.value) << c.text;
        // The end pointer tells a parsed 0 from no number at all: "-1" also yields 0, but with
        // nothing consumed.
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << c.text;
    }
}

}  // namespace
