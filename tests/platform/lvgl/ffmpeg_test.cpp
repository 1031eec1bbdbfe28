// The media player object without decoders: an image object with a
// companion beside it that takes it along when deleted, setters that store,
// and the test controls (refused sources, played time, end of a medium).
#include "LvFfmpegKit.h"
#include "LvTestKit.h"

using zel::lvkit::FfmpegStandIn;
using zel::lvkit::LvKitTest;

namespace {

class FfmpegPlayer : public LvKitTest {
protected:
    // As a fixture member it is built anew for each test, after the LvKitTest base, and destroyed
    // before that base.
    FfmpegStandIn standIn;
};

// The end-of-medium callback is a plain function pointer and cannot capture, so its answer and the
// player it saw travel through these two globals.
int g_endResult = 0;
lv_obj_t* g_endedPlayer = nullptr;
int recordEnd(lv_obj_t* player) {
    g_endedPlayer = player;
    return g_endResult;
}

TEST_F(FfmpegPlayer, ThePlayerAndItsCompanionGoTogether) {
    lv_obj_t* parent = lv_obj_create(lv_scr_act());
    struct Case {
        const char* what;
        // A std::function rather than a function pointer, because the third case captures parent.
        std::function<void(lv_obj_t* player, lv_obj_t* companion)> del;
    } cases[] = {
        {"companion deleted", [](lv_obj_t*, lv_obj_t* c) { lv_obj_del(c); }},
        {"player deleted", [](lv_obj_t* p, lv_obj_t*) { lv_obj_del(p); }},
        {"parent cleaned", [parent](lv_obj_t*, lv_obj_t*) { lv_obj_clean(parent); }},
    };
    // The cases share one parent, so each has to leave it empty for the next; the child count at
    // the end of the loop checks that.
    for (const Case& c : cases) {
        lv_obj_t* player = lv_ffmpeg_player_create(parent);
        ASSERT_NE(player, nullptr) << c.what;
        lv_obj_t* companion = lv_ffmpeg_player_get_companion(player);
        ASSERT_NE(companion, nullptr) << c.what;
        EXPECT_EQ(lv_obj_get_parent(companion), parent) << c.what;
        EXPECT_TRUE(lv_obj_has_class(player, &lv_img_class)) << c.what;
        c.del(player, companion);
        // Both pointers may dangle from here on, so they are only handed to lv_obj_is_valid and
        // never used as objects.
        EXPECT_FALSE(lv_obj_is_valid(player)) << c.what;
        EXPECT_FALSE(lv_obj_is_valid(companion)) << c.what;
        EXPECT_EQ(lv_obj_get_child_cnt(parent), 0u) << c.what;
    }
    // Deleting the parent itself stays out of the table, since the loop still reads parent after
    // each deletion.
    lv_obj_t* player = lv_ffmpeg_player_create(parent);
    lv_obj_del(parent);
    EXPECT_FALSE(lv_obj_is_valid(player));
    EXPECT_EQ(lv_ffmpeg_player_get_companion(lv_scr_act()), nullptr) << "not a player";
}

TEST_F(FfmpegPlayer, SettersStoreAndEveryCallIsLogged) {
    lv_obj_t* p = lv_ffmpeg_player_create(lv_scr_act());
    // Cleared after the creation, so the count of 13 below starts at the first set_src: two
    // sources plus eleven other calls.
    standIn.clearCalls();
    standIn.refuse("bad.mp4");
    EXPECT_EQ(lv_ffmpeg_player_set_src(p, "a.mp4"), LV_RES_OK);
    EXPECT_EQ(lv_ffmpeg_player_set_src(p, "bad.mp4"), LV_RES_INV);
    lv_ffmpeg_player_set_cmd(p, LV_FFMPEG_PLAYER_CMD_PAUSE);
    lv_ffmpeg_player_set_auto_restart(p, true);
    lv_ffmpeg_player_goto(p, 9);
    lv_ffmpeg_player_set_size(p, 320, 240);
    lv_ffmpeg_player_set_zoom(p, 128);
    lv_ffmpeg_player_set_pos(p, 5, 6);
    lv_ffmpeg_player_set_show_size(p, 100, 80);
    lv_ffmpeg_player_set_flip(p, true);
    lv_ffmpeg_set_camera(p, 640, 480, 30);
    // Volume and transport take no player, which is why they are read back from globalState() and
    // not from state(p).
    lv_ffmpeg_player_set_volume(-20);
    lv_ffmpeg_player_set_rtsp_transport("tcp");
    const auto st = FfmpegStandIn::state(p);
    EXPECT_EQ(st.src, "bad.mp4") << "stored although refused";
    EXPECT_EQ(st.cmd, LV_FFMPEG_PLAYER_CMD_PAUSE);
    EXPECT_TRUE(st.auto_restart);
    EXPECT_TRUE(lv_ffmpeg_player_get_auto_restart(p));
    EXPECT_EQ(st.goto_sec, 9);
    EXPECT_EQ(st.size_w, 320);
    EXPECT_EQ(st.zoom, 128);
    EXPECT_TRUE(st.flip);
    EXPECT_EQ(st.cam_fps, 30);
    // Position and shown size place the object.
    lv_obj_update_layout(p);
    EXPECT_EQ(lv_obj_get_x(p), 5);
    // The width comes from set_show_size (100), not from set_size, whose 320 is only kept in
    // size_w.
    EXPECT_EQ(lv_obj_get_width(p), 100);
    EXPECT_EQ(lv_obj_get_height(p), 80);
    const auto g = zel::lv::ffmpeg::globalState();
    EXPECT_EQ(g.volume, -20);
    EXPECT_EQ(g.rtsp_transport, "tcp");
    EXPECT_EQ(standIn.calls().size(), 13u);
    EXPECT_EQ(standIn.calls("lv_ffmpeg_player_set_src"), (std::vector<std::string>{"a.mp4", "bad.mp4"}));

    // Nothing is decoded: zeros unless a test sets them; paths from the table.
    EXPECT_EQ(lv_ffmpeg_get_duration(p), 0.0);
    EXPECT_EQ(lv_ffmpeg_get_frame_num(p), 0);
    // Starting at -1 shows that an unknown path still writes its outputs: w turns from -1 to 0.
    int w = -1, h = -1, fps = -1;
    EXPECT_EQ(lv_ffmpeg_get_frame_num_by_path("a.mp4", &w, &h, &fps), 0);
    EXPECT_EQ(w, 0);
    standIn.pathInfo("a.mp4", 50, 320, 200, 24);
    EXPECT_EQ(lv_ffmpeg_get_frame_num_by_path("a.mp4", &w, &h, &fps), 50);
    EXPECT_EQ(fps, 24);
    EXPECT_EQ(lv_ffmpeg_get_frame_num_by_path("a.mp4", nullptr, nullptr, nullptr), 50);

    // Calls on something that is not a player change nothing.
    lv_obj_t* plain = lv_obj_create(lv_scr_act());
    // "a.mp4" was accepted for p above, so LV_RES_INV here is due to the object and not to the
    // source.
    EXPECT_EQ(lv_ffmpeg_player_set_src(plain, "a.mp4"), LV_RES_INV);
    lv_ffmpeg_player_set_cmd(plain, LV_FFMPEG_PLAYER_CMD_START);
    EXPECT_EQ(lv_ffmpeg_get_played_time(plain), 0.0);
}

TEST_F(FfmpegPlayer, InitFailureStillPictureTimeAndTheEndOfAMedium) {
    EXPECT_TRUE(lv_ffmpeg_init());
    standIn.failInit(true);
    EXPECT_FALSE(lv_ffmpeg_init());
    standIn.failInit(false);

    lv_obj_t* p = lv_ffmpeg_player_create(lv_scr_act());
    lv_img_set_src(p, LV_SYMBOL_OK);
    // Compares the text, not the address, so it holds whether the image keeps the pointer or a
    // copy.
    EXPECT_STREQ(static_cast<const char*>(lv_img_get_src(p)), LV_SYMBOL_OK);

    int changed = 0;
    lv_obj_add_event_cb(
        p, [](lv_event_t* e) { ++*static_cast<int*>(lv_event_get_user_data(e)); }, LV_EVENT_VALUE_CHANGED, &changed);
    // One call has to both store the time and send exactly one LV_EVENT_VALUE_CHANGED; 1.5 is
    // exact in binary, so plain equality works.
    zel::lv::ffmpeg::setPlayedTime(p, 1.5);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(lv_ffmpeg_get_played_time(p), 1.5);

    // Must run before the callback is registered, as it checks the default answer of 0.
    EXPECT_EQ(zel::lv::ffmpeg::endMedium(p), 0) << "no callback";
    lv_ffmpeg_play_next_cb(&recordEnd);
    // Differs from that default, so a 1 from endMedium can only be the callback's own result
    // passed back.
    g_endResult = 1;
    EXPECT_EQ(zel::lv::ffmpeg::endMedium(p), 1);
    EXPECT_EQ(g_endedPlayer, p);
}

}  // namespace
