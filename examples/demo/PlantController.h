#pragma once
// The plant's field controller, simulated: a Modbus TCP server on 127.0.0.1
// whose holding registers and coils are a tank with an inlet and an outlet
// pump. The panel reads and writes them through the Modbus driver plug-in
// like it would a real controller.
#include <cstdint>

#include "SimulatedModbusServer.h"

class PlantController {
public:
    // Holding registers.
    enum Register : int {
        kLevel = 0,       // tank level, 0.1 % (0..1000)
        kFlow = 1,        // outlet flow, l/min
        kPumpFault = 2,   // 1 while the outlet pump reports a fault
        kSetpoint = 10,   // level set-point, %
        kInletSpeed = 11, // %
        kOutletSpeed = 12,
        kRegisters = 32,
    };
    // Coils.
    enum Coil : int {
        kInletOn = 0,     // the inlet pump runs
        kOutletOn = 1,    // the outlet pump is told to run
        kOutletRunning = 2,  // the outlet pump runs: told to and without a fault
        kCoils = 8,
    };

    PlantController();
    PlantController(const PlantController&) = delete;
    PlantController& operator=(const PlantController&) = delete;

    // Listens on an ephemeral port and starts the plant; false when the
    // socket cannot be made.
    bool start() { return server_.start(); }
    void stop() { server_.stop(); }
    int port() const { return server_.port(); }

    uint16_t reg(int address);
    bool coil(int address);
    // A field event: the outlet pump reports a fault (the panel acknowledges
    // it by writing 0).
    void raisePumpFault();

private:
    void stepPlant(modbus_mapping_t& table);

    double level_ = 48.0;  // the server's thread's, in stepPlant
    SimulatedModbusServer server_;
};
