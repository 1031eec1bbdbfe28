// test-labels: threads
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/ZelLooper.h"
#include "core/ZelObject.h"
#include "type/TTable.h"
#include "type/internal/TableCsv.h"
#include "type/internal/TableFill.h"

using namespace zel;
using zel::data::TTable;
using zel::data::internal::parseCsv;
using zel::data::internal::TableFill;

namespace {

class Recv : public ZelObject {
public:
    void onChange(ZelObject*, IVariable*) { ++count; }
    int count = 0;
};

std::vector<std::string> rowOf(int i, int cols) {
    std::vector<std::string> row;
    for (int c = 0; c < cols; ++c) row.push_back(std::to_string(i) + (c % 2 ? ",x" : "\"y\""));
    return row;
}

}  // namespace

// A worker replaces the content in every way a reload does while this thread
// reads it. Every text the reader gets is a table whose rows all have one
// cell per column: no torn rows, no crash.
TEST(TableThreads, ReloadWhileReading) {
    TTable shared("shared", "k", "l");
    TTable scratch("scratch", "", "");
    Recv recv;
    ASSERT_TRUE(shared.changed.connect(&recv, &Recv::onChange));
    std::atomic<bool> done{false};

    std::thread writer([&] {
        for (int i = 0; i < 300; ++i) {
            const int cols = 1 + i % 4;
            std::vector<std::string> names;
            for (int c = 0; c < cols; ++c) names.push_back("c" + std::to_string(c));
            switch (i % 3) {
            case 0: {
                TableFill fill(shared, names);
                for (int r = 0; r < i % 20; ++r) fill.addRow(rowOf(r, cols));
                break;
            }
            case 1: {
                {
                    TableFill fill(scratch, names);
                    for (int r = 0; r < i % 20; ++r) fill.addRow(rowOf(r, cols));
                }
                shared.swapContent(scratch);
                break;
            }
            default:
                shared.set(scratch.toStr(0));
                break;
            }
        }
        done = true;
    });

    // At least one read, even when the writer is through before this thread
    // gets the processor.
    long reads = 0;
    do {
        const int n = shared.size();
        for (int r = 0; r < n; ++r) {
            shared.getValue(r, 0);
            shared.getValue(r, "c1");
            int v = 0;
            shared.getValue(r, 2, v);
        }
        shared.setSelectedIndex(n - 1, nullptr);
        int k = 0, l = 0;
        shared.getKeyLabelIndex(k, l);
        std::vector<std::vector<std::string>> records;
        std::string error;
        ASSERT_TRUE(parseCsv(shared.toStr(0), records, error)) << error;
        for (std::size_t i = 1; i < records.size(); ++i) ASSERT_EQ(records[i].size(), records[0].size());
        ++reads;
    } while (!done);
    writer.join();
    ZelLooper::currentLooper()->exec(0);
    EXPECT_GT(reads, 0);
    EXPECT_GT(recv.count, 0);
}
