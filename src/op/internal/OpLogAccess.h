#pragma once
// Reaches into the operation-log manager where the shutdown and the tests
// need more than its public operations.
#include <cstddef>

namespace zel {
namespace op {

class OpLogMgr;

namespace internal {

struct OpLogAccess {
    // Entries the queue keeps at most (the table's own row cap).
    static constexpr size_t kQueueCap = 10000;

    // The shutdown step: stops and joins the writer, then writes the queue;
    // from then on every entry is written as it is added.
    static void flush(OpLogMgr& m);
    // Stops and joins the writer without writing.
    static void stopWriter(OpLogMgr& m);
    // Stops the writer, empties the queue, and starts a new writer whose
    // cycle begins now; entries are queued again.
    static void restartWriter(OpLogMgr& m);
    static size_t queued(OpLogMgr& m);
    // The writer was stopped and joined.
    static bool writerJoined(OpLogMgr& m);
    // Deletes the cached views (none may be bound).
    static void forgetViews(OpLogMgr& m);
};

}  // namespace internal
}  // namespace op
}  // namespace zel
