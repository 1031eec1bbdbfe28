// A Modbus TCP protocol-driver plug-in built on libmodbus. It proves the host
// side with a real wire protocol: the plug-in contract, the port thread, the
// device byte orders, the write queue and reconnection. It is a test and demo
// driver, not a product driver.
//
// Components follow the Modbus reference prefixes: "0" is the coils, "4" the
// holding registers. Addresses are decimal, counted from 0 as on the wire: a
// register number ("<word>.<bit>" for a bit variable), or a coil number for
// a bit variable (type 14) without a ".". Each pass reads every variable of
// every device, then sends the queued writes. A link failure makes the
// driver reconnect through its base; the writes not yet sent stay queued.
//
// MB_NAME names the library: the factory is "lib" MB_NAME "_loadDriver". The
// C hook mb_reconnects() lets a test see the driver's reconnections.
#include <errno.h>
#include <modbus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/IDevice.h"
#include "base/IDvcVariable.h"
#include "dvc/NetComDriverBase.h"
#include "util/Debug.h"

#ifndef MB_NAME
#error "MB_NAME names the plug-in"
#endif

namespace {

const char* const kCoils = "0";
const char* const kHoldingRegisters = "4";
constexpr uint8_t kBitType = 14;
// A connection that failed is tried again at most this often, so an absent
// server does not turn every pass into a connection attempt.
constexpr std::chrono::milliseconds kRetryPause(500);

// The register a variable starts at: a decimal number 0..65535 ("0" or no
// leading zero), a bit variable's word before the ".". -1 when unusable.
int registerOf(const std::string& address) {
    const std::string word = address.substr(0, address.find('.'));
    if (word.empty() || word.size() > 5 || (word.size() > 1 && word[0] == '0')) return -1;
    int n = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n <= 65535 ? n : -1;
}

// The coil a variable stands for: a decimal coil number like a register
// number, without a bit part. -1 when unusable.
int coilOf(const std::string& address) {
    return address.find('.') == std::string::npos ? registerOf(address) : -1;
}

// Registers a value occupies: its bytes rounded up to whole registers, at
// least one, and no more than one request can carry.
int registerCount(const zel::IDvcVariable& v) {
    const int n = (v.size() + 1) / 2;
    return n < 1 ? 1 : (n > MODBUS_MAX_READ_REGISTERS ? MODBUS_MAX_READ_REGISTERS : n);
}

// reconnect() calls of every driver of this library: [0] without a
// connection, [1] connected.
std::atomic<int> g_reconnects[2];

// A Modbus exception is the device's answer; anything else (refused, reset,
// time-out, a garbled reply) means the link is no longer usable.
bool linkFailed(int err) { return err <= MODBUS_ENOBASE || err > EMBXGTAR; }

class ModbusDriver : public zel::NetComDriverBase {
public:
    ModbusDriver(zel::IDeviceManager* m, std::string s) : zel::NetComDriverBase(m, std::move(s)) {}
    ~ModbusDriver() override {
        // threadRun() uses the context.
        leavePortThread();
        // The socket belongs to the base: free the context without closing it.
        if (ctx_) modbus_free(ctx_);
    }

    int threadRun() override {
        if (!ensureLink()) return 1;
        for (zel::IDevice* d : devices) {
            if (!selectStation(d)) continue;
            for (zel::IDvcVariable* v : d->getVarList()) {
                if (!readVariable(v)) return 1;
            }
        }
        drainWrites();
        return 1;
    }

private:
    // A context on the base's current socket; reconnects (paced) while
    // there is none. False when there is no link for this pass.
    bool ensureLink() {
        const int64_t h = handle.load();
        if (h <= 0) {
            const auto now = std::chrono::steady_clock::now();
            if (now - lastAttempt_ < kRetryPause) return false;
            lastAttempt_ = now;
            if (!relinked()) return false;
        }
        if (!ctx_) {
            ctx_ = modbus_new_tcp(nullptr, 0);
            if (!ctx_) {
                ZLOG(3, "modbus driver: no context: %s", modbus_strerror(errno));
                return false;
            }
        }
        const int64_t now = handle.load();
        if (now != ctxSocket_) {
            modbus_set_socket(ctx_, static_cast<int>(now));
            ctxSocket_ = now;
        }
        return true;
    }

    // After a link failure: a new connection handed to libmodbus, or none.
    void relink(const char* what) {
        ZLOG(2, "modbus driver [%s]: %s failed: %s", getIfName().c_str(), what, modbus_strerror(errno));
        lastAttempt_ = std::chrono::steady_clock::now();
        if (relinked()) {
            modbus_set_socket(ctx_, static_cast<int>(handle.load()));
            ctxSocket_ = handle.load();
        } else {
            ctxSocket_ = -1;
        }
    }

    bool relinked() {
        const bool ok = reconnect() > 0;
        ++g_reconnects[ok ? 1 : 0];
        return ok;
    }

    bool selectStation(zel::IDevice* d) {
        if (modbus_set_slave(ctx_, d->getStationNo()) == 0) return true;
        warnOnce("station:" + d->getId(), "device [" + d->getId() + "]: station number " +
                                              std::to_string(d->getStationNo()) + " is not a Modbus unit id");
        return false;
    }

    // False when the link failed (the pass ends; it was reconnected).
    bool readVariable(zel::IDvcVariable* v) {
        const std::string component = v->getComponent();
        if (component == kCoils) return readCoil(v);
        if (component != kHoldingRegisters) {
            warnOnce("component:" + v->getName(), "variable [" + v->getName() + "]: component [" + component +
                                                      "] is not served (0 coils, 4 holding registers)");
            return true;
        }
        const int reg = registerOf(v->getAddress());
        if (reg < 0) {
            warnOnce("addr:" + v->getName(), "variable [" + v->getName() + "]: address [" + v->getAddress() +
                                                 "] is not a register number");
            return true;
        }
        const int count = registerCount(*v);
        uint16_t regs[MODBUS_MAX_READ_REGISTERS] = {};
        const Answer a = readAnswer(modbus_read_registers(ctx_, reg, count, regs), count, *v);
        if (a != Answer::kGot) return a == Answer::kRefused;
        // High byte first per register, as on the wire; the variable applies
        // its device's byte order.
        std::vector<uint8_t> bytes(zel::IDvcVariable::kMaxRegisterBytes, 0);
        for (int i = 0; i < count; ++i) {
            bytes[2 * i] = static_cast<uint8_t>(regs[i] >> 8);
            bytes[2 * i + 1] = static_cast<uint8_t>(regs[i] & 0xFF);
        }
        v->writeFromByteArray2(bytes.data(), v->size());
        return true;
    }

    // A coil is delivered as a register word of 0 or 1, which a bit
    // variable without a bit part takes as its value.
    bool readCoil(zel::IDvcVariable* v) {
        const int coil = coilVariable(*v);
        if (coil < 0) return true;
        uint8_t bit = 0;
        const Answer a = readAnswer(modbus_read_bits(ctx_, coil, 1, &bit), 1, *v);
        if (a != Answer::kGot) return a == Answer::kRefused;
        uint8_t word[2] = {0, static_cast<uint8_t>(bit ? 1 : 0)};
        v->writeFromByteArray2(word, 2);
        return true;
    }

    // The coil number of a coil variable, or -1 (said once) when the
    // variable cannot stand for a coil.
    int coilVariable(const zel::IDvcVariable& v) {
        const int coil = coilOf(v.getAddress());
        if (v.type() != kBitType) {
            warnOnce("coiltype:" + v.getName(), "variable [" + v.getName() + "]: a coil needs a bit variable (type " +
                                                    std::to_string(kBitType) + "), not type " +
                                                    std::to_string(v.type()));
            return -1;
        }
        if (coil < 0) {
            warnOnce("addr:" + v.getName(), "variable [" + v.getName() + "]: address [" + v.getAddress() +
                                                 "] is not a coil number (0..65535)");
        }
        return coil;
    }

    enum class Answer { kGot, kRefused, kLinkFailed };
    // How a read that returned `got` of `expected` items ended: a link
    // failure reconnects, a refusal is said once.
    Answer readAnswer(int got, int expected, const zel::IDvcVariable& v) {
        if (got == expected) return Answer::kGot;
        if (linkFailed(errno)) {
            relink("read");
            return Answer::kLinkFailed;
        }
        warnOnce("read:" + v.getName(), "variable [" + v.getName() + "]: " + modbus_strerror(errno));
        return Answer::kRefused;
    }

    // Sends the writes queued when the drain began, oldest first. A write
    // that meets a link failure stays at the front for the next connection.
    void drainWrites() {
        size_t pending;
        {
            std::lock_guard<std::mutex> lk(queueMutex);
            pending = writeQueue.size();
        }
        for (; pending > 0; --pending) {
            std::shared_ptr<zel::IDvcVariable> w;
            {
                std::lock_guard<std::mutex> lk(queueMutex);
                if (writeQueue.empty()) return;
                w = writeQueue.front();
            }
            if (!writeVariable(*w)) return;
            std::lock_guard<std::mutex> lk(queueMutex);
            if (!writeQueue.empty() && writeQueue.front() == w) writeQueue.pop_front();
        }
    }

    // False when the link failed; a write the device refused is dropped.
    bool writeVariable(zel::IDvcVariable& w) {
        if (w.getComponent() == kCoils) return writeCoil(w);
        const int reg = registerOf(w.getAddress());
        zel::IDevice* d = w.getDevice();
        if (w.getComponent() != kHoldingRegisters || reg < 0 || !d) {
            ZLOG(2, "modbus driver: write of [%s] dropped: no holding register at [%s:%s]", w.getName().c_str(),
                 w.getComponent().c_str(), w.getAddress().c_str());
            return true;
        }
        if (!selectStation(d)) return true;
        std::vector<uint8_t> bytes(zel::IDvcVariable::kMaxRegisterBytes + 2, 0);
        w.toByteArray2(bytes.data());
        const int count = std::min(registerCount(w), MODBUS_MAX_WRITE_REGISTERS);
        uint16_t regs[MODBUS_MAX_WRITE_REGISTERS] = {};
        for (int i = 0; i < count; ++i) regs[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
        return writeAnswered(modbus_write_registers(ctx_, reg, count, regs), count, w);
    }

    // The variable's bit 0 (as a bit variable shows it) switches the coil.
    bool writeCoil(zel::IDvcVariable& w) {
        zel::IDevice* d = w.getDevice();
        const int coil = coilVariable(w);
        if (coil < 0 || !d) {
            ZLOG(2, "modbus driver: write of [%s] dropped: no coil at [%s:%s]", w.getName().c_str(),
                 w.getComponent().c_str(), w.getAddress().c_str());
            return true;
        }
        if (!selectStation(d)) return true;
        const bool on = static_cast<bool>(w);
        return writeAnswered(modbus_write_bit(ctx_, coil, on ? TRUE : FALSE), 1, w);
    }

    // False when the link failed; a write the device refused is dropped.
    bool writeAnswered(int got, int expected, const zel::IDvcVariable& w) {
        if (got == expected) return true;
        if (linkFailed(errno)) {
            relink("write");
            return false;
        }
        ZLOG(2, "modbus driver: write of [%s] refused: %s", w.getName().c_str(), modbus_strerror(errno));
        return true;
    }

    // A fault of the project's set-up is logged once, not on every pass.
    void warnOnce(const std::string& key, const std::string& text) {
        if (warned_.insert(key).second) ZLOG(2, "modbus driver: %s", text.c_str());
    }

    modbus_t* ctx_ = nullptr;
    int64_t ctxSocket_ = -1;
    std::chrono::steady_clock::time_point lastAttempt_{};
    std::set<std::string> warned_;
};

}  // namespace

#define MB_CAT2(a, b, c) a##b##c
#define MB_CAT(a, b, c) MB_CAT2(a, b, c)

extern "C" zel::IDvcDriver* MB_CAT(lib, MB_NAME, _loadDriver)(zel::IDeviceManager* manager, std::string settings) {
    return new ModbusDriver(manager, std::move(settings));
}

extern "C" int mb_reconnects(int connected) { return g_reconnects[connected ? 1 : 0].load(); }
