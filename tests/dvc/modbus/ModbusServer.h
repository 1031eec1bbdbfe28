#pragma once
// A Modbus TCP server on 127.0.0.1 for the tests: a libmodbus thread serving
// one table of coils and one of holding registers to its clients. It can be
// stopped and started again on the same port; the tables survive a restart.
#include <arpa/inet.h>
#include <errno.h>
#include <modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace zel_test {

class ModbusServer {
public:
    static constexpr int kCoils = 64;
    static constexpr int kRegisters = 256;

    ModbusServer() : map_(modbus_mapping_new(kCoils, 0, kRegisters, 0)) {}
    ~ModbusServer() {
        stop();
        modbus_mapping_free(map_);
    }
    ModbusServer(const ModbusServer&) = delete;
    ModbusServer& operator=(const ModbusServer&) = delete;

    // Listens on `port` (0: any free port); false when it cannot.
    bool start(int port = 0) {
        if (thread_.joinable()) return false;
        ctx_ = modbus_new_tcp("127.0.0.1", port);
        if (!ctx_) return false;
        listener_ = modbus_tcp_listen(ctx_, 4);
        if (listener_ < 0) {
            modbus_free(ctx_);
            ctx_ = nullptr;
            return false;
        }
        sockaddr_in a{};
        socklen_t len = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        stopping_ = false;
        thread_ = std::thread([this] { serve(); });
        return true;
    }

    // Ends the thread and closes the listener and the client's connection.
    void stop() {
        if (!thread_.joinable()) return;
        stopping_ = true;
        thread_.join();
        for (int c : clients_) close(c);
        clients_.clear();
        close(listener_);
        listener_ = -1;
        modbus_free(ctx_);
        ctx_ = nullptr;
    }

    int port() const { return port_; }
    int connections() const { return accepted_.load(); }
    int requests() const { return requests_.load(); }

    void set(int addr, const std::vector<uint16_t>& regs) {
        std::lock_guard<std::mutex> lk(mapMutex_);
        for (size_t i = 0; i < regs.size(); ++i) map_->tab_registers[static_cast<size_t>(addr) + i] = regs[i];
    }
    std::vector<uint16_t> get(int addr, int count) const {
        std::lock_guard<std::mutex> lk(mapMutex_);
        return std::vector<uint16_t>(map_->tab_registers + addr, map_->tab_registers + addr + count);
    }

    void setCoil(int addr, bool on) {
        std::lock_guard<std::mutex> lk(mapMutex_);
        map_->tab_bits[addr] = on ? 1 : 0;
    }
    bool coil(int addr) const {
        std::lock_guard<std::mutex> lk(mapMutex_);
        return map_->tab_bits[addr] != 0;
    }

private:
    void serve() {
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        while (!stopping_) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            for (int c : clients_) fds.push_back({c, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                int s = listener_;
                const int c = modbus_tcp_accept(ctx_, &s);
                if (c >= 0) {
                    clients_.push_back(c);
                    ++accepted_;
                }
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                modbus_set_socket(ctx_, fds[i].fd);
                const int n = modbus_receive(ctx_, query);
                if (n > 0) {
                    std::lock_guard<std::mutex> lk(mapMutex_);
                    modbus_reply(ctx_, query, n, map_);
                    ++requests_;
                } else if (n < 0) {
                    // The client went away.
                    close(fds[i].fd);
                    clients_.erase(std::find(clients_.begin(), clients_.end(), fds[i].fd));
                }
            }
        }
    }

    modbus_mapping_t* map_;
    mutable std::mutex mapMutex_;
    modbus_t* ctx_ = nullptr;
    int listener_ = -1;
    std::vector<int> clients_;  // owned by the thread while it runs
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

}  // namespace zel_test
