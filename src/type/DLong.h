#pragma once
// Device 64-bit integer variable (type code 15, kept in the attribute byte).
// Setting it sends a write copy to the device; the value changes when the
// driver delivers the register.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/IDvcVariable.h"

namespace zel {
namespace data {

class DLong : public IDvcVariable {
public:
    // `code` is 15; another code is logged and taken as 15.
    DLong(uint8_t code, std::string const& name, std::string const& settings);
    ~DLong() override;
    using IVariable::operator=;

    std::string toStr(uint8_t fmt) const override;
    // A decimal integer, or a whole text in decimal or exponent notation
    // rounded to the nearest integer, then set(long long); no digits: 0.
    // Not-a-number, an infinity and a number beyond 64 bits are refused
    // (one WARN names the variable, the value and the range).
    void set(const std::string& text) override;
    // The same, false when refused.
    bool setChecked(const std::string& text);
    void setWith(ZelObject* sender, const std::string& text) override;
    uint8_t type() const override;
    int size() const override { return 8; }
    // A host-order 64-bit integer in the first eight bytes (missing bytes
    // count as 0).
    void write(std::vector<uint8_t>& bytes) override;
    void write(void* data, bool fixedLength) override;
    void* getPointerW() override;

    // Write request while the device's state is 1.
    void set(long long value);
    // The copy a write request of `value` sends, made whatever the device
    // state; for drivers that write one variable at once.
    std::shared_ptr<DLong> makeWriteCopy(long long value) const;
    long long get(uint8_t fmt = 0) const;

protected:
    int copyValue(uint8_t* out, int capacity) const override;

private:
    void deliver(int64_t value);

    std::atomic<int64_t> value_{0};
};

}  // namespace data
}  // namespace zel
