#pragma once
// The part of a sampling task that its threads share with it and that may
// outlive it: the two mutexes handed out to readers.
#include <mutex>

namespace zel {
namespace op {
namespace internal {

struct SampleTaskState {
    std::mutex live;  // guards the live table's rows
    std::mutex nav;   // held for a whole save
};

}  // namespace internal
}  // namespace op
}  // namespace zel
