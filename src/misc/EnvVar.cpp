#include "misc/EnvVar.h"

#include <errno.h>
#include <fcntl.h>
#include <json-c/json.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "misc/internal/EnvVarStore.h"
#include "util/Debug.h"
#include "util/internal/ReplacingFile.h"

namespace zel {
namespace misc {

namespace {

// Serialises every read and write of the store within the process; the
// rename makes each write atomic for readers in other processes too.
std::mutex g_mtx;
std::string* g_path = nullptr;  // under g_mtx; null: the default

std::string currentPath() { return g_path ? *g_path : std::string("./data/envvar.json"); }

// Unreadable: the file is there but could not be read (left alone);
// Corrupt: it was read and is not a JSON object.
enum class Load { Missing, Ok, Unreadable, Corrupt };

// Reads the store into `*obj` (a new object the caller puts). A missing
// file is an empty store.
Load load(const std::string& path, json_object** obj) {
    *obj = nullptr;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        if (errno == ENOENT) return Load::Missing;
        ZLOG(2, "envvar: cannot read %s: %s", path.c_str(), strerror(errno));
        return Load::Unreadable;
    }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    const bool readError = ferror(f) != 0;
    fclose(f);
    if (readError) {
        ZLOG(2, "envvar: cannot read %s", path.c_str());
        return Load::Unreadable;
    }
    json_tokener* tok = json_tokener_new();
    if (!tok) return Load::Unreadable;
    json_object* o = json_tokener_parse_ex(tok, text.c_str(), static_cast<int>(text.size()));
    const bool complete = json_tokener_get_error(tok) == json_tokener_success &&
                          json_tokener_get_parse_end(tok) == text.size();
    json_tokener_free(tok);
    if (!o || !complete || !json_object_is_type(o, json_type_object)) {
        json_object_put(o);
        ZLOG(2, "envvar: %s is not a JSON object", path.c_str());
        return Load::Corrupt;
    }
    *obj = o;
    return Load::Ok;
}

std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Writes `text` to a temporary file beside `path` and renames it over
// `path`, so a reader (or a crash) sees the old store or the new one, never
// part of a file.
bool replaceFile(const std::string& path, const std::string& text) {
    const std::string dir = parentOf(path);
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        ZLOG(3, "envvar: cannot create %s: %s", dir.c_str(), strerror(errno));
        return false;
    }
    // Owner only, as the store may hold the device's private settings.
    util::internal::ReplacingFile out(path, 0600);
    const bool ok = out.write(text) && out.commit();
    if (!ok) ZLOG(3, "envvar: cannot write %s: %s", path.c_str(), strerror(errno));
    return ok;
}

}  // namespace

namespace internal {

std::string envVarPath() {
    std::lock_guard<std::mutex> lk(g_mtx);
    return currentPath();
}

std::string setEnvVarPath(const std::string& path) {
    std::lock_guard<std::mutex> lk(g_mtx);
    std::string before = currentPath();
    // Kept for the rest of the process: no static destructor to race.
    if (!g_path) g_path = new std::string();
    *g_path = path;
    return before;
}

}  // namespace internal

bool EnvVar::readVar(std::string const& key, std::string& value) {
    std::lock_guard<std::mutex> lk(g_mtx);
    json_object* obj = nullptr;
    if (load(currentPath(), &obj) != Load::Ok) return false;
    json_object* v = nullptr;
    const bool found = json_object_object_get_ex(obj, key.c_str(), &v);
    if (found) {
        const char* s = json_object_get_string(v);
        value.assign(s ? s : "", s ? static_cast<size_t>(json_object_get_string_len(v)) : 0);
    }
    json_object_put(obj);
    return found;
}

bool EnvVar::writeVar(std::string const& key, std::string const& value) {
    if (key.empty()) {
        ZLOG(2, "%s", "envvar: write with an empty key refused");
        return false;
    }
    std::lock_guard<std::mutex> lk(g_mtx);
    const std::string path = currentPath();
    json_object* obj = nullptr;
    const Load state = load(path, &obj);
    if (state == Load::Unreadable) {
        ZLOG(3, "envvar: %s not written", key.c_str());
        return false;
    }
    if (state == Load::Corrupt) {
        // The old contents cannot be read back; keep them aside rather than
        // overwrite them, and start a new store.
        const std::string aside = path + ".bad";
        if (rename(path.c_str(), aside.c_str()) == 0) {
            ZLOG(2, "envvar: unreadable store moved to %s", aside.c_str());
        } else if (errno != ENOENT) {
            ZLOG(3, "envvar: unreadable store %s left in place, %s not written", path.c_str(), key.c_str());
            return false;
        }
    }
    if (!obj) obj = json_object_new_object();
    if (!obj) return false;
    json_object_object_add(obj, key.c_str(), json_object_new_string_len(value.data(), static_cast<int>(value.size())));
    const std::string text = json_object_to_json_string_ext(obj, JSON_C_TO_STRING_PRETTY | JSON_C_TO_STRING_NOSLASHESCAPE);
    json_object_put(obj);
    return replaceFile(path, text + "\n");
}

}  // namespace misc
}  // namespace zel
