// test-labels: threads
// The system information page: what the device reports and the stored
// project code in its labels, setting the code through the input box and
// clearing it after a confirmation, an event without a text, a page closed
// under its open box, and its colours.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PageTestSupport.h"
#include "base/ConfirmDialog.h"
#include "base/InputDialog.h"
#include "pages/PageSysInfo.h"
#include "util/internal/SysInfoSource.h"
#include "widgets/ZELPanel.h"

using namespace zel_test;
using zel::util::internal::SysInfoSource;

namespace {

// Answers what the row asks for; installed for one test.
class RowSource : public SysInfoSource {
public:
    // The getters index the vector unchecked, so an installed source needs all seven entries. The
    // case without a source passes an empty list, which works only because that object is not
    // installed.
    explicit RowSource(std::vector<std::string> v) : v_(std::move(v)) {}
    std::string getHMIModel() override { return v_[0]; }
    std::string getSerialNumber() override { return v_[1]; }
    std::string getSysVersion() override { return v_[2]; }
    std::string getSysDay() override { return v_[3]; }
    std::string getOS() override { return v_[4]; }
    std::string getFwVersion() override { return v_[5]; }
    std::string getFwDay() override { return v_[6]; }

private:
    // In row order: entry i is the text expected in value label i, for rows 0 to 6. The eighth
    // label, the project code, comes from the stored variable instead.
    std::vector<std::string> v_;
};

class SysInfoPage : public PageTest {
protected:
    // A failed ASSERT leaves the test body before its own reset, while the installed pointer still
    // names a local RowSource that has since been destroyed. Taking it out here, ahead of the base
    // teardown, keeps later code from calling into it.
    void TearDown() override {
        zel::util::internal::installSysInfoSource(nullptr);
        PageTest::TearDown();
    }
    static std::vector<std::string> shown(PageSysInfo* page) {
        std::vector<std::string> out;
        for (zel::ZELLabel* l : page->values()) out.push_back(l->getText());
        return out;
    }
    // The raw text of the store, so a check can see what was written without going through
    // readVar.
    std::string storeFile() { return readFile(folder().file("envvar.json")); }
};

TEST_F(SysInfoPage, ShowsWhatTheDeviceReportsAndTheStoredProjectCode) {
    struct Case {
        const char* what;
        bool source;  // false: the built-in answers
        std::vector<std::string> reported;
        const char* projectCode;  // null: not stored
        std::vector<std::string> labels;
    } const cases[] = {
        {"a device that reports everything",
         true,
         {"HMI-7", "SN0042", "2.1.0", "2024-05-01", "Linux", "fw-3.2", "2024-06-01"},
         "P-17",
         {"HMI-7", "SN0042", "2.1.0", "2024-05-01", "Linux", "fw-3.2", "2024-06-01", "P-17"}},
        {"empty answers empty the presets", true, std::vector<std::string>(7), nullptr, std::vector<std::string>(8)},
        {"the built-in answers: the getter's Linux, not the preset",
         false,
         {},
         "",
         {"", "", "", "", "Linux", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop, so it outlives the page opened and closed in the same pass;
        // the page has to be closed before the pass ends.
        RowSource source(c.reported);
        zel::util::internal::installSysInfoSource(c.source ? &source : nullptr);
        // Each case starts without a store. Otherwise the P-17 of the first case would still show
        // in the second, which stores nothing and expects an empty label.
        std::remove(folder().file("envvar.json").c_str());
        if (c.projectCode) {
            ASSERT_TRUE(zel::misc::EnvVar::writeVar("prj_code", c.projectCode));
        }
        auto* page = open<PageSysInfo>("$PageSysInfo");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(shown(page), c.labels);
        // Caption 4 belongs to the same row as value 4, the one expected to read Linux, so
        // captions and values are seen to line up.
        EXPECT_EQ(page->captions()[4]->getText(), "操作系统");
        EXPECT_TRUE(manager().close("$PageSysInfo"));
        zel::util::internal::installSysInfoSource(nullptr);
    }
}

TEST_F(SysInfoPage, SetsTheProjectCodeThroughTheInputBoxAndClearsItAfterAsking) {
    ASSERT_TRUE(zel::misc::EnvVar::writeVar("prj_code", "OLD-9"));
    auto* page = open<PageSysInfo>("$PageSysInfo");
    ASSERT_NE(page, nullptr);
    // Held for the whole test, so the page must stay open until the last step has read it.
    zel::ZELLabel* code = page->values()[PageSysInfo::kProjectCodeRow];

    click(page->wMButton2);
    auto* input = topmost<zel::InputDialog>();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(dialogText(input), "项目编码");
    ASSERT_NE(topDialogField(), nullptr);
    EXPECT_EQ(topDialogField()->getText(), "OLD-9") << "starts from the stored code";
    topDialogField()->setText("A-01");
    // true answers OK, false Cancel; the new code is expected in the label, in the file and
    // through readVar.
    ASSERT_TRUE(answerTopDialog(true));
    EXPECT_EQ(code->getText(), "A-01");
    EXPECT_NE(storeFile().find("\"prj_code\""), std::string::npos);
    EXPECT_NE(storeFile().find("A-01"), std::string::npos) << storeFile();
    std::string stored;
    EXPECT_TRUE(zel::misc::EnvVar::readVar("prj_code", stored));
    EXPECT_EQ(stored, "A-01");

    struct Step {
        bool ok;
        // Cancel comes first because it needs a code that could be lost: A-01 has to survive it,
        // and only then does OK empty the label.
        const char* shown;
    } const steps[] = {{false, "A-01"}, {true, ""}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.ok);
        click(page->wMButton3);
        EXPECT_EQ(dialogText(topmost<zel::ConfirmDialog>()), "确认清除项目编码吗？");
        ASSERT_TRUE(answerTopDialog(s.ok));
        EXPECT_EQ(code->getText(), s.shown);
        // `stored` still holds A-01 from the earlier read, so the empty text expected after OK can
        // only come from this call, which must succeed for a cleared code too.
        EXPECT_TRUE(zel::misc::EnvVar::readVar("prj_code", stored));
        EXPECT_EQ(stored, s.shown);
    }
    EXPECT_EQ(onScreen<zel::DialogBoxBase>().size(), 0u);
}

TEST_F(SysInfoPage, AnEventWithoutATextChangesNothing) {
    ASSERT_TRUE(zel::misc::EnvVar::writeVar("prj_code", "KEEP"));
    auto* page = open<PageSysInfo>("$PageSysInfo");
    ASSERT_NE(page, nullptr);
    // Comparing the whole file also catches a change to something other than the project code.
    const std::string before = storeFile();
    // Called directly with a default-constructed event, without any box. With KEEP stored
    // beforehand, treating the missing text as an empty code would show up as a loss.
    page->doSetPrjCode_cb(1, zel::LvEvent{});
    EXPECT_EQ(page->values()[PageSysInfo::kProjectCodeRow]->getText(), "KEEP");
    EXPECT_EQ(storeFile(), before);
}

TEST_F(SysInfoPage, ClosedUnderItsOpenBoxesTheBoxesGoFirst) {
    // true opens the input box, false the confirmation. Neither is answered before the page
    // closes, so the close itself has to remove it.
    for (bool input : {true, false}) {
        SCOPED_TRACE(input);
        auto* page = open<PageSysInfo>("$PageSysInfo");
        ASSERT_NE(page, nullptr);
        click(input ? page->wMButton2 : page->wMButton3);
        ASSERT_NE(topmost<zel::DialogBoxBase>(), nullptr);
        EXPECT_TRUE(manager().close("$PageSysInfo"));
        EXPECT_EQ(topmost<zel::DialogBoxBase>(), nullptr);
        EXPECT_EQ(currentId(), "Home");
    }
}

TEST_F(SysInfoPage, DarkGreyPageWithTheGreyPanel) {
    auto* page = open<PageSysInfo>("$PageSysInfo");
    ASSERT_NE(page, nullptr);
    // One grabbed frame serves all the colour checks below, so they describe the same picture.
    const zel::lvkit::Frame f = zel::lvkit::refreshAndGrab();
    const lv_area_t panel = coordsOf(page->wMPanel1);
    EXPECT_EQ(panel.x1, 10);
    EXPECT_EQ(panel.y1, 53);
    // Area corners are inclusive: 10 pixels of margin on an 800 pixel wide screen put the last
    // panel column at 789, and likewise the last row at 469 of 480.
    EXPECT_EQ(panel.x2, 800 - 10 - 1);
    EXPECT_EQ(panel.y2, 480 - 10 - 1);
    // x 5 lies left of the panel's edge at 10, and y 40 in the next check lies above its top at
    // 53, so both read the page itself.
    EXPECT_EQ(f.rgb(5, 200), 0x3D3D3Du) << "page";
    EXPECT_EQ(f.rgb(400, 40), 0x3D3D3Du) << "page between title and back button";
    EXPECT_EQ(f.rgb(15, 400), 0x7C7C7Cu) << "panel";
    EXPECT_EQ(f.rgb(700, 150), 0x7C7C7Cu) << "panel right of the values";
    const lv_area_t title = coordsOf(page->wMLabel1);
    EXPECT_LE(inkBox(f, title, 0xFFFFFF).x1, inkBox(f, title, 0xFFFFFF).x2) << "the title has ink";
    const lv_area_t caption = coordsOf(page->captions()[0]);
    EXPECT_LE(inkBox(f, caption, 0xFFFFFF).x1, inkBox(f, caption, 0xFFFFFF).x2) << "a caption has ink";
}

}  // namespace
