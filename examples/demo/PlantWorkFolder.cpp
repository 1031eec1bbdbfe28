#include "PlantWorkFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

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

// Whether `rel` lies in `root` through real folders only: a link the user
// put in place of one of the demo's folders is not followed.
bool throughFolders(const fs::path& root, const fs::path& rel) {
    std::error_code ec;
    fs::path at = root;
    for (const fs::path& part : rel.parent_path()) {
        at /= part;
        if (!fs::is_directory(fs::symlink_status(at, ec))) return false;
    }
    return true;
}

// Removes `rel` under `root` when it is a plain file reached through real
// folders; false only when such a file is there and cannot be removed.
bool removeMadeFile(const fs::path& root, const fs::path& rel) {
    std::error_code ec;
    if (!throughFolders(root, rel) || !fs::is_regular_file(fs::symlink_status(root / rel, ec))) return true;
    return fs::remove(root / rel, ec) && !ec;
}

}  // namespace

PlantWorkFolder::~PlantWorkFolder() {
    if (lock_ >= 0) ::close(lock_);
}

std::string PlantWorkFolder::programFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

std::string PlantWorkFolder::buildFolder() {
    const fs::path folder = programFolder();
    return (folder.filename() == "bin" && folder.has_parent_path() ? folder.parent_path() : folder).string();
}

std::string PlantWorkFolder::defaultPath() { return (fs::path(buildFolder()) / "demo-work").string(); }

std::string PlantWorkFolder::absolute(const std::string& from, const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    return (fs::path(from) / path).lexically_normal().string();
}

bool PlantWorkFolder::enter(const std::string& path, std::string* error) {
    const auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return false;
    };
    std::error_code ec;
    fs::create_directories(path, ec);
    if (!fs::is_directory(path, ec)) return fail("not a folder the demo can make");
    const std::string marker = (fs::path(path) / kMarker).string();
    const bool ours = fs::is_regular_file(fs::symlink_status(marker, ec));
    if (!ours && !fs::is_empty(path, ec)) return fail("holds files the demo did not make; give it an empty folder");
    // A link or anything else at one of the demo's names was put there by
    // someone else: the demo would write through it, or remove what is not
    // its own.
    const fs::path root(path);
    for (const char* d : kMadeFolders) {
        const fs::file_status st = fs::symlink_status(root / d, ec);
        if (fs::exists(st) && !fs::is_directory(st))
            return fail(std::string("holds ") + d + ", which is not a folder the demo made; move it away");
    }
    for (const char* f : kMadeFiles) {
        const fs::file_status st = fs::symlink_status(root / f, ec);
        if (fs::exists(st) && !fs::is_regular_file(st))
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
    bool emptied = true;
    for (const char* f : kMadeFiles) {
        const std::string name = f;
        emptied = removeMadeFile(root, name) && emptied;
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".db") == 0)
            for (const char* side : kDatabaseSideFiles) emptied = removeMadeFile(root, name + side) && emptied;
    }
    for (const char* d : kMadeFolders)
        if (throughFolders(root, d) && fs::is_directory(fs::symlink_status(root / d, ec)) && fs::is_empty(root / d, ec))
            fs::remove(root / d, ec);
    if (!emptied || ::chdir(path.c_str()) != 0) {
        ::close(fd);
        return fail("cannot be cleared or entered");
    }
    lock_ = fd;
    path_ = fs::current_path(ec).string();
    return true;
}
