#pragma once
// Device text variable (type code 13): a run of registers holding text. It
// has a declared length (settings key "l"), the number of bytes it occupies
// on the device, and the bytes last delivered, which may differ in length.
// The port thread delivers while the user interface reads, so the bytes sit
// behind the variable's own mutex and readers get copies.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/IDvcVariable.h"

namespace zel {
namespace data {

class DVchar : public IDvcVariable {
public:
    // Largest declared length; a longer one is logged and the variable
    // starts empty with length 0.
    static constexpr int kMaxLength = 32767;

    // Settings key "l": above 0, the bytes start as that many zero bytes and
    // the declared length is that number.
    DVchar(std::string const& name, std::string const& settings);
    ~DVchar() override;
    using IVariable::operator=;

    // The bytes up to the first zero byte: the text without its padding.
    // get() and the register copy keep every byte.
    std::string toStr(uint8_t fmt) const override;
    // Sends the bytes of the text followed by one zero byte.
    void set(const std::string& text) override;
    void setWith(ZelObject* sender, const std::string& text) override;
    uint8_t type() const override { return 13; }
    // The declared length, which deliveries never change.
    int size() const override;
    // Stores and signals when the bytes differ (length or content).
    void write(std::vector<uint8_t>& bytes) override;
    // Always signals, changed or not: with `fixedLength` the bytes keep their
    // count and are copied from `data`; otherwise `data` is a zero-terminated
    // text that replaces them. A null `data` changes nothing but still
    // signals.
    void write(void* data, bool fixedLength) override;
    // The first byte, for drivers that read in place; null when empty. The
    // pointer is valid only until the next delivery.
    void* getPointerW() override;

    // Write request: sent whenever the variable has a device and notifies,
    // whatever the device's state.
    void set(const std::vector<uint8_t>& bytes);
    // The copy a write request of `bytes` sends, made whatever the device
    // state; for drivers that write one variable at once.
    std::shared_ptr<DVchar> makeWriteCopy(const std::vector<uint8_t>& bytes) const;
    std::vector<uint8_t> get(uint8_t fmt = 0) const;

protected:
    int copyValue(uint8_t* out, int capacity) const override;

private:
    void delivered();

    mutable std::mutex mtx_;
    std::vector<uint8_t> bytes_;
    int16_t length_ = 0;
};

}  // namespace data
}  // namespace zel
