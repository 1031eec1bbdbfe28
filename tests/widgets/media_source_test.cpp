// test-labels: threads
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"
#include "widgets/MediaSource.h"
#include "widgets/internal/RtspProbeTimeouts.h"

using namespace zel;

namespace {

const std::string kRequestX =
    "OPTIONS /x RTSP/1.0\r\nCSeq: 1\r\nUser-Agent: Windows RTSP Checker\r\n\r\n";

int boundPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// A TCP socket bound to a free port on 127.0.0.1; listening when backlog >= 0.
int loopbackSocket(int backlog) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    if (backlog >= 0 && listen(fd, backlog) != 0) return -1;
    return fd;
}

// Waits up to 10 s for `fd` to become readable; false on time-out.
bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 10000) > 0;
}

// An RTSP server stand-in on a thread: accepts `count` connections, reads
// each request, then answers as `mode` says.
class Server {
public:
    enum Mode { Reply, Close, Silent };

    explicit Server(Mode mode, int count = 1) : mode_(mode) {
        fd_ = loopbackSocket(16);
        port_ = boundPort(fd_);
        thread_ = std::thread([this, count] {
            for (int i = 0; i < count; ++i) serveOne();
        });
    }
    ~Server() {
        if (thread_.joinable()) thread_.join();
        close(fd_);
    }
    // Waits for the connections to be served.
    void join() { thread_.join(); }

    std::string url(const std::string& path = "/x") const {
        return "rtsp://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::string received() {
        std::lock_guard<std::mutex> lock(mtx_);
        return received_;
    }
    // Every served client closed its end.
    bool allSawEnd() {
        std::lock_guard<std::mutex> lock(mtx_);
        return served_ > 0 && sawEnd_ == served_;
    }

private:
    void serveOne() {
        if (!readable(fd_)) return;
        int peer = accept(fd_, nullptr, nullptr);
        if (peer < 0) return;
        std::string got;
        char buf[4096];
        bool ended = false;
        while (got.find("\r\n\r\n") == std::string::npos) {
            if (!readable(peer)) break;
            ssize_t n = recv(peer, buf, sizeof buf, 0);
            if (n <= 0) {
                ended = n == 0;
                break;
            }
            got.append(buf, static_cast<std::size_t>(n));
        }
        if (mode_ == Reply) send(peer, "?", 1, MSG_NOSIGNAL);
        // Reading the request before closing keeps the close orderly: unread
        // bytes would turn it into a reset.
        if (mode_ != Close && !ended) {
            while (readable(peer)) {
                ssize_t n = recv(peer, buf, sizeof buf, 0);
                if (n <= 0) {
                    ended = n == 0;
                    break;
                }
            }
        }
        close(peer);
        std::lock_guard<std::mutex> lock(mtx_);
        received_ += got;
        ++served_;
        if (ended) ++sawEnd_;
    }

    Mode mode_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mtx_;
    std::string received_;
    int served_ = 0;
    int sawEnd_ = 0;
};

int openDescriptors() {
    int count = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++count;
        closedir(d);
    }
    return count;
}

struct ProbeResult {
    bool ok;
    std::string out;
    std::string err;
};

ProbeResult probe(const std::string& url) {
    testing::internal::CaptureStderr();
    zel_test::StdoutCapture cap;
    const bool ok = check_rtsp_availability(url);
    std::string out = cap.take();
    return {ok, out, testing::internal::GetCapturedStderr()};
}

class RtspProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        internal::setRtspConnectTimeoutMs(300);
        internal::setRtspRecvTimeoutMs(300);
    }
    void TearDown() override {
        internal::setRtspConnectTimeoutMs(internal::kRtspDefaultTimeoutMs);
        internal::setRtspRecvTimeoutMs(internal::kRtspDefaultTimeoutMs);
    }
};

}  // namespace

TEST(MediaSource, ClassifiesByPrefixAndSuffix) {
    struct Case {
        std::string src;
        bool rtsp, http, camera, video, audio, media;
    };
    const Case cases[] = {
        {"/dev/video0", false, false, true, true, false, false},
        {"x.mp3", false, false, false, false, true, true},
        {"x.wav", false, false, false, false, true, true},
        {"movie.mp4", false, false, false, true, false, true},
        {"http://h/a.mp4", false, true, false, true, false, false},
        {"HTTP://h", false, true, false, true, false, false},
        {"rtsp://cam/a.mp3", true, false, false, true, false, false},
        {"RtSp://cam/live", true, false, false, true, false, false},
        {"x.MP4", false, false, false, false, false, false},
        {"/DEV/VIDEO0", false, false, false, false, false, false},
        // Only "http://" is the HTTP scheme; the rest goes by its suffix.
        {"https://h/a.mp4", false, false, false, true, false, true},
        {"rtsp:/cam", false, false, false, false, false, false},
        {"", false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        EXPECT_EQ(isrtsp(c.src), c.rtsp);
        EXPECT_EQ(ishttp(c.src), c.http);
        EXPECT_EQ(iscamera(c.src), c.camera);
        EXPECT_EQ(isvideo(c.src), c.video);
        EXPECT_EQ(isaudio(c.src), c.audio);
        EXPECT_EQ(ismediafile(c.src), c.media);
    }
}

TEST(MediaSource, SplitsRtspUrls) {
    struct Case {
        std::string url;
        bool ok;
        std::string host;
        int port;
        std::string path;
    };
    const std::string host255(255, 'h');
    const std::string path1023 = "/" + std::string(1022, 'p');
    const Case cases[] = {
        {"rtsp://10.0.0.5/live", true, "10.0.0.5", 554, "/live"},
        {"RTSP://cam:8554/a/b?x=1", true, "cam", 8554, "/a/b?x=1"},
        {"rtsp://cam:8554abc/x", true, "cam", 8554, "/x"},
        {"rtsp://u:p@cam:8554/x", true, "cam", 8554, "/x"},
        {"rtsp://u@cam/x", true, "cam", 554, "/x"},
        {"rtsp://u:p@ss@cam/x", true, "cam", 554, "/x"},
        {"rtsp://cam/x?user=a@b", true, "cam", 554, "/x?user=a@b"},
        {"rtsp://[::1]:8554/x", true, "::1", 8554, "/x"},
        {"rtsp://[fe80::1]/x", true, "fe80::1", 554, "/x"},
        {"rtsp://h:65535/x", true, "h", 65535, "/x"},
        {"rtsp://" + host255 + "/x", true, host255, 554, "/x"},
        {"rtsp://h" + path1023, true, "h", 554, path1023},
        {"rtsp://host", false, "", 0, ""},
        {"rtsp://", false, "", 0, ""},
        {"rtsp", false, "", 0, ""},
        {"rtsp://h:/x", false, "", 0, ""},
        {"rtsp://h:0/x", false, "", 0, ""},
        {"rtsp://h:70000/x", false, "", 0, ""},
        {"rtsp://h:99999999999999999999/x", false, "", 0, ""},
        {"rtsp://[::1/x", false, "", 0, ""},
        {"rtsp://[::1]x/x", false, "", 0, ""},
        {"rtsp://" + std::string(256, 'h') + "/x", false, "", 0, ""},
        {"rtsp://" + std::string(300, 'h') + "/x", false, "", 0, ""},
        {"rtsp://h/" + std::string(1023, 'p'), false, "", 0, ""},
        {"rtsp://h/" + std::string(2000, 'p'), false, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.substr(0, 60));
        std::string host, path;
        int port = -1;
        ASSERT_EQ(parse_rtsp_url(c.url, host, port, path), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(path, c.path);
    }
}

TEST_F(RtspProbeTest, InvalidUrlIsReportedOnStandardError) {
    for (const char* url : {"rtsp://host", "rtsp://h:70000/x", "rtsp://h:/x"}) {
        const ProbeResult r = probe(url);
        EXPECT_FALSE(r.ok) << url;
        EXPECT_EQ(r.err, "Invalid RTSP URL\n") << url;
        EXPECT_EQ(r.out, "") << url;
    }
}

TEST_F(RtspProbeTest, SendsOptionsRequestAndAnyReplyCounts) {
    Server server(Server::Reply);
    const ProbeResult r = probe(server.url());
    server.join();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(server.received(), kRequestX);
    EXPECT_TRUE(server.allSawEnd());
}

TEST_F(RtspProbeTest, SendsWholePathWithQuery) {
    Server server(Server::Reply);
    const ProbeResult r = probe(server.url("/a/b?x=1"));
    server.join();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(server.received(),
              "OPTIONS /a/b?x=1 RTSP/1.0\r\nCSeq: 1\r\nUser-Agent: Windows RTSP Checker\r\n\r\n");
}

TEST_F(RtspProbeTest, OrderlyCloseWithoutReplyCounts) {
    Server server(Server::Close);
    const ProbeResult r = probe(server.url());
    server.join();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, "RTSP Connection Test OK.\n");
    EXPECT_EQ(server.received(), kRequestX);
}

TEST_F(RtspProbeTest, SilentServerFailsAfterReceiveTimeout) {
    Server server(Server::Silent);
    const ProbeResult r = probe(server.url());
    server.join();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out, "RTSP recv failed: " + std::to_string(ETIMEDOUT) + "\n");
    EXPECT_EQ(server.received(), kRequestX);
    EXPECT_TRUE(server.allSawEnd());
}

TEST_F(RtspProbeTest, RefusedConnectionFails) {
    // Bound but not listening: the port stays taken and refuses connections.
    const int fd = loopbackSocket(-1);
    ASSERT_GE(fd, 0);
    const ProbeResult r = probe("rtsp://127.0.0.1:" + std::to_string(boundPort(fd)) + "/x");
    close(fd);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out, "Unable to connect to RTSP server!\n");
}

TEST_F(RtspProbeTest, UnansweredConnectTimesOut) {
    // A listener whose accept queue is full drops further handshakes, so the
    // next connection never completes.
    const int fd = loopbackSocket(0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(boundPort(fd)));
    std::vector<int> fillers;
    bool full = false;
    for (int i = 0; i < 16 && !full; ++i) {
        int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        fillers.push_back(c);
        if (connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) continue;
        pollfd p{c, POLLOUT, 0};
        full = poll(&p, 1, 200) == 0;
    }
    ASSERT_TRUE(full) << "the accept queue never filled";
    const ProbeResult r = probe("rtsp://127.0.0.1:" + std::to_string(boundPort(fd)) + "/x");
    for (int c : fillers) close(c);
    close(fd);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out, "Unable to connect to RTSP server!\n");
}

TEST_F(RtspProbeTest, NoDescriptorLeaksAcrossProbes) {
    const int before = openDescriptors();
    {
        Server server(Server::Close, 100);
        zel_test::StdoutCapture cap;
        int passed = 0;
        for (int i = 0; i < 100; ++i) passed += check_rtsp_availability(server.url()) ? 1 : 0;
        server.join();
        EXPECT_EQ(passed, 100);
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST(MediaChannel, RecordsStartNumberedAndStopped) {
    for (int i = 0; i < kMediaChannels; ++i) {
        EXPECT_EQ(video_para[i].index, i);
        EXPECT_EQ(video_para[i].getCmd(), 1);
        EXPECT_TRUE(video_para[i].open());
        EXPECT_TRUE(video_para[i].set_window());
        EXPECT_EQ(video_para[i].getRtspStatus(), 0);
    }
}

TEST(MediaChannel, DisplayAreaFollowsRotation) {
    struct Case {
        int rotation, x, y, w, h;
    };
    const Case cases[] = {
        {0, 10, 20, 100, 50},
        {1, 730, 10, 50, 100},
        {2, 690, 410, 100, 50},
        {3, 20, 370, 50, 100},
        {7, 10, 20, 100, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        video_para_t rec;
        rec.x = 10;
        rec.y = 20;
        rec.width = 100;
        rec.height = 50;
        rec.resetArea(c.rotation, 800, 480);
        EXPECT_EQ(rec.areaX, c.x);
        EXPECT_EQ(rec.areaY, c.y);
        EXPECT_EQ(rec.areaWidth, c.w);
        EXPECT_EQ(rec.areaHeight, c.h);
    }
}
