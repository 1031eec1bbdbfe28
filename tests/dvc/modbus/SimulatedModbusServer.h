#pragma once
// A Modbus TCP server on 127.0.0.1 standing in for a field controller: one
// libmodbus thread serving a table of coils and holding registers to its
// clients, and, when given a step, running it on the table every period (a
// simulated plant). The tests, the demo and the tour serve their controllers
// with it. It can be stopped and started again on the same port; the table
// survives a restart.
#include <arpa/inet.h>
#include <modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class SimulatedModbusServer {
public:
    // Called on the server's thread with the table locked.
    using Step = std::function<void(modbus_mapping_t& table)>;

    SimulatedModbusServer(int coils, int registers, std::chrono::milliseconds period = {}, Step step = nullptr)
        : map_(modbus_mapping_new(coils, 0, registers, 0)), period_(period), step_(std::move(step)) {}
    ~SimulatedModbusServer() {
        stop();
        modbus_mapping_free(map_);
    }
    SimulatedModbusServer(const SimulatedModbusServer&) = delete;
    SimulatedModbusServer& operator=(const SimulatedModbusServer&) = delete;

    // Listens on `port` (0: any free port) and starts serving; false when
    // the socket cannot be made or it is already serving.
    bool start(int port = 0) {
        if (thread_.joinable() || !map_) return false;
        ctx_ = modbus_new_tcp("127.0.0.1", port);
        listener_ = ctx_ ? modbus_tcp_listen(ctx_, 4) : -1;
        if (listener_ < 0) {
            stop();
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

    // Ends the thread and closes the listener and the clients' connections.
    void stop() {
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

    int port() const { return port_; }
    // Connections accepted and requests answered since construction.
    int connections() const { return accepted_.load(); }
    int requests() const { return requests_.load(); }

    // `f(table)` with the table locked, from any thread.
    template <class F>
    auto withTable(F f) {
        std::lock_guard<std::mutex> lk(mtx_);
        return f(*map_);
    }

private:
    void serve() {
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        auto nextStep = std::chrono::steady_clock::now();
        while (!stopping_) {
            if (step_ && std::chrono::steady_clock::now() >= nextStep) {
                withTable([this](modbus_mapping_t& t) { step_(t); });
                nextStep += period_;
            }
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            for (int c : clients_) fds.push_back({c, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 10) <= 0) continue;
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
                    withTable([&](modbus_mapping_t& t) { modbus_reply(ctx_, query, n, &t); });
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
    const std::chrono::milliseconds period_;
    const Step step_;
    std::mutex mtx_;
    modbus_t* ctx_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> clients_;  // the thread's while it runs
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::atomic<int> requests_{0};
    std::thread thread_;
};
