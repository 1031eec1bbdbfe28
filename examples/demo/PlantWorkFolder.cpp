#include "PlantWorkFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

// Only C calls on the files: on the device build they take the 64-bit
// times and sizes the tree is built with, while the C++ library's own file
// calls of a 32-bit target may not (they fail on a file dated past 2038 or
// larger than 2 GiB, and the demo then took its own folder for another's).
namespace {

// Marks a folder the demo made; its lock keeps two demos apart.
const char kMarker[] = ".zel-demo-work";

// Every file a run of the demo writes in its folder, and the folders it
// makes for them (innermost first). A fresh start removes these by name and
// nothing else: whatever else a user put beside them stays.
const char* const kMadeFiles[] = {
    "board/sys/class/gpio/export", "board/sys/class/gpio/gpio12/direction", "board/sys/class/gpio/gpio12/value",
    "plant-clip.mp4", "data/default.db", "data/eventlog.db", "data/SAMPLE_1.db", "data/eventlog.csv",
    "data/plant_recipes.csv",
};
const char* const kMadeFolders[] = {
    "board/sys/class/gpio/gpio12", "board/sys/class/gpio", "board/sys/class", "board/sys", "board", "data",
};
// What SQLite leaves beside a database a run ended in the middle of.
const char* const kDatabaseSideFiles[] = {"-journal", "-wal", "-shm"};

// What is at `path`, links not followed: 'd' a folder, 'f' a plain file,
// 'o' anything else, 0 nothing (or nothing that can be looked at).
char kindAt(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return S_ISDIR(st.st_mode) ? 'd' : S_ISREG(st.st_mode) ? 'f' : 'o';
}

std::string join(const std::string& a, const std::string& b) {
    return a.empty() || a.back() == '/' ? a + b : a + "/" + b;
}

std::vector<std::string> parts(const std::string& path) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at) out.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return out;
}

// Whether `rel` lies in `root` through real folders only: a link the user
// put in place of one of the demo's folders is not followed.
bool throughFolders(const std::string& root, const std::string& rel) {
    std::vector<std::string> folders = parts(rel);
    if (!folders.empty()) folders.pop_back();
    std::string at = root;
    for (const std::string& part : folders) {
        at = join(at, part);
        if (kindAt(at) != 'd') return false;
    }
    return true;
}

// Removes `rel` under `root` when it is a plain file reached through real
// folders; false only when such a file is there and cannot be removed.
bool removeMadeFile(const std::string& root, const std::string& rel) {
    if (!throughFolders(root, rel) || kindAt(join(root, rel)) != 'f') return true;
    return ::unlink(join(root, rel).c_str()) == 0;
}

// Makes `path` and the folders above it that are missing.
void makeFolders(const std::string& path) {
    std::string at = path[0] == '/' ? "/" : "";
    for (const std::string& part : parts(path)) {
        at = join(at, part);
        ::mkdir(at.c_str(), 0777);
    }
}

// Whether the folder at `path` holds nothing (false also when it cannot be read).
bool emptyFolder(const std::string& path) {
    DIR* d = ::opendir(path.c_str());
    if (!d) return false;
    bool empty = true;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(d);
    return empty;
}

// `path` without "." parts, ".." taken back over the part before it.
std::string normal(const std::string& path) {
    std::vector<std::string> kept;
    for (const std::string& part : parts(path)) {
        if (part == ".") continue;
        if (part == ".." && !kept.empty() && kept.back() != "..") {
            kept.pop_back();
            continue;
        }
        if (part == ".." && path[0] == '/') continue;
        kept.push_back(part);
    }
    std::string out = path[0] == '/' ? "/" : "";
    for (const std::string& part : kept) out = join(out, part);
    return out.empty() ? "." : out;
}

std::string parentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

PlantWorkFolder::~PlantWorkFolder() {
    if (lock_ >= 0) ::close(lock_);
}

std::string PlantWorkFolder::programFolder() {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return ".";
    const std::string folder = parentOf(std::string(self, static_cast<size_t>(n)));
    return folder.empty() ? "." : folder;
}

std::string PlantWorkFolder::buildFolder() {
    const std::string folder = programFolder();
    const std::string parent = parentOf(folder);
    return nameOf(folder) == "bin" && !parent.empty() ? parent : folder;
}

std::string PlantWorkFolder::defaultPath() { return join(buildFolder(), "demo-work"); }

std::string PlantWorkFolder::absolute(const std::string& from, const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    return normal(join(from, path));
}

bool PlantWorkFolder::enter(const std::string& path, std::string* error, bool keep) {
    const auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return false;
    };
    if (path.empty()) return fail("not a folder the demo can make");
    makeFolders(path);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail("not a folder the demo can make");
    const std::string marker = join(path, kMarker);
    const bool ours = kindAt(marker) == 'f';
    if (!ours && !emptyFolder(path)) return fail("holds files the demo did not make; give it an empty folder");
    // A link or anything else at one of the demo's names was put there by
    // someone else: the demo would write through it, or remove what is not
    // its own.
    const std::string& root = path;
    for (const char* d : kMadeFolders) {
        const char kind = kindAt(join(root, d));
        if (kind != 0 && kind != 'd')
            return fail(std::string("holds ") + d + ", which is not a folder the demo made; move it away");
    }
    for (const char* f : kMadeFiles) {
        const char kind = kindAt(join(root, f));
        if (kind != 0 && kind != 'f')
            return fail(std::string("holds ") + f + ", which is not a file the demo wrote; move it away");
    }
    const int fd = ::open(marker.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return fail(std::string("cannot be used (") + std::strerror(errno) + ")");
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return fail("another demo is using it");
    }
    // A fresh start: what an earlier run wrote is gone, by name; a folder
    // of the demo's goes only when nothing of anyone else's is left in it.
    // A restart that keeps them goes on with the last run's data.
    bool emptied = true;
    for (const char* f : kMadeFiles) {
        if (keep) break;
        const std::string name = f;
        emptied = removeMadeFile(root, name) && emptied;
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".db") == 0)
            for (const char* side : kDatabaseSideFiles) emptied = removeMadeFile(root, name + side) && emptied;
    }
    for (const char* d : kMadeFolders)
        if (!keep && throughFolders(root, d) && kindAt(join(root, d)) == 'd' && emptyFolder(join(root, d)))
            ::rmdir(join(root, d).c_str());
    if (!emptied || ::chdir(path.c_str()) != 0) {
        ::close(fd);
        return fail("cannot be cleared or entered");
    }
    lock_ = fd;
    char here[PATH_MAX];
    path_ = ::getcwd(here, sizeof here) ? std::string(here) : path;
    return true;
}
