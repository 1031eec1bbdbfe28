#pragma once
// Internal signed 32-bit integer variable (type code 0).
#include <atomic>
#include <string>

#include "base/IVariable.h"

namespace zel {
namespace data {

class TInt : public IVariable {
public:
    explicit TInt(std::string const& name);
    ~TInt() override;
    using IVariable::operator=;

    // "%d".
    std::string toStr(uint8_t fmt) const override;
    // The leading integer of the text (12abc stores 12), its low 32 bits; a
    // text without one changes nothing.
    void set(const std::string& text) override;
    void setWith(ZelObject* sender, const std::string& text) override;
    uint8_t type() const override { return 0; }
    int size() const override { return 4; }

    // Stores and signals (null sender) only when the value differs.
    void set(int value);
    int get(uint8_t fmt = 0) const;

private:
    void store(int value, ZelObject* sender);

    std::atomic<int> value_{0};
};

}  // namespace data
}  // namespace zel
