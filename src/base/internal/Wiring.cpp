#include "base/internal/Wiring.h"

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

// Constant-initialised, so it is usable before any dynamic initialiser runs.
WiringSlot<IVarManager> g_varManager;

IVarManager* nullVarManager() {
    // Never freed: threads may still look the manager up while the process exits.
    static IVarManager* const stand_in = new NullVarManager();
    return stand_in;
}

}  // namespace

IVarManager* Wiring::varManager() { return g_varManager.get(nullVarManager()); }

IVarManager* Wiring::installVarManager(IVarManager* manager) { return g_varManager.install(manager); }

}  // namespace internal
}  // namespace base
}  // namespace zel
