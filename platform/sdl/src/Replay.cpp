#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "StepOnScreen.h"
#include "zel_sim.h"

namespace zel::sim {

namespace {

bool keyByName(const std::string& name, SDL_Keycode* key, Uint16* mod) {
    static const struct {
        const char* name;
        SDL_Keycode key;
        Uint16 mod;
    } kNames[] = {
        {"Left", SDLK_LEFT, 0},         {"Right", SDLK_RIGHT, 0},   {"Up", SDLK_UP, 0},
        {"Down", SDLK_DOWN, 0},         {"Enter", SDLK_RETURN, 0},  {"Return", SDLK_RETURN, 0},
        {"Backspace", SDLK_BACKSPACE, 0}, {"Delete", SDLK_DELETE, 0}, {"Home", SDLK_HOME, 0},
        {"End", SDLK_END, 0},           {"Escape", SDLK_ESCAPE, 0}, {"Tab", SDLK_TAB, 0},
        {"ShiftTab", SDLK_TAB, KMOD_LSHIFT}, {"F12", SDLK_F12, 0},
    };
    for (const auto& k : kNames)
        if (name == k.name) {
            *key = k.key;
            *mod = k.mod;
            return true;
        }
    return false;
}

bool readInts(std::istringstream& in, int count, int* out) {
    for (int i = 0; i < count; ++i)
        if (!(in >> out[i])) return false;
    std::string extra;
    return !(in >> extra);
}

// The start of a line as a message shows it: at most kShownChars
// characters, never a character cut in two.
std::string excerpt(const std::string& line) {
    size_t end = 0;
    for (size_t chars = 0; end < line.size() && chars < kReplayShownChars; ++chars) {
        ++end;
        while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) ++end;
    }
    return end < line.size() ? line.substr(0, end) + "..." : line;
}

// The whole file, when it is a readable regular file of at most
// kReplayMaxFileBytes; a FIFO or a device would block or never end.
bool readWhole(const std::string& path, std::string& text, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = "cannot read the replay file " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    std::string why;
    if (::fstat(fd, &st) != 0) why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode)) why = S_ISDIR(st.st_mode) ? "a folder" : "not a regular file";
    else if (st.st_size > static_cast<off_t>(kReplayMaxFileBytes))
        why = "larger than " + std::to_string(kReplayMaxFileBytes) + " bytes";
    char buf[65536];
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
        ++no;
        if (line.size() > kReplayMaxLineBytes) {
            if (error)
                *error = path + ":" + std::to_string(no) + ": a line longer than " +
                         std::to_string(kReplayMaxLineBytes) + " bytes: " + excerpt(line);
            return false;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        ReplayStep s{};
        int v[4] = {0, 0, 0, 0};
        bool ok = true;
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
            const size_t at = line.find("text") + 5;
            s.text = at < line.size() ? line.substr(at) : std::string();
            ok = !s.text.empty();
        } else if (verb == "shot") {
            s.kind = ReplayStep::Shot;
            std::string extra;
            ok = (in >> s.text) && !(in >> extra);
        } else if (verb == "quit") {
            s.kind = ReplayStep::Quit;
            std::string extra;
            ok = !(in >> extra);
        } else {
            ok = false;
        }
        if (!ok) {
            if (error) *error = path + ":" + std::to_string(no) + ": not a replay step: " + excerpt(line);
            return false;
        }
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
                *error = path + ":" + std::to_string(no) + ": a point outside " + screen + ": " + excerpt(line);
            }
            return false;
        }
        s.n = v[0];
        s.line = no;
        s.source = line;
        read.push_back(std::move(s));
    }
    steps.insert(steps.end(), read.begin(), read.end());
    return true;
}

bool boardKey(int32_t key, uint16_t mod, uint32_t* keypadKey, int* encoderKey) {
    *keypadKey = 0;
    *encoderKey = 0;
    switch (key) {
    case SDLK_LEFT:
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

std::vector<uint32_t> packedChars(const char* text) {
    std::vector<uint32_t> out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        int len = *p < 0x80 ? 1 : (*p >> 5) == 0x6 ? 2 : (*p >> 4) == 0xE ? 3 : (*p >> 3) == 0x1E ? 4 : 1;
        uint32_t v = 0;
        int i = 0;
        for (; i < len && p[i]; ++i) v |= uint32_t(p[i]) << (8 * i);
        out.push_back(v);
        p += i;
    }
    return out;
}

}  // namespace zel::sim
