#pragma once
// Device integer variable: one register of 32 or 16 bits, one bit of a
// 16-bit word, or a BCD register. The sub-type (type code) lives in the
// attribute byte:
//   10 signed 32-bit, 11 unsigned 32-bit, 14 bit of a 16-bit word,
//   16 signed 16-bit, 17 unsigned 16-bit, 18 16-bit BCD, 19 32-bit BCD.
// Setting it sends a write copy to the device and leaves the value as it is;
// the value changes (and signals) when the driver delivers the register.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/IDvcVariable.h"

namespace zel {
namespace data {

class DInt : public IDvcVariable {
public:
    // A code that is not one of the sub-types above is logged and taken as 10.
    DInt(uint8_t code, std::string const& name, std::string const& settings);
    ~DInt() override;
    // True for the type codes a DInt stands for: 10, 11, 14, 16, 17, 18, 19.
    static bool isSubType(uint8_t code);
    using IVariable::operator=;

    // 11 unsigned, 16 and 17 as 16-bit numbers, 14 the variable's bit (0 or
    // 1), the others signed.
    std::string toStr(uint8_t fmt) const override;
    // A decimal integer, or a whole text in decimal or exponent notation
    // rounded to the nearest integer ("2e+09" is 2000000000, "70.6" is 71),
    // written as set(int) would; no digits: 0. A number the register cannot
    // hold (see writeRange), not-a-number, an infinity and a number beyond
    // 64 bits are refused as set(int) refuses one.
    void set(const std::string& text) override;
    // As set(text); the sender plays no part in a write request.
    void setWith(ZelObject* sender, const std::string& text) override;
    uint8_t type() const override;
    // 1 for a bit, 2 for 16-bit registers, 4 otherwise.
    int size() const override;
    // A host-order 32-bit word (missing bytes count as 0), decoded by the
    // sub-type: 14, 16 and 17 keep the low 16 bits, 18 and 19 decode BCD.
    void write(std::vector<uint8_t>& bytes) override;
    void write(void* data, bool fixedLength) override;
    void* getPointerW() override;

    // Write request of the number `value`, as the typed setters take one: a
    // copy carrying it (BCD-encoded for 18 and 19) goes to the device while
    // its state is 1; otherwise it is dropped. A number the register cannot
    // hold (outside writeRange: -5 for the unsigned 11 too) is refused:
    // nothing is sent, one WARN names the variable, the value and the range,
    // and the result is false. True otherwise, also when the request was
    // dropped.
    bool set(int value);
    // The same for a number beyond an int (11 holds up to 4294967295).
    bool setNumber(long long value);
    // The copy a write request of `value` sends (coordinates, device and the
    // register value, BCD-encoded for 18 and 19), made whatever the device
    // state; for drivers that write one variable at once. Null when set(int)
    // would refuse the value (with its WARN).
    std::shared_ptr<DInt> makeWriteCopy(int value) const;
    // The numbers a write to a register of sub-type `code` may carry, as the
    // variable shows them: 0..1 for a bit (14), -32768..32767 (16),
    // 0..65535 (17), -7999..7999 for 16-bit BCD with its sign bit (18),
    // -79999999..79999999 for 32-bit BCD (19), 0..4294967295 (11) and the
    // signed 32-bit range for 10.
    static void writeRange(uint8_t code, long long& low, long long& high);
    // setWith(sender, text) on any variable (set(text) for a null sender),
    // with its outcome: false when `v` is an integer variable (device or
    // internal) or a device float that refused the value (nothing written,
    // its WARN given) or is null; true otherwise.
    static bool setWithChecked(IVariable* v, ZelObject* sender, const std::string& text);
    // Whether setWithChecked would take `text` for `v`, writing nothing:
    // false (with the same WARN) for an integer variable or a device float
    // that cannot hold it; true for any other variable. Null: false.
    static bool takes(const IVariable* v, const std::string& text);
    // The number `v` (an integer or float variable, device or internal)
    // writes for `text`, read by its own reader: an integer variable's
    // number rounded as it rounds it, a float register's nearest float, an
    // internal float's number narrowed. False, `out` unchanged and nothing
    // said, for a text its reader finds no number in, for a number `v` would
    // not hold as it is (beyond its register or a TInt's 32 bits, beyond the
    // float range, not finite) and for any other variable.
    static bool numberOf(const IVariable* v, const std::string& text, double& out);
    // For a bit variable the whole word.
    int get(uint8_t fmt = 0) const;

protected:
    int copyValue(uint8_t* out, int capacity) const override;

private:
    void deliver(uint32_t word);
    // The text request; false when refused.
    bool request(const std::string& text);
    // Whether the number `value` fits the register; a WARN when not.
    bool holds(long long value) const;
    // The copy for a value already checked.
    std::shared_ptr<DInt> encodedCopy(long long value) const;

    std::atomic<int32_t> value_{0};
};

}  // namespace data
}  // namespace zel
