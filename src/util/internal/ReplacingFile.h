#pragma once
// A file that replaces another only once it is complete: it is written under
// a temporary name in the same folder, synced, and renamed over the target,
// so a reader, a full disk or a killed process finds the previous file or
// the new one, never part of one. A target that is a symbolic link stays
// one: the file it names at last (through every link, a relative one read
// from its own folder) is the file replaced, its temporary beside it. A
// target that exists and is not a regular file (a device such as
// /dev/full, a FIFO, a folder), or a link to one, is written in place as
// before: renaming over it would replace the node itself; it is opened
// without waiting (a FIFO nobody reads is refused, not waited on). With
// Existing::Replace the name itself is replaced like a file, whatever node
// it is.
//
// Each object writes under a name of its own, so two writers of one target
// never share a temporary file: the last to commit wins, whole. The
// temporary name fits NAME_MAX whatever the target's name
// (".NAME.PID-N.tmp"). The writer holds a lock on its temporary until it is
// renamed into place: a replacement first removes the temporaries of its
// target that no writer holds any more (killed in mid-write), never those of
// a writer that still runs, in whatever process namespace it runs. On a
// file system without locks, it removes one whose writer is no process
// here and that has not changed for a minute, or one unchanged for a day.
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace zel {
namespace util {
namespace internal {

// Writing a special target in place is right for exports and snapshots,
// which go where the user points them. The settings files shared with the
// board library and the system service take the opposite rule (IniFileUtil):
// they refuse a link, because one there would make privileged programs read,
// or the panel overwrite, a file that was never a setting; and they ask for
// Existing::Replace, so that a link put in place after their check is
// replaced rather than written through.
class ReplacingFile {
public:
    // What becomes of a target that exists and is not a regular file.
    enum class Existing { WriteInPlace, Replace };

    // Creates the temporary file with `mode` (less the umask), or opens the
    // target in place. isOpen() tells whether that worked (errno kept; ELOOP
    // for a loop of links).
    explicit ReplacingFile(const std::string& path, mode_t mode = 0666,
                           Existing existing = Existing::WriteInPlace);
    // Removes the temporary file unless commit() renamed it.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Buffered; false from the first failed write on (errno kept).
    bool write(const char* data, std::size_t size);
    bool write(const std::string& text) { return write(text.data(), text.size()); }
    // Moves the write position on to `offset`, past what is written: the
    // bytes between read as zeros, and take no room where the file system
    // keeps holes. The file is at least `offset` long once committed. False
    // (errno kept) when the file cannot seek; it then counts as failed.
    bool skipTo(off_t offset);
    bool good() const { return isOpen() && !failed_; }
    // Gives the new file exactly `mode`, whatever the umask. False (errno
    // kept) when that failed; the file then counts as failed.
    bool setMode(mode_t mode);
    // Writes what is buffered, syncs, closes and renames into place. False
    // (errno kept) when any step or an earlier write failed; the temporary
    // file is gone then and the target is as it was.
    bool commit();

private:
    bool flush();
    void discard();

    std::string path_;
    std::string tmp_;  // empty when writing in place
    int fd_ = -1;
    bool failed_ = false;
    bool skipped_ = false;  // skipTo was used: the file may end in a hole
    std::string buf_;
};

}  // namespace internal
}  // namespace util
}  // namespace zel
