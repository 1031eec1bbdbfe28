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
    // The leading integer of the text (12abc stores 12), its low 32 bits;
    // a whole text in decimal or exponent notation is the number it writes,
    // rounded to the nearest integer ("2e+09" stores 2000000000). A text
    // without a number changes nothing; a number beyond the 32-bit range,
    // not-a-number and an infinity change nothing and are logged (WARN).
    void set(const std::string& text) override;
    void setWith(ZelObject* sender, const std::string& text) override;
    // setWith, false when the number was refused.
    bool setChecked(ZelObject* sender, const std::string& text);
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
