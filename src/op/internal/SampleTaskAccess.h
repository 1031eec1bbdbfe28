#pragma once
// Reaches into a sampling task where the sampling code and its tests need
// more than the public operations: taking a row at a chosen time, the row
// counter, the state.
#include <cstdint>
#include <string>

#include "op/DSTaskBaseHandler.h"

namespace zel {
namespace op {
namespace internal {

struct SampleTaskAccess {
    static void takeRow(DSTaskBaseHandler& task, uint64_t stime, const std::string& tvar = std::string(),
                        const std::string& tval = std::string()) {
        task.takeRow(stime, tvar, tval);
    }
    static uint32_t& rowCounter(DSTaskBaseHandler& task) { return task.rowCnt_; }
    static void setState(DSTaskBaseHandler& task, uint8_t state) { task.state_.store(state); }
};

}  // namespace internal
}  // namespace op
}  // namespace zel
