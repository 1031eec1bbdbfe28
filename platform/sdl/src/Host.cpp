#include "zel_sim.h"

#include <SDL.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <vector>

#include "StepOnScreen.h"
#include "zel_board_input.h"
#include "zel_lvgl_ext.h"

namespace zel::sim {

namespace {

// Pointer reads a drag takes between its press and its release.
constexpr int kDragMoves = 4;
// Pointer reads a drag's step waits at most, after its release, for the
// scrolling it set off to stop (some 15 s at the default read period).
constexpr int kDragSettleReads = 500;
// Pointer reads a text step waits at most for a focused text field.
constexpr int kTextFieldReads = 50;
// The mouse a replay's pointer events come from, told apart from the
// person's (SDL numbers real mice from 0).
constexpr Uint32 kReplayMouse = 0x5EA1D;

}  // namespace

struct Host::Impl {
    Options opts;
    bool open = false;
    bool sdlStarted = false;
    bool badReplay = false;
    SDL_Window* win = nullptr;
    SDL_Renderer* ren = nullptr;
    SDL_Texture* tex = nullptr;
    int texW = 0, texH = 0;
    int scale = 1;
    lv_disp_t* disp = nullptr;
    lv_timer_t* pumpTimer = nullptr;

    // Pointer: its state comes from the events read.
    lv_indev_drv_t ptrDrv{};
    lv_indev_t* ptr = nullptr;
    bool pressed = false;
    lv_point_t point{0, 0};  // logical (screen) coordinates

    // Keypad of typed characters and editing keys, bound to the global group.
    lv_indev_drv_t kpDrv{};
    lv_indev_t* kp = nullptr;
    std::deque<uint32_t> keys;
    bool keyDown = false;
    uint32_t lastKey = 0;

    // The board's encoder: one queued key per read, an empty read after Enter.
    lv_indev_drv_t* encDrv = nullptr;
    void (*encRead)(lv_indev_drv_t*, lv_indev_data_t*) = nullptr;
    void* encUser = nullptr;
    std::deque<int> encKeys;
    bool encAfterEnter = false;

    std::function<void()> onQuit;
    bool quitCalled = false;
    std::function<void()> onFirstFrame;
    unsigned long frames = 0;

    std::deque<ReplayStep> replay;
    bool replayHeld = false;
    int stepRead = 0;  // pointer reads the current step has used
    int replayErrors = 0;

    void quit() {
        if (quitCalled) return;
        quitCalled = true;
        if (onQuit) onQuit();
    }

    bool makeTexture(int w, int h) {
        if (tex) SDL_DestroyTexture(tex);
        tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!tex) return false;
        SDL_SetTextureScaleMode(tex, SDL_ScaleModeNearest);
        texW = w;
        texH = h;
        SDL_SetWindowSize(win, w * scale, h * scale);
        return true;
    }

    void present() {
        SDL_RenderClear(ren);
        SDL_RenderCopy(ren, tex, nullptr, nullptr);
        SDL_RenderPresent(ren);
        ++frames;
        if (frames == 1 && onFirstFrame) {
            auto cb = onFirstFrame;
            cb();
        }
    }

    static void flushHook(lv_disp_t* disp, const lv_area_t* area, bool last, void* user) {
        auto* self = static_cast<Impl*>(user);
        lv_coord_t w = 0, h = 0;
        const lv_color_t* frame = zel_lv_headless_display_frame(disp, &w, &h);
        if (!frame || !self->ren) return;
        SDL_Rect r{area->x1, area->y1, area->x2 - area->x1 + 1, area->y2 - area->y1 + 1};
        if (w != self->texW || h != self->texH) {
            // The display turned: a window of the new shape, the whole frame.
            if (!self->makeTexture(w, h)) return;
            r = SDL_Rect{0, 0, w, h};
        }
        SDL_UpdateTexture(self->tex, &r, &frame[size_t(r.y) * size_t(w) + size_t(r.x)], int(w) * 4);
        if (last) self->present();
    }

    void queueEncoder(int key) { encKeys.push_back(key); }

    // While a replay plays, the pointer is the replay's: a real pointer's
    // event between a replayed press and its release would move the press
    // away (an X server reports the pointer entering the window as it maps,
    // wherever that pointer is).
    bool replayOwnsPointer(const SDL_Event& e) const {
        if (replay.empty() || replayHeld) return false;
        const Uint32 which = e.type == SDL_MOUSEMOTION ? e.motion.which : e.button.which;
        return which != kReplayMouse;
    }

    void handle(const SDL_Event& e) {
        switch (e.type) {
        case SDL_QUIT:
            quit();
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (replayOwnsPointer(e)) break;
            if (e.button.button == SDL_BUTTON_LEFT) {
                pressed = e.type == SDL_MOUSEBUTTONDOWN;
                point = {lv_coord_t(e.button.x / scale), lv_coord_t(e.button.y / scale)};
            }
            break;
        case SDL_MOUSEMOTION:
            if (replayOwnsPointer(e)) break;
            point = {lv_coord_t(e.motion.x / scale), lv_coord_t(e.motion.y / scale)};
            break;
        case SDL_MOUSEWHEEL: {
            int y = e.wheel.y;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
            for (int i = 0; i < std::abs(y); ++i) queueEncoder(y > 0 ? 2 : 3);
            break;
        }
        case SDL_TEXTINPUT:
            for (uint32_t c : packedChars(e.text.text)) keys.push_back(c);
            break;
        case SDL_KEYDOWN: {
            uint32_t keypadKey = 0;
            int encoderKey = 0;
            if (boardKey(e.key.keysym.sym, e.key.keysym.mod, &keypadKey, &encoderKey)) {
                if (keypadKey) keys.push_back(keypadKey);
                if (encoderKey) queueEncoder(encoderKey);
            } else if (e.key.keysym.sym == SDLK_F12) {
                const std::string path = nextShot();
                if (!shot(path)) std::fprintf(stderr, "zel-sim: could not write %s\n", path.c_str());
                else std::printf("zel-sim: screenshot %s\n", path.c_str());
            }
            break;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED && tex) present();
            break;
        default:
            break;
        }
    }

    void drain() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handle(e);
    }

    std::string shotFolder() const { return opts.shotDir.empty() ? std::string(".") : opts.shotDir; }

    // A step that could not do what it says: the replay goes on, and ends
    // as one that had errors.
    void replayError(const ReplayStep& s, const char* what) {
        const std::string at = opts.replay.empty() ? "replay line " + std::to_string(s.line)
                                                   : opts.replay + ":" + std::to_string(s.line);
        std::fprintf(stderr, "zel-sim: %s: %s: %s\n", at.c_str(), what, replayExcerpt(s.source).c_str());
        ++replayErrors;
    }

    // A shot's picture is a PNG whatever its name says: a name without the
    // ending gets it.
    static std::string shotFileName(const std::string& name) {
        static const char kPng[] = ".png";
        const size_t n = sizeof kPng - 1;
        if (name.size() > n && strncasecmp(name.c_str() + name.size() - n, kPng, n) == 0) return name;
        return name + kPng;
    }

    std::string nextShot() const {
        const std::string dir = shotFolder();
        for (int n = 1; n < 100000; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "zel-sim-%03d.png", n);
            const std::string path = dir + "/" + name;
            if (access(path.c_str(), F_OK) != 0) return path;
        }
        return dir + "/zel-sim-overflow.png";
    }

    bool shot(const std::string& path) {
        if (!ren || !tex) return false;
        int w = 0, h = 0;
        if (SDL_GetRendererOutputSize(ren, &w, &h) != 0 || w <= 0 || h <= 0) return false;
        // Drawn again before reading: what a present left behind is undefined.
        SDL_RenderClear(ren);
        SDL_RenderCopy(ren, tex, nullptr, nullptr);
        std::vector<uint32_t> px(size_t(w) * size_t(h));
        if (SDL_RenderReadPixels(ren, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), w * 4) != 0) return false;
        SDL_RenderPresent(ren);
        return save_png(path.c_str(), px.data(), uint32_t(w), uint32_t(h), false);
    }

    void pushMouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.which = kReplayMouse;
            e.motion.x = x * scale;
            e.motion.y = y * scale;
            e.motion.state = pressed ? SDL_BUTTON_LMASK : 0;
        } else {
            e.button.which = kReplayMouse;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x * scale;
            e.button.y = y * scale;
        }
        SDL_PushEvent(&e);
    }

    // One replay step's share of this pointer read. A step starts only when
    // the keys of the steps before it have been read.
    void stepReplay() {
        if (replay.empty() || replayHeld) return;
        if (stepRead == 0 && (!keys.empty() || keyDown || !encKeys.empty() || encAfterEnter)) return;
        ReplayStep& s = replay.front();
        bool done = true;
        switch (s.kind) {
        case ReplayStep::Click:
            pushMouse(stepRead == 0 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP, s.x1, s.y1);
            done = stepRead == 1;
            break;
        case ReplayStep::Drag:
            // After the release the step lasts until the list or page it
            // threw has stopped: a click after it lands where the scrolling
            // ended, not on whatever passes under the point.
            if (stepRead == 0) {
                pushMouse(SDL_MOUSEBUTTONDOWN, s.x1, s.y1);
            } else if (stepRead <= kDragMoves) {
                pushMouse(SDL_MOUSEMOTION, s.x1 + (s.x2 - s.x1) * stepRead / kDragMoves,
                          s.y1 + (s.y2 - s.y1) * stepRead / kDragMoves);
            } else if (stepRead == kDragMoves + 1) {
                pushMouse(SDL_MOUSEBUTTONUP, s.x2, s.y2);
            }
            done = stepRead > kDragMoves + 1 && scrollSettled();
            if (!done && stepRead > kDragMoves + 1 + kDragSettleReads) {
                replayError(s, "the scrolling did not stop");
                done = true;
            }
            break;
        case ReplayStep::Key: {
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.state = SDL_PRESSED;
            e.key.keysym.sym = s.key;
            e.key.keysym.mod = s.mod;
            SDL_PushEvent(&e);
            e.type = SDL_KEYUP;
            e.key.state = SDL_RELEASED;
            SDL_PushEvent(&e);
            break;
        }
        case ReplayStep::Text:
            // The keys go to the global group's focused object (a text area,
            // or an application's own field). One a click before has opened
            // or focused may take a few reads to come: the step waits for
            // one, a bounded while.
            if (!lv_group_get_focused(get_global_group())) {
                done = stepRead >= kTextFieldReads;
                if (done) replayError(s, "the text reaches no field");
                break;
            }
            // An event holds 31 bytes: a longer text goes as several, each
            // cut between characters.
            for (size_t at = 0; at < s.text.size();) {
                size_t end = std::min(s.text.size(), at + sizeof(SDL_TextInputEvent::text) - 1);
                while (end > at + 1 && end < s.text.size() && (static_cast<unsigned char>(s.text[end]) & 0xC0) == 0x80)
                    --end;
                SDL_Event e{};
                e.type = SDL_TEXTINPUT;
                std::memcpy(e.text.text, s.text.data() + at, end - at);
                SDL_PushEvent(&e);
                at = end;
            }
            break;
        case ReplayStep::Wheel: {
            SDL_Event e{};
            e.type = SDL_MOUSEWHEEL;
            e.wheel.y = s.n;
            e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
            SDL_PushEvent(&e);
            break;
        }
        case ReplayStep::Shot: {
            lv_refr_now(disp);
            const std::string path = shotFolder() + "/" + shotFileName(s.text);
            if (!shot(path)) {
                std::fprintf(stderr, "zel-sim: replay could not write %s\n", path.c_str());
                ++replayErrors;
            }
            break;
        }
        case ReplayStep::Quit: {
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
            break;
        }
        }
        ++stepRead;
        if (done) {
            replay.pop_front();
            stepRead = 0;
        }
    }

    static void pointerRead(lv_indev_drv_t* drv, lv_indev_data_t* data) {
        auto* self = static_cast<Impl*>(drv->user_data);
        self->stepReplay();
        self->drain();
        data->point = zel_lv_disp_screen_to_panel(self->disp, self->point);
        data->state = self->pressed ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
    }

    static void keypadRead(lv_indev_drv_t* drv, lv_indev_data_t* data) {
        auto* self = static_cast<Impl*>(drv->user_data);
        if (self->keyDown) {
            self->keyDown = false;
            data->key = self->lastKey;
            data->state = LV_INDEV_STATE_RELEASED;
            return;
        }
        if (self->keys.empty()) {
            data->key = self->lastKey;
            data->state = LV_INDEV_STATE_RELEASED;
            return;
        }
        self->lastKey = self->keys.front();
        self->keys.pop_front();
        self->keyDown = true;
        data->key = self->lastKey;
        data->state = LV_INDEV_STATE_PRESSED;
    }

    static void encoderRead(lv_indev_drv_t* drv, lv_indev_data_t* data) {
        Impl* self = static_cast<Impl*>(drv->user_data);
        if (self->encAfterEnter) {
            self->encAfterEnter = false;  // this read sees Enter's release
        } else if (!self->encKeys.empty()) {
            const int k = self->encKeys.front();
            self->encKeys.pop_front();
            send_encoder_key(k);
            self->encAfterEnter = k == 1;
        }
        drv->user_data = self->encUser;
        self->encRead(drv, data);
        drv->user_data = self;
    }

    static void pumpCb(lv_timer_t* t) { static_cast<Impl*>(t->user_data)->drain(); }

    // The screen as the application and a replay see it: turned a quarter,
    // its width and height swap.
    int logicalWidth() const { return (opts.rotation % 180) ? opts.height : opts.width; }
    int logicalHeight() const { return (opts.rotation % 180) ? opts.width : opts.height; }

    int pickScale() const {
        int s = opts.scale;
        const int lw = logicalWidth();
        const int lh = logicalHeight();
        if (s == 0) {
            float ddpi = 0;
            s = SDL_GetDisplayDPI(0, &ddpi, nullptr, nullptr) == 0 && ddpi > 0 ? int(std::lround(ddpi / 96.0f)) : 1;
            if (s < 1) s = 1;
            if (s > 4) s = 4;
            SDL_Rect usable{};
            if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
                while (s > 1 && (lw * s > usable.w || lh * s > usable.h)) --s;
        }
        return s;
    }
};

Host::Host(const Options& opts) : d_(new Impl) {
    d_->opts = opts;
    d_->replayHeld = opts.replayWaits;
}

Host::~Host() {
    Impl& d = *d_;
    if (d.open && lv_is_initialized()) {
        if (d.pumpTimer) lv_timer_del(d.pumpTimer);
        if (d.ptr) lv_indev_delete(d.ptr);
        if (d.kp) lv_indev_delete(d.kp);
        if (d.encDrv) {
            d.encDrv->read_cb = d.encRead;
            d.encDrv->user_data = d.encUser;
        }
        zel_lv_headless_display_set_flush_hook(d.disp, nullptr, nullptr);
    }
    if (d.tex) SDL_DestroyTexture(d.tex);
    if (d.ren) SDL_DestroyRenderer(d.ren);
    if (d.win) SDL_DestroyWindow(d.win);
    if (d.sdlStarted) {
        SDL_StopTextInput();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

bool Host::open(std::string* error) {
    Impl& d = *d_;
    std::string err;
    if (d.open) return true;
    const int lw = d.logicalWidth();
    const int lh = d.logicalHeight();
    if (!d.opts.replay.empty()) {
        std::vector<ReplayStep> steps;
        if (!parseReplay(d.opts.replay, steps, &err, lw, lh)) {
            d.badReplay = true;
            if (error) *error = err;
            return false;
        }
        d.replay.assign(steps.begin(), steps.end());
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = std::string("no usable video driver: ") + SDL_GetError();
        return false;
    }
    d.sdlStarted = true;
    d.scale = d.pickScale();
    d.win = SDL_CreateWindow("zel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, lw * d.scale, lh * d.scale,
                             SDL_WINDOW_ALLOW_HIGHDPI);
    if (d.win) d.ren = SDL_CreateRenderer(d.win, -1, 0);
    if (!d.win || !d.ren) {
        if (error) *error = std::string("the window could not be made: ") + SDL_GetError();
        return false;
    }
    SDL_SetRenderDrawColor(d.ren, 0, 0, 0, 255);

    zel_simboard_init(d.opts.width, d.opts.height, d.opts.rotation);
    d.disp = lv_disp_get_default();
    lv_coord_t fw = 0, fh = 0;
    if (!zel_lv_headless_display_frame(d.disp, &fw, &fh) || !d.makeTexture(fw, fh)) {
        if (error) *error = "the board's display could not be shown";
        return false;
    }
    zel_lv_headless_display_set_flush_hook(d.disp, &Impl::flushHook, &d);

    lv_indev_drv_init(&d.ptrDrv);
    d.ptrDrv.type = LV_INDEV_TYPE_POINTER;
    d.ptrDrv.read_cb = &Impl::pointerRead;
    d.ptrDrv.user_data = &d;
    d.ptr = lv_indev_drv_register(&d.ptrDrv);

    lv_indev_drv_init(&d.kpDrv);
    d.kpDrv.type = LV_INDEV_TYPE_KEYPAD;
    d.kpDrv.read_cb = &Impl::keypadRead;
    d.kpDrv.user_data = &d;
    d.kp = lv_indev_drv_register(&d.kpDrv);
    lv_indev_set_group(d.kp, get_global_group());

    for (lv_indev_t* i = lv_indev_get_next(nullptr); i; i = lv_indev_get_next(i))
        if (lv_indev_get_type(i) == LV_INDEV_TYPE_ENCODER) {
            d.encDrv = zel_lv_indev_get_driver(i);
            d.encRead = d.encDrv->read_cb;
            d.encUser = d.encDrv->user_data;
            d.encDrv->read_cb = &Impl::encoderRead;
            d.encDrv->user_data = &d;
            break;
        }

    d.pumpTimer = lv_timer_create(&Impl::pumpCb, 10, &d);
    SDL_StartTextInput();
    d.open = true;
    // The whole screen goes to the new window at the next refresh.
    lv_obj_invalidate(lv_disp_get_scr_act(d.disp));
    return true;
}

bool Host::isOpen() const { return d_->open; }
void Host::setQuitCallback(std::function<void()> cb) { d_->onQuit = std::move(cb); }
void Host::setFirstFrameCallback(std::function<void()> cb) { d_->onFirstFrame = std::move(cb); }
bool Host::screenshot(const std::string& path) { return d_->shot(path); }
std::string Host::nextShotPath() const { return d_->nextShot(); }
int Host::scale() const { return d_->scale; }
int Host::windowWidth() const { return d_->texW * d_->scale; }
int Host::windowHeight() const { return d_->texH * d_->scale; }
unsigned long Host::framesPresented() const { return d_->frames; }
void Host::pump() { d_->drain(); }
void Host::startReplay() { d_->replayHeld = false; }

bool Host::playStep(const ReplayStep& step) {
    Impl& d = *d_;
    if (step.kind == ReplayStep::Shot || step.kind == ReplayStep::Quit) return false;
    if (!stepOnScreen(step, d.logicalWidth(), d.logicalHeight())) return false;
    d.replay.push_back(step);
    return true;
}

bool Host::inputIdle() const {
    const Impl& d = *d_;
    return d.replay.empty() && d.keys.empty() && !d.keyDown && d.encKeys.empty() && !d.encAfterEnter;
}
bool Host::replayFinished() const { return d_->replay.empty(); }
int Host::replayErrors() const { return d_->replayErrors; }
bool Host::badReplay() const { return d_->badReplay; }

}  // namespace zel::sim
