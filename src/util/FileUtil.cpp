#include "util/FileUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "util/Debug.h"
#include "util/StringUtil.h"
#include "util/internal/ExportDir.h"
#include "util/internal/ListingProbe.h"
#include "util/internal/RemoveProbe.h"

namespace zel {
namespace util {

namespace {

void lastError(const char* text) { DEBUG::setLastErrorString(text); }

std::string join(const std::string& dir, const std::string& name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;  // "./" and "/"
    return dir + "/" + name;
}

// One trailing "/" off a directory path longer than two characters.
std::string trimDir(std::string dir) {
    if (dir.size() > 2 && dir.back() == '/') dir.pop_back();
    return dir;
}

// The entry names of a directory, "." and ".." left out. Read completely
// before the caller acts on them, so deleting or creating entries during a
// walk cannot make the listing skip or repeat one. Closes `d`.
void readNames(DIR* d, std::vector<std::string>& names) {
    while (struct dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        names.push_back(name);
    }
    closedir(d);
}

// The names of the directory at `dir`, or of the open directory `dirFd`.
bool listDir(const std::string& dir, std::vector<std::string>& names) {
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    readNames(d, names);
    return true;
}

bool listDirAt(int dirFd, std::vector<std::string>& names) {
    // A descriptor of its own: closedir closes it.
    const int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return false;
    }
    readNames(d, names);
    return true;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

enum class CopyResult { Ok, SourceOpen, DestOpen, Io };

CopyResult copyBytes(const std::string& source, const std::string& dest) {
    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return CopyResult::SourceOpen;
    struct stat src {}, dst {};
    if (fstat(in, &src) == 0 && stat(dest.c_str(), &dst) == 0 && src.st_dev == dst.st_dev &&
        src.st_ino == dst.st_ino) {
        close(in);
        return CopyResult::Ok;  // the file onto itself: already a copy
    }
    int out = open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        close(in);
        return CopyResult::DestOpen;
    }
    bool ok = true;
    char buf[65536];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (!writeAll(out, buf, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    close(in);
    if (close(out) != 0) ok = false;
    return ok ? CopyResult::Ok : CopyResult::Io;
}

// Test seam: runs between reading an entry's name and examining it.
void (*g_betweenReadAndStat)(const std::string& path) = nullptr;

bool walkList(const std::string& dir, std::vector<KV_Str_Str>& list, bool recurse) {
    const std::string path = trimDir(dir);
    DIR* d = opendir(path.c_str());
    if (!d) return false;
    bool ok = true;
    while (struct dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string child = join(path, name);
        if (g_betweenReadAndStat) g_betweenReadAndStat(child);
        struct stat st {};
        if (lstat(child.c_str(), &st) != 0) {
            // Removed since the directory was read: no longer an entry.
            if (errno == ENOENT) continue;
            ok = false;
            break;
        }
        list.push_back(KV_Str_Str{name, path});
        if (recurse && S_ISDIR(st.st_mode) && !walkList(child, list, true)) {
            ok = false;
            break;
        }
    }
    closedir(d);
    return ok;
}

// Test seam: runs when removePath is called, before it looks at the path.
void (*g_beforeRemove)(const std::string& path) = nullptr;

// Empties the open directory `dirFd` (on device `dev`). Every entry is
// reached from its folder's descriptor and nothing but directories is
// opened, those without following a link: other entries, links included,
// are unlinked as they are, and a link swapped in for a folder while the
// walk runs is never entered. A directory on another file system (a mount
// point) is not entered.
bool emptyTreeAt(int dirFd, dev_t dev) {
    std::vector<std::string> names;
    if (!listDirAt(dirFd, names)) return false;
    for (const std::string& name : names) {
        struct stat st {};
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        if (!S_ISDIR(st.st_mode)) {
            if (unlinkat(dirFd, name.c_str(), 0) != 0) {
                lastError("unknown error.");
                return false;
            }
            continue;
        }
        const int child = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat opened {};
        if (child < 0 || fstat(child, &opened) != 0 || opened.st_dev != dev) {
            if (child >= 0) close(child);
            lastError("unknown error.");
            return false;
        }
        const bool emptied = emptyTreeAt(child, dev);
        close(child);
        if (!emptied) return false;
        if (unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) {
            lastError("unknown error.");
            return false;
        }
    }
    return true;
}

}  // namespace

namespace internal {
void setListingProbe(void (*probe)(const std::string& path)) { g_betweenReadAndStat = probe; }
void setRemoveProbe(void (*probe)(const std::string& path)) { g_beforeRemove = probe; }
}  // namespace internal

bool FileUtil::fileExists(std::string path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    const bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    close(fd);
    return ok;
}

bool FileUtil::pathExists(std::string path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int FileUtil::isPathOrFile(std::string path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return -1;
    if (S_ISREG(st.st_mode)) return 0;
    if (S_ISDIR(st.st_mode)) return 1;
    return 2;
}

int FileUtil::getPathSpace(std::string path, float& totalMiB, float& freeMiB) {
    totalMiB = 0;
    freeMiB = 0;
    struct statvfs vfs {};
    if (statvfs(path.c_str(), &vfs) != 0) return 1;
    const double unit = static_cast<double>(vfs.f_frsize);
    totalMiB = static_cast<float>(static_cast<double>(vfs.f_blocks) * unit / 1048576.0);
    freeMiB = static_cast<float>(static_cast<double>(vfs.f_bavail) * unit / 1048576.0);
    return 0;
}

std::string FileUtil::getExportDir(std::string) {
    std::string dir;
    return internal::exportDirSet(dir) ? dir : "./data/";
}

bool FileUtil::createPath(std::string path) {
    if (mkdir(path.c_str(), 0777) != 0) {
        lastError("create path fail.");
        return false;
    }
    return true;
}

bool FileUtil::createTxtFile(std::string path, std::string text, int mode) {
    if (mode != 0 && mode != 1) {
        lastError("the param mode can be 0 or 1.");
        return false;
    }
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == 0 ? O_TRUNC : O_APPEND);
    int fd = open(path.c_str(), flags, 0666);
    if (fd < 0) {
        lastError("file open fail.");
        return false;
    }
    bool ok = writeAll(fd, text.data(), text.size());
    if (close(fd) != 0) ok = false;
    if (!ok) {
        lastError("file open fail.");
        return false;
    }
    return true;
}

bool FileUtil::copyFile(std::string source, std::string destDir) {
    if (!fileExists(source) || !pathExists(destDir)) return false;
    const size_t slash = source.rfind('/');
    const std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
    return copyBytes(source, destDir + "/" + name) == CopyResult::Ok;
}

bool FileUtil::copyFile2(std::string source, std::string destFile) {
    if (!fileExists(source)) {
        lastError("source file not exists.");
        return false;
    }
    switch (copyBytes(source, destFile)) {
        case CopyResult::Ok:
            return true;
        case CopyResult::SourceOpen:
            lastError("source file open fail.");
            return false;
        case CopyResult::DestOpen:
            lastError("dest file open fail.");
            return false;
        case CopyResult::Io:
            break;
    }
    lastError("dest file write fail.");
    return false;
}

bool FileUtil::copyPath(std::string sourceDir, std::string destDir) {
    std::vector<std::string> names;
    if (!listDir(sourceDir, names)) return false;
    for (const std::string& name : names) {
        const std::string src = sourceDir + "/" + name;
        const std::string dst = destDir + "/" + name;
        struct stat st {};
        if (lstat(src.c_str(), &st) != 0) return false;
        if (S_ISDIR(st.st_mode)) {
            if (!pathExists(dst) && !createPath(dst)) return false;
            if (!copyPath(src, dst)) return false;
        } else if (!copyFile(src, destDir)) {
            return false;
        }
    }
    return true;
}

bool FileUtil::removeFile(std::string path) {
    if (!fileExists(path)) {
        lastError("file not exists");
        return false;
    }
    if (unlink(path.c_str()) != 0) {
        lastError("unknown error.");
        return false;
    }
    return true;
}

void FileUtil::removeFiles(std::string dir, std::string pattern) {
    std::vector<std::string> names;
    if (!listDir(dir, names)) return;
    for (const std::string& name : names) {
        if (!StringUtil::match(pattern, name)) continue;
        if (std::remove((dir + "/" + name).c_str()) == 0) ZLOG(1, "deleted file: %s", name.c_str());
    }
}

bool FileUtil::removePath(std::string dir) {
    if (g_beforeRemove) g_beforeRemove(dir);
    // The last component is looked at and removed from its folder's
    // descriptor, itself, never what a link there points to (a trailing "/"
    // would make the system follow it).
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir.empty()) return false;
    const size_t slash = dir.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
    const std::string name = slash == std::string::npos ? dir : dir.substr(slash + 1);
    // "a/.." names "." itself, and "." the folder it is in: removing either
    // would empty a folder the caller never named (rm -r refuses them too).
    if (name == "." || name == "..") {
        ZLOG(2, "removePath: \"%s\" ends in \".\" or \"..\"; nothing removed", dir.c_str());
        return false;
    }
    const int parentFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) return false;
    bool ok = false;
    struct stat st {};
    if (fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // Missing: nothing removed.
    } else if (S_ISLNK(st.st_mode)) {
        ok = unlinkat(parentFd, name.c_str(), 0) == 0;
        if (!ok) lastError("unknown error.");
    } else if (S_ISDIR(st.st_mode)) {
        // Opened without following: a link swapped in since the look above
        // fails here instead of being entered.
        const int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat opened {};
        if (fd >= 0 && fstat(fd, &opened) == 0) ok = emptyTreeAt(fd, opened.st_dev);
        if (fd >= 0) close(fd);
        ok = ok && unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
    }
    close(parentFd);
    return ok;
}

bool FileUtil::clearPath(std::string dir) { return removePath(dir) && createPath(dir); }

bool FileUtil::readTxtFile(std::string path, std::string& text) {
    if (!fileExists(path)) {
        lastError("file not exists.");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        lastError("file open fail.");
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        text += line;
        text += '\n';
    }
    if (in.bad()) {
        lastError("file open fail.");
        return false;
    }
    if (!text.empty()) text.pop_back();
    return true;
}

bool FileUtil::getPathFile(std::string dir, std::vector<KV_Str_Str>& list) {
    return walkList(dir, list, false);
}

bool FileUtil::getPathContent(std::string dir, std::vector<KV_Str_Str>& list) {
    return walkList(dir, list, true);
}

}  // namespace util
}  // namespace zel
