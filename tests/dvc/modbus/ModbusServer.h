#pragma once
// The tests' Modbus TCP server on 127.0.0.1: coils and holding registers
// that the tests set and read, with no plant behind them.
#include <cstdint>
#include <vector>

#include "SimulatedModbusServer.h"

namespace zel_test {

class ModbusServer {
public:
    static constexpr int kCoils = 64;
    static constexpr int kRegisters = 256;

    ModbusServer() : server_(kCoils, kRegisters) {}

    // Listens on `port` (0: any free port); false when it cannot.
    bool start(int port = 0) { return server_.start(port); }
    // Ends the thread and closes the listener and the clients' connections.
    void stop() { server_.stop(); }

    int port() const { return server_.port(); }
    int connections() const { return server_.connections(); }
    int requests() const { return server_.requests(); }

    void set(int addr, const std::vector<uint16_t>& regs) {
        server_.withTable([&](modbus_mapping_t& t) {
            for (size_t i = 0; i < regs.size(); ++i) t.tab_registers[static_cast<size_t>(addr) + i] = regs[i];
        });
    }
    std::vector<uint16_t> get(int addr, int count) {
        return server_.withTable([&](modbus_mapping_t& t) {
            return std::vector<uint16_t>(t.tab_registers + addr, t.tab_registers + addr + count);
        });
    }
    void setCoil(int addr, bool on) {
        server_.withTable([&](modbus_mapping_t& t) { t.tab_bits[addr] = on ? 1 : 0; });
    }
    bool coil(int addr) {
        return server_.withTable([&](modbus_mapping_t& t) { return t.tab_bits[addr] != 0; });
    }

private:
    SimulatedModbusServer server_;
};

}  // namespace zel_test
