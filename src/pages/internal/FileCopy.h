#pragma once
// One file copied on a thread of its own, for the file manager page. The
// source must be a regular file; it is opened without following a link and
// without waiting for a writer (a FIFO put in its place is refused, not
// waited on). The target is written under a temporary name in its folder,
// synced and renamed into place, so it is either the old file or the whole
// copy; a target that exists and is not a regular file (a link, a FIFO) is
// refused and left alone, and one that becomes a link after that check is
// replaced, never written through. A source that changes while it is copied (cut,
// grown or rewritten: its size or change time differs at the end, or the
// bytes read do not make its size) fails the copy. The holes of a sparse
// source stay holes in the copy: only its data is read and written.
//
//   auto copy = std::make_unique<FileCopy>(src, dst);
//   copy->start(page->eventLooper(), zelOwnerOf(page), [page](bool ok) { ... });
//   copy->cancel();  // stops at the next block; the outcome (false) still comes
//   copy.reset();  // stops at the next block and joins; nothing delivered after
//
// The outcome reaches `looper` as a task owned by `owner`: whoever owns the
// task is destroyed on that looper's thread after the copy object, and the
// task is purged with it.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zel {
class ZelLooper;
namespace pages {
namespace internal {

class FileCopy {
public:
    // Bytes read and written at a time; the copy is stopped between two.
    static constexpr size_t kBlockSize = 64 * 1024;

    FileCopy(std::string source, std::string target);
    // stop().
    ~FileCopy();
    FileCopy(const FileCopy&) = delete;
    FileCopy& operator=(const FileCopy&) = delete;

    // Starts the thread once; false when it was started before.
    bool start(ZelLooper* looper, void* owner, std::function<void(bool ok)> done);
    // Asks the copy to stop at the next block without waiting for it: the
    // outcome is still delivered, false unless the copy had already been
    // put in place, after the temporary file is gone.
    void cancel();
    // Asks the copy to stop at the next block, waits for the thread (about
    // 2 s at most; past that an error line, and the thread ends on its own
    // with nothing delivered) and leaves no temporary file. Afterwards the
    // outcome is never delivered. Idempotent.
    void stop();

    // The whole copy on the calling thread; false (the target untouched, no
    // temporary file left) when the source is not a regular file, the
    // target exists and is not one, the source changed during the copy,
    // anything fails, or `stopRequested` was set between two blocks.
    static bool copy(const std::string& source, const std::string& target, const std::atomic<bool>& stopRequested);

    // Test seam: runs on the copying thread after each block written, with
    // the stop flag, so a test can hold a copy between two blocks.
    static void setBlockHook(std::function<void(const std::atomic<bool>& stopRequested)> hook);
    // Test seam: runs on the copying thread once the target was checked and
    // before anything is opened there, so a test can change the target in
    // between.
    static void setTargetCheckedHook(std::function<void(const std::string& target)> hook);

private:
    struct State;
    std::string source_;
    std::string target_;
    std::shared_ptr<State> state_;
    std::thread thread_;
    bool started_ = false;
};

}  // namespace internal
}  // namespace pages
}  // namespace zel
