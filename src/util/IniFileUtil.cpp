#include "util/IniFileUtil.h"

#include <fcntl.h>
#include <iniparser/iniparser.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "util/Debug.h"
#include "util/internal/DevicePath.h"
#include "util/internal/IniWrite.h"

namespace zel {
namespace util {

namespace {

constexpr off_t kMaxIniSize = 1024 * 1024;
// The parser rejects a whole file holding a line of 1024 bytes or more.
constexpr size_t kMaxLine = 1000;

// One read-modify-write at a time in the process.
std::mutex& iniMutex() {
    static std::mutex m;
    return m;
}

// The parser's own complaints go to standard error; ours go to the log.
int quietParser(const char*, ...) { return 0; }

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool folderExists(const std::string& path) {
    struct stat st {};
    return ::stat(folderOf(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Opens `path` for reading when it is a regular file within the size limit;
// -1 otherwise (errno ENOENT for a missing file). Never blocks on a FIFO.
int openRegular(const std::string& path, off_t* size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    if (st.st_size > kMaxIniSize) {
        ::close(fd);
        errno = EFBIG;
        return -1;
    }
    *size = st.st_size;
    return fd;
}

int readLocked(const std::string& sectionKey, std::string& value, const std::string& file) {
    const std::string path = internal::devicePath(file);
    if (!folderExists(path)) {
        // Normal on a desktop, which has no device folders: not a warning.
        ZLOG(1, "ini: folder of %s missing; nothing read", file.c_str());
        return 0;
    }
    off_t size = 0;
    const int fd = openRegular(path, &size);
    if (fd < 0) {
        if (errno != ENOENT) ZLOG(2, "ini: %s is not a readable ini file (%s)", file.c_str(), std::strerror(errno));
        return 0;
    }
    // The parser opens by name; the descriptor's name is the file checked above.
    const std::string byFd = "/proc/self/fd/" + std::to_string(fd);
    iniparser_set_error_callback(quietParser);
    dictionary* dict = iniparser_load(::access(byFd.c_str(), R_OK) == 0 ? byFd.c_str() : path.c_str());
    ::close(fd);
    if (dict == nullptr) {
        ZLOG(2, "ini: %s does not parse", file.c_str());
        return 0;
    }
    int found = 0;
    if (iniparser_find_entry(dict, sectionKey.c_str())) {
        const char* v = iniparser_getstring(dict, sectionKey.c_str(), nullptr);
        if (v != nullptr) {
            value = v;
            found = 1;
        }
    }
    iniparser_freedict(dict);
    return found;
}

bool readAll(int fd, off_t size, std::string& out) {
    out.assign(static_cast<size_t>(size), '\0');
    size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(fd, &out[got], out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    out.resize(got);
    return true;
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool hasControlOrQuote(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f || c == '"') return true;
    return false;
}

// A name the writer can put on a line without changing how the line parses.
bool plainName(const std::string& s, const char* forbidden) {
    return !s.empty() && trim(s) == s && !hasControlOrQuote(s) && s.find_first_of(forbidden) == std::string::npos;
}

// Blanks at either end, comment characters, a leading single quote and a
// trailing backslash (a continued line) would change what the parser reads:
// such values go in double quotes, which the parser strips.
std::string encodeValue(const std::string& v) {
    const bool quote = v.empty() || trim(v) != v || v.find_first_of(";#") != std::string::npos ||
                       v.front() == '\'' || v.back() == '\\';
    return quote ? "\"" + v + "\"" : v;
}

struct Line {
    std::string text;  // without its end
    std::string end;   // "\n", "\r\n" or "" (the last line without an end)
};

std::vector<Line> splitLines(const std::string& text) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) {
            lines.push_back({text.substr(pos), ""});
            break;
        }
        Line l{text.substr(pos, nl - pos), "\n"};
        if (!l.text.empty() && l.text.back() == '\r') {
            l.text.pop_back();
            l.end = "\r\n";
        }
        lines.push_back(l);
        pos = nl + 1;
    }
    return lines;
}

bool isSection(const std::string& t, std::string* name) {
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
    *name = lower(trim(t.substr(1, t.size() - 2)));
    return true;
}

bool isComment(const std::string& t) { return t.empty() || t[0] == ';' || t[0] == '#'; }

// The key of a "key = value" line, lower case; "" for any other line.
std::string keyOf(const std::string& t) {
    if (isComment(t)) return "";
    const size_t eq = t.find('=');
    return eq == std::string::npos ? "" : lower(trim(t.substr(0, eq)));
}

// Puts `entry` into `text` as described for writeIniValue.
std::string edit(const std::string& text, const std::string& section, const std::string& key,
                 const std::string& entry) {
    const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::vector<Line> lines = splitLines(text);
    const std::string wantSection = lower(section), wantKey = lower(key);
    bool inSection = false;
    long sectionEnd = -1;  // the line after which a new key goes
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string t = trim(lines[i].text);
        std::string name;
        if (isSection(t, &name)) {
            inSection = name == wantSection;
            if (inSection) sectionEnd = static_cast<long>(i);
            continue;
        }
        if (!inSection) continue;
        if (keyOf(t) == wantKey) {
            // A value continued with a trailing backslash goes with its line.
            size_t last = i;
            while (last + 1 < lines.size() && !trim(lines[last].text).empty() &&
                   trim(lines[last].text).back() == '\\')
                ++last;
            const std::string end = lines[last].end.empty() ? "" : lines[i].end;
            lines[i].text = entry;
            lines[i].end = end;
            lines.erase(lines.begin() + static_cast<long>(i) + 1, lines.begin() + static_cast<long>(last) + 1);
            std::string out;
            for (const Line& l : lines) out += l.text + l.end;
            return out;
        }
        if (!isComment(t)) sectionEnd = static_cast<long>(i);
    }
    std::string out;
    if (sectionEnd >= 0) {
        for (size_t i = 0; i < lines.size(); ++i) {
            out += lines[i].text;
            if (static_cast<long>(i) == sectionEnd) {
                out += lines[i].end.empty() ? eol : lines[i].end;
                out += entry + (lines[i].end.empty() ? "" : lines[i].end);
            } else {
                out += lines[i].end;
            }
        }
        return out;
    }
    out = text;
    if (!out.empty() && out.back() != '\n') out += eol;
    if (!out.empty()) out += eol;
    return out + "[" + section + "]" + eol + entry + eol;
}

int writeLocked(const std::string& sectionKey, const std::string& value, const std::string& file,
                bool ownerOnly) {
    const size_t colon = sectionKey.find(':');
    const std::string section = colon == std::string::npos ? "" : sectionKey.substr(0, colon);
    const std::string key = colon == std::string::npos ? "" : sectionKey.substr(colon + 1);
    if (!plainName(section, "[];#=") || !plainName(key, "[];#=")) {
        ZLOG(2, "ini: key \"%.64s\" is not \"section:key\"; %s unchanged", sectionKey.c_str(), file.c_str());
        return 0;
    }
    if (hasControlOrQuote(value)) {
        ZLOG(2, "ini: value of %s holds a control character or a double quote; %s unchanged",
             sectionKey.c_str(), file.c_str());
        return 0;
    }
    const std::string entry = key + " = " + encodeValue(value);
    if (entry.size() > kMaxLine) {
        ZLOG(2, "ini: value of %s too long for one line; %s unchanged", sectionKey.c_str(), file.c_str());
        return 0;
    }
    const std::string path = internal::devicePath(file);
    if (!folderExists(path)) {
        ZLOG(2, "ini: folder of %s missing; nothing written", file.c_str());
        return 0;
    }
    std::string text;
    mode_t mode = 0600;
    off_t size = 0;
    const int in = openRegular(path, &size);
    if (in >= 0) {
        struct stat st {};
        if (::fstat(in, &st) == 0 && !ownerOnly) mode = st.st_mode & 07777;
        readAll(in, size, text);
        ::close(in);
    } else if (errno != ENOENT) {
        ZLOG(2, "ini: %s is not a writable ini file (%s); unchanged", file.c_str(), std::strerror(errno));
        return 0;
    }
    const std::string out = edit(text, section, key, entry);
    if (out.size() > static_cast<size_t>(kMaxIniSize)) {
        ZLOG(2, "ini: %s would exceed 1 MiB; unchanged", file.c_str());
        return 0;
    }
    const std::string folder = folderOf(path);
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkostemp(&tmp[0], O_CLOEXEC);
    if (fd < 0) {
        ZLOG(2, "ini: cannot write in the folder of %s (%s)", file.c_str(), std::strerror(errno));
        return 0;
    }
    const bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, out) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!ok || !closed || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ZLOG(2, "ini: writing %s failed (%s); unchanged", file.c_str(), std::strerror(errno));
        ::unlink(tmp.c_str());
        return 0;
    }
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return 1;
}

}  // namespace

int internal::writeIniValue(const std::string& sectionKey, const std::string& value, const std::string& file,
                            bool ownerOnly) {
    std::lock_guard<std::mutex> lock(iniMutex());
    return writeLocked(sectionKey, value, file, ownerOnly);
}

bool internal::iniValueStorable(const std::string& value) { return !hasControlOrQuote(value); }

int iniFileUtil::readIniValue(const std::string& sectionKey, std::string& value, const std::string& file) {
    std::lock_guard<std::mutex> lock(iniMutex());
    return readLocked(sectionKey, value, file);
}

int iniFileUtil::writeIniValue(const std::string& sectionKey, const std::string& value,
                               const std::string& file) {
    return internal::writeIniValue(sectionKey, value, file, false);
}

IniFile* iniFileUtil::load(const std::string& file) {
    std::lock_guard<std::mutex> lock(iniMutex());
    const std::string path = internal::devicePath(file);
    if (!folderExists(path)) {
        ZLOG(2, "ini: folder of %s missing; nothing loaded", file.c_str());
        return nullptr;
    }
    off_t size = 0;
    const int fd = openRegular(path, &size);
    if (fd < 0) return nullptr;
    ::close(fd);
    return new IniFile(file);
}

void iniFileUtil::free(IniFile* ini) { delete ini; }

IniFile::IniFile(const std::string& file) : file_(file) {}

int IniFile::readString(const std::string& key, std::string& value, const std::string& defaultValue) {
    if (iniFileUtil::readIniValue(key, value, file_)) return 1;
    value = defaultValue;
    return 0;
}

int IniFile::writeString(const std::string& key, const std::string& value) {
    return iniFileUtil::writeIniValue(key, value, file_);
}

}  // namespace util
}  // namespace zel
