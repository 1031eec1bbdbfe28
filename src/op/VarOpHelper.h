#pragma once
// The button variable operations: small objects a button creates from its
// settings, owns, feeds with the events it receives and deletes with itself.
// Each changes the button's variable in one of 24 modes:
//
//   VarOpHelper   0 set, 1 reset, 2 toggle, 3 momentary, 4 inverted momentary
//   VarOpHelper2  5 blink (toggles every period on its own)
//   VarOpHelper3  6 write a text, 7 add a step up to a limit, 8 subtract a
//                 step down to a limit, once per event
//   VarOpHelper4  9, 10, 18-21: repeat a step every period while held
//   VarOpHelper5  11-15: a step every period on their own;
//                 16, 17, 22, 23: a step per click
//
// The arithmetic follows the variable's kind: internal or device integer
// (32-bit, unsigned for register 11; 16-bit registers 16, 17, 18), float
// (double) or 64-bit, computed wide enough that no sum overflows. Results
// that leave what the variable holds saturate to it (a register's own
// range, the float range): a step stops at the end, and an integer
// register's limits are taken within its range. In the modes that lower
// the value (8, 10, 13, 15, 17, 19, 21, 23) a negative step counts as
// none: a "-" press never raises it. Device variables are written by
// request: their value changes when the device reports it back.
//
// VarOpHelper2, VarOpHelper4 and VarOpHelper5 tick on the "varop" ticker
// thread (VarOpHelper5 from its first set()); the owner removes them from it
// before deleting them, and their destructors do so too. The flags shared
// between the user-interface thread and the ticker are atomic: a press,
// release or running change is seen at a later tick.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/IVarOperate.h"
#include "core/ZelObject.h"

namespace zel {

class IVariable;

namespace op {

// Parameters parsed by the variable's kind when set() runs: integers of
// every integer kind as 64-bit numbers, floats as doubles; each the number
// it is, however far beyond the register it lies. One text is read as a
// word: an upper limit of exactly "-1" on the unsigned 16-bit register is
// 65535.
struct VarOpParams {
    char start[8] = {};  // stored, never applied
    std::string setText;
    char step[8] = {};
    char lower[8] = {};
    char upper[8] = {};
    void parse(IVariable* variable, const std::string& startText, const std::string& set,
               const std::string& stepText, const std::string& lowerText, const std::string& upperText);
};

// Modes 0-4, driven by the button's events; not on a ticker.
class VarOpHelper : public ZelObject, public IVarOperate {
public:
    VarOpHelper(uint8_t event, IVariable* variable, int mode);
    // 0, 1, 2 act on the event byte's code; 3 and 4 on press (1) and release
    // (3 or 8).
    void sendEvent(uint8_t code, void* param) override;
    void sendTick(uint64_t) override {}
    int type() override { return mode_; }
    int event() override { return event_; }

private:
    uint8_t event_;
    uint8_t mode_;
    IVariable* variable_;
};

// Mode 5: writes 1 when the variable reads "0", else 0, every period.
class VarOpHelper2 : public ZelObject, public IVarOperate {
public:
    // Registers on the "varop" ticker and moves to its thread; running.
    VarOpHelper2(uint8_t event, IVariable* variable, int period);
    ~VarOpHelper2() override;
    void sendEvent(uint8_t, void*) override {}
    void sendTick(uint64_t now) override;
    int type() override { return 5; }
    int event() override { return event_; }
    // Off: no toggling until switched on again. Any thread.
    void setRunning(bool on) { running_.store(on); }
    bool isRunning() const { return running_.load(); }

private:
    uint8_t event_;
    int32_t period_;
    IVariable* variable_;
    std::atomic<uint64_t> lastToggle_{0};
    std::atomic<bool> running_{true};
};

// Modes 6-8: one step each time the event byte's code arrives.
class VarOpHelper3 : public ZelObject, public IVarOperate {
public:
    // Mode 255 (nothing) until set().
    VarOpHelper3(uint8_t event, IVariable* variable);
    void set(uint8_t event, IVariable* variable, uint8_t mode, const std::string& start, const std::string& setText,
             const std::string& step, const std::string& lower, const std::string& upper);
    void sendEvent(uint8_t code, void* param) override;
    void sendTick(uint64_t) override {}
    int type() override { return mode_; }
    int event() override { return event_; }

private:
    uint8_t event_;
    uint8_t mode_ = 255;
    IVariable* variable_;
    VarOpParams p_;
};

// What the helpers stepping on the ticker (4 and 5) share: the settings,
// set() against the ticker's step under one lock, and what they report.
class VarOpTicking : public ZelObject, public IVarOperate {
public:
    // The ping-pong modes report their current direction (18 or 19, 16 or
    // 17).
    int type() override { return mode_.load(); }
    int event() override { return event_; }

protected:
    VarOpTicking(uint8_t event, IVariable* variable, int period);
    // Takes the settings of set(); the caller holds cfgMtx_.
    void configure(uint8_t event, IVariable* variable, uint8_t mode, const std::string& start,
                   const std::string& setText, const std::string& step, const std::string& lower,
                   const std::string& upper, int period);

    uint8_t event_;
    std::atomic<uint8_t> mode_{255};
    IVariable* variable_;
    int32_t period_;
    std::atomic<uint64_t> lastStep_{0};
    VarOpParams p_;
    // set() (and the clicks of 5) against the ticker's step.
    std::mutex cfgMtx_;
};

// Modes 9, 10, 18-21: while pressed, one step per period.
class VarOpHelper4 : public VarOpTicking {
public:
    // Registers on the "varop" ticker and moves to its thread.
    VarOpHelper4(uint8_t event, IVariable* variable, int period);
    ~VarOpHelper4() override;
    // Before the first press.
    void set(uint8_t event, IVariable* variable, uint8_t mode, const std::string& start, const std::string& setText,
             const std::string& step, const std::string& lower, const std::string& upper, int period);
    // Press (1) arms it, release (3 or 8) stops it.
    void sendEvent(uint8_t code, void* param) override;
    void sendTick(uint64_t now) override;

private:
    std::atomic<bool> pressed_{false};
};

// Modes 11-15: one step per period from the first set(); 16, 17, 22, 23:
// one step per click (code 7).
class VarOpHelper5 : public VarOpTicking {
public:
    // Not on a ticker until set().
    VarOpHelper5(uint8_t event, IVariable* variable, int period);
    ~VarOpHelper5() override;
    // The first call registers on the "varop" ticker and moves to its
    // thread; later calls only reconfigure.
    void set(uint8_t event, IVariable* variable, uint8_t mode, const std::string& start, const std::string& setText,
             const std::string& step, const std::string& lower, const std::string& upper, int period);
    void sendEvent(uint8_t code, void* param) override;
    void sendTick(uint64_t now) override;

private:
    void step();

    bool registered_ = false;
};

}  // namespace op
}  // namespace zel
