#pragma once
// The plant's field controller, simulated: a Modbus TCP server on 127.0.0.1
// (libmodbus, one thread) whose holding registers are a tank with an inlet
// and an outlet pump. The panel reads and writes them through the Modbus
// driver plug-in like it would a real controller.
#include <modbus.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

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
        kInletOn = 20,    // 1: the inlet pump runs
        kOutletOn = 21,
        kRegisters = 32,
    };

    PlantController();
    ~PlantController();
    PlantController(const PlantController&) = delete;
    PlantController& operator=(const PlantController&) = delete;

    // Listens on an ephemeral port and starts the plant; false when the
    // socket cannot be made.
    bool start();
    void stop();
    int port() const { return port_; }

    uint16_t reg(int address);
    // A field event: the outlet pump reports a fault (the panel acknowledges
    // it by writing 0).
    void raisePumpFault();

private:
    void serve();
    void stepPlant();

    modbus_mapping_t* map_;
    std::mutex mtx_;
    modbus_t* ctx_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> clients_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    double level_ = 48.0;
};
