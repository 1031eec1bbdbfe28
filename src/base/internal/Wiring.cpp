#include "base/internal/Wiring.h"

#include <cstdint>

#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "util/Debug.h"

namespace zel {
namespace base {
namespace internal {

namespace {

// Answers every request as if no variable existed.
class NullVarManager final : public IVarManager {
public:
    IVariable* add(const std::string&, uint8_t, const std::string&) override { return nullptr; }
    int reg(IVariable*) override { return 0; }
    IVariable* get(const std::string&) override { return nullptr; }
    int remove(const std::string&) override { return 0; }
    int clearAll() override { return 0; }
    int saveAll() override { return 0; }
    int getFloat(const std::string&, float&, bool) override { return 0; }
    int getInt(const std::string&, int&, bool) override { return 0; }
    int getLong(const std::string&, long long&, bool) override { return 0; }
    int getChar(const std::string&, std::string&, bool) override { return 0; }
    int getTrcp(const std::string&, int, int, std::string&) override { return 0; }
    int setFloat(const std::string&, float, bool) override { return 0; }
    int setInt(const std::string&, int, bool) override { return 0; }
    int setLong(const std::string&, long long, bool) override { return 0; }
    int setChar(const std::string&, const std::string&, bool) override { return 0; }
    int setTrcp(const std::string&, int, int, const std::string&) override { return 0; }
    int connectVar(const std::string&, const std::string&, bool) override { return 0; }
    IVariable* get2(const std::string&) override { return nullptr; }
    IVariable* operator[](const std::string&) override { return nullptr; }
    IVariable* offset(IVariable&, int) override { return nullptr; }
    void onTriHandler(IVariable* variable, uint16_t kind, ZelObject*, LvEventHandler) override {
        // A handler silently never called would be hard to track down.
        ZLOG(2, "no variable manager: trigger %u on [%s] not registered", static_cast<unsigned>(kind),
             variable ? variable->getName().c_str() : "");
    }
};

// Constant-initialised, so they are usable before any dynamic initialiser runs.
WiringSlot<IVarManager> g_varManager;
WiringSlot<IRecipeFactory> g_recipeFactory;
WiringSlot<IPagedViewFactory> g_pagedViewFactory;

IVarManager* nullVarManager() {
    // Never freed: threads may still look the manager up while the process exits.
    static IVarManager* const stand_in = new NullVarManager();
    return stand_in;
}

}  // namespace

namespace {
// Width in the low 32 bits, height in the high 32: one atomic word, so a
// reader never sees the width of one size with the height of another.
std::atomic<uint64_t> g_screenSize{(uint64_t(480) << 32) | 800u};
}  // namespace

void Wiring::screenSize(int& width, int& height) {
    uint64_t v = g_screenSize.load(std::memory_order_acquire);
    width = static_cast<int>(static_cast<uint32_t>(v));
    height = static_cast<int>(static_cast<uint32_t>(v >> 32));
}

void Wiring::setScreenSize(int width, int height) {
    g_screenSize.store((uint64_t(static_cast<uint32_t>(height)) << 32) | static_cast<uint32_t>(width),
                       std::memory_order_release);
}

IVarManager* Wiring::varManager() { return g_varManager.get(nullVarManager()); }

IVarManager* Wiring::installVarManager(IVarManager* manager) { return g_varManager.install(manager); }

bool Wiring::uninstallVarManager(IVarManager* manager) { return g_varManager.uninstall(manager); }

IRecipeFactory* Wiring::recipeFactory() { return g_recipeFactory.get(nullptr); }

IRecipeFactory* Wiring::installRecipeFactory(IRecipeFactory* factory) { return g_recipeFactory.install(factory); }

IPagedViewFactory* Wiring::pagedViewFactory() { return g_pagedViewFactory.get(nullptr); }

IPagedViewFactory* Wiring::installPagedViewFactory(IPagedViewFactory* factory) {
    return g_pagedViewFactory.install(factory);
}

namespace {
std::atomic<Wiring::EvdevInputHandler> g_evdevInput{nullptr};
}  // namespace

void Wiring::notifyEvdevInput(bool flag) {
    EvdevInputHandler h = g_evdevInput.load(std::memory_order_acquire);
    if (h) h(flag);
}

Wiring::EvdevInputHandler Wiring::installEvdevInputHandler(EvdevInputHandler handler) {
    return g_evdevInput.exchange(handler, std::memory_order_acq_rel);
}

}  // namespace internal
}  // namespace base
}  // namespace zel
