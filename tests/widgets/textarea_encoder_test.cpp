// test-labels: threads
// The text area operated with the simulated board's encoder: a click opens
// the input method inside the focus group, keys chosen and clicked with the
// encoder type into the field while it keeps its focus, and OK ends the edit
// and gives the group back to the page. The limits panel does not become
// the page the group is rebuilt from. On the same board, what the field
// writes from each input device (keypad, encoder, pointer, input page),
// with and without the confirm box.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TypedVariable.h"
#include "WidgetKit.h"
#include "support/TestSupport.h"
#include "util/Debug.h"
#include "widgets/ENCODER.h"
#include "widgets/NumPad.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELTextArea.h"
#include "zel_board_input.h"

using namespace zel_test;
using zel::ZELTextArea;
using zel::util::ENCODER;

namespace {

class TextAreaEncoder : public WidgetTest {
protected:
    TextAreaEncoder() : WidgetTest(0, 0) {}  // the board makes the display
    void SetUp() override {
        WidgetTest::SetUp();
        zel_simboard_init(800, 480, 0);
        g = get_global_group();
        for (lv_indev_t* i = lv_indev_get_next(nullptr); i != nullptr; i = lv_indev_get_next(i))
            if (lv_indev_get_type(i) == LV_INDEV_TYPE_ENCODER) encoder = i;
        ENCODER::enabled = true;
        ZELTextArea::isShowMinMaxInNumberKB = true;
    }
    void TearDown() override {
        ENCODER::enabled = false;
        ZELTextArea::isShowMinMaxInNumberKB = false;
        page.reset();
        kit().dropDevices();
        zel_simboard_deinit();
        WidgetTest::TearDown();
    }
    void poll() { advance(zel::lvkit::kReadPeriod); }
    void click() {
        send_encoder_key(1);
        poll();
        poll();
    }
    static lv_obj_t* keys() { return lv_obj_get_child(zel_ime_get_def(), 0); }
    static bool select(const char* text) {
        for (uint16_t i = 0; i < lv_btnmatrix_get_btn_count(keys()); ++i) {
            if (std::string(lv_btnmatrix_get_btn_text(keys(), i)) == text) {
                lv_btnmatrix_set_selected_btn(keys(), i);
                return true;
            }
        }
        return false;
    }
    // A page holding a bound number field and a second widget, both in its
    // encoder list; the group filled from it with the field focused.
    void buildPage(float low = 0, float up = 100) {
        page.reset(new zel::ZELPage(kitRuntime(), nullptr, "home", ""));
        page->setSize(800, 480);
        field = new ZELTextArea(kitRuntime(), page.get(), "field");
        field->setMainArg(10, 300, 300, 60, false, true, 0, 255, 0, low, up, false);
        field->bindData(&v);
        field->setImeMode(2);
        other = new TestWidget(page.get(), "other");
        other->setPos(400, 300);
        other->setSize(100, 60);
        ENCODER::addObject(field, page.get());
        ENCODER::addObject(other, page.get());
        ENCODER::focusObject(field);
    }

    lv_group_t* g = nullptr;
    lv_indev_t* encoder = nullptr;
    Typed v{0};  // outlives the page and its field
    std::unique_ptr<zel::ZELPage> page;
    ZELTextArea* field = nullptr;  // owned by the page
    TestWidget* other = nullptr;
};

TEST_F(TextAreaEncoder, TypingOnTheImeKeepsTheEditAndOkGivesTheGroupBack) {
    ASSERT_NE(encoder, nullptr);
    buildPage();
    ASSERT_EQ(lv_group_get_focused(g), field->getObj());
    zel::lvkit::Recorder rec;
    rec.setCodes({LV_EVENT_DEFOCUSED, LV_EVENT_LEAVE});
    rec.attach(field->getObj());

    // A text area is editable: the first click enters edit mode, the next
    // one presses it.
    click();
    EXPECT_TRUE(lv_group_get_editing(g));
    EXPECT_EQ(zel_ime_get_ta(), nullptr);
    click();
    EXPECT_EQ(zel_ime_get_ta(), field->getObj());
    EXPECT_EQ(lv_group_get_focused(g), keys()) << "the input method's keys joined the group";
    EXPECT_TRUE(lv_group_get_editing(g));
    ASSERT_TRUE(select("4"));
    click();
    ASSERT_TRUE(select("2"));
    click();
    EXPECT_EQ(field->getText(), "42");
    EXPECT_TRUE(rec.events().empty()) << "no DEFOCUSED ends the edit while typing on the keys: "
                                      << ::testing::PrintToString(rec.events());
    EXPECT_TRUE(lv_obj_has_state(field->getObj(), LV_STATE_FOCUSED));

    ASSERT_TRUE(select(LV_SYMBOL_OK));
    click();
    EXPECT_EQ(v.texts(), std::vector<std::string>{"42.000000"});
    EXPECT_EQ(zel_ime_get_ta(), nullptr);
    EXPECT_EQ(lv_obj_get_group(keys()), nullptr) << "the group is the page's again";
    EXPECT_EQ(lv_obj_get_group(field->getObj()), g);
    EXPECT_EQ(lv_obj_get_group(other->getObj()), g);
    EXPECT_EQ(lv_group_get_focused(g), field->getObj());
}

TEST_F(TextAreaEncoder, TheLimitsPanelIsNotThePageTheGroupComesFrom) {
    buildPage();
    click();
    click();  // opens the number keyboard with its limits panel
    ASSERT_TRUE(select(LV_SYMBOL_CLOSE));
    click();
    ENCODER::reset();
    EXPECT_EQ(lv_group_get_obj_count(g), 2u);
    EXPECT_EQ(lv_obj_get_group(field->getObj()), g);
    EXPECT_EQ(lv_obj_get_group(other->getObj()), g);
}

// Every device, every kind of entry, with and without the confirm box: a
// limit and the confirm hold on each path that writes; a partial text is
// never written; a text that fails is refused with one WARN and the field
// shows the variable's value again.
TEST_F(TextAreaEncoder, EachDeviceWritesOnlyCheckedAndConfirmedEntries) {
    enum Device { Keypad, Encoder, Pointer, InputPage };
    const char* const deviceNames[] = {"keypad", "encoder", "pointer", "input page"};
    struct Entry {
        const char* text;
        bool valid;  // within 100..200 and a whole number
    };
    const Entry entries[] = {{"120", true}, {"5", false}, {"", false}, {"-", false}, {".", false}, {"+.", false}};
    RecInputPages inputPages;
    usePageManager(&inputPages);
    zel::util::DEBUG::set(2, true);
    for (int device = Keypad; device <= InputPage; ++device) {
        for (const Entry& entry : entries) {
            for (bool confirm : {false, true}) {
                SCOPED_TRACE(std::string(deviceNames[device]) + " '" + entry.text + "'" +
                             (confirm ? " confirm" : ""));
                v.external("150");
                buildPage(100, 200);
                field->setImeMode(device == InputPage ? 7 : 2);
                field->setprivCustInputPageId("numpad");
                field->setConfirm(confirm, "sure?");
                field->refresh();
                ASSERT_EQ(field->getText(), "150");
                v.writes.clear();
                inputPages.reset();
                StdoutCapture out;
                switch (device) {
                case Keypad: {
                    // From an emptied field, one key at a time; Enter settles.
                    field->setText("1");
                    zel::lvkit::FakeKeypad& kp = keypad(g);
                    kp.key(LV_KEY_BACKSPACE);
                    for (const char* c = entry.text; *c; ++c) kp.key(static_cast<uint8_t>(*c));
                    if (entry.valid && !confirm)
                        EXPECT_EQ(v.texts(), std::vector<std::string>{"120.000000"}) << "written as it is typed";
                    else
                        EXPECT_TRUE(v.writes.empty()) << "nothing written while typing";
                    kp.key(LV_KEY_ENTER);
                    break;
                }
                case Encoder:
                    lv_group_set_editing(g, false);
                    click();
                    click();
                    field->setText(entry.text);
                    ASSERT_TRUE(select(LV_SYMBOL_OK));
                    click();
                    break;
                case Pointer:
                    pointer().click(100, 330);
                    field->setText(entry.text);
                    ASSERT_TRUE(zel::lvkit::ime_tap(pointer(), LV_SYMBOL_OK));
                    break;
                case InputPage:
                    pointer().click(100, 330);
                    ASSERT_EQ(inputPages.events, std::vector<std::string>{"open numpad 1"});
                    field->setText(entry.text);
                    zel::util::NumPad::sendCode(13);
                    break;
                }
                // A valid entry may ask to confirm; a refused one says why.
                RecBox* box = inputPages.lastBox();
                if (!entry.valid) {
                    ASSERT_NE(box, nullptr) << "the refusal is told";
                    EXPECT_EQ(box->kind, "message");
                    EXPECT_EQ(inputPages.boxes.size(), 1u);
                    box = nullptr;
                }
                EXPECT_EQ(box != nullptr, entry.valid && confirm) << "the box is asked for a valid entry only";
                if (box) {
                    EXPECT_TRUE(box->open());
                    EXPECT_TRUE(v.writes.empty()) << "nothing before OK";
                    box->answer(1);
                }
                const std::string log = out.take();
                if (entry.valid) {
                    EXPECT_EQ(v.texts(), std::vector<std::string>{"120.000000"});
                    EXPECT_EQ(field->getText(), "120");
                    EXPECT_EQ(log.find("WARN:"), std::string::npos) << log;
                } else {
                    EXPECT_TRUE(v.writes.empty());
                    EXPECT_EQ(field->getText(), "150") << "the variable's value again";
                    const size_t at = log.find("WARN:");
                    EXPECT_NE(at, std::string::npos) << log;
                    EXPECT_EQ(log.find("WARN:", at + 1), std::string::npos) << "one WARN: " << log;
                }
                page.reset();
                field = nullptr;
            }
        }
    }
    zel::util::DEBUG::set(0, false);
}

}  // namespace
