#pragma once
// Device float variable (type code 12): a 32-bit IEEE register. Setting it
// sends a write copy to the device; the value changes when the driver
// delivers the register. A register is never sent not-a-number or an
// infinity: such a write is refused, as an integer register refuses a number
// beyond its range.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/IDvcVariable.h"

namespace zel {
namespace data {

class DFloat : public IDvcVariable {
public:
    DFloat(std::string const& name, std::string const& settings);
    ~DFloat() override;
    using IVariable::operator=;

    // fmt 0: six significant digits, shortest form; fmt > 0: fixed with that
    // many decimals. "." always.
    std::string toStr(uint8_t fmt) const override;
    // The leading number of the text (no digits: 0.0), then set(float); see
    // setChecked.
    void set(const std::string& text) override;
    void setWith(ZelObject* sender, const std::string& text) override;
    uint8_t type() const override { return 12; }
    int size() const override { return 4; }
    // A host-order float in the first four bytes (missing bytes count as 0);
    // a NaN never equals the stored value, so it is always signalled.
    void write(std::vector<uint8_t>& bytes) override;
    void write(void* data, bool fixedLength) override;
    void* getPointerW() override;

    // Write request while the device's state is 1. Not-a-number and the
    // infinities are refused: nothing is sent, one WARN names the variable
    // and the value, and the result is false. True otherwise, also when the
    // request was dropped.
    bool set(float value);
    // set(text) with its outcome: a text whose number is not a number, an
    // infinity, or beyond the float range (it would become an infinity) is
    // refused as set(float) refuses one, with the text in the WARN.
    bool setChecked(const std::string& text);
    // Whether setChecked would take `text`, writing nothing (the same WARN
    // when not).
    bool takes(const std::string& text) const;
    // The copy a write request of `value` sends, made whatever the device
    // state; for drivers that write one variable at once. Null when
    // set(float) would refuse the value (with its WARN).
    std::shared_ptr<DFloat> makeWriteCopy(float value) const;
    float get(uint8_t fmt = 0) const;
    // The number `text` asks a float register for, as set(text) reads it:
    // its leading number ("3.25xyz" is 3.25), "." the decimal point in
    // every locale, beyond the float range an infinity. False, and 0, when
    // no number begins the text.
    static bool read(const std::string& text, float& out);

protected:
    int copyValue(uint8_t* out, int capacity) const override;

private:
    void deliver(float value);
    // Whether `value` may be sent; the WARN naming `shown` when not.
    bool holds(float value, const std::string& shown) const;
    // read(), 0 for a text without a number.
    static float ofText(const std::string& text);

    std::atomic<float> value_{0.0f};
};

}  // namespace data
}  // namespace zel
