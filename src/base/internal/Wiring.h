#pragma once
// Where the core finds its process-wide managers. Each manager has one slot;
// until the component that builds the real manager installs it, the slot
// answers a stand-in that does nothing and returns null, 0 or an empty text.
// This keeps the low layers (variables, strings) free of a dependency on the
// runtime while letting tests install fakes.
//
// Adding a manager: declare a WiringSlot<IThatManager> in Wiring.cpp with a
// stand-in, and a getter/installer pair here.
#include <atomic>

namespace zel {

class IVarManager;

namespace base {
namespace internal {

// One installed object, read and swapped atomically, so installing while
// other threads look the manager up is safe. The slot owns nothing.
template <class I>
class WiringSlot {
public:
    constexpr WiringSlot() = default;
    WiringSlot(const WiringSlot&) = delete;
    WiringSlot& operator=(const WiringSlot&) = delete;

    I* get(I* fallback) const {
        I* p = installed_.load(std::memory_order_acquire);
        return p ? p : fallback;
    }
    // Returns the object installed before (null when there was none).
    I* install(I* object) { return installed_.exchange(object, std::memory_order_acq_rel); }

private:
    std::atomic<I*> installed_{nullptr};
};

class Wiring {
public:
    // Never null: the installed variable manager or the stand-in.
    static IVarManager* varManager();
    // Installs `manager` (null restores the stand-in) and returns the one
    // installed before, null when none was. The caller keeps ownership and
    // uninstalls before deleting it.
    static IVarManager* installVarManager(IVarManager* manager);
};

}  // namespace internal
}  // namespace base
}  // namespace zel
