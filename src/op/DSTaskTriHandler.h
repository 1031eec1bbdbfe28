#pragma once
// The triggered sampling task: takes a row on an edge of its trigger
// variable (TRIMODE 0 rising, 1 falling, 2 both; none while paused), and may
// write the trigger back (INVERT). Each change is captured when it happens
// and its row carries the value and time of that change. A saver thread of its own saves every 60 s,
// and at once when 4000 rows are unsaved.
#include <cstdint>
#include <mutex>
#include <string>

#include "op/DSTaskBaseHandler.h"

namespace zel {
namespace op {

class DSTaskTriHandler : public DSTaskBaseHandler {
public:
    explicit DSTaskTriHandler(IRuntime* runtime);
    ~DSTaskTriHandler() override;

    void start(int delayS) override;
    // Evaluates the trigger variable's current value now, on the task's
    // thread, as a change of it.
    void onDataChanged(ZelObject* sender, IVariable* var);

    // Serialises the row taking of every triggered task.
    static std::mutex mtxTrigger;

private:
    // Direct slot of the trigger variable, on the writing thread: takes the
    // value and the time when it changes and queues their evaluation to the
    // task's thread, so a pulse shorter than that thread's turn still makes
    // its edges.
    void captureChange(ZelObject* sender, IVariable* var);
    // One change of the trigger to `text` at `at` (ms since 1970), against
    // the value of the change before it.
    void evaluate(ZelObject* sender, const std::string& text, uint64_t at);
};

}  // namespace op
}  // namespace zel
