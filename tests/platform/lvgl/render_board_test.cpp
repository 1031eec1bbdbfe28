// test-labels: threads
// The board's path: a display driver with its own draw buffer and flush
// callback, software rotation, bands, and acknowledgements from another
// thread.
#include "LvTestKit.h"
#include "lv_internal.h"
#include "scenes.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using namespace zel::lvkit;

namespace {

// A panel the flush writes into, as the board's framebuffer would be.
struct Panel {
    // The library keeps pointers to the driver and the draw buffer after registration, so a Panel
    // must neither move nor die while its display is in use.
    lv_disp_drv_t drv{};
    lv_disp_draw_buf_t draw_buf{};
    std::vector<uint32_t> buf1, buf2;
    std::vector<uint32_t> image;  // hor_res x ver_res, unrotated
    // Areas in panel coordinates, in the order of the flush calls. Tests clear it before the
    // refresh they want to examine.
    std::vector<lv_area_t> flushed;
    bool ackAtOnce = true;
    lv_disp_t* disp = nullptr;

    // The order matters: the buffers get their final size before their addresses are handed over,
    // lv_disp_drv_init sets defaults and so precedes the field assignments, and registration comes
    // last because it uses the filled driver.
    Panel(lv_coord_t w, lv_coord_t h, uint32_t bufPx, bool twoBuffers, uint8_t rotation) {
        buf1.assign(bufPx, 0);
        if (twoBuffers) buf2.assign(bufPx, 0);
        image.assign(static_cast<size_t>(w) * h, 0);
        // A null second buffer selects single buffering.
        lv_disp_draw_buf_init(&draw_buf, buf1.data(), twoBuffers ? buf2.data() : nullptr, bufPx);
        lv_disp_drv_init(&drv);
        drv.hor_res = w;
        drv.ver_res = h;
        drv.draw_buf = &draw_buf;
        drv.flush_cb = flush;
        drv.sw_rotate = 1;
        drv.rotated = rotation & 3u;
        drv.user_data = this;
        disp = lv_disp_drv_register(&drv);
    }

    // Copies one area into the image. The source is packed to the width of the area, the target to
    // the width of the panel: on a 120 wide panel, with area x 10 to 19 and y 5 to 6, pixel (12,
    // 6) is read from px[12] and written to image[732].
    static void flush(lv_disp_drv_t* drv, const lv_area_t* a, lv_color_t* px) {
        auto* self = static_cast<Panel*>(drv->user_data);
        self->flushed.push_back(*a);
        const lv_coord_t aw = a->x2 - a->x1 + 1;
        for (lv_coord_t y = a->y1; y <= a->y2; ++y)
            for (lv_coord_t x = a->x1; x <= a->x2; ++x)
                self->image[static_cast<size_t>(y) * drv->hor_res + x] =
                    px[static_cast<size_t>(y - a->y1) * aw + (x - a->x1)].full;
        // Comes after the copy, since the acknowledgement lets the library draw into px again.
        if (self->ackAtOnce) lv_disp_flush_ready(drv);
    }
};

bool sameArea(const lv_area_t& a, const lv_area_t& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// Renders a scene on a headless display of the given logical size.
Frame headlessScene(const char* scene, lv_coord_t w, lv_coord_t h) {
    lv_disp_t* d = zel_lv_headless_display_create(w, h);
    zel::lvscenes::find(scene)->build(lv_disp_get_scr_act(d));
    Frame f = refreshAndGrab(d);
    return f;
}

class Board : public LvKitTest {
protected:
    Board() : LvKitTest(0, 0) {}
    // Displays are never unregistered: their drivers live past lv_deinit.
    Panel& panel(lv_coord_t w, lv_coord_t h, uint32_t bufPx, bool twoBuffers, uint8_t rotation) {
        panels_.push_back(std::make_unique<Panel>(w, h, bufPx, twoBuffers, rotation));
        return *panels_.back();
    }

private:
    // Held by pointer so that growing the vector leaves each Panel at its address, which the
    // driver and its user_data refer to.
    std::vector<std::unique_ptr<Panel>> panels_;
};

// Checks three things at each rotation: where the flushed areas land, that the panel holds the
// turned picture, and that touch points are turned to match.
TEST_F(Board, RotatedPanelsShowTheTurnedFrame) {
    const lv_coord_t W = 120, H = 80;
    for (uint8_t rot = 0; rot < 4; ++rot) {
        SCOPED_TRACE("rotation " + std::to_string(rot));
        // The buffer holds the whole panel, so no dirty area is split and flushes can be compared
        // with dirty areas one to one.
        Panel& panel = this->panel(W, H, W * H, false, rot);
        ASSERT_NE(panel.disp, nullptr);
        lv_disp_t* board = panel.disp;
        const lv_coord_t sw = lv_disp_get_hor_res(board), sh = lv_disp_get_ver_res(board);
        EXPECT_EQ(sw, (rot & 1) ? H : W);
        // Uses up the initial dirty state, so that the next refresh covers only what the mark
        // changes.
        lv_refr_now(board);  // the first, full picture
        lv_obj_t* mark = lv_obj_create(lv_disp_get_scr_act(board));
        lv_obj_set_pos(mark, 5, 10);
        lv_obj_set_size(mark, 20, 30);
        lv_obj_set_style_bg_color(mark, lv_color_hex(0xFF0000), 0);
        lv_obj_update_layout(mark);
        // Taken after the layout has placed the mark and before the refresh, which consumes the
        // list.
        std::vector<lv_area_t> dirty = zel::lv::dirtyAreas(board);
        panel.flushed.clear();
        lv_refr_now(board);
        ASSERT_EQ(panel.flushed.size(), dirty.size());
        for (size_t i = 0; i < dirty.size(); ++i) {
            const lv_point_t a = zel::lv::screenToPanel(&panel.drv, {dirty[i].x1, dirty[i].y1});
            const lv_point_t b = zel::lv::screenToPanel(&panel.drv, {dirty[i].x2, dirty[i].y2});
            // Turning can swap which corner is the smaller one, so the corners are sorted again.
            // At rotation 2 on 120 x 80, (5, 10) and (24, 39) become (114, 69) and (95, 40),
            // giving the area 95, 40 to 114, 69.
            const lv_area_t want{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
            EXPECT_TRUE(sameArea(panel.flushed[i], want));
        }
        // The same objects on a headless display of the screen's size.
        lv_disp_t* ref = zel_lv_headless_display_create(sw, sh);
        lv_obj_t* refMark = lv_obj_create(lv_disp_get_scr_act(ref));
        lv_obj_set_pos(refMark, 5, 10);
        lv_obj_set_size(refMark, 20, 30);
        lv_obj_set_style_bg_color(refMark, lv_color_hex(0xFF0000), 0);
        const Frame f = refreshAndGrab(ref);
        size_t bad = 0;
        for (lv_coord_t py = 0; py < H; ++py)
            for (lv_coord_t px = 0; px < W; ++px) {
                // Walking over panel pixels and mapping each back to the screen covers the whole
                // image, including places no flush reached.
                const lv_point_t s = zel::lv::panelToScreen(&panel.drv, {px, py});
                bad += panel.image[static_cast<size_t>(py) * W + px] != f.at(s.x, s.y);
            }
        EXPECT_EQ(bad, 0u);
        // A raw pointer point at the object's place on the panel hits it.
        lv_obj_add_flag(mark, LV_OBJ_FLAG_CLICKABLE);
        Recorder rec;
        rec.attach(mark);
        // Local to the round while the device refers to it, so the device has to be deleted before
        // the round ends.
        lv_indev_drv_t idrv;
        lv_indev_drv_init(&idrv);
        idrv.type = LV_INDEV_TYPE_POINTER;
        idrv.disp = board;
        // read_cb is a plain function pointer, so the lambda cannot capture; static locals are
        // reachable without that.
        static lv_point_t s_point;
        static bool s_pressed;
        idrv.read_cb = [](lv_indev_drv_t*, lv_indev_data_t* data) {
            data->point = s_point;
            data->state = s_pressed ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
        };
        lv_indev_t* indev = lv_indev_drv_register(&idrv);
        // The mark spans 5 to 24 by 10 to 39, so (15, 25) lies inside it at each rotation.
        s_point = zel::lv::screenToPanel(&panel.drv, {15, 25});
        s_pressed = true;
        // One read period delivers the pressed reading and the next the released one, which
        // together make a click.
        kit().advance(kReadPeriod);
        s_pressed = false;
        kit().advance(kReadPeriod);
        EXPECT_EQ(rec.count(LV_EVENT_CLICKED), 1u);
        lv_indev_delete(indev);
        lv_obj_del(lv_disp_get_scr_act(ref));
        lv_obj_del(mark);
    }
}

TEST_F(Board, BandsGiveTheFullFrame) {
    const lv_coord_t W = 320, H = 240;
    // A tenth of the screen is 7680 pixels, or 24 full rows, so the picture needs at least ten
    // flushes.
    Panel& panel = this->panel(W, H, W * H / 10, false, 0);
    zel::lvscenes::find("shapes")->build(lv_disp_get_scr_act(panel.disp));
    panel.flushed.clear();
    lv_refr_now(panel.disp);
    EXPECT_GE(panel.flushed.size(), 10u);
    // No band may be larger than the draw buffer it was rendered in.
    for (const lv_area_t& a : panel.flushed) EXPECT_LE((a.x2 - a.x1 + 1) * (a.y2 - a.y1 + 1), W * H / 10);
    const Frame f = headlessScene("shapes", W, H);
    EXPECT_EQ(panel.image, f.px);
    // Nothing dirty: no flush.
    panel.flushed.clear();
    lv_refr_now(panel.disp);
    EXPECT_TRUE(panel.flushed.empty());
}

TEST_F(Board, FullRefreshRedrawsTheScreen) {
    Panel& panel = this->panel(100, 60, 100 * 60, false, 0);
    // Full refresh needs a draw buffer as large as the screen, which the panel above provides.
    panel.drv.full_refresh = 1;
    lv_refr_now(panel.disp);
    lv_obj_t* o = lv_obj_create(lv_disp_get_scr_act(panel.disp));
    // The object dirties only a small part of the screen, so a flush of 0, 0 to 99, 59 can come
    // only from full refresh.
    lv_obj_set_size(o, 10, 10);
    panel.flushed.clear();
    lv_refr_now(panel.disp);
    ASSERT_EQ(panel.flushed.size(), 1u);
    EXPECT_TRUE(sameArea(panel.flushed[0], {0, 0, 99, 59}));
}

// Acknowledges each flush from a worker thread, after checking that the
// buffer still holds what was handed over.
struct LateAcker {
    // One flush waiting for its acknowledgement. px points into the draw buffer and is not a copy,
    // and sum is its checksum at handover, so a later difference means the buffer was rewritten
    // too early.
    struct Job {
        lv_disp_drv_t* drv;
        const uint32_t* px;
        size_t n;
        uint64_t sum;
    };
    // Guards jobs, pending and stop, which the refreshing thread and the worker share.
    std::mutex m;
    std::condition_variable cv;
    std::deque<Job> jobs;
    // Differs from jobs.size(): a job leaves the queue before it is checked, but counts here until
    // its acknowledgement is done.
    size_t pending = 0;  // handed over, not yet acknowledged
    bool stop = false;
    // Belongs to the test and is raised by the worker without the lock, so it may be read only
    // after the destructor has joined the thread.
    int& rewritten;
    // Must stay the last member. Members are initialised in order of declaration, and the thread
    // uses the others as soon as it starts.
    std::thread worker{[this] { run(); }};

    explicit LateAcker(int& out) : rewritten(out) {}

    // The sum depends on pixel order, and overflow simply wraps as the type is unsigned.
    // Multiplying by an odd number loses nothing modulo 2^64, so a change to a single pixel always
    // changes the result.
    static uint64_t sum(const uint32_t* px, size_t n) {
        uint64_t s = 1469598103934665603ull;
        for (size_t i = 0; i < n; ++i) s = (s ^ px[i]) * 1099511628211ull;
        return s;
    }
    void run() {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            cv.wait(lock, [this] { return stop || !jobs.empty(); });
            // Reached with an empty queue only when stop is set, so jobs still waiting at shutdown
            // are acknowledged first.
            if (jobs.empty()) return;
            Job j = jobs.front();
            jobs.pop_front();
            // The lock is released for the slow part, so that push() does not have to wait for the
            // checks.
            lock.unlock();
            // Read it a few times: a rewrite meanwhile shows (and ThreadSanitizer sees the race).
            for (int i = 0; i < 3; ++i)
                if (sum(j.px, j.n) != j.sum) ++rewritten;
            // Follows the checks, because from here on the library may render into the buffer
            // again.
            lv_disp_flush_ready(j.drv);
            lock.lock();
            // Lowered only after the acknowledgement, so pending == 0 means that no flush_ready
            // call is outstanding.
            --pending;
            // The worker and the test wait on the same condition variable, so all waiters are
            // woken.
            cv.notify_all();
        }
    }
    void push(lv_disp_drv_t* drv, const uint32_t* px, size_t n) {
        std::lock_guard<std::mutex> lock(m);
        // The checksum is taken on the refreshing thread, before the worker can see the job and
        // acknowledge it.
        jobs.push_back({drv, px, n, sum(px, n)});
        ++pending;
        cv.notify_all();
    }
    // The lock must be released before join(), or the worker could never wake to see stop.
    ~LateAcker() {
        {
            std::lock_guard<std::mutex> lock(m);
            stop = true;
        }
        cv.notify_all();
        worker.join();
    }
};

// Set only while a LateAcker is alive; lateFlush uses it without a null check.
LateAcker* g_acker = nullptr;
std::vector<lv_area_t> g_lateAreas;

// Copies the band into the image on the refreshing thread, so the image needs no lock, and leaves
// just the acknowledgement to the worker. With an area 10 wide, i = 23 is column x1 + 3 in row y1
// + 2.
void lateFlush(lv_disp_drv_t* drv, const lv_area_t* a, lv_color_t* px) {
    g_lateAreas.push_back(*a);
    auto* panel = static_cast<Panel*>(drv->user_data);
    const size_t n = static_cast<size_t>(a->x2 - a->x1 + 1) * (a->y2 - a->y1 + 1);
    for (size_t i = 0; i < n; ++i) {
        const lv_coord_t x = a->x1 + static_cast<lv_coord_t>(i % (a->x2 - a->x1 + 1));
        const lv_coord_t y = a->y1 + static_cast<lv_coord_t>(i / (a->x2 - a->x1 + 1));
        panel->image[static_cast<size_t>(y) * drv->hor_res + x] = px[i].full;
    }
    g_acker->push(drv, reinterpret_cast<const uint32_t*>(px), n);
}

// Runs the same picture with immediate and with late acknowledgements, using one and two buffers.
// The bands, their order and the final image must not depend on who acknowledges or when.
TEST_F(Board, LateAcknowledgementsFromAnotherThread) {
    const lv_coord_t W = 160, H = 120;
    const Frame want = headlessScene("shapes", W, H);
    for (bool two : {false, true}) {
        SCOPED_TRACE(two ? "two buffers" : "one buffer");
        // An eighth of the screen is 2400 pixels, or 15 rows, so a refresh takes several flushes
        // and has to wait for the worker in between.
        Panel& panel = this->panel(W, H, W * H / 8, two, 0);
        zel::lvscenes::find("shapes")->build(lv_disp_get_scr_act(panel.disp));
        lv_obj_update_layout(lv_disp_get_scr_act(panel.disp));
        // The order a driver acknowledging at once gets.
        lv_refr_now(panel.disp);
        const std::vector<lv_area_t> inOrder = panel.flushed;
        // Makes the whole screen dirty again, so that the late refresh repeats the bands just
        // recorded.
        lv_obj_invalidate(lv_disp_get_scr_act(panel.disp));
        panel.drv.flush_cb = lateFlush;
        g_lateAreas.clear();
        int rewritten = 0;
        {
            LateAcker acker(rewritten);
            g_acker = &acker;
            lv_refr_now(panel.disp);
            lv_obj_invalidate(lv_disp_get_scr_act(panel.disp));
            // The second refresh may start while the last band of the first is still
            // unacknowledged.
            lv_refr_now(panel.disp);
            {
                std::unique_lock<std::mutex> lock(acker.m);
                // pending is read under the lock, and the wait ends once the worker has finished
                // its last acknowledgement.
                acker.cv.wait(lock, [&] { return acker.pending == 0; });
            }
        }
        // lateFlush stays installed on this panel, so it must not be refreshed from here on.
        g_acker = nullptr;
        // The worker was joined at the end of the block, which makes this read free of a race.
        EXPECT_EQ(rewritten, 0);
        ASSERT_EQ(g_lateAreas.size(), 2 * inOrder.size());
        // Two refreshes were recorded, so the index wraps round to compare each of them with the
        // single reference pass.
        for (size_t i = 0; i < g_lateAreas.size(); ++i)
            EXPECT_TRUE(sameArea(g_lateAreas[i], inOrder[i % inOrder.size()])) << i;
        EXPECT_EQ(panel.image, want.px);
        // A flush wait that runs out logs a warning, so zero also means that each acknowledgement
        // arrived in time.
        EXPECT_EQ(kit().warnings(), 0u);
        lv_disp_flush_ready(&panel.drv);
    }
}

void neverAck(lv_disp_drv_t*, const lv_area_t*, lv_color_t*) {}

TEST_F(Board, ADriverThatNeverAcknowledgesDoesNotFreezeTheUi) {
    // Keeps the test short, as each missing acknowledgement is waited for in full. The limit is
    // not tied to one display, so it is set to 1000 again at the end.
    zel::lv::setFlushWaitMs(5);
    // The buffer holds 10 of the 40 rows, which gives four bands.
    Panel& panel = this->panel(60, 40, 60 * 10, false, 0);
    panel.drv.flush_cb = neverAck;
    // Drops earlier messages, so the count below covers this refresh alone.
    kit().clearLog();
    lv_refr_now(panel.disp);  // four bands: three waits run out
    // The first band has no predecessor to wait for; each of the other three finds the previous
    // one unacknowledged, warns and goes on.
    EXPECT_EQ(kit().warnings(), 3u);
    zel::lv::setFlushWaitMs(1000);
}

}  // namespace
