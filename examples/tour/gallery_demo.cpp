/*
 * Builds widgets over a white sheet that covers the open page, draws them at once and saves the
 * frame as a PNG in the pages directory. writeGallery runs the widget scene and the input method
 * scene, then hands over to writeBrowseShot. Both scenes make their widgets, call writeShot while
 * these stand, and delete them before the sheet. The widget scene also borrows the encoder's
 * shared focus list and flags, and puts them back before it returns.
 */
#include "gallery_demo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "base/AppRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "browse_shot.h"
#include "chart_demo.h"
#include "lvgl.h"
#include "visible_demo.h"
#include "widgets/ENCODER.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELChart.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELQRCode.h"
#include "widgets/ZELStyle.h"
#include "widgets/ZELTable.h"
#include "widgets/ZELTextArea.h"
#include "zel_lvgl_ext.h"

namespace demo {

bool writeShot(const std::string& name) {
    const std::string& dir = pagesDir();
    if (dir.empty()) return false;
    ::mkdir(dir.c_str(), 0755);
    // Draws what has changed now instead of at the next refresh timer, so that the frame read
    // below already holds widgets made a moment ago.
    lv_refr_now(nullptr);
    lv_coord_t w = 0, h = 0;
    const lv_color_t* px = zel_lv_headless_display_frame(lv_disp_get_default(), &w, &h);
    const std::string path = dir + "/" + name + ".png";
    // A missing frame fails like a failed save, and save_png is not called for it. Both are
    // counted as a problem, which fails the whole run in main; an unset directory above is not.
    const bool ok = px && save_png(path.c_str(), px, uint32_t(w), uint32_t(h), false);
    std::printf("tour: %s %swritten to %s\n", name.c_str(), ok ? "" : "NOT ", path.c_str());
    if (!ok) countProblem();
    return ok;
}

lv_obj_t* whiteSheet() {
    lv_obj_t* s = lv_obj_create(lv_scr_act());
    lv_obj_set_pos(s, 0, 0);
    lv_obj_set_size(s, lv_disp_get_hor_res(nullptr), lv_disp_get_ver_res(nullptr));
    lv_obj_set_style_bg_color(s, lv_color_hex(0xFFFFFF), 0);
    lv_obj_set_style_border_width(s, 0, 0);
    // Rounded corners from a theme would let the page underneath show, so the sheet is made
    // square.
    lv_obj_set_style_radius(s, 0, 0);
    return s;
}

namespace {

void widgetsShot(const std::string& name) {
    lv_obj_t* back = whiteSheet();
    zel::IRuntime* rt = zel::getRuntime();

    zel::ZELChart* line = makeFlowChart("gallery_line", 20, 20, 370, 200);

    auto* bars = new zel::ZELChart(rt, nullptr, "gallery_bars");
    bars->setMainArg(410, 20, 370, 200, LV_CHART_TYPE_BAR, 5, 3, 4, 0, "", 0x404040, 0);
    bars->setXAxis(5, 2, 5, 1, true, "Mon\nTue\nWed\nThu\nFri");
    bars->setYAxis(5, 2, 5, 1, true, "", 0, 100);
    zel::LvChartSeries* output = bars->addSeries(0x30A050, LV_CHART_AXIS_PRIMARY_Y);
    bars->setSeriesMinMax(output, 0, 100);
    for (float v : {35.0f, 80.0f, 55.0f, 90.0f, 20.0f}) bars->setNextValue(output, v);

    auto* table = new zel::ZELTable(rt, nullptr, "gallery_table");
    table->setMainArg(20, 250, 370, 150, "time,Time,120;flow,Flow,120;level,Level,120", 3, true, 15);
    // As a project's generated page does: the cell looks place the header, panel and body.
    table->setHeadCellStyle(0xD8E0EA, 0xD8E0EA, 0, 1, 0xA0A8B0, 4, 4, 4, 4, 0x202020, 14, "", 0);
    table->setDataCellStyle(0xFFFFFF, 0xFFFFFF, 0, 1, 0xC8C8C8, 4, 4, 4, 4, 0x202020, 14, "", 0);
    const char* rows[3][3] = {{"08:00", "12.5", "2.0"}, {"09:00", "30.0", "3.5"}, {"10:00", "45.5", "5.0"}};
    for (uint16_t r = 0; r < 3; ++r)
        for (uint16_t c = 0; c < 3; ++c) table->setCellValue(r, c, rows[r][c]);

    // A label whose text follows thresholds and which flashes red above 10.
    zel::IVariable* levelVar = rt->getIVarMgr()->add("gallery_level", 0, "{}");
    zel::ZELLabel* label = nullptr;
    if (levelVar) {
        // 15 is past both the threshold of 10 and the condition ?>10, so the label reads "Level
        // high" and has a reason to flash.
        levelVar->set(std::string("15"));
        label = new zel::ZELLabel(rt, nullptr, "gallery_anim");
        label->setMainArg(410, 330, 200, 40, "", 0, 0, 0);
        label->opAnimObj(levelVar, R"({"t":"0","p":[{"k":"0","v":"Level low"},{"k":"10","v":"Level high"}]})");
        label->opFlickObj(levelVar, R"({"c":"1","m":"1","x":"?>10","p":[{"k":"fc","v":"FF0000"}]})");
        label->refresh();
    }

    // A QR code as a phone would scan it off the panel.
    auto* qr = new zel::ZELQRCode(rt, nullptr, "gallery_qr");
    qr->setMainArg(650, 320, 130, 130, 0xFFFFFF, 0x203040, "zel gallery");

    // Two buttons in the board's focus group.
    using zel::util::ENCODER;
    const bool encoderWas = ENCODER::enabled;
    const bool outlineWas = ENCODER::isShowOutline;
    ENCODER::enabled = true;
    ENCODER::isShowOutline = true;
    // Keeps the objects that were in the focus group, to be handed back once the picture is taken.
    const std::vector<void*> before = ENCODER::clearObjects();
    std::vector<zel::ZELWidget*> buttons;
    for (int i = 0; i < 2; ++i) {
        auto* b = new zel::ZELButton(rt, nullptr, "gallery_focus" + std::to_string(i), 0);
        // The buttons start at x 410 and 600; at 170 wide, they leave a gap of 20.
        b->setMainArg(410 + 190 * i, 250, 170, 50, false);
        b->setReleasedStyle(8, 255, 0x2F6FB0, 0x2F6FB0, 0, 0, 0, 0, 0, "");
        b->setReleasedArg(i ? "Focused" : "Next", 0xFFFFFF, "", 16, 0);
        b->setText(i ? "Focused" : "Next");
        buttons.push_back(b);
    }
    // Emptied again, so that the group holds just these two in this order, whatever making them
    // may have added.
    ENCODER::clearObjects();
    ENCODER::addObjects(buttons);
    // A step of the board's encoder, as a turn of the knob (a focus that
    // comes from a key device shows the outline), and the graphics layer
    // run until the label is in its flashing colour.
    zel::ZELWidget* first = ENCODER::getFocused();
    // Read before the timers run below, as the colour that flashing is told apart from. Without a
    // label the 0 is not used.
    const int normal = label ? label->getStyle()->text->getColor(0) : 0;
    ENCODER::sendKey(3);
    // Gives up after 300 rounds of 5 ms, at least 1.5 seconds, and the picture is then written as
    // things stand. Without a label only the focus change is waited for.
    for (int i = 0; i < 300; ++i) {
        const bool flashing = !label || label->getStyle()->text->getColor(0) != normal;
        if (ENCODER::getFocused() != first && flashing) break;
        lv_timer_handler();
        usleep(5000);
    }

    writeShot(name);

    delete qr;
    delete label;
    // The buttons leave the focus group before they are deleted, so that it keeps no pointers to
    // them; only then do the earlier objects return.
    ENCODER::clearObjects();
    for (zel::ZELWidget* b : buttons) delete b;
    ENCODER::addObjects(before);
    ENCODER::enabled = encoderWas;
    ENCODER::isShowOutline = outlineWas;
    delete table;
    delete bars;
    delete line;
    lv_obj_del(back);
}

void inputMethodShot(const std::string& name) {
    lv_obj_t* back = whiteSheet();
    auto* field = new zel::ZELTextArea(zel::getRuntime(), nullptr, "gallery_field");
    field->setMainArg(40, 40, 300, 50, false, true, 0, 0, 0, 0, 0, false);
    field->setText("Tank 1");
    lv_obj_t* ime = zel_ime_get_def();
    if (ime) {
        lv_obj_move_foreground(ime);
        zel_ime_set_mode(0);
        lv_obj_clear_flag(ime, LV_OBJ_FLAG_HIDDEN);
        zel_ime_set_ta(field->getObj());
    }
    writeShot(name);
    if (ime) {
        // The keys outlive this scene, so they let go of the field before it is deleted.
        zel_ime_set_ta(nullptr);
        lv_obj_add_flag(ime, LV_OBJ_FLAG_HIDDEN);
    }
    delete field;
    lv_obj_del(back);
}

}  // namespace

void writeGallery(int first) {
    if (pagesDir().empty()) return;
    char name[32];
    // With first = 7 the names are 07-widgets and 08-input-method; the browse picture carries no
    // number.
    std::snprintf(name, sizeof name, "%02d-widgets", first);
    widgetsShot(name);
    std::snprintf(name, sizeof name, "%02d-input-method", first + 1);
    inputMethodShot(name);
    writeBrowseShot("browse-mode");
}

}  // namespace demo
