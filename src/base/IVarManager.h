#pragma once
// The registry of every named variable, as the rest of the system sees it.
// Lookups of a name that is not registered answer the untyped "$null"
// variable, never null (the do-nothing stand-in used before the registry
// exists is the one exception: it has no variables at all).
#include <cstdint>
#include <string>

#include "core/LvEvent.h"

namespace zel {

class IVariable;
class ZelObject;

class IVarManager {
public:
    virtual ~IVarManager() = default;

    // Creates a variable of the type code from its settings JSON; the already
    // registered one for a known name; null for a type code or device that
    // does not exist.
    virtual IVariable* add(const std::string& name, uint8_t type, const std::string& settings) = 0;
    // 1 when appended, 0 when the name is taken.
    virtual int reg(IVariable* variable) = 0;
    virtual IVariable* get(const std::string& name) = 0;
    virtual int remove(const std::string& name) = 0;
    virtual int clearAll() = 0;
    virtual int saveAll() = 0;

    // Typed access by name; `direct` reads or writes a device variable through
    // its protocol driver. 0 for a name that is not registered.
    virtual int getFloat(const std::string& name, float& value, bool direct) = 0;
    virtual int getInt(const std::string& name, int& value, bool direct) = 0;
    virtual int getLong(const std::string& name, long long& value, bool direct) = 0;
    virtual int getChar(const std::string& name, std::string& value, bool direct) = 0;
    virtual int getTrcp(const std::string& name, int row, int col, std::string& value) = 0;
    virtual int setFloat(const std::string& name, float value, bool direct) = 0;
    virtual int setInt(const std::string& name, int value, bool direct) = 0;
    virtual int setLong(const std::string& name, long long value, bool direct) = 0;
    virtual int setChar(const std::string& name, const std::string& value, bool direct) = 0;
    virtual int setTrcp(const std::string& name, int row, int col, const std::string& value) = 0;

    // Mirrors a into b (and b into a when `both`) through queued setWith2 calls.
    virtual int connectVar(const std::string& a, const std::string& b, bool both) = 0;
    virtual IVariable* get2(const std::string& name) = 0;
    virtual IVariable* operator[](const std::string& name) = 0;

    // The variable registered `n` places after `variable` (before, for n < 0).
    virtual IVariable* offset(IVariable& variable, int n) = 0;
    // Calls `handler` on `receiver`, on the calling thread, after every change
    // of `variable`, with the event code 31 and the variable as the parameter.
    virtual void onTriHandler(IVariable* variable, uint16_t kind, ZelObject* receiver,
                              LvEventHandler handler) = 0;
    // Removes the triggers of `variable` that call `handler` on `receiver`;
    // the number removed.
    virtual int offTriHandler(IVariable* variable, ZelObject* receiver, LvEventHandler handler) = 0;
};

}  // namespace zel
