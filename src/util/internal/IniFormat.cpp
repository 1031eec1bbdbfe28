#include "util/internal/IniFormat.h"

#include <algorithm>

namespace zel {
namespace util {
namespace internal {

namespace {

// The loader's line buffer: 1024 bytes with its terminating zero, so one
// read takes at most 1023 bytes (the line end included) less what earlier
// lines of a continued line hold.
constexpr size_t kLineBuffer = 1023;

// isspace() of the C locale, which the board library and the service run in.
bool blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

bool sameLower(std::string_view lowered, std::string_view any) {
    if (lowered.size() != any.size()) return false;
    for (size_t i = 0; i < any.size(); ++i)
        if (lowered[i] != lowerAscii(any[i])) return false;
    return true;
}

std::string_view trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// One logical line as the parser takes it.
struct Line {
    enum Kind { Empty, Comment, Section, Value };
    Kind kind = Empty;
    // Section: the section from here on (lower case); Value: its section.
    const std::string* section = nullptr;
    std::string_view key;    // Value: trimmed, as written
    std::string_view rest;   // Value: what follows the "=" (see valueOf)
    size_t begin = 0;        // its first byte
    size_t end = 0;          // after its last line end (or the file's last byte)
    size_t number = 0;       // its first line, from 1
    bool ended = false;      // its last line has a line end
};

// The value a key line gives, from what follows its "=": in quotes up to
// the next quote of the kind, blanks and all; otherwise up to the first ";"
// or "#", trimmed, with "" and '' alone read as empty.
std::string_view valueOf(std::string_view r) {
    while (!r.empty() && blank(r[0])) r.remove_prefix(1);
    if (r.size() > 1 && (r[0] == '"' || r[0] == '\'') && r[1] != r[0]) {
        const size_t close = r.find(r[0], 1);
        return r.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    }
    if (r.empty() || r[0] == ';' || r[0] == '#') return std::string_view();
    const std::string_view v = trim(r.substr(0, r.find_first_of(";#")));
    return v == "\"\"" || v == "''" ? std::string_view() : v;
}

// Runs the parser's loader over `text`, calling visit(const Line&) for each
// logical line until it returns false. False, with `why`, for a file the
// parser refuses. `tail` gets where the bytes the parser never reads begin
// (an open continuation or a skipped last byte at the end).
template <class Visit>
bool scan(std::string_view text, Visit&& visit, std::string* why, size_t* tail) {
    std::string section;  // the parser's section buffer, kept over "[]"
    std::string joined;   // a line continued over several lines
    size_t last = 0;      // bytes of `joined` that the next read appends to
    bool continuing = false;
    size_t pos = 0, number = 0, covered = 0;
    Line line;
    // Most files hold no zero byte: then no line needs looking for one.
    const bool zeros = text.find('\0') != std::string_view::npos;
    auto refuse = [&](const std::string& reason) {
        if (why) *why = "line " + std::to_string(number) + " " + reason;
        return false;
    };
    while (pos < text.size()) {
        const size_t room = kLineBuffer - last;
        const size_t avail = std::min(text.size() - pos, room);
        const size_t nl = text.substr(pos, avail).find('\n');
        const size_t got = nl == std::string_view::npos ? avail : nl + 1;
        // The end of the file ends a read only when the read stopped short.
        const bool atEnd = nl == std::string_view::npos && pos + got == text.size() && got < room;
        const std::string_view chunk = text.substr(pos, got);
        ++number;
        if (!continuing) {
            line.begin = pos;
            line.number = number;
        }
        pos += got;
        const size_t zero = zeros ? chunk.find('\0') : std::string_view::npos;
        const size_t len = last + (zero == std::string_view::npos ? got : zero);
        std::string_view buf;
        if (last == 0) {
            buf = chunk.substr(0, len);
        } else {
            joined.resize(last);
            joined.append(chunk.substr(0, len - last));
            buf = joined;
        }
        if (len <= 1) {
            // One byte or none before a zero or the end: skipped whole.
            if (!continuing && chunk.back() == '\n') covered = pos;
            continue;
        }
        if (buf.back() != '\n' && !atEnd)
            return refuse(zero != std::string_view::npos ? "holds a zero byte"
                                                         : "is longer than " + std::to_string(IniFormat::kMaxLine) +
                                                               " bytes");
        size_t keep = buf.size();
        while (keep > 0 && blank(buf[keep - 1])) --keep;
        if (keep > 0 && buf[keep - 1] == '\\') {
            // Goes on with the next line, which takes the backslash's place.
            if (last == 0) joined.assign(buf.substr(0, keep - 1));
            last = keep - 1;
            continuing = true;
            continue;
        }
        last = 0;
        continuing = false;
        line.end = pos;
        line.ended = chunk.back() == '\n';
        covered = pos;

        const std::string_view s = trim(buf.substr(0, keep));
        line.key = line.rest = std::string_view();
        if (s.empty()) {
            line.kind = Line::Empty;
        } else if (s[0] == '#' || s[0] == ';') {
            line.kind = Line::Comment;
        } else if (s[0] == '[' && s.back() == ']') {
            const std::string_view inner = s.substr(1);
            const std::string_view name = inner.substr(0, inner.find(']'));
            if (!name.empty())
                section = lower(trim(name));
            else if (section.size() > s.size() - 1)
                // "[]" keeps the section before, cut as the parser cuts it:
                // to one byte less than the line.
                section.resize(s.size() - 1);
            line.kind = Line::Section;
        } else {
            const size_t eq = s.find('=');
            if (eq == std::string_view::npos || eq == 0) return refuse("is neither a section, a key nor a comment");
            line.kind = Line::Value;
            line.key = trim(s.substr(0, eq));
            line.rest = s.substr(eq + 1);
        }
        line.section = &section;
        if (!visit(static_cast<const Line&>(line))) break;
    }
    if (tail) *tail = covered;
    return true;
}

// The entry a line sets: its section's own or "section:key".
std::string entryName(const Line& l) {
    return l.kind == Line::Section ? *l.section : *l.section + ":" + lower(l.key);
}

// A section or key name written as it is: it reads back as itself.
bool plainName(std::string_view s) {
    if (s.empty() || trim(s) != s) return false;
    for (char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || std::string_view("[];#=\"'").find(c) != std::string_view::npos) return false;
    }
    return true;
}

bool splitKey(std::string_view sectionKey, std::string_view& section, std::string_view& key) {
    const size_t colon = sectionKey.find(':');
    if (colon == std::string_view::npos) return false;
    section = sectionKey.substr(0, colon);
    key = sectionKey.substr(colon + 1);
    return plainName(section) && plainName(key);
}

// The value as written after "key = ": bare when it reads back so,
// otherwise in the quotes it does not hold.
bool encodeValue(std::string_view v, std::string& out, std::string* why) {
    for (char c : v) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            if (why) *why = "holds a control character";
            return false;
        }
    }
    const bool bare = !v.empty() && !blank(v.front()) && !blank(v.back()) && v.front() != '"' &&
                      v.front() != '\'' && v.back() != '\\' && v.find_first_of(";#") == std::string_view::npos;
    if (bare) {
        out = v;
    } else if (v.find('"') == std::string_view::npos) {
        out = "\"" + std::string(v) + "\"";
    } else if (v.find('\'') == std::string_view::npos) {
        out = "'" + std::string(v) + "'";
    } else {
        if (why) *why = "holds both kinds of quote where it needs quoting";
        return false;
    }
    return true;
}

// The key's line; false, with `why`, when it cannot be written.
bool keyLine(std::string_view sectionKey, std::string_view value, std::string& out, std::string* why) {
    std::string_view section, key;
    if (!splitKey(sectionKey, section, key)) {
        if (why) *why = "is not \"section:key\" with plain names";
        return false;
    }
    std::string encoded;
    if (!encodeValue(value, encoded, why)) return false;
    // The board's lookup lower-cases the name it is asked for into a buffer
    // of its own and looks up what fits: a longer name is written but can
    // never be read back there.
    if (section.size() + 1 + key.size() > IniFormat::kMaxName) {
        if (why)
            *why = "makes the name \"section:key\" longer than " + std::to_string(IniFormat::kMaxName) +
                   " bytes, which the board cannot look up";
        return false;
    }
    out = std::string(key) + " = " + encoded;
    // Room for a line end of two bytes.
    if (out.size() + 1 > IniFormat::kMaxLine || section.size() + 3 > IniFormat::kMaxLine) {
        if (why) *why = "makes a line longer than " + std::to_string(IniFormat::kMaxLine) + " bytes";
        return false;
    }
    return true;
}

// The end of the line that ends at `end`: "\r\n", "\n" or none.
std::string_view lineEnd(std::string_view text, size_t end, bool ended) {
    if (!ended) return std::string_view();
    return end >= 2 && text[end - 2] == '\r' ? text.substr(end - 2, 2) : text.substr(end - 1, 1);
}

struct Placed {
    bool isValue = false;
    bool ended = false;
    size_t begin = 0, end = 0;
    std::string name;     // the entry it sets
    std::string section;  // the section it belongs to
};

// Stores one setting into `text`.
bool place(std::string& text, std::string_view sectionKey, const std::string& entryLine, std::string* why) {
    std::vector<Placed> lines;
    size_t tail = 0;
    auto keepLine = [&](const Line& l) {
        if (l.kind == Line::Section || l.kind == Line::Value)
            lines.push_back(Placed{l.kind == Line::Value, l.ended, l.begin, l.end, entryName(l), *l.section});
        return true;
    };
    if (!scan(text, keepLine, why, &tail)) return false;
    const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    const size_t colon = sectionKey.find(':');
    const std::string section = lower(sectionKey.substr(0, colon));
    const std::string name = lower(sectionKey);

    // The line that gives the key its value is the last one naming it.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (!it->isValue || it->name != name) continue;
        text.replace(it->begin, it->end - it->begin, entryLine + std::string(lineEnd(text, it->end, it->ended)));
        return true;
    }
    // A new key: after the last line of its section.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->section != section) continue;
        text.insert(it->end, (it->ended ? std::string() : eol) + entryLine + eol);
        return true;
    }
    // A new section: at the end, before what the parser never reads.
    std::string block;
    if (tail > 0 && text[tail - 1] != '\n') block += eol;
    if (tail > 0) block += eol;
    block += "[" + std::string(sectionKey.substr(0, colon)) + "]" + eol + entryLine + eol;
    text.insert(tail, block);
    return true;
}

}  // namespace

IniFormat::Found IniFormat::find(std::string_view text, std::string_view sectionKey, std::string& value,
                                 std::string* why) {
    const std::string want = lower(sectionKey);
    bool has = false;
    std::string got;
    auto match = [&](const Line& l) {
        const std::string& s = *l.section;
        if (l.kind == Line::Section) {
            // The section's own entry, which has no value, takes the name.
            if (s == want) has = false;
        } else if (l.kind == Line::Value && want.size() == s.size() + 1 + l.key.size() &&
                   want.compare(0, s.size(), s) == 0 && want[s.size()] == ':' &&
                   sameLower(std::string_view(want).substr(s.size() + 1), l.key)) {
            has = true;
            // Copied now: a continued line's value lives in the scanner.
            const std::string_view v = valueOf(l.rest);
            got.assign(v.data(), v.size());
        }
        return true;
    };
    if (!scan(text, match, why, nullptr)) return Found::Refused;
    if (!has) return Found::Missing;
    value = std::move(got);
    return Found::Value;
}

bool IniFormat::entries(std::string_view text, Entries& out, std::string* why) {
    out.clear();
    auto add = [&](const Line& l) {
        if (l.kind == Line::Section)
            out[*l.section] = std::nullopt;
        else if (l.kind == Line::Value)
            out[entryName(l)] = std::string(valueOf(l.rest));
        return true;
    };
    if (scan(text, add, why, nullptr)) return true;
    out.clear();
    return false;
}

bool IniFormat::storable(std::string_view sectionKey, std::string_view value, std::string* why) {
    std::string line;
    return keyLine(sectionKey, value, line, why);
}

bool IniFormat::write(std::string_view text, const std::vector<Setting>& settings, std::string& out,
                      std::string* why) {
    std::vector<std::string> lines(settings.size());
    for (size_t i = 0; i < settings.size(); ++i) {
        std::string reason;
        if (!keyLine(settings[i].first, settings[i].second, lines[i], &reason)) {
            if (why) *why = "the value of " + settings[i].first + " " + reason;
            return false;
        }
    }
    Entries expected;
    if (!entries(text, expected, why)) return false;
    std::string result(text);
    for (size_t i = 0; i < settings.size(); ++i) {
        if (!place(result, settings[i].first, lines[i], why)) return false;
        const std::string& key = settings[i].first;
        expected[lower(std::string_view(key).substr(0, key.find(':')))] = std::nullopt;
        expected[lower(key)] = settings[i].second;
    }
    // Whatever the file held, it must now read as it did with the settings
    // applied, or nothing is written.
    Entries now;
    std::string reason;
    if (!entries(result, now, &reason)) {
        if (why) *why = "the result would be refused (" + reason + ")";
        return false;
    }
    if (now != expected) {
        if (why) *why = "the result would not read back as written";
        return false;
    }
    out = std::move(result);
    return true;
}

}  // namespace internal
}  // namespace util
}  // namespace zel
