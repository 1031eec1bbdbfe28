#include <SDL.h>

#include <fstream>
#include <sstream>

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

}  // namespace

bool parseReplay(const std::string& path, std::vector<ReplayStep>& steps, std::string* error) {
    std::ifstream f(path);
    if (!f) {
        if (error) *error = "cannot read the replay file " + path;
        return false;
    }
    std::vector<ReplayStep> read;
    std::string line;
    int no = 0;
    while (std::getline(f, line)) {
        ++no;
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
            ok = readInts(in, 1, v) && v[0] != 0;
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
            ok = !s.text.empty() && s.text.size() < sizeof(SDL_TextInputEvent::text);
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
            if (error) *error = path + ":" + std::to_string(no) + ": not a replay step: " + line;
            return false;
        }
        s.x1 = v[0];
        s.y1 = v[1];
        s.x2 = v[2];
        s.y2 = v[3];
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
