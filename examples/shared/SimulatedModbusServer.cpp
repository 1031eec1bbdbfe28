/*
 * Answers Modbus TCP clients and advances a simulated plant from a single thread. start() opens
 * the listener and launches serve(), which takes turns between the owner's step and client
 * requests. Both reach the table through withTable(), so a step, a reply and a caller on another
 * thread never overlap. stop() joins the thread before touching the sockets, because clients_ has
 * no lock of its own.
 */
#include "SimulatedModbusServer.h"

#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

SimulatedModbusServer::SimulatedModbusServer(int coils, int registers, std::chrono::milliseconds period, Step step)
    : map_(modbus_mapping_new(coils, 0, registers, 0)), period_(period), step_(std::move(step)) {}

SimulatedModbusServer::~SimulatedModbusServer() {
    stop();
    modbus_mapping_free(map_);
}

bool SimulatedModbusServer::start() {
    if (thread_.joinable() || !map_) return false;
    ctx_ = modbus_new_tcp("127.0.0.1", 0);
    listener_ = ctx_ ? modbus_tcp_listen(ctx_, 2) : -1;
    if (listener_ < 0) {
        std::printf("simulated controller: cannot listen on 127.0.0.1: %s\n", modbus_strerror(errno));
        // No thread runs yet, so this just frees the context and leaves the object ready for
        // another start().
        stop();
        return false;
    }
    // Port 0 lets the system choose, so the real port is read back, before the thread starts.
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    stopping_ = false;
    thread_ = std::thread([this] { serve(); });
    return true;
}

void SimulatedModbusServer::stop() {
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

void SimulatedModbusServer::serve() {
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    auto nextStep = std::chrono::steady_clock::now();
    while (!stopping_) {
        if (std::chrono::steady_clock::now() >= nextStep) {
            // The mutex is not recursive: a step that called withTable() itself would deadlock.
            if (step_) withTable([this](modbus_mapping_t& t) { step_(t); });
            nextStep += period_;
        }
        std::vector<pollfd> fds{{listener_, POLLIN, 0}};
        for (int c : clients_) fds.push_back({c, POLLIN, 0});
        // The 10 ms timeout lets an idle server still notice stopping_ and a due step.
        if (poll(fds.data(), fds.size(), 10) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            int s = listener_;
            const int c = modbus_tcp_accept(ctx_, &s);
            if (c >= 0) clients_.push_back(c);
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            // All clients share one context, so it must point at this socket before the receive
            // and the reply.
            modbus_set_socket(ctx_, fds[i].fd);
            const int n = modbus_receive(ctx_, query);
            if (n > 0) {
                withTable([&](modbus_mapping_t& t) { modbus_reply(ctx_, query, n, &t); });
            } else if (n < 0) {
                // The client went away.
                close(fds[i].fd);
                // fds is a separate snapshot, so erasing from clients_ does not disturb this loop.
                clients_.erase(std::find(clients_.begin(), clients_.end(), fds[i].fd));
            }
        }
    }
}
