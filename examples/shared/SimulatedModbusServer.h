#pragma once
// The field side of the examples: a Modbus TCP server on 127.0.0.1
// (libmodbus, one thread) serving a table of coils and holding registers to
// its clients. Every period it runs the owner's step on the table, so a
// simulated controller only says how its plant behaves.
#include <modbus.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class SimulatedModbusServer {
public:
    // Called on the server's thread with the table locked.
    using Step = std::function<void(modbus_mapping_t& table)>;

    SimulatedModbusServer(int coils, int registers, std::chrono::milliseconds period, Step step);
    ~SimulatedModbusServer();
    SimulatedModbusServer(const SimulatedModbusServer&) = delete;
    SimulatedModbusServer& operator=(const SimulatedModbusServer&) = delete;

    // Listens on an ephemeral port and starts serving; false (said on
    // stdout) when the socket cannot be made or it is already serving.
    bool start();
    // Ends the thread and closes every socket; start() may follow.
    void stop();
    int port() const { return port_; }

    // `f(table)` with the table locked, from any thread.
    template <class F>
    auto withTable(F f) {
        std::lock_guard<std::mutex> lk(mtx_);
        return f(*map_);
    }

private:
    void serve();

    modbus_mapping_t* map_;
    const std::chrono::milliseconds period_;
    const Step step_;
    std::mutex mtx_;
    modbus_t* ctx_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> clients_;  // the thread's while it runs
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
