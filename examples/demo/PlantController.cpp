#include "PlantController.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

PlantController::PlantController() : map_(modbus_mapping_new(0, 0, kRegisters, 0)) {
    uint16_t* r = map_->tab_registers;
    r[kLevel] = static_cast<uint16_t>(level_ * 10);
    r[kSetpoint] = 60;
    r[kInletSpeed] = 70;
    r[kOutletSpeed] = 50;
    r[kInletOn] = 1;
    r[kOutletOn] = 1;
}

PlantController::~PlantController() {
    stop();
    modbus_mapping_free(map_);
}

bool PlantController::start() {
    ctx_ = modbus_new_tcp("127.0.0.1", 0);
    listener_ = ctx_ ? modbus_tcp_listen(ctx_, 2) : -1;
    if (listener_ < 0) return false;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
    return true;
}

void PlantController::stop() {
    if (thread_.joinable()) {
        stopping_ = true;
        thread_.join();
    }
    for (int c : clients_) close(c);
    clients_.clear();
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
    if (ctx_) modbus_free(ctx_);
    ctx_ = nullptr;
}

uint16_t PlantController::reg(int address) {
    std::lock_guard<std::mutex> lk(mtx_);
    return address >= 0 && address < kRegisters ? map_->tab_registers[address] : 0;
}

void PlantController::raisePumpFault() {
    std::lock_guard<std::mutex> lk(mtx_);
    map_->tab_registers[kPumpFault] = 1;
}

// One 100 ms step: the inlet fills at up to 1 %/s, the outlet drains at up
// to 0.8 %/s; a faulty outlet pump delivers nothing.
void PlantController::stepPlant() {
    std::lock_guard<std::mutex> lk(mtx_);
    uint16_t* r = map_->tab_registers;
    const bool inlet = r[kInletOn] != 0;
    const bool outlet = r[kOutletOn] != 0 && r[kPumpFault] == 0;
    const double in = inlet ? std::min<int>(r[kInletSpeed], 100) * 0.001 : 0.0;
    const double out = outlet ? std::min<int>(r[kOutletSpeed], 100) * 0.0008 : 0.0;
    level_ = std::max(0.0, std::min(100.0, level_ + in - out));
    // The controller keeps the level near its set-point: the inlet stops
    // above it and starts again 5 % below.
    if (level_ > r[kSetpoint] + 2.0) r[kInletOn] = 0;
    if (level_ < r[kSetpoint] - 5.0) r[kInletOn] = 1;
    r[kLevel] = static_cast<uint16_t>(level_ * 10 + 0.5);
    r[kFlow] = static_cast<uint16_t>(outlet ? std::min<int>(r[kOutletSpeed], 100) * 6 / 10 : 0);
}

void PlantController::serve() {
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    auto nextStep = std::chrono::steady_clock::now();
    while (!stopping_) {
        if (std::chrono::steady_clock::now() >= nextStep) {
            stepPlant();
            nextStep += std::chrono::milliseconds(100);
        }
        std::vector<pollfd> fds{{listener_, POLLIN, 0}};
        for (int c : clients_) fds.push_back({c, POLLIN, 0});
        if (poll(fds.data(), fds.size(), 10) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            int s = listener_;
            const int c = modbus_tcp_accept(ctx_, &s);
            if (c >= 0) clients_.push_back(c);
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            modbus_set_socket(ctx_, fds[i].fd);
            const int n = modbus_receive(ctx_, query);
            if (n > 0) {
                std::lock_guard<std::mutex> lk(mtx_);
                modbus_reply(ctx_, query, n, map_);
            } else if (n < 0) {
                close(fds[i].fd);
                clients_.erase(std::find(clients_.begin(), clients_.end(), fds[i].fd));
            }
        }
    }
}
