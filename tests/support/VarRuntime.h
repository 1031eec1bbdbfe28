#pragma once
// A runtime that offers only a variable manager, which the caller sets.
#include <string>

#include "base/IRuntime.h"

namespace zel_test {

class VarRuntime : public zel::IRuntime {
public:
    zel::IVarManager* getIVarMgr() override { return vm; }
    std::string getLanguage() override { return std::string(); }
    zel::IVarManager* vm = nullptr;
};

}  // namespace zel_test
