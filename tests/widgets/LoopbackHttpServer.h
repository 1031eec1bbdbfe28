#pragma once
// A small HTTP/1.1 server on 127.0.0.1 at a free port for the HTTP client's
// tests: one thread accepts, one thread per connection answers (keep-alive).
//   GET  /hello    fixed body "hello world"
//   POST /echo     the received body
// The header lines of the last request are kept.
//   PUT  /upload   stores the received bytes; replies "stored <n>"
//   GET  /file     fileBody() (about 1 MB with NUL bytes)
//   GET  /missing  404
//   GET  /slow     sends a first part, then the rest once releaseSlow()
//   GET  /status/N   answers status N (204 without a body; 301, 302 and 303
//                    redirect to /hello)
//   GET  /redirect/N redirects to /redirect/N-1; /redirect/0 answers "arrived"
//   GET  /to-file    redirects to file:///etc/hostname
//   GET  /short      announces 100 bytes, sends 10 and closes
//   GET  /bytes/N    N bytes with their length announced
//   GET  /stream/N   N bytes without a length, ended by closing
//   GET  /wait       answers nothing until the server goes
//   anything else  404
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zel_test {

class LoopbackHttpServer {
public:
    static constexpr size_t kSlowFirst = 1000;
    static constexpr size_t kSlowTotal = 4000;

    LoopbackHttpServer() {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 16) != 0)
            return;
        socklen_t len = sizeof a;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~LoopbackHttpServer() {
        {
            std::lock_guard<std::mutex> lk(mtx_);
            stopping_ = true;
            slowReleased_ = true;
            for (int fd : conns_) ::shutdown(fd, SHUT_RDWR);
        }
        cv_.notify_all();
        ::shutdown(listenFd_, SHUT_RDWR);
        if (acceptor_.joinable()) acceptor_.join();
        ::close(listenFd_);
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lk(mtx_);
            workers.swap(workers_);
        }
        for (auto& t : workers) t.join();
    }

    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    static const std::string& fileBody() {
        static const std::string body = [] {
            std::string b(1024 * 1024 + 17, '\0');
            uint32_t x = 12345;
            for (size_t i = 0; i < b.size(); ++i) {
                x = x * 1103515245u + 12345u;
                b[i] = (i % 97 == 0) ? '\0' : static_cast<char>(x >> 24);
            }
            return b;
        }();
        return body;
    }
    static std::string slowBody() { return std::string(kSlowTotal, 's'); }

    // Header lines of the last request, as received ("Name: value").
    std::vector<std::string> lastHeaders() const {
        std::lock_guard<std::mutex> lk(mtx_);
        return lastHeaders_;
    }
    std::string uploaded() const {
        std::lock_guard<std::mutex> lk(mtx_);
        return uploaded_;
    }
    int uploads() const {
        std::lock_guard<std::mutex> lk(mtx_);
        return uploads_;
    }
    // True once a /slow reply has sent its first part.
    bool slowStarted() const {
        std::lock_guard<std::mutex> lk(mtx_);
        return slowStarted_;
    }
    void releaseSlow() {
        {
            std::lock_guard<std::mutex> lk(mtx_);
            slowReleased_ = true;
        }
        cv_.notify_all();
    }

private:
    struct Request {
        std::string method, path;
        std::vector<std::string> headers;
        std::string body;
    };

    static std::string lower(std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    }

    void acceptLoop() {
        for (;;) {
            int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            std::lock_guard<std::mutex> lk(mtx_);
            if (stopping_) {
                ::close(fd);
                return;
            }
            conns_.push_back(fd);
            workers_.emplace_back([this, fd] { serve(fd); });
        }
    }

    static bool sendAll(int fd, const std::string& data) {
        size_t off = 0;
        while (off < data.size()) {
            ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return false;
            off += static_cast<size_t>(n);
        }
        return true;
    }

    // Reads one request; false at the end of the connection.
    static bool readRequest(int fd, std::string& buf, Request& req) {
        size_t end;
        while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
            char tmp[65536];
            ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
            if (n <= 0) return false;
            buf.append(tmp, static_cast<size_t>(n));
        }
        std::string head = buf.substr(0, end);
        buf.erase(0, end + 4);
        size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        size_t sp1 = first.find(' '), sp2 = first.find(' ', sp1 + 1);
        req.method = first.substr(0, sp1);
        req.path = first.substr(sp1 + 1, sp2 - sp1 - 1);
        size_t length = 0;
        bool expectContinue = false;
        while (lineEnd != std::string::npos) {
            size_t next = head.find("\r\n", lineEnd + 2);
            std::string line = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
            lineEnd = next;
            req.headers.push_back(line);
            std::string l = lower(line);
            if (l.rfind("content-length:", 0) == 0) length = std::stoul(line.substr(15));
            if (l.rfind("expect:", 0) == 0 && l.find("100-continue") != std::string::npos) expectContinue = true;
        }
        if (expectContinue && !sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n")) return false;
        while (buf.size() < length) {
            char tmp[65536];
            ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
            if (n <= 0) return false;
            buf.append(tmp, static_cast<size_t>(n));
        }
        req.body = buf.substr(0, length);
        buf.erase(0, length);
        return true;
    }

    static std::string reply(int status, const std::string& body, const std::string& extra = "") {
        const char* text = status == 200 ? "OK" : status == 404 ? "Not Found" : "Other";
        return "HTTP/1.1 " + std::to_string(status) + " " + text + "\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\nContent-Type: application/octet-stream\r\n" + extra + "\r\n" +
               body;
    }

    // `n` bytes of 'b', a megabyte at a time.
    static bool sendBytes(int fd, size_t n) {
        const std::string chunk(size_t(1) << 20, 'b');
        while (n > 0) {
            const size_t k = std::min(n, chunk.size());
            if (!sendAll(fd, chunk.substr(0, k))) return false;
            n -= k;
        }
        return true;
    }

    static size_t numberAfter(const std::string& path, const std::string& prefix) {
        return static_cast<size_t>(std::stoull(path.substr(prefix.size())));
    }

    // The answers of the paths that test the client's limits; false when the
    // connection is to end after it.
    bool answerLimitPath(int fd, const Request& req, bool& handled) {
        handled = true;
        const std::string& p = req.path;
        if (p.rfind("/status/", 0) == 0) {
            const int status = static_cast<int>(numberAfter(p, "/status/"));
            if (status == 204) return sendAll(fd, "HTTP/1.1 204 No Content\r\n\r\n");
            if (status == 301 || status == 302 || status == 303)
                return sendAll(fd, reply(status, "moved", "Location: /hello\r\n"));
            return sendAll(fd, reply(status, "status " + std::to_string(status)));
        }
        if (p.rfind("/redirect/", 0) == 0) {
            const size_t n = numberAfter(p, "/redirect/");
            if (n == 0) return sendAll(fd, reply(200, "arrived"));
            return sendAll(fd, reply(302, "on", "Location: /redirect/" + std::to_string(n - 1) + "\r\n"));
        }
        if (p == "/to-file") return sendAll(fd, reply(302, "on", "Location: file:///etc/hostname\r\n"));
        if (p == "/short") {
            sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(10, 's'));
            return false;
        }
        if (p.rfind("/bytes/", 0) == 0) {
            const size_t n = numberAfter(p, "/bytes/");
            return sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(n) + "\r\n\r\n") &&
                   sendBytes(fd, n);
        }
        if (p.rfind("/stream/", 0) == 0) {
            if (sendAll(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) sendBytes(fd, numberAfter(p, "/stream/"));
            return false;
        }
        if (p == "/wait") {
            std::unique_lock<std::mutex> lk(mtx_);
            cv_.wait(lk, [this] { return stopping_; });
            return false;
        }
        handled = false;
        return true;
    }

    void serve(int fd) {
        std::string buf;
        Request req;
        while (readRequest(fd, buf, req)) {
            bool ok = true;
            {
                std::lock_guard<std::mutex> lk(mtx_);
                lastHeaders_ = req.headers;
            }
            if (req.method == "GET" && req.path == "/hello") {
                ok = sendAll(fd, reply(200, "hello world"));
            } else if (req.method == "POST" && req.path == "/echo") {
                ok = sendAll(fd, reply(200, req.body));
            } else if (req.method == "PUT" && req.path == "/upload") {
                {
                    std::lock_guard<std::mutex> lk(mtx_);
                    uploaded_ = req.body;
                    ++uploads_;
                }
                ok = sendAll(fd, reply(200, "stored " + std::to_string(req.body.size())));
            } else if (req.method == "GET" && req.path.rfind("/file", 0) == 0) {
                ok = sendAll(fd, reply(200, fileBody()));
            } else if (req.method == "GET" && req.path == "/slow") {
                const std::string body = slowBody();
                std::string head = reply(200, body);
                head.resize(head.size() - body.size());
                ok = sendAll(fd, head + body.substr(0, kSlowFirst));
                {
                    std::unique_lock<std::mutex> lk(mtx_);
                    slowStarted_ = true;
                    cv_.wait(lk, [this] { return slowReleased_; });
                }
                ok = ok && sendAll(fd, body.substr(kSlowFirst));
            } else {
                bool handled = false;
                ok = answerLimitPath(fd, req, handled);
                if (!handled) ok = sendAll(fd, reply(404, "not found"));
            }
            req = Request();
            if (!ok) break;
        }
        std::lock_guard<std::mutex> lk(mtx_);
        conns_.erase(std::remove(conns_.begin(), conns_.end(), fd), conns_.end());
        ::close(fd);
    }

    int listenFd_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    mutable std::mutex mtx_;
    std::condition_variable cv_;
    bool stopping_ = false;
    bool slowReleased_ = false;
    bool slowStarted_ = false;
    std::vector<int> conns_;
    std::vector<std::thread> workers_;
    std::vector<std::string> lastHeaders_;
    std::string uploaded_;
    int uploads_ = 0;
};

}  // namespace zel_test
