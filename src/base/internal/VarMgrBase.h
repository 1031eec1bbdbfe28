#pragma once
// The registry of all named variables: the system variables, the project's
// internal, device and table variables. It makes variables from a type code
// and a settings JSON text, finds them by name (unknown names answer the
// untyped "$null", never null), gives typed access with an optional
// synchronous path through a device's protocol driver, mirrors variables
// into each other and saves the savable ones to S_CFG.
//
// The registry owns the variables registered with it (add or reg) and
// deletes them in remove, clearAll and its destructor. Its constructor
// installs it as the process's variable manager.
//
// Locking: one mutex guards the registration order and the name index. It is
// never held while a variable's signal is connected or disconnected, while a
// variable or trigger is destroyed, while a factory makes a variable, or
// while a database is used, so code that looks variables up from inside
// those (a recipe reading its variables, a directly connected slot, a thread
// holding a database connection's lock) cannot deadlock with the registry.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/AnyMessage.h"
#include "core/ZelSignal.h"

#include "base/IVarManager.h"

namespace zel {

class IRuntime;
class IVariable;
class UARTDriverBase;
class VarTriHelper;

class VarMgrBase : public IVarManager {
public:
    // Indices are 16-bit.
    static constexpr size_t kMaxVariables = 65536;

    // Creates and registers the system variables ("$null" among them), then
    // becomes the installed variable manager and getInstance(). `runtime`
    // gives the device manager for device variables and direct access.
    explicit VarMgrBase(IRuntime* runtime);
    // Deletes the triggers and variables, and uninstalls itself.
    ~VarMgrBase() override;

    // The last manager constructed (null once it is destroyed).
    static VarMgrBase* getInstance();

    // Type codes: 0 TInt, 1 TFloat, 2 TVchar, 3 TLong, 4 recipe (through the
    // installed recipe factory), 5 TTable, 6 paged view (through the installed
    // factory), 10 11 14 16 17 18 19 DInt, 12 DFloat, 13 DVchar, 15 DLong.
    // Settings keys: key, label (tables), tblName, fields (paged view), dvc
    // (the device of a device variable), s ("1" or true: savable), i (initial value,
    // applied without notification, so a device variable ignores it).
    // A name already registered: that variable, with a WARN. An empty name,
    // another code, an unknown device, no factory or a full registry: null,
    // with a WARN.
    IVariable* add(const std::string& name, uint8_t type, const std::string& settings) override;
    // Takes ownership; 0 (nothing changed) for null, a taken name or a full
    // registry.
    int reg(IVariable* variable) override;
    IVariable* get(const std::string& name) override;
    IVariable* get2(const std::string& name) override;
    IVariable* operator[](const std::string& name) override;
    // Deletes the variable's triggers, undoes its connectVar links in both
    // directions, drops its change deliveries still queued (they name it)
    // and then deletes the variable; later variables move down one place. 0
    // for an unknown name, for "$null", and for a device variable its device
    // still lists (the device's driver would keep using it). Other
    // connections (widgets) must be undone by the caller first.
    int remove(const std::string& name) override;
    // Deletes every trigger and registered variable; afterwards lookups still
    // answer "$null". Meant to precede the manager's destruction.
    int clearAll() override;
    // Writes name and value of every savable variable to S_CFG in one
    // transaction, as bound parameters: floats in their round-trip text, a
    // text up to its first zero byte. 1 when saved or nothing is savable (no
    // database is opened then); 0, with an ERR line, when the default
    // database cannot be opened or written (nothing is saved then).
    int saveAll() override;

    // Local access (direct false, or a variable that is no device variable):
    // the variable's text converted with the safe parsers (`value` untouched
    // and 0 when it does not parse), or set() with the value as text.
    // Direct access on a device variable goes through its device's protocol
    // driver on the calling thread: a read refreshes the variable and then
    // converts it; a write hands the driver a write copy carrying the value
    // (16-bit BCD for sub-type 18, 32-bit for 19) and leaves the variable as
    // it is. A direct write applies only to device variables of its own kind.
    // All of them return 0 for an unknown name, for a value a device integer
    // refuses (its register cannot hold it: nothing written), and direct
    // access 0 when the device has no driver, the driver cannot do direct I/O
    // or it failed.
    int getFloat(const std::string& name, float& value, bool direct) override;
    int getInt(const std::string& name, int& value, bool direct) override;
    int getLong(const std::string& name, long long& value, bool direct) override;
    int getChar(const std::string& name, std::string& value, bool direct) override;
    int setFloat(const std::string& name, float value, bool direct) override;
    int setInt(const std::string& name, int value, bool direct) override;
    int setLong(const std::string& name, long long value, bool direct) override;
    int setChar(const std::string& name, const std::string& value, bool direct) override;
    // A cell of a table variable as text; 0 for an unknown name, a variable
    // that is no table or a cell that does not exist.
    int getTrcp(const std::string& name, int row, int col, std::string& value) override;
    int setTrcp(const std::string& name, int row, int col, const std::string& value) override;

    // Queued connections of a's change signal to b's setWith2 (and back when
    // `both`); unknown names connect nothing. 0.
    int connectVar(const std::string& a, const std::string& b, bool both) override;
    // "$null" when `variable` is not registered or the place is outside the
    // registry.
    IVariable* offset(IVariable& variable, int n) override;
    // Makes a trigger on the calling thread (the handler runs there) and keeps
    // it until the variable is removed, the receiver is destroyed or
    // offTriHandler takes it back. Refused with a WARN for a variable that
    // is not registered here, or without receiver or handler.
    void onTriHandler(IVariable* variable, uint16_t kind, ZelObject* receiver,
                      LvEventHandler handler) override;
    int offTriHandler(IVariable* variable, ZelObject* receiver, LvEventHandler handler) override;

    // The number of registered variables.
    size_t count();

    // Named signals that carry results to their receivers (a history trend
    // listens on its own name). Looking a name up makes its empty signal;
    // it stays, at the same address, as long as the manager. Any thread.
    using MessageSignal = ZelSignal<std::shared_ptr<AnyMessage>>;
    MessageSignal& messageSignals(const std::string& name);

private:
    // Callers hold mtx_. Null when the name is not registered.
    IVariable* findLocked(const std::string& name) const;
    // Null when the name is not registered (the registry lock is taken).
    IVariable* registered(const std::string& name);
    // The variable of the type code, not yet registered; null when it cannot
    // be made.
    IVariable* make(const std::string& name, uint8_t type, const std::string& settings,
                    const std::string& key, const std::string& label, const std::string& tblName,
                    const std::string& fields, const std::string& dvc);
    // The driver that can read or write `v` at once; null (with a WARN) when
    // there is none.
    UARTDriverBase* directDriver(IVariable* v);
    // Unlists and deletes a trigger whose receiver has been destroyed.
    void dropTrigger(VarTriHelper* trigger);

    // One connectVar connection: from's change signal to to's setWith2.
    struct Link {
        IVariable* from;
        IVariable* to;
    };

    static std::atomic<VarMgrBase*> instance_;

    IRuntime* const runtime_;
    std::mutex mtx_;
    std::vector<IVariable*> vars_;
    std::unordered_map<std::string, uint16_t> index_;
    std::vector<VarTriHelper*> triggers_;
    std::vector<Link> links_;
    // Owned here rather than by the registry, so lookups after clearAll still
    // have something to answer.
    IVariable* const null_;
    // Jobs look names up from their worker threads; a node-based map keeps
    // each signal where it is.
    std::mutex messageMtx_;
    std::map<std::string, MessageSignal> messageSignals_;
};

}  // namespace zel
