/*
 * Keeps the named variables in a list with an index from name to position, and creates, links,
 * reads, writes, saves and removes them. A lookup takes the registry lock just long enough to find
 * the pointer; making, deleting, connecting and saving then run without it, because they can call
 * back into this manager. Work that spans such a gap checks the registry again before it records
 * its result. Direct access goes past the stored value to the device's driver, while other reads
 * and writes use the variable itself. Triggers and mirror links are listed here too, so that they
 * can be undone before their variable is deleted.
 */
#include "base/internal/VarMgrBase.h"

#include <algorithm>
#include <cstdio>
#include <list>
#include <memory>
#include <utility>

#include "base/Constants.h"
#include "base/IDevice.h"
#include "base/IDeviceManager.h"
#include "base/IDvcVariable.h"
#include "base/IRuntime.h"
#include "base/IVariable.h"
#include "base/VarTriHelper.h"
#include "base/internal/SndMsgQueue.h"
#include "base/internal/Wiring.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "dvc/UARTDriverBase.h"
#include "type/DFloat.h"
#include "type/DInt.h"
#include "type/DLong.h"
#include "type/DVchar.h"
#include "type/TFloat.h"
#include "type/TInt.h"
#include "type/TLong.h"
#include "type/TTable.h"
#include "type/TVchar.h"
#include "type/internal/IntegerText.h"
#include "type/internal/TypedWrite.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "util/internal/FloatText.h"

namespace zel {

using base::internal::Wiring;
using util::KVUtil;
using util::StringUtil;
using util::Util;
using util::internal::floatText;

std::atomic<VarMgrBase*> VarMgrBase::instance_{nullptr};

namespace {

// The whole range counts as device types, also numbers that make() has no case of its own for.
bool isDeviceType(uint8_t type) { return type >= 10 && type <= 19; }

// The text a variable is saved as: floats in round-trip form (their display
// form has six digits), a text up to its first zero byte (zero-padded
// device texts; the loaded value could not hold the padding anyway).
std::string savedText(IVariable* v) {
    if (auto* f = dynamic_cast<data::TFloat*>(v)) return floatText(f->get());
    if (auto* f = dynamic_cast<data::DFloat*>(v)) return floatText(f->get());
    std::string text = v->toStr(0);
    // A four-byte text of "12" and two zero bytes is saved as "12".
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return text;
}

// The SndMsg test compares the address of the name, not its characters, so it relies on the table
// entry pointing at that very constant. Types without a case become a plain IVariable.
IVariable* makeSysVar(const constant::SysVar::Entry& e) {
    switch (e.type) {
    case 0:
        return new data::TInt(*e.name);
    case 2:
        if (e.name == &constant::SysVar::SndMsg) return new base::internal::SndMsgVar(*e.name);
        return new data::TVchar(*e.name, std::string());
    case 3:
        return new data::TLong(*e.name);
    default:
        return new IVariable(*e.name);
    }
}

}  // namespace

// ---------------------------------------------------------------- life

VarMgrBase::VarMgrBase(IRuntime* runtime) : runtime_(runtime), null_(new IVariable(constant::SysVar::NullVar)) {
    // The null variable exists already and only takes its place in the list, so asking for it by
    // name and asking for an unknown name give the same object. The size before the push is the
    // new position: 0 for the first entry.
    for (const constant::SysVar::Entry& e : constant::SysVar::all()) {
        IVariable* v = e.name == &constant::SysVar::NullVar ? null_ : makeSysVar(e);
        index_.emplace(v->getName(), static_cast<uint16_t>(vars_.size()));
        vars_.push_back(v);
    }
    get(constant::SysVar::Language)->setSavable(true);
    get(constant::SysVar::VerStamp)->set(constant::SysVar::buildStamp());
    // Published only after the system variables are in, so whoever finds the manager through the
    // instance pointer or Wiring also finds them.
    instance_.store(this);
    Wiring::installVarManager(this);
}

// Unpublished first, then emptied. The exchange clears the instance pointer only while it still
// names this object, so a manager created later stays published. The null variable is deleted last
// because clearAll() leaves it out.
VarMgrBase::~VarMgrBase() {
    Wiring::uninstallVarManager(this);
    VarMgrBase* self = this;
    instance_.compare_exchange_strong(self, nullptr);
    clearAll();
    delete null_;
}

VarMgrBase* VarMgrBase::getInstance() { return instance_.load(); }

// ---------------------------------------------------------------- registry

IVariable* VarMgrBase::findLocked(const std::string& name) const {
    // The caller must hold mtx_, which is not recursive. A miss gives nullptr here, not the null
    // variable.
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : vars_[it->second];
}

// Unlike get(), tells an unknown name apart by returning nullptr, which is how the typed calls
// below come to answer 0 for it.
IVariable* VarMgrBase::registered(const std::string& name) {
    std::lock_guard<std::mutex> lock(mtx_);
    return findLocked(name);
}

size_t VarMgrBase::count() {
    std::lock_guard<std::mutex> lock(mtx_);
    return vars_.size();
}

IVariable* VarMgrBase::make(const std::string& name, uint8_t type, const std::string& settings,
                            const std::string& key, const std::string& label, const std::string& tblName,
                            const std::string& fields, const std::string& dvc) {
    // Types 4 and 6 come from factories and give nullptr while no factory is installed, which
    // add() reports as an invalid variable.
    switch (type) {
    case 0:
        return new data::TInt(name);
    case 1:
        return new data::TFloat(name);
    case 2:
        return new data::TVchar(name, std::string());
    case 3:
        return new data::TLong(name);
    case 4: {
        base::internal::IRecipeFactory* f = Wiring::recipeFactory();
        return f ? f->get(name) : nullptr;
    }
    case 5:
        return new data::TTable(name, key, label);
    case 6: {
        base::internal::IPagedViewFactory* f = Wiring::pagedViewFactory();
        return f ? f->make(name, tblName, key, label, fields) : nullptr;
    }
    default:
        break;
    }
    if (!isDeviceType(type)) return nullptr;
    // A device variable exists only together with its device.
    IDeviceManager* dm = runtime_ ? runtime_->getIDvcMgr() : nullptr;
    if (!dm || !dm->getDevice(dvc)) return nullptr;
    // The order decides: what DInt does not claim and is neither 12 nor 13 becomes a DLong, made
    // with type 15 whichever number was passed.
    if (data::DInt::isSubType(type)) return new data::DInt(type, name, settings);
    if (type == 12) return new data::DFloat(name, settings);
    if (type == 13) return new data::DVchar(name, settings);
    return new data::DLong(15, name, settings);
}

IVariable* VarMgrBase::add(const std::string& name, uint8_t type, const std::string& settings) {
    {
        // This early look only spares the work of making a variable that exists. The lock is given
        // up afterwards, so the look further down is the one that decides.
        std::lock_guard<std::mutex> lock(mtx_);
        if (IVariable* existing = findLocked(name)) {
            ZLOG(2, "duplicate variable name [%s]", name.c_str());
            return existing;
        }
    }
    std::vector<KV_Str_Str> kv;
    KVUtil::build(kv, "key,label,tblName,fields,dvc,s,i", "");
    Util::getValsFromJsonc(settings, kv);
    const std::string dvc = KVUtil::getVal(kv, "dvc");

    // Made without the registry lock: a recipe reads its variables through
    // this manager while it is being made.
    IVariable* v = name.empty() ? nullptr
                                : make(name, type, settings, KVUtil::getVal(kv, "key"), KVUtil::getVal(kv, "label"),
                                       KVUtil::getVal(kv, "tblName"), KVUtil::getVal(kv, "fields"), dvc);
    if (!v) {
        ZLOG(2, "Invalid Variable %s", name.c_str());
        return nullptr;
    }
    if (type == 4 || type == 6) {
        // A factory may hand back a variable that is registered already: the
        // one of this name (registered meanwhile), which is the answer, or
        // another one, which is not ours to delete.
        std::lock_guard<std::mutex> lock(mtx_);
        // Returned as it stands: the "s" and "i" settings of this call are not applied to a
        // variable that is already registered.
        if (findLocked(name) == v) return v;
        if (std::find(vars_.begin(), vars_.end(), v) != vars_.end()) {
            ZLOG(2, "Invalid Variable %s", name.c_str());
            return nullptr;
        }
    }
    // The index is keyed by the requested name, while remove() renumbers it by getName(). A
    // variable that reports another name would break that pairing, so it is not let in.
    if (v->getName() != name) {
        ZLOG(2, "Invalid Variable %s", name.c_str());
        delete v;
        return nullptr;
    }

    // Still private to this call, so the settings apply without the lock.
    v->setNotifier(false);
    // Marks the variable for saveAll(). The notifier is off around this and the initial value, and
    // has to be on again before the variable is registered.
    if (KVUtil::isOn(kv, "s")) v->setSavable(true);
    const std::string initial = KVUtil::getVal(kv, "i");
    if (!initial.empty()) v->set(initial);
    v->setNotifier(true);

    IVariable* winner = nullptr;
    {
        std::lock_guard<std::mutex> lock(mtx_);
        // When two threads add the same name at once, the first to get here registers its object;
        // the other finds it as winner, deletes its own and returns the first one's.
        winner = findLocked(name);
        if (!winner && vars_.size() >= kMaxVariables) {
            ZLOG(2, "variable registry full (%zu), [%s] not added", kMaxVariables, name.c_str());
        } else if (!winner) {
            // The device learns of the variable only once it is certain to be registered. Done
            // earlier, the loser of a race would be deleted while its device still listed it.
            if (auto* dv = isDeviceType(v->type()) ? dynamic_cast<IDvcVariable*>(v) : nullptr) {
                IDeviceManager* dm = runtime_ ? runtime_->getIDvcMgr() : nullptr;
                IDevice* device = dm ? dm->getDevice(dvc) : nullptr;
                if (device) device->regVar(dv);
            }
            // The position is cast to 16 bits, so kMaxVariables must not exceed 65536. The index
            // entry is made before the push, while the size still equals the new position.
            index_.emplace(name, static_cast<uint16_t>(vars_.size()));
            vars_.push_back(v);
            return v;
        }
    }
    // Lost a race with another add of the same name, or no room.
    delete v;
    // With a full registry there is no winner, and the caller gets nullptr.
    if (winner) ZLOG(2, "duplicate variable name [%s]", name.c_str());
    return winner;
}

// A result of 1 means that the registry owns the variable from now on and that remove() or
// clearAll() will delete it. With 0, for null, a name already taken or a full registry, nothing is
// taken over and the caller keeps what it passed.
int VarMgrBase::reg(IVariable* variable) {
    if (!variable) {
        ZLOG(2, "%s", "reg: null variable ignored");
        return 0;
    }
    const std::string name = variable->getName();
    std::lock_guard<std::mutex> lock(mtx_);
    if (findLocked(name)) return 0;
    if (vars_.size() >= kMaxVariables) {
        ZLOG(2, "variable registry full (%zu), [%s] not registered", kMaxVariables, name.c_str());
        return 0;
    }
    index_.emplace(name, static_cast<uint16_t>(vars_.size()));
    vars_.push_back(variable);
    return 1;
}

// Never gives nullptr: an unknown name yields the shared null variable, so callers can chain calls
// on the result.
IVariable* VarMgrBase::get(const std::string& name) {
    IVariable* v = registered(name);
    return v ? v : null_;
}

IVariable* VarMgrBase::get2(const std::string& name) { return get(name); }

IVariable* VarMgrBase::operator[](const std::string& name) { return get2(name); }

IVariable* VarMgrBase::offset(IVariable& variable, int n) {
    std::lock_guard<std::mutex> lock(mtx_);
    auto it = index_.find(variable.getName());
    // A variable that merely shares its name with a registered one has no position here, hence the
    // comparison of the pointers.
    if (it == index_.end() || vars_[it->second] != &variable) return null_;
    // Added in 64 bits, so an extreme n cannot overflow. From position 3, an n of -4 gives -1 and
    // so the null variable.
    const long long at = static_cast<long long>(it->second) + n;
    if (at < 0 || at >= static_cast<long long>(vars_.size())) return null_;
    return vars_[static_cast<size_t>(at)];
}

// Everything that refers to the variable is taken off the lists in one locked step, so no other
// thread finds half of it; the triggers, the links and at last the variable are then undone in
// that order. Answers 1 when removed, 0 for an unknown name or a refusal.
int VarMgrBase::remove(const std::string& name) {
    IVariable* v = nullptr;
    std::vector<VarTriHelper*> bound;
    std::vector<Link> links;
    {
        std::lock_guard<std::mutex> lock(mtx_);
        auto it = index_.find(name);
        if (it == index_.end()) return 0;
        v = vars_[it->second];
        // Deleting the null variable would leave get() handing out a dangling pointer.
        if (v == null_) {
            ZLOG(2, "remove [%s] refused: it answers every unknown name", name.c_str());
            return 0;
        }
        if (auto* dv = dynamic_cast<IDvcVariable*>(v)) {
            if (IDevice* device = dv->getDevice()) {
                // The device holds plain pointers in its list, so a variable still on it must stay
                // alive.
                const std::list<IDvcVariable*> listed = device->getVarList();
                if (std::find(listed.begin(), listed.end(), dv) != listed.end()) {
                    ZLOG(2, "remove [%s] refused: its device still uses it", name.c_str());
                    return 0;
                }
            }
        }
        const size_t pos = it->second;
        index_.erase(it);
        vars_.erase(vars_.begin() + static_cast<std::ptrdiff_t>(pos));
        // Every variable behind the gap moves down by one. With five variables and position 2
        // removed, the former 3 and 4 are indexed again as 2 and 3.
        for (size_t i = pos; i < vars_.size(); ++i) index_[vars_[i]->getName()] = static_cast<uint16_t>(i);
        // Moves the triggers of this variable to the end without disturbing the order of the rest,
        // so that the tail can be copied out and cut off. The links are split the same way below.
        auto split = std::stable_partition(triggers_.begin(), triggers_.end(),
                                           [v](VarTriHelper* t) { return t->variable() != v; });
        bound.assign(split, triggers_.end());
        triggers_.erase(split, triggers_.end());
        auto linkEnd = std::stable_partition(links_.begin(), links_.end(),
                                             [v](const Link& l) { return l.from != v && l.to != v; });
        links.assign(linkEnd, links_.end());
        links_.erase(linkEnd, links_.end());
    }
    // Unlinked above; destroyed without the lock (they disconnect signals).
    for (VarTriHelper* t : bound) delete t;
    // Every mirror link of the variable goes, both ways: a peer would post
    // copies into freed memory, and copies already queued name the variable.
    for (const Link& l : links) {
        if (l.to == v) {
            // Also deletes v's copies still queued from l.from.
            l.from->changed.disconnect(v, &IVariable::setWith2);
            l.from->forgetPeer(v);
        } else {
            l.to->forgetPeer(v);
        }
    }
    // Has to come before the delete, since deliveries still queued from this signal refer to the
    // variable.
    v->changed.purgeQueued();
    delete v;
    return 1;
}

// Swaps the lists out under the lock, so other threads see an empty registry while the old
// contents are destroyed. The system variables go as well and are not made again; get() then
// answers every name with the null variable.
int VarMgrBase::clearAll() {
    std::vector<IVariable*> vars;
    std::vector<VarTriHelper*> triggers;
    {
        std::lock_guard<std::mutex> lock(mtx_);
        vars.swap(vars_);
        triggers.swap(triggers_);
        links_.clear();
        index_.clear();
    }
    // Triggers go before the variables because they are bound to them and disconnect from their
    // signals on the way out.
    for (VarTriHelper* t : triggers) delete t;
    // Deliveries still queued name the variables; their receivers may
    // outlive the registry.
    for (IVariable* v : vars) v->changed.purgeQueued();
    // A separate loop, so that all signals are purged before the first variable is deleted.
    for (IVariable* v : vars) {
        // Still needed as the answer of get(); the destructor deletes it.
        if (v != null_) delete v;
    }
    return 1;
}

int VarMgrBase::saveAll() {
    std::vector<std::pair<std::string, std::string>> rows;
    {
        std::lock_guard<std::mutex> lock(mtx_);
        for (IVariable* v : vars_) {
            // Names and texts are copied here, so the slow database work needs neither the lock
            // nor the variables.
            if (v->isSavable()) rows.emplace_back(v->getName(), savedText(v));
        }
    }
    // Nothing to save counts as success, and the database is not asked for.
    if (rows.empty()) return 1;
    // The transaction runs without the registry lock: a thread holding the
    // connection's lock may be looking variables up.
    db::IDatabase* database = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    if (!database) {
        ZLOG(3, "saveAll: no default database, %zu variables not saved", rows.size());
        return 0;
    }
    // One statement per value replaces the row of its key (K is the key).
    std::vector<db::IDatabase::BoundRow> bound;
    bound.reserve(rows.size());
    // Moves the strings out of rows, so only bound may be used from here on.
    for (auto& row : rows) bound.push_back({std::move(row.first), std::move(row.second)});
    if (!database->executeRows("INSERT OR REPLACE INTO S_CFG(K,V) VALUES(?1,?2)", bound)) {
        ZLOG(3, "saveAll: saving %zu variables failed: %s", bound.size(), database->errMsg.c_str());
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------- typed access

UARTDriverBase* VarMgrBase::directDriver(IVariable* v) {
    // Follows the variable to its device, the device's interface name to the driver, and the
    // driver to its UART kind. A link missing anywhere on the way, such as a variable that is no
    // device variable, ends in nullptr with a WARN.
    auto* dv = dynamic_cast<IDvcVariable*>(v);
    IDevice* device = dv ? dv->getDevice() : nullptr;
    IDeviceManager* dm = runtime_ ? runtime_->getIDvcMgr() : nullptr;
    IDvcDriver* driver = device && dm ? dm->getDvcdriver(device->getIfName()) : nullptr;
    if (!driver) {
        ZLOG(2, "direct access to [%s]: no driver", v->getName().c_str());
        return nullptr;
    }
    auto* uart = dynamic_cast<UARTDriverBase*>(driver);
    if (!uart) ZLOG(2, "direct access to [%s]: the driver cannot read or write at once", v->getName().c_str());
    return uart;
}

namespace {

// Refreshes a device variable through its driver when asked to; true when
// the variable's text may be read.
template <class Mgr>
bool refresh(Mgr* mgr, IVariable* v, bool direct, UARTDriverBase* (Mgr::*find)(IVariable*)) {
    // Asking for a direct read of a variable that has no device is no error: its stored value is
    // used.
    if (!direct || !isDeviceType(v->type())) return true;
    UARTDriverBase* driver = (mgr->*find)(v);
    // A driver that reports nothing read makes the getter answer 0, rather than pass off the old
    // stored value as fresh.
    return driver && driver->readDevice(v) > 0;
}

}  // namespace

// The number is parsed from the variable's text, so the variable need not be a float itself; 0
// means unknown name, failed refresh or a text that does not parse. getInt() and getLong() work
// alike.
int VarMgrBase::getFloat(const std::string& name, float& value, bool direct) {
    IVariable* v = registered(name);
    if (!v || !refresh(this, v, direct, &VarMgrBase::directDriver)) return 0;
    return StringUtil::safeStof(v->toStr(0), value) ? 1 : 0;
}

int VarMgrBase::getInt(const std::string& name, int& value, bool direct) {
    IVariable* v = registered(name);
    if (!v || !refresh(this, v, direct, &VarMgrBase::directDriver)) return 0;
    return StringUtil::safeStoi(v->toStr(0), value) ? 1 : 0;
}

int VarMgrBase::getLong(const std::string& name, long long& value, bool direct) {
    IVariable* v = registered(name);
    if (!v || !refresh(this, v, direct, &VarMgrBase::directDriver)) return 0;
    return StringUtil::safeStoll(v->toStr(0), value) ? 1 : 0;
}

int VarMgrBase::getChar(const std::string& name, std::string& value, bool direct) {
    IVariable* v = registered(name);
    if (!v || !refresh(this, v, direct, &VarMgrBase::directDriver)) return 0;
    value = v->toStr(0);
    return 1;
}

namespace {

// The direct write of one value: the driver gets the write copy, the variable
// stays as it is until the driver reports the device's value back.
template <class D, class Value, class Mgr>
int writeDirect(Mgr* mgr, IVariable* v, const Value& value, UARTDriverBase* (Mgr::*find)(IVariable*)) {
    // D has to match the variable's own class: setLong() with direct on a DInt variable ends here
    // with 0 and no write.
    auto* typed = dynamic_cast<D*>(v);
    if (!typed) {
        ZLOG(2, "direct write to [%s]: not a device variable of that kind", v->getName().c_str());
        return 0;
    }
    UARTDriverBase* driver = (mgr->*find)(v);
    if (!driver) return 0;
    auto copy = typed->makeWriteCopy(value);
    if (!copy) return 0;  // refused: the register cannot hold the value
    // The copy is released when this function returns, so it has to last only for the duration of
    // this call.
    return driver->writeDevice(copy.get()) > 0 ? 1 : 0;
}

}  // namespace

int VarMgrBase::setFloat(const std::string& name, float value, bool direct) {
    IVariable* v = registered(name);
    if (!v) return 0;
    // Only a device variable takes the direct way. For others the flag has no effect and the typed
    // write below is used.
    if (direct && isDeviceType(v->type())) return writeDirect<data::DFloat>(this, v, value, &VarMgrBase::directDriver);
    return data::internal::TypedWrite::ofFloat(v, value) ? 1 : 0;
}

int VarMgrBase::setInt(const std::string& name, int value, bool direct) {
    IVariable* v = registered(name);
    if (!v) return 0;
    // One range check, direct or queued.
    if (direct && isDeviceType(v->type())) {
        if (!data::internal::TypedWrite::intFits(*v, value)) return 0;
        return writeDirect<data::DInt>(this, v, value, &VarMgrBase::directDriver);
    }
    return data::internal::TypedWrite::ofInt(v, value) ? 1 : 0;
}

int VarMgrBase::setLong(const std::string& name, long long value, bool direct) {
    IVariable* v = registered(name);
    if (!v) return 0;
    if (direct && isDeviceType(v->type())) return writeDirect<data::DLong>(this, v, value, &VarMgrBase::directDriver);
    return data::internal::TypedWrite::ofLong(v, value) ? 1 : 0;
}

int VarMgrBase::setChar(const std::string& name, const std::string& value, bool direct) {
    IVariable* v = registered(name);
    if (!v) return 0;
    if (direct && isDeviceType(v->type())) {
        // A direct write needs the text in the driver's byte form, while the other way hands over
        // the string itself.
        return writeDirect<data::DVchar>(this, v, StringUtil::stringToCharArray(value), &VarMgrBase::directDriver);
    }
    return data::DInt::setWithChecked(v, nullptr, value) ? 1 : 0;
}

int VarMgrBase::getTrcp(const std::string& name, int row, int col, std::string& value) {
    IVariable* v = registered(name);
    // The cast of a null pointer gives null again, so an unknown name ends below with 0 and no
    // WARN, and a variable of another kind with one.
    auto* table = dynamic_cast<data::TTable*>(v);
    if (!table) {
        if (v) ZLOG(2, "getTrcp: [%s] is not a table", name.c_str());
        return 0;
    }
    // Rows and columns count from 0: a table of 3 rows answers for rows 0 to 2. The output is left
    // alone when the cell does not exist.
    if (row < 0 || col < 0 || row >= table->size() || col >= table->getColumnCount()) return 0;
    value = table->getValue(row, col);
    return 1;
}

int VarMgrBase::setTrcp(const std::string& name, int row, int col, const std::string& value) {
    IVariable* v = registered(name);
    auto* table = dynamic_cast<data::TTable*>(v);
    if (!table) {
        if (v) ZLOG(2, "setTrcp: [%s] is not a table", name.c_str());
        return 0;
    }
    // The position is not checked here; setValue() decides and its refusal becomes 0.
    return table->setValue(row, col, value) ? 1 : 0;
}

// ---------------------------------------------------------------- links

int VarMgrBase::connectVar(const std::string& a, const std::string& b, bool both) {
    IVariable* va = registered(a);
    IVariable* vb = registered(b);
    // "$null" never notifies; a connection to or from it would only linger.
    if (!va || !vb || va == null_ || vb == null_) return 0;
    // Connected without the registry lock (a directly connected slot may
    // look variables up while the signal's lock is held), then recorded so
    // that remove can undo them.
    std::vector<Link> made;
    // A link is one-way, and `both` makes a second one back. Only connections that connect()
    // reports as made are recorded, so that an undo further down does not disconnect one that this
    // call did not make.
    if (va->changed.connect(vb, &IVariable::setWith2, CONNECT_QUEUED)) made.push_back(Link{va, vb});
    if (both && vb->changed.connect(va, &IVariable::setWith2, CONNECT_QUEUED)) made.push_back(Link{vb, va});
    std::vector<Link> undo;
    {
        std::lock_guard<std::mutex> lock(mtx_);
        // Compares the pointers too, because a name may have been removed and added again as a new
        // object in the meantime.
        if (findLocked(a) == va && findLocked(b) == vb) {
            links_.insert(links_.end(), made.begin(), made.end());
            return 0;
        }
        // An end was removed meanwhile, without seeing these links: the
        // surviving end must not keep posting copies to it.
        for (const Link& l : made)
            if (std::find(vars_.begin(), vars_.end(), l.from) != vars_.end()) undo.push_back(l);
    }
    ZLOG(2, "connectVar [%s] [%s]: removed while being linked", a.c_str(), b.c_str());
    // Only links whose sender is still registered got into this list, since l.from is dereferenced
    // here and may otherwise be deleted already.
    for (const Link& l : undo) l.from->changed.disconnect(l.to, &IVariable::setWith2);
    return 0;
}

void VarMgrBase::onTriHandler(IVariable* variable, uint16_t kind, ZelObject* receiver, LvEventHandler handler) {
    if (!variable || !receiver || !handler) {
        ZLOG(2, "%s", "trigger without variable, receiver or handler ignored");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mtx_);
        // The variable must be the registered object itself: remove() finds triggers by that
        // pointer, and a trigger on a stranger would outlive it.
        if (findLocked(variable->getName()) != variable) {
            ZLOG(2, "trigger on [%s] ignored: not a registered variable", variable->getName().c_str());
            return;
        }
    }
    // Only the low byte of kind is kept, so 0x0102 arrives as 2.
    auto* trigger = new VarTriHelper(static_cast<uint8_t>(kind & 0xFF), variable);
    // Set before the receiver is attached, so that its end already has a way to reach
    // dropTrigger().
    trigger->setOnReceiverGone([this](VarTriHelper* t) { dropTrigger(t); });
    trigger->onTriHandler(VarTriHelper::kEventCode, receiver, handler);
    std::lock_guard<std::mutex> lock(mtx_);
    triggers_.push_back(trigger);
}

int VarMgrBase::offTriHandler(IVariable* variable, ZelObject* receiver, LvEventHandler handler) {
    std::vector<VarTriHelper*> gone;
    {
        std::lock_guard<std::mutex> lock(mtx_);
        // All three must match. The same handler registered twice goes in one call, which then
        // answers 2.
        auto split = std::stable_partition(triggers_.begin(), triggers_.end(), [&](VarTriHelper* t) {
            return !(t->variable() == variable && t->receiver() == receiver && t->handler() == handler);
        });
        gone.assign(split, triggers_.end());
        triggers_.erase(split, triggers_.end());
    }
    // Deleted after the lock is released, as in remove(), since a trigger disconnects signals
    // while it is destroyed.
    for (VarTriHelper* t : gone) delete t;
    return static_cast<int>(gone.size());
}

// Reached when a trigger's receiver goes away. Whoever takes the pointer off the list under the
// lock is the one to delete it, which keeps two threads from deleting the same trigger.
void VarMgrBase::dropTrigger(VarTriHelper* trigger) {
    {
        std::lock_guard<std::mutex> lock(mtx_);
        auto it = std::find(triggers_.begin(), triggers_.end(), trigger);
        // Not listed: remove or clearAll has taken it and deletes it.
        if (it == triggers_.end()) return;
        triggers_.erase(it);
    }
    delete trigger;
}

VarMgrBase::MessageSignal& VarMgrBase::messageSignals(const std::string& name) {
    std::lock_guard<std::mutex> lk(messageMtx_);
    // The first request for a name creates its signal, so senders and listeners may come in either
    // order. The lock covers the lookup alone, not what the caller does with the reference.
    return messageSignals_[name];
}

}  // namespace zel
