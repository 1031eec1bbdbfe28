// Desktop host of the simulator: an SDL2 window showing the graphics layer's
// headless display, with the mouse as the touch panel, typed text and editing
// keys on a keypad bound to the global focus group, arrows, Enter and the
// wheel as the board's encoder, and screenshots.
//
// User-interface thread only: the host pumps its window from a timer of the
// graphics layer, inside lv_timer_handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lvgl.h"

namespace zel::sim {

struct Options {
    int width = 800;
    int height = 480;
    int rotation = 0;  // degrees: 0, 90, 180 or 270
    int scale = 0;     // 1-4; 0: from the desktop's DPI, lowered until the window fits
    // --screenshot PATH, only stored: the program takes it when it chooses
    // (for example from setFirstFrameCallback, then quits).
    std::string screenshot;
    std::string shotDir;     // the folder of F12's and a replay's shots; empty: the current one
    std::string replay;      // a file of scripted input steps
    bool replayWaits = false;  // the replay starts at startReplay(), not at once
};

// Takes the host's own options (--size WxH, --rotation, --scale, --screenshot,
// --shot-dir, --replay) out of argv and leaves the rest in order. A bad value:
// false with the reason in `error` (programs then exit with status 2).
bool parseArgs(int& argc, char** argv, Options& opts, std::string& error);

// One step of a replay file, in logical (screen) coordinates. The file has
// one step a line: `click X Y`, `drag X1 Y1 X2 Y2` (the next step waits until
// the scrolling it set off has stopped), `wheel N` (notches, 1 to 100 either
// way), `key NAME` (the board's keys: Left Right Up Down Enter Return
// Backspace Delete Home End Escape Tab ShiftTab), `text UTF8` (the rest of
// the line, typed character by character into the focused field: the
// demo's visit takes a text area, the window any object the global group
// focuses; with none the step fails), `shot NAME` (NAME a plain file name: the
// picture goes into the pictures folder, the window's as NAME.png, or NAME
// when it ends in .png) and `quit`; empty lines and lines starting with '#'
// are left out.
struct ReplayStep {
    enum Kind { Click, Drag, Key, Text, Wheel, Shot, Quit };
    Kind kind = Click;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // click: x1 y1; drag: x1 y1 to x2 y2
    int n = 0;                           // wheel: notches, up positive
    int32_t key = 0;                     // key: SDL key code and modifiers
    uint16_t mod = 0;
    std::string text;  // text: what is typed; shot: the name
    int line = 0;      // where the step is in its file, and as written there
    std::string source;
};

// What a replay file may hold: a regular file of at most 1 MiB, lines of at
// most 1024 bytes; a message quotes at most the first 80 characters of a
// line (replayExcerpt).
constexpr size_t kReplayMaxFileBytes = 1u << 20;
constexpr size_t kReplayMaxLineBytes = 1024;
constexpr size_t kReplayShownChars = 80;
constexpr int kReplayMaxNotches = 100;
// Without a screen size, points are checked against the largest screen
// (--size takes up to 8192 x 8192).
constexpr int kReplayMaxCoord = 8191;

// Reads a replay file strictly: false at the first bad line, with the file,
// its line number and the start of the line in `error`; then `steps` is
// left unchanged. A folder, FIFO, device or a file over the bounds is
// refused before a step is read. With a screen size (logical, as the steps
// see it) every point of a click or drag must lie on that screen.
bool parseReplay(const std::string& path, std::vector<ReplayStep>& steps, std::string* error, int width = 0,
                 int height = 0);

// The start of a replay line as a message quotes it: at most
// kReplayShownChars characters, each a whole UTF-8 character or, for a
// byte that is not part of one (or a control character), its \xNN escape;
// "..." when the line goes on.
std::string replayExcerpt(const std::string& line);

// True when nothing on the default display's screen or its layers scrolls
// (no drag, momentum, snapping or scroll animation runs).
bool scrollSettled();

// The text field typed text reaches: the global group's focused object when
// it is a text area, else null.
lv_obj_t* typingField();

// What a key (SDL key code and modifiers) does on the board: a key for the
// keypad's focused field (LV_KEY_..., else 0) or a key of the encoder (1
// Enter, 2 one step back, 3 one step forward, else 0). False for a key the
// board does not take (F12 is the host's own).
bool boardKey(int32_t key, uint16_t mod, uint32_t* keypadKey, int* encoderKey);

// The characters of a UTF-8 text, each packed first byte lowest, the way a
// text area takes a typed character.
std::vector<uint32_t> packedChars(const char* text);

class Host {
public:
    explicit Host(const Options& opts);
    ~Host();  // closes the window and SDL; the graphics layer stays up
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Starts SDL's video, the simulated board (the layer, a headless display
    // at the options' size and rotation, the global group and the encoder),
    // the window and the host's pointer and keypad. False with the reason in
    // `error` when the window cannot be made (no usable video driver); the
    // board is then not started either. A replay file is read here too.
    bool open(std::string* error);
    bool isOpen() const;
    // True when open() failed on the replay file (a bad line or no file).
    bool badReplay() const;

    // Called once, when the window is closed or a replay says "quit".
    void setQuitCallback(std::function<void()> cb);
    // Called once, when the first picture is on the window.
    void setFirstFrameCallback(std::function<void()> cb);

    // Reads back what the window shows (window pixels) and writes a PNG.
    bool screenshot(const std::string& path);
    // The name F12 writes next: zel-sim-NNN.png in the shot folder, never an
    // existing file.
    std::string nextShotPath() const;

    int scale() const;
    int windowWidth() const;
    int windowHeight() const;
    // Pictures presented so far.
    unsigned long framesPresented() const;
    // Reads the window's events now (the host's timer does it every 10 ms).
    void pump();
    // Lets a waiting replay run (see Options::replayWaits).
    void startReplay();
    // For a program that paces a replay itself (waiting between steps for
    // what each leads to): plays the input of `step` after what was handed
    // over before. Shot and quit steps are the program's own and are not
    // taken here (false); nor is a point off the screen.
    bool playStep(const ReplayStep& step);
    // True when every step handed over has been played and its input read
    // by the graphics layer.
    bool inputIdle() const;
    // True once a replay has run all its steps (or there is none).
    bool replayFinished() const;
    // Replay steps that could not run (a failed shot); 0 when all did.
    int replayErrors() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace zel::sim
