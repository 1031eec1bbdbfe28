// test-labels: threads
// Nothing logged is lost when the runtime goes: its flush joins the writer
// and writes the queue, and entries made afterwards (pages closing) are
// written at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "base/AppRuntime.h"
#include "base/AppTestSupport.h"
#include "op/OpLogMgr.h"
#include "op/internal/OpLogAccess.h"
#include "op/kit/OpKit.h"
#include "support/TestSupport.h"

namespace {

TEST(OpLogShutdown, QueuedEntriesAreWrittenAndLaterOnesAtOnce) {
    zel_test::runInChild([] {
        zel_test::TempCwd cwd;
        ::mkdir("data", 0755);
        zel::IRuntime* rt = zel::getRuntime();
        CHILD_CHECK(rt != nullptr);
        if (!rt) return;
        zel::op::OpLogMgr* log = zel::op::OpLogMgr::getInstance(rt);
        // Entry 3 holds a zero byte: it is stored up to it and holds up
        // nothing.
        for (int i = 1; i <= 5; ++i)
            log->add("page", "sw" + std::to_string(i), "switch", "v",
                     "entry " + std::to_string(i) + (i == 3 ? std::string("\0 -> tail", 9) : std::string()));
        CHILD_CHECK_EQ(zel::op::internal::OpLogAccess::queued(*log), 5u);

        delete static_cast<zel::AppRuntime*>(rt);

        CHILD_CHECK(zel::op::internal::OpLogAccess::writerJoined(*log));
        CHILD_CHECK_EQ(zel::op::internal::OpLogAccess::queued(*log), 0u);
        CHILD_CHECK_EQ(zel_test::sqlite3("./data/operationlog.db", "SELECT group_concat(INFORMATION, '/') FROM S_OPLOG"),
                       std::string("entry 1/entry 2/entry 3/entry 4/entry 5\n"));
        log->add("page", "sw6", "switch", "v", "while the pages close");
        CHILD_CHECK_EQ(zel_test::sqlite3("./data/operationlog.db", "SELECT INFORMATION FROM S_OPLOG WHERE LID = 6"),
                       std::string("while the pages close\n"));
    });
}

}  // namespace
