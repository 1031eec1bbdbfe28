#pragma once
// Reaches into a sampling task where the sampling code and its tests need
// more than the public operations: taking a row at a chosen time, the row
// counter, the state, the state its threads share.
#include <cstdint>
#include <memory>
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
    static std::shared_ptr<SampleTaskState> sharedState(const DSTaskBaseHandler& task) { return task.sharedPtr(); }
    static void setState(DSTaskBaseHandler& task, uint8_t state) { task.state_.store(state); }
};

}  // namespace internal
}  // namespace op
}  // namespace zel
