#pragma once
// The half both printers share over their different interfaces: a
// PrinterState (settings, byte port, command queue) owned by the printer, and
// the interface's port calls handed to it.
#include <string>

#include "misc/internal/PrinterState.h"

namespace zel {
namespace misc {
namespace internal {

template <class Interface>
class PrinterPort : public Interface {
public:
    PrinterPort() : state_(new PrinterState()) {}
    ~PrinterPort() override { delete state_; }
    PrinterPort(const PrinterPort&) = delete;
    PrinterPort& operator=(const PrinterPort&) = delete;

    bool set(std::string const& settings) override { return state_->set(settings); }
    int open() override { return state_->open(); }
    int close() override { return state_->close(); }
    int pause() override { return state_->pause(); }
    int resume() override { return state_->resume(); }
    int status() override { return state_->status(); }
    bool sendCmd() override { return state_->sendCmd(); }

    PrinterState& state() { return *state_; }

protected:
    PrinterState* state_;
};

}  // namespace internal
}  // namespace misc
}  // namespace zel
