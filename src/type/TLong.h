#pragma once
// Internal signed 64-bit integer variable (type code 3).
#include <atomic>
#include <string>

#include "base/IVariable.h"

namespace zel {
namespace data {

class TLong : public IVariable {
public:
    explicit TLong(std::string const& name);
    ~TLong() override;
    using IVariable::operator=;

    // "%lld".
    std::string toStr(uint8_t fmt) const override;
    // The leading integer of the text; a whole text in decimal or exponent
    // notation is the number it writes, rounded to the nearest integer. A
    // text without a number changes nothing; a number beyond 64 bits,
    // not-a-number and an infinity change nothing and are logged (WARN).
    void set(const std::string& text) override;
    void setWith(ZelObject* sender, const std::string& text) override;
    // setWith, false when the number was refused.
    bool setChecked(ZelObject* sender, const std::string& text);
    uint8_t type() const override { return 3; }
    int size() const override { return 8; }

    // Stores and signals (null sender) only when the value differs.
    void set(long long value);
    long long get(uint8_t fmt = 0) const;

private:
    void store(long long value, ZelObject* sender);

    std::atomic<long long> value_{0};
};

}  // namespace data
}  // namespace zel
