#pragma once
// The triggered sampling task: takes a row on an edge of its trigger
// variable (TRIMODE 0 rising, 1 falling, 2 both; none while paused), and may
// write the trigger back (INVERT). A saver thread of its own saves every 60 s,
// and at once when 4000 rows are unsaved.
#include <mutex>

#include "op/DSTaskBaseHandler.h"

namespace zel {
namespace op {

class DSTaskTriHandler : public DSTaskBaseHandler {
public:
    explicit DSTaskTriHandler(IRuntime* runtime);
    ~DSTaskTriHandler() override;

    void start(int delayS) override;
    // Slot of the trigger variable's change signal.
    void onDataChanged(ZelObject* sender, IVariable* var);

    // Serialises the row taking of every triggered task.
    static std::mutex mtxTrigger;
};

}  // namespace op
}  // namespace zel
