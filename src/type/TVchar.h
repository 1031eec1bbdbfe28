#pragma once
// Internal text variable (type code 2), held as bytes; zero bytes are part of
// the text. Drivers, services and the user interface read and replace it from
// different threads, so the bytes sit behind the variable's own mutex and
// readers get copies.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/IVariable.h"

namespace zel {
namespace data {

class TVchar : public IVariable {
public:
    // Largest length the settings may presize; beyond it the variable starts
    // empty (a mistyped length must not allocate gigabytes).
    static constexpr int kMaxPresize = 65535;

    // Settings key "l": when above 0, the text starts as that many zero bytes.
    TVchar(std::string const& name, std::string const& settings);
    ~TVchar() override;
    using IVariable::operator=;

    // All bytes, zero bytes included.
    std::string toStr(uint8_t fmt) const override;
    void set(const std::string& text) override;
    void setWith(ZelObject* sender, const std::string& text) override;
    uint8_t type() const override { return 2; }
    // The number of bytes.
    int size() const override;

    // Replaces the bytes and signals (null sender) unless they are the same.
    void set(const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> get(uint8_t fmt = 0) const;

protected:
    // Called with the bytes of every write, before they are compared with
    // the stored ones: also for a write that changes nothing. On the
    // writing thread, no lock held.
    virtual void written(const std::vector<uint8_t>& bytes);

private:
    void store(const std::vector<uint8_t>& bytes, ZelObject* sender);

    mutable std::mutex mtx_;
    std::vector<uint8_t> bytes_;
};

}  // namespace data
}  // namespace zel
