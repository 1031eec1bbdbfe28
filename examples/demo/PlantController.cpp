#include "PlantController.h"

#include <algorithm>
#include <chrono>

PlantController::PlantController()
    : server_(kCoils, kRegisters, std::chrono::milliseconds(100),
              [this](modbus_mapping_t& table) { stepPlant(table); }) {
    server_.withTable([this](modbus_mapping_t& t) {
        uint16_t* r = t.tab_registers;
        r[kLevel] = static_cast<uint16_t>(level_ * 10);
        r[kSetpoint] = 60;
        r[kInletSpeed] = 70;
        r[kOutletSpeed] = 50;
        t.tab_bits[kInletOn] = 1;
        t.tab_bits[kOutletOn] = 1;
        t.tab_bits[kOutletRunning] = 1;
    });
}

uint16_t PlantController::reg(int address) {
    return server_.withTable([address](modbus_mapping_t& t) -> uint16_t {
        return address >= 0 && address < kRegisters ? t.tab_registers[address] : 0;
    });
}

bool PlantController::coil(int address) {
    return server_.withTable(
        [address](modbus_mapping_t& t) { return address >= 0 && address < kCoils && t.tab_bits[address] != 0; });
}

void PlantController::raisePumpFault() {
    server_.withTable([](modbus_mapping_t& t) { t.tab_registers[kPumpFault] = 1; });
}

// One 100 ms step: the inlet fills at up to 1 %/s, the outlet drains at up
// to 0.8 %/s; a faulty outlet pump delivers nothing.
void PlantController::stepPlant(modbus_mapping_t& t) {
    uint16_t* r = t.tab_registers;
    uint8_t* c = t.tab_bits;
    const bool inlet = c[kInletOn] != 0;
    const bool outlet = c[kOutletOn] != 0 && r[kPumpFault] == 0;
    const double in = inlet ? std::min<int>(r[kInletSpeed], 100) * 0.001 : 0.0;
    const double out = outlet ? std::min<int>(r[kOutletSpeed], 100) * 0.0008 : 0.0;
    level_ = std::max(0.0, std::min(100.0, level_ + in - out));
    // The controller keeps the level near its set-point: the inlet stops
    // above it and starts again 5 % below.
    if (level_ > r[kSetpoint] + 2.0) c[kInletOn] = 0;
    if (level_ < r[kSetpoint] - 5.0) c[kInletOn] = 1;
    r[kLevel] = static_cast<uint16_t>(level_ * 10 + 0.5);
    r[kFlow] = static_cast<uint16_t>(outlet ? std::min<int>(r[kOutletSpeed], 100) * 6 / 10 : 0);
    c[kOutletRunning] = outlet ? 1 : 0;
}
