#include "PlantWorkFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Marks a folder the demo made; its lock keeps two demos apart.
const char kMarker[] = ".zel-demo-work";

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
    const int fd = ::open(marker.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return fail(std::string("cannot be used (") + std::strerror(errno) + ")");
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return fail("another demo is using it");
    }
    // A fresh start: what an earlier run left is gone.
    std::vector<fs::path> old;
    for (const fs::directory_entry& e : fs::directory_iterator(path, ec))
        if (e.path().filename() != kMarker) old.push_back(e.path());
    bool emptied = !ec;
    for (const fs::path& p : old) {
        fs::remove_all(p, ec);
        emptied = emptied && !ec;
    }
    if (!emptied || ::chdir(path.c_str()) != 0) {
        ::close(fd);
        return fail("cannot be emptied or entered");
    }
    lock_ = fd;
    path_ = fs::current_path(ec).string();
    return true;
}
