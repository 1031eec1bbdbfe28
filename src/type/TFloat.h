#pragma once
// Internal 32-bit float variable (type code 1).
#include <atomic>
#include <string>

#include "base/IVariable.h"

namespace zel {
namespace data {

class TFloat : public IVariable {
public:
    explicit TFloat(std::string const& name);
    ~TFloat() override;
    using IVariable::operator=;

    // fmt 0: six significant digits, shortest form (3 for 3.0, 1e+06 for a
    // million); fmt > 0: fixed with that many decimals. "." always.
    std::string toStr(uint8_t fmt) const override;
    void set(const std::string& text) override;
    // The whole text must be a finite number. It is compared as a double with
    // the stored float widened, so a text that is not exactly a float (0.1)
    // signals on every set although the stored value stays the same.
    void setWith(ZelObject* sender, const std::string& text) override;
    uint8_t type() const override { return 1; }
    int size() const override { return 4; }

    // Stores and signals (null sender) when the value differs; a NaN never
    // equals, so it is always stored and signalled.
    void set(float value);
    float get(uint8_t fmt = 0) const;

private:
    std::atomic<float> value_{0.0f};
};

}  // namespace data
}  // namespace zel
