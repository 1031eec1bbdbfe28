/*
 * Turns a replay file into checked steps and supplies the helpers that carry input to the board.
 * The file is read whole under a size limit, then each line's verb selects how its arguments are
 * read, and the step's points are tested against the screen. Steps reach the caller's list only
 * when every line is good, so a failed parse leaves that list as it was. The later functions work
 * on the live screen and on key events: they tell when scrolling has ended, find the focused text
 * area, and convert keys and typed text to the codes the input devices read.
 */
#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "StepOnScreen.h"
#include "zel_board_input.h"
#include "zel_sim.h"

namespace zel::sim {

namespace {

// The keys a replay may press: the board's own (see boardKey). A window's
// key of its own (F12, its screenshot) is not one: a replay names its
// pictures with `shot NAME`.
bool keyByName(const std::string& name, SDL_Keycode* key, Uint16* mod) {
    // Names match by exact case. ShiftTab is the Tab key with a shift modifier, which boardKey
    // turns into LV_KEY_PREV instead of LV_KEY_NEXT.
    static const struct {
        const char* name;
        SDL_Keycode key;
        Uint16 mod;
    } kNames[] = {
        {"Left", SDLK_LEFT, 0},         {"Right", SDLK_RIGHT, 0},   {"Up", SDLK_UP, 0},
        {"Down", SDLK_DOWN, 0},         {"Enter", SDLK_RETURN, 0},  {"Return", SDLK_RETURN, 0},
        {"Backspace", SDLK_BACKSPACE, 0}, {"Delete", SDLK_DELETE, 0}, {"Home", SDLK_HOME, 0},
        {"End", SDLK_END, 0},           {"Escape", SDLK_ESCAPE, 0}, {"Tab", SDLK_TAB, 0},
        {"ShiftTab", SDLK_TAB, KMOD_LSHIFT},
    };
    for (const auto& k : kNames)
        if (name == k.name) {
            *key = k.key;
            *mod = k.mod;
            return true;
        }
    return false;
}

// Wants exactly count integers: for a click, "10 20 30" fails on the extra word, and "10 20.5"
// fails because ".5" is left over. A number that overflows int fails too.
bool readInts(std::istringstream& in, int count, int* out) {
    for (int i = 0; i < count; ++i)
        if (!(in >> out[i])) return false;
    std::string extra;
    return !(in >> extra);
}

// The length of the UTF-8 character at `p` (at most `left` bytes there), or
// 0 when the bytes there are not one.
size_t utf8Length(const unsigned char* p, size_t left) {
    const unsigned char c = p[0];
    size_t len = 0;
    // The narrowed ranges refuse what continuation bytes alone would let through: overlong forms
    // after E0 and F0, surrogates after ED, and values above U+10FFFF after F4.
    unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    else return 0;
    // The length test must come first, as it keeps p[1] and the bytes after it within the line.
    if (left < len || p[1] < lo || p[1] > hi) return 0;
    for (size_t i = 2; i < len; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    return len;
}

// The name is later joined to the pictures folder, so a slash or ".." would lead out of it. The
// cast keeps UTF-8 bytes, negative where char is signed, from counting as control characters.
bool plainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}
// The whole file, when it is a readable regular file of at most
// kReplayMaxFileBytes; a FIFO or a device would block or never end.
bool readWhole(const std::string& path, std::string& text, std::string* error) {
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that the file type
    // check below can refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = "cannot read the replay file " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    std::string why;
    // Asking the descriptor, not the path, makes sure the file checked is the one read.
    if (::fstat(fd, &st) != 0) why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode)) why = S_ISDIR(st.st_mode) ? "a folder" : "not a regular file";
    else if (st.st_size > static_cast<off_t>(kReplayMaxFileBytes))
        why = "larger than " + std::to_string(kReplayMaxFileBytes) + " bytes";
    char buf[65536];
    // A reason found above skips the reading altogether; one found inside ends the loop. On
    // failure text may hold part of the file.
    while (why.empty()) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) why = std::strerror(errno);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
        // It may have grown since it was looked at.
        if (text.size() > kReplayMaxFileBytes) why = "larger than " + std::to_string(kReplayMaxFileBytes) + " bytes";
    }
    ::close(fd);
    if (!why.empty() && error) *error = "cannot read the replay file " + path + ": " + why;
    return why.empty();
}

bool onScreen(int x, int y, int width, int height) { return x >= 0 && y >= 0 && x < width && y < height; }

}  // namespace

// Makes a line fit to print in a message: control characters and bytes that are not UTF-8 become
// escapes, so a tab shows as \x09. An escape counts as one character towards the limit, though it
// prints as four.
std::string replayExcerpt(const std::string& line) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    size_t at = 0;
    for (size_t chars = 0; at < line.size() && chars < kReplayShownChars; ++chars) {
        const size_t len = utf8Length(p + at, line.size() - at);
        if (len == 0 || p[at] < 0x20 || p[at] == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", p[at]);
            out += esc;
            // Moves on by one byte only, so a valid character right after a broken one is still
            // recognised.
            ++at;
        } else {
            out.append(line, at, len);
            at += len;
        }
    }
    return at < line.size() ? out + "..." : out;
}

// Steps without points always pass. The far edges are excluded: on a screen 320 wide, x runs from
// 0 to 319. With both ends of a drag inside, the points between them are inside as well.
bool stepOnScreen(const ReplayStep& step, int width, int height) {
    if (step.kind != ReplayStep::Click && step.kind != ReplayStep::Drag) return true;
    return onScreen(step.x1, step.y1, width, height) &&
           (step.kind != ReplayStep::Drag || onScreen(step.x2, step.y2, width, height));
}

bool parseReplay(const std::string& path, std::vector<ReplayStep>& steps, std::string* error, int width,
                 int height) {
    std::string text;
    if (!readWhole(path, text, error)) return false;
    std::vector<ReplayStep> read;
    std::istringstream f(text);
    std::string line;
    int no = 0;
    while (std::getline(f, line)) {
        // Blank lines and comments count too, so the number in a message matches the file.
        ++no;
        // A line's length is its text's, whichever line end the file uses.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Tested before comments are skipped, so an overlong comment also fails the file.
        if (line.size() > kReplayMaxLineBytes) {
            if (error)
                *error = path + ":" + std::to_string(no) + ": a line longer than " +
                         std::to_string(kReplayMaxLineBytes) + " bytes: " + replayExcerpt(line);
            return false;
        }
        // A comment needs its # in the first column. A line of spaces alone is not empty, and
        // fails as an unknown step.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        ReplayStep s{};
        // Zeros stand for the numbers a step does not take.
        int v[4] = {0, 0, 0, 0};
        bool ok = true;
        const char* why = "not a replay step";
        if (verb == "click") {
            s.kind = ReplayStep::Click;
            ok = readInts(in, 2, v);
        } else if (verb == "drag") {
            s.kind = ReplayStep::Drag;
            ok = readInts(in, 4, v);
        } else if (verb == "wheel") {
            s.kind = ReplayStep::Wheel;
            ok = readInts(in, 1, v) && v[0] != 0 && v[0] >= -kReplayMaxNotches && v[0] <= kReplayMaxNotches;
        } else if (verb == "key") {
            s.kind = ReplayStep::Key;
            std::string name, extra;
            SDL_Keycode key = SDLK_UNKNOWN;
            Uint16 mod = 0;
            ok = (in >> name) && !(in >> extra) && keyByName(name, &key, &mod);
            s.key = key;
            s.mod = mod;
        } else if (verb == "text") {
            s.kind = ReplayStep::Text;
            // The verb is the line's first word, so the first "text" found is the verb itself.
            // Adding 5 skips it and one separator; further spaces belong to the text, and "text
            // hi" types " hi". For a bare "text" the position lies past the end, where substr
            // would throw, hence the size test.
            const size_t at = line.find("text") + 5;
            s.text = at < line.size() ? line.substr(at) : std::string();
            ok = !s.text.empty();
        } else if (verb == "shot") {
            s.kind = ReplayStep::Shot;
            std::string extra;
            ok = (in >> s.text) && !(in >> extra);
            // A picture's name, not a path: it goes into the pictures folder.
            if (ok && !plainFileName(s.text)) {
                ok = false;
                why = "a shot is named by a plain file name (no folder)";
            }
        } else if (verb == "quit") {
            s.kind = ReplayStep::Quit;
            std::string extra;
            ok = !(in >> extra);
        } else {
            ok = false;
        }
        if (!ok) {
            if (error) *error = path + ":" + std::to_string(no) + ": " + why + ": " + replayExcerpt(line);
            return false;
        }
        // Copied for every kind of step. A wheel's notches land in x1 as well, possibly negative,
        // but stepOnScreen looks at points for clicks and drags alone.
        s.x1 = v[0];
        s.y1 = v[1];
        s.x2 = v[2];
        s.y2 = v[3];
        // Without a screen size, within the largest screen the host opens.
        if (!stepOnScreen(s, width > 0 ? width : kReplayMaxCoord + 1, height > 0 ? height : kReplayMaxCoord + 1)) {
            if (error) {
                const std::string screen = width > 0 && height > 0
                                               ? "the " + std::to_string(width) + "x" + std::to_string(height) + " screen"
                                               : "any screen";
                *error = path + ":" + std::to_string(no) + ": a point outside " + screen + ": " + replayExcerpt(line);
            }
            return false;
        }
        s.n = v[0];
        s.line = no;
        // Kept so that an error while the step plays can quote its line.
        s.source = line;
        read.push_back(std::move(s));
    }
    // Appends, so steps already in the caller's list stay ahead of these.
    steps.insert(steps.end(), read.begin(), read.end());
    return true;
}

namespace {

// Searches the object and everything below it, since a list deep inside a page can scroll while
// the page itself is still.
bool scrollingIn(lv_obj_t* obj) {
    if (!obj) return false;
    if (lv_obj_is_scrolling(obj)) return true;
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(obj); ++i)
        if (scrollingIn(lv_obj_get_child(obj, static_cast<int32_t>(i)))) return true;
    return false;
}

}  // namespace

// The top and system layers are separate trees from the active screen, so something scrolling in a
// popup there would otherwise be missed.
bool scrollSettled() {
    return !scrollingIn(lv_scr_act()) && !scrollingIn(lv_layer_top()) && !scrollingIn(lv_layer_sys());
}

// Null when there is no group, no focus, or the focus is on another kind of object. The check
// compares the exact class, so a class derived from the text area does not count.
lv_obj_t* typingField() {
    lv_group_t* group = get_global_group();
    lv_obj_t* focused = group ? lv_group_get_focused(group) : nullptr;
    return focused && lv_obj_check_type(focused, &lv_textarea_class) ? focused : nullptr;
}

// A true result sets exactly one output; the other stays 0, meaning no key. Letters return false,
// as they arrive through text input events instead, and so does F12, which leaves it to the
// window.
bool boardKey(int32_t key, uint16_t mod, uint32_t* keypadKey, int* encoderKey) {
    *keypadKey = 0;
    *encoderKey = 0;
    switch (key) {
    case SDLK_LEFT:
    // Up and left share a code, as do down and right: an encoder has just two directions. The
    // mouse wheel queues the same 2 and 3.
    case SDLK_UP: *encoderKey = 2; return true;
    case SDLK_RIGHT:
    case SDLK_DOWN: *encoderKey = 3; return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: *encoderKey = 1; return true;
    case SDLK_BACKSPACE: *keypadKey = LV_KEY_BACKSPACE; return true;
    case SDLK_DELETE: *keypadKey = LV_KEY_DEL; return true;
    case SDLK_HOME: *keypadKey = LV_KEY_HOME; return true;
    case SDLK_END: *keypadKey = LV_KEY_END; return true;
    case SDLK_ESCAPE: *keypadKey = LV_KEY_ESC; return true;
    case SDLK_TAB: *keypadKey = (mod & KMOD_SHIFT) ? LV_KEY_PREV : LV_KEY_NEXT; return true;
    default: return false;
    }
}

// Packs each character's UTF-8 bytes into one number, first byte lowest, the form LVGL takes typed
// characters in: C3 A9 becomes 0xA9C3. A byte that cannot start a character goes through alone.
std::vector<uint32_t> packedChars(const char* text) {
    std::vector<uint32_t> out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        int len = *p < 0x80 ? 1 : (*p >> 5) == 0x6 ? 2 : (*p >> 4) == 0xE ? 3 : (*p >> 3) == 0x1E ? 4 : 1;
        uint32_t v = 0;
        int i = 0;
        // Stopping at the terminator keeps a cut-off last character from reading past the string.
        // The first byte is never zero here, so i is at least 1 and the outer loop advances.
        for (; i < len && p[i]; ++i) v |= uint32_t(p[i]) << (8 * i);
        out.push_back(v);
        p += i;
    }
    return out;
}

}  // namespace zel::sim
