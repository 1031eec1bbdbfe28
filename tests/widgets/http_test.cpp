// test-labels: threads
// The HTTP client against a loopback server of the test's own, inside a
// headless application (its completion hooks need one), and the periodic
// worker. Every lifecycle runs in a child process: the transfer library and
// the runtime are process-wide.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackHttpServer.h"
#include "base/AppTestSupport.h"
#include "base/AsynWorker.h"
#include "support/TestSupport.h"
#include "util/Debug.h"
#include "widgets/ZELAsyncWorker.h"
#include "widgets/ZELHttp.h"
#include "widgets/internal/HttpTestSettings.h"

extern char** environ;

using namespace zel_test;
using zel::ZELHttp;
using zel::ZELHttpInfo;

namespace {

// What a handler call saw.
struct HttpCall {
    uint16_t code = 0;
    uint16_t id = 0;
    bool onUiThread = false;
    long status = 0;
    int curl = 0;
    std::string body;
};

class HttpReceiver : public zel::ZelObject {
public:
    explicit HttpReceiver(ZELHttp* http) : http_(http), ui_(std::this_thread::get_id()) {
        http->onEventHandler(this, static_cast<zel::LvEventHandler>(&HttpReceiver::onHttp));
    }
    void onHttp(uint16_t code, zel::LvEvent ev) {
        calls.push_back({code, ev.code, std::this_thread::get_id() == ui_, http_->responseCode, http_->curlCode,
                         http_->response});
    }
    std::vector<HttpCall> calls;

private:
    ZELHttp* http_;
    std::thread::id ui_;
};

// A port nothing listens on.
int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

bool exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The temporary files a download of `target` keeps beside it while it runs:
// hidden names that begin with the target's name.
std::vector<std::string> temporariesOf(const std::string& target) {
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string prefix = "." + base.substr(0, 32);
    std::vector<std::string> out;
    for (const std::string& name : namesIn(folder))
        if (name.rfind(prefix, 0) == 0) out.push_back(name);
    return out;
}

// Runs the steps one after the other inside the application: the next step
// runs once the handler has been called `until` times in all (a step that
// starts a background request raises it).
struct Steps {
    std::vector<std::function<void()>> list;
    size_t next = 0;
    size_t until = 0;
    bool advance(size_t calls) {
        if (calls >= until && next < list.size()) list[next++]();
        return next == list.size() && calls >= until;
    }
};

}  // namespace

// get and post on the user-interface thread: bodies, codes, headers, ids.
TEST(ZELHttp, SynchronousRequests) {
    runInChild([] {
        TempCwd cwd;
        LoopbackHttpServer server;
        auto* app = new TestApp();
        app->onReadyFn = [&] {
            ZELHttp http(nullptr, nullptr, "http");
            HttpReceiver rec(&http);

            // The first accepted request of the process takes 10001.
            CHILD_CHECK_EQ(http.get(server.url("/hello")), 10001);
            CHILD_CHECK_EQ(http.response, std::string("hello world"));
            CHILD_CHECK_EQ(http.responseCode, 200L);
            CHILD_CHECK_EQ(http.curlCode, 0);
            CHILD_CHECK_EQ(rec.calls.size(), 1u);
            CHILD_CHECK_EQ(rec.calls[0].code, 16);
            CHILD_CHECK_EQ(rec.calls[0].id, 10001);

            // An empty URL takes no id.
            CHILD_CHECK_EQ(http.get(""), -6);
            CHILD_CHECK_EQ(http.post("", "x"), -6);
            CHILD_CHECK_EQ(rec.calls.size(), 1u);

            // Headers: duplicates and empty lines dropped; the body unchanged.
            http.setHeader("X-One: 1");
            http.setHeader("X-One: 1");
            http.setHeader("");
            http.setHeader("X-Two: 2");
            const std::string body(std::string("a=1&b=\"q\"\r\n\x01", 13) + std::string(1, '\0') + "end");
            CHILD_CHECK_EQ(http.post(server.url("/echo"), body), 10002);
            CHILD_CHECK(http.response == body);
            CHILD_CHECK_EQ(http.responseCode, 200L);
            std::vector<std::string> hs = server.lastHeaders();
            CHILD_CHECK_EQ(std::count(hs.begin(), hs.end(), "X-One: 1"), 1);
            CHILD_CHECK_EQ(std::count(hs.begin(), hs.end(), "X-Two: 2"), 1);

            // Header lines went with clearHeader, also from the handle.
            http.clearHeader();
            CHILD_CHECK_EQ(http.get(server.url("/hello")), 10003);
            hs = server.lastHeaders();
            CHILD_CHECK_EQ(std::count(hs.begin(), hs.end(), "X-One: 1"), 0);
            CHILD_CHECK_EQ(std::count(hs.begin(), hs.end(), "X-Two: 2"), 0);
            CHILD_CHECK_EQ(http.response, std::string("hello world"));

            // A status is not a transfer failure.
            CHILD_CHECK_EQ(http.get(server.url("/missing")), 10004);
            CHILD_CHECK_EQ(http.responseCode, 404L);
            CHILD_CHECK_EQ(http.curlCode, 0);

            // A refused connection: failure codes, empty response, the id.
            {
                StdoutCapture err(2);
                const int id = http.get("http://127.0.0.1:" + std::to_string(closedPort()) + "/hello");
                CHILD_CHECK_EQ(id, 10005);
                CHILD_CHECK_EQ(http.curlCode, 7);
                CHILD_CHECK_EQ(http.responseCode, -1L);
                CHILD_CHECK(http.response.empty());
                CHILD_CHECK_EQ(rec.calls.back().id, 10005);
                CHILD_CHECK(err.take().find("[Curl] perform failed: ") != std::string::npos);
            }

            // Ids wrap from 19999 to 10001.
            ZELHttpInfo::sid = 19999;
            CHILD_CHECK_EQ(http.get(server.url("/hello")), 19999);
            CHILD_CHECK_EQ(http.get(server.url("/hello")), 10001);
            CHILD_CHECK_EQ(rec.calls.back().id, 10001);

            // Nothing of an authorised request reaches the process's output.
            {
                StdoutCapture out(1);
                StdoutCapture err(2);
                http.setHeader("Authorization: Bearer s3cret");
                http.post(server.url("/echo"), "body-with-pin-4711");
                http.get(server.url("/hello"));  // the handle keeps no trace setting
                const std::string all = out.take() + err.take();
                CHILD_CHECK(all.find("s3cret") == std::string::npos);
                CHILD_CHECK(all.find("4711") == std::string::npos);
                CHILD_CHECK(all.find("Authorization") == std::string::npos);
            }
            // Raw options reach the handle; a text option is kept by the object.
            http.clearHeader();
            {
                std::string url = server.url("/hello");
                CHILD_CHECK_EQ(http.setOption(10002, url), 0);
            }
            std::string sink;
            CHILD_CHECK_EQ(http.setOption(20011, reinterpret_cast<void*>(&ZELHttpInfo::writeCallback)), 0);
            CHILD_CHECK_EQ(http.setOption(10001, static_cast<void*>(&sink)), 0);
            CHILD_CHECK_EQ(http.setOption(80, 1LL), 0);
            http.doPerform();
            CHILD_CHECK_EQ(http.curlCode, 0);
            CHILD_CHECK_EQ(sink, std::string("hello world"));
        };
        quitWhen(app, [] { return true; });
        app->init();
    });
}

// Uploads and downloads on background workers; the handler on the
// user-interface thread.
TEST(ZELHttp, BackgroundTransfers) {
    runInChild([] {
        TempCwd cwd;
        LoopbackHttpServer server;
        const std::string src = cwd.path() + "/src.bin";
        const std::string target = cwd.path() + "/target.bin";
        writeFile(src, LoopbackHttpServer::fileBody());
        auto* app = new TestApp();
        ZELHttp* http = nullptr;
        HttpReceiver* rec = nullptr;
        std::unique_ptr<StdoutCapture> out;
        std::string downloadLine;
        Steps steps;
        auto expectLast = [&](long status, int curl) {
            CHILD_CHECK(rec->calls.back().onUiThread);
            CHILD_CHECK_EQ(rec->calls.back().code, 16);
            CHILD_CHECK_EQ(rec->calls.back().status, status);
            CHILD_CHECK_EQ(rec->calls.back().curl, curl);
        };
        int id = 0;
        // Called by a step after it started one background request.
        auto awaitOne = [&] { steps.until = rec->calls.size() + 1; };
        steps.list = {
            // An upload right after a get on the same object.
            [&] {
                http->get(server.url("/hello"));
                id = http->upload(server.url("/upload"), src);
                CHILD_CHECK(id >= 10001);
                CHILD_CHECK_EQ(http->get(server.url("/hello")), -5);
                awaitOne();
            },
            [&] {
                expectLast(200, 0);
                CHILD_CHECK_EQ(rec->calls.back().id, id);
                CHILD_CHECK_EQ(server.uploads(), 1);
                CHILD_CHECK(server.uploaded() == LoopbackHttpServer::fileBody());
                CHILD_CHECK_EQ(http->response, "stored " + std::to_string(LoopbackHttpServer::fileBody().size()));
                // The download replaces an existing file; credentials and
                // tokens stay out of the printed line.
                writeFile(target, "old content");
                out.reset(new StdoutCapture(1));
                const std::string url = "http://u:pw@127.0.0.1:" + std::to_string(server.port()) + "/file?token=abc";
                id = http->download(url, target);
                CHILD_CHECK(id >= 10001);
                awaitOne();
            },
            [&] {
                downloadLine = out->take();
                out.reset();
                expectLast(200, 0);
                CHILD_CHECK(readFile(target) == LoopbackHttpServer::fileBody());
                CHILD_CHECK(temporariesOf(target).empty());
                CHILD_CHECK(http->response.empty());
                // A 404 leaves the old file as it was.
                writeFile(target, "old content");
                http->download(server.url("/missing"), target);
                awaitOne();
            },
            [&] {
                // No file came: a failure, with the answer's status.
                expectLast(404, 22);
                CHILD_CHECK_EQ(readFile(target), std::string("old content"));
                CHILD_CHECK(temporariesOf(target).empty());
                // Another request while a download runs on the object.
                http->download(server.url("/slow"), target);
                CHILD_CHECK(waitFor([&] { return server.slowStarted(); }));
                CHILD_CHECK_EQ(http->get(server.url("/hello")), -5);
                CHILD_CHECK_EQ(http->post(server.url("/echo"), "x"), -5);
                CHILD_CHECK_EQ(http->upload(server.url("/upload"), src), -5);
                CHILD_CHECK_EQ(http->download(server.url("/file"), target), -5);
                CHILD_CHECK_EQ(http->setOption(10002, std::string("http://x/")), -1);
                server.releaseSlow();
                awaitOne();
            },
            [&] {
                expectLast(200, 0);
                CHILD_CHECK_EQ(readFile(target), LoopbackHttpServer::slowBody());
                // Local files that cannot be used: no transfer, the handler
                // still called with a read or write error.
                CHILD_CHECK_EQ(http->download(server.url("/file"), ""), -3);
                CHILD_CHECK_EQ(http->download("", target), -3);
                http->upload(server.url("/upload"), cwd.path() + "/no-such-file");
                awaitOne();
            },
            [&] {
                expectLast(-1, 26);
                CHILD_CHECK(http->response.empty());
                CHILD_CHECK_EQ(server.uploads(), 1);
                http->download(server.url("/file"), cwd.path() + "/no-such-dir/f.bin");
                awaitOne();
            },
            [&] {
                expectLast(-1, 23);
                CHILD_CHECK(!exists(cwd.path() + "/no-such-dir"));
                // An upload does not check its URL: the transfer fails.
                CHILD_CHECK(http->upload("", src) >= 10001);
                awaitOne();
            },
            [&] {
                CHILD_CHECK(rec->calls.back().curl != 0);
                CHILD_CHECK_EQ(rec->calls.back().status, -1L);
            },
        };
        app->onReadyFn = [&] {
            http = new ZELHttp(nullptr, nullptr, "http");
            rec = new HttpReceiver(http);
        };
        quitWhen(app, [&] { return rec && steps.advance(rec->calls.size()); });
        app->init();
        CHILD_CHECK_EQ(steps.next, steps.list.size());
        CHILD_CHECK(downloadLine.find("DOWNLOAD URL: ") != std::string::npos);
        CHILD_CHECK(downloadLine.find("pw") == std::string::npos);
        CHILD_CHECK(downloadLine.find("abc") == std::string::npos);
        CHILD_CHECK(downloadLine.find("/file") != std::string::npos);
        delete rec;
        delete http;
    });
}

// Downloads over a table of answers: only a complete 2xx answer with a body
// replaces the file; every other answer keeps the old file, reports a
// failure (with the status when there was one) and leaves no temporary file.
TEST(ZELHttp, OnlyACompleteAnswerReplacesADownloadedFile) {
    runInChild([] {
        TempCwd cwd;
        LoopbackHttpServer server;
        // A stalled transfer is given up after a second below one byte a second.
        zel::widgets::internal::setHttpTimeouts(5000, 5000, 1);
        const std::string target = cwd.path() + "/target.bin";
        const std::string old = "IMPORTANT OLD CONTENT";
        struct Case {
            const char* what;
            std::string url;
            long status;
            int curl;
            bool replaced;
        };
        const std::vector<Case> cases = {
            {"200", server.url("/file"), 200, 0, true},
            {"204 has no body", server.url("/status/204"), 204, 22, false},
            {"301 not followed", server.url("/status/301"), 301, 22, false},
            {"302 not followed", server.url("/status/302"), 302, 22, false},
            {"404", server.url("/missing"), 404, 22, false},
            {"500", server.url("/status/500"), 500, 22, false},
            {"a body cut short", server.url("/short"), -1, 18, false},
            {"a server that stalls", server.url("/wait"), -1, 28, false},
            {"file://", "file:///etc/hostname", -1, 1, false},
            {"ftp://", "ftp://127.0.0.1:" + std::to_string(server.port()) + "/x", -1, 1, false},
        };
        auto* app = new TestApp();
        ZELHttp* http = nullptr;
        HttpReceiver* rec = nullptr;
        Steps steps;
        size_t at = 0;
        auto start = [&] {
            writeFile(target, old);
            CHILD_CHECK(http->download(cases[at].url, target) >= 10001);
            steps.until = rec->calls.size() + 1;
        };
        auto judge = [&] {
            const Case& c = cases[at];
            const HttpCall& call = rec->calls.back();
            if (call.status != c.status || call.curl != c.curl)
                ChildChecks::get().fail(std::string(c.what) + ": status " + std::to_string(call.status) + ", curl " +
                                            std::to_string(call.curl),
                                        __FILE__, __LINE__);
            const bool replaced = readFile(target) == LoopbackHttpServer::fileBody();
            if (replaced != c.replaced || (!c.replaced && readFile(target) != old))
                ChildChecks::get().fail(std::string(c.what) + ": the file", __FILE__, __LINE__);
            if (!temporariesOf(target).empty())
                ChildChecks::get().fail(std::string(c.what) + ": temporary file left", __FILE__, __LINE__);
            ++at;
        };
        steps.list.push_back(start);
        for (size_t i = 0; i < cases.size(); ++i)
            steps.list.push_back([&, i] {
                judge();
                if (i + 1 < cases.size()) start();
            });
        app->onReadyFn = [&] {
            http = new ZELHttp(nullptr, nullptr, "http");
            rec = new HttpReceiver(http);
        };
        StdoutCapture err(2), out(1);
        quitWhen(app, [&] { return rec && steps.advance(rec->calls.size()); }, std::chrono::seconds(60));
        app->init();
        err.take();
        out.take();
        CHILD_CHECK_EQ(at, cases.size());
        delete rec;
        delete http;
    });
}

// Two clients downloading to one target, the first slow, the second fast:
// each writes a file of its own, so each completes whole; the one that
// completes last is what the target holds, and nothing else is left in the
// folder. Also for a target name of the longest length a folder allows.
TEST(ZELHttp, TwoDownloadsToOneTargetLeaveTheLastCompleteBody) {
    runInChild([] {
        TempCwd cwd;
        const std::vector<std::string> names = {"target.bin", std::string(255, 'n')};
        // One server per row: a slow answer, once released, stays released.
        std::vector<std::unique_ptr<LoopbackHttpServer>> servers;
        for (size_t i = 0; i < names.size(); ++i) servers.push_back(std::make_unique<LoopbackHttpServer>());
        auto* app = new TestApp();
        ZELHttp *slow = nullptr, *fast = nullptr;
        HttpReceiver *slowRec = nullptr, *fastRec = nullptr;
        Steps steps;
        auto calls = [&] { return slowRec->calls.size() + fastRec->calls.size(); };
        // The download of `rec` answered for the n-th time, complete, and
        // the target holds `body`.
        auto completed = [](HttpReceiver* rec, size_t n, const std::string& target, const std::string& body) {
            CHILD_CHECK_EQ(rec->calls.size(), n);
            CHILD_CHECK_EQ(rec->calls.back().status, 200L);
            CHILD_CHECK_EQ(rec->calls.back().curl, 0);
            CHILD_CHECK(readFile(target) == body);
        };
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string dir = cwd.path() + "/dl" + std::to_string(i);
            const std::string target = dir + "/" + names[i];
            LoopbackHttpServer* server = servers[i].get();
            steps.list.push_back([&, dir, target, server] {
                ::mkdir(dir.c_str(), 0755);
                writeFile(target, "old content");
                CHILD_CHECK(slow->download(server->url("/slow"), target) >= 10001);
                CHILD_CHECK(waitFor([&] { return server->slowStarted(); }));
                CHILD_CHECK(fast->download(server->url("/file"), target) >= 10001);
                steps.until = calls() + 1;
            });
            steps.list.push_back([&, target, server, i] {
                completed(fastRec, i + 1, target, LoopbackHttpServer::fileBody());
                server->releaseSlow();
                steps.until = calls() + 1;
            });
            steps.list.push_back([&, dir, target, i] {
                completed(slowRec, i + 1, target, LoopbackHttpServer::slowBody());
                CHILD_CHECK(namesIn(dir) == std::vector<std::string>{names[i]});
            });
        }
        app->onReadyFn = [&] {
            slow = new ZELHttp(nullptr, nullptr, "slow");
            fast = new ZELHttp(nullptr, nullptr, "fast");
            slowRec = new HttpReceiver(slow);
            fastRec = new HttpReceiver(fast);
        };
        StdoutCapture out(1);
        quitWhen(app, [&] { return slowRec && steps.advance(calls()); }, std::chrono::seconds(60));
        app->init();
        out.take();
        CHILD_CHECK_EQ(steps.next, steps.list.size());
        delete slowRec;
        delete fastRec;
        delete slow;
        delete fast;
    });
}

// get on the user-interface thread: other protocols refused, also through a
// redirect; redirects followed only when asked, five at most; a response
// held in memory capped (64 MB unless set); a server that does not answer
// given up after the time limit (5 s unless set), setOption overriding it.
TEST(ZELHttp, SynchronousRequestsAreBounded) {
    runInChild([] {
        TempCwd cwd;
        LoopbackHttpServer server;
        auto* app = new TestApp();
        app->onReadyFn = [&] {
            StdoutCapture err(2);
            ZELHttp http(nullptr, nullptr, "http");
            HttpReceiver rec(&http);
            struct Case {
                const char* what;
                std::function<void()> setUp;
                std::string url;
                long status;
                int curl;
                std::string body;  // "*n": n bytes
            };
            const std::string port = std::to_string(server.port());
            const std::vector<Case> cases = {
                {"file://", nullptr, "file:///etc/hostname", -1, 1, ""},
                {"ftp://", nullptr, "ftp://127.0.0.1:" + port + "/x", -1, 1, ""},
                {"a redirect, not followed", nullptr, server.url("/redirect/1"), 302, 0, "on"},
                {"five redirects followed", [&] { http.setOption(52, 1LL); }, server.url("/redirect/5"), 200, 0,
                 "arrived"},
                {"the sixth refused", nullptr, server.url("/redirect/6"), -1, 47, ""},
                {"a redirect to file:// refused", nullptr, server.url("/to-file"), -1, 1, ""},
                {"a body at the cap", [&] { http.setOption(30117, 1000LL); }, server.url("/bytes/1000"), 200, 0,
                 "*1000"},
                {"a body announced beyond the cap", nullptr, server.url("/bytes/1001"), -1, 63, ""},
                {"a body streamed beyond the cap", nullptr, server.url("/stream/1001"), -1, 63, ""},
                {"the cap lifted", [&] { http.setOption(30117, 0LL); }, server.url("/stream/70000"), 200, 0, "*70000"},
            };
            for (const Case& c : cases) {
                if (c.setUp) c.setUp();
                const size_t before = rec.calls.size();
                CHILD_CHECK(http.get(c.url) >= 10001);
                CHILD_CHECK_EQ(rec.calls.size(), before + 1);
                if (http.responseCode != c.status || http.curlCode != c.curl)
                    ChildChecks::get().fail(std::string(c.what) + ": status " + std::to_string(http.responseCode) +
                                                ", curl " + std::to_string(http.curlCode),
                                            __FILE__, __LINE__);
                const std::string want =
                    !c.body.empty() && c.body[0] == '*' ? std::string(std::stoul(c.body.substr(1)), 'b') : c.body;
                if (http.response != want)
                    ChildChecks::get().fail(std::string(c.what) + ": body of " + std::to_string(http.response.size()),
                                            __FILE__, __LINE__);
            }
            // The default cap: 64 MB, refused beyond it with nothing kept
            // (time enough to get there under a sanitizer).
            zel::widgets::internal::setHttpTimeouts(5000, 120000, 30);
            ZELHttp fresh(nullptr, nullptr, "fresh");
            CHILD_CHECK(fresh.get(server.url("/stream/" + std::to_string((64u << 20) + 1))) >= 10001);
            CHILD_CHECK_EQ(fresh.curlCode, 63);
            CHILD_CHECK_EQ(fresh.responseCode, -1L);
            CHILD_CHECK(fresh.response.empty());
            CHILD_CHECK(err.take().find("[Curl] perform failed: Maximum file size exceeded") != std::string::npos);

            // Time limits: the default (made short here), then one set on the
            // object, which the default does not replace.
            zel::widgets::internal::setHttpTimeouts(5000, 300, 30);
            for (long limit : {300L, 700L}) {
                if (limit != 300) CHILD_CHECK_EQ(fresh.setOption(155, static_cast<long long>(limit)), 0);
                const auto t0 = std::chrono::steady_clock::now();
                CHILD_CHECK(fresh.get(server.url("/wait")) >= 10001);
                const long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      std::chrono::steady_clock::now() - t0)
                                                      .count());
                CHILD_CHECK_EQ(fresh.curlCode, 28);
                // The library's clock may end the wait a little early.
                CHILD_CHECK(ms >= limit * 9 / 10);
                CHILD_CHECK(ms < limit + 1500);
            }
            err.take();
        };
        quitWhen(app, [] { return true; }, std::chrono::seconds(60));
        app->init();
    });
}

// A client destroyed while its download stalls: the transfer is aborted, the
// temporary file removed, the old target kept, and no handler is called.
TEST(ZELHttp, DestroyedDuringADownload) {
    runInChild([] {
        TempCwd cwd;
        LoopbackHttpServer server;
        const std::string target = cwd.path() + "/target.bin";
        writeFile(target, "old content");
        auto* app = new TestApp();
        std::vector<HttpCall>* calls = nullptr;
        HttpReceiver* rec = nullptr;
        bool destroyed = false;
        app->onReadyFn = [&] {
            auto* http = new ZELHttp(nullptr, nullptr, "http");
            rec = new HttpReceiver(http);
            calls = &rec->calls;
            CHILD_CHECK(http->download(server.url("/slow"), target) >= 10001);
            CHILD_CHECK(waitFor([&] { return server.slowStarted() && !temporariesOf(target).empty(); }));
            delete http;
            destroyed = true;
        };
        // Ends once the transfer's job and its worker are gone too.
        quitWhen(app, [&] {
            return destroyed && temporariesOf(target).empty() && zel::widgets::internal::liveHttpTransferStates() == 0;
        });
        StdoutCapture err(2);
        app->init();
        err.take();
        CHILD_CHECK(calls && calls->empty());
        CHILD_CHECK_EQ(readFile(target), std::string("old content"));
        delete rec;
    });
}

// Without an application on the calling thread nothing is accepted, and the
// object stays free.
TEST(ZELHttp, NoApplication) {
    runInChild([] {
        LoopbackHttpServer server;
        ZELHttp http(nullptr, nullptr, "http");
        HttpReceiver rec(&http);
        for (int i = 0; i < 2; ++i) {
            CHILD_CHECK_EQ(http.get(server.url("/hello")), -4);
            CHILD_CHECK_EQ(http.post(server.url("/echo"), "x"), -4);
            CHILD_CHECK_EQ(http.upload(server.url("/upload"), "/etc/hostname"), -4);
            CHILD_CHECK_EQ(http.download(server.url("/file"), "/tmp/never"), -4);
        }
        CHILD_CHECK(rec.calls.empty());
        CHILD_CHECK_EQ(ZELHttpInfo::sid, 10001);
    });
}

namespace {
// Where the system's transfer library lives.
std::string realCurlPath() {
    void* h = ::dlopen("libcurl.so.4", RTLD_NOW);
    if (!h) return "";
    link_map* lm = nullptr;
    std::string path;
    if (::dlinfo(h, RTLD_DI_LINKMAP, &lm) == 0 && lm) path = lm->l_name;
    ::dlclose(h);
    return path;
}
}  // namespace

// The library looked for at construction: missing, appearing later, and a
// file lacking one entry point.
TEST(ZELHttp, LibraryLoading) {
    const std::string real = realCurlPath();
    ASSERT_FALSE(real.empty());
    struct Case {
        const char* name;
        bool lacking;  // the fixture lacking one entry point sits at the path
    };
    for (const Case& c : {Case{"absent, then linked", false}, Case{"lacking one entry point", true}}) {
        SCOPED_TRACE(c.name);
        runInChild([&] {
            zel::util::DEBUG::set(2, false, false);
            TempDir dir;
            const std::string path = dir.file("libcurl-under-test.so");
            CHILD_CHECK(zel::widgets::internal::setCurlLibraryFiles({path}));
            if (c.lacking) writeFile(path, readFile(builtLib("libzt_curl17.so")));
            StdoutCapture out;
            {
                ZELHttp http(nullptr, nullptr, "http");
                CHILD_CHECK_EQ(ZELHttpInfo::mInitFlag, -2);
                CHILD_CHECK_EQ(http.get("http://127.0.0.1:1/"), -2);
                CHILD_CHECK_EQ(http.get(""), -2);
                CHILD_CHECK_EQ(http.download("", ""), -2);
                CHILD_CHECK_EQ(http.upload("", ""), -2);
                CHILD_CHECK_EQ(http.setOption(10002, std::string("http://x/")), -1);
                CHILD_CHECK_EQ(http.setOption(80, 1LL), -1);
                ZELHttp again(nullptr, nullptr, "http2");  // looks again, warns no more
                CHILD_CHECK_EQ(again.post("http://127.0.0.1:1/", "x"), -2);
            }
            const std::string log = out.take();
            CHILD_CHECK_EQ(occurrences(log, "\n"), 1);
            CHILD_CHECK_EQ(occurrences(log, "curl_easy_strerror"), c.lacking ? 1 : 0);
            if (c.lacking) return;
            CHILD_CHECK_EQ(::symlink(real.c_str(), path.c_str()), 0);
            ZELHttp http(nullptr, nullptr, "http");
            CHILD_CHECK_EQ(ZELHttpInfo::mInitFlag, 0);
            CHILD_CHECK(ZELHttpInfo::ptrlib_curl != nullptr);
            CHILD_CHECK_EQ(http.get(""), -6);
            CHILD_CHECK_EQ(http.get("http://127.0.0.1:1/"), -4);  // no application here
            CHILD_CHECK_EQ(http.setOption(10002, std::string("http://x/")), 0);
            CHILD_CHECK(!zel::widgets::internal::setCurlLibraryFiles({"/nonexistent.so"}));
        });
    }
}

TEST(ZELHttp, CoreLibraryDoesNotLinkTheTransferLibrary) {
    const std::string cmd = "readelf -d " + builtLib("libzel_core.so");
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    ASSERT_EQ(::pclose(p), 0);
    EXPECT_NE(text.find("(NEEDED)"), std::string::npos) << text;
    EXPECT_EQ(text.find("libcurl"), std::string::npos) << text;
}

namespace {
// Runs a program with an argument vector; its process id, or -1.
pid_t spawn(const std::vector<std::string>& args, bool quiet) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (quiet) {
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

int runProgram(const std::vector<std::string>& args) {
    pid_t pid = spawn(args, true);
    if (pid < 0) return -1;
    int st = 0;
    ::waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}
}  // namespace

// A server whose certificate no authority signed is refused.
TEST(ZELHttp, UntrustedTlsServerFailsVerification) {
    runInChild([] {
        TempCwd cwd;
        const std::string key = cwd.path() + "/key.pem", cert = cwd.path() + "/cert.pem";
        CHILD_CHECK_EQ(runProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                   "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert, "-subj",
                                   "/CN=127.0.0.1", "-days", "1"}),
                       0);
        const int port = closedPort();
        const pid_t server = spawn({"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
                                    cert, "-key", key, "-www", "-quiet"},
                                   true);
        CHILD_CHECK(server > 0);
        CHILD_CHECK(waitFor([&] { return accepts(port); }));
        auto* app = new TestApp();
        app->onReadyFn = [&] {
            ZELHttp http(nullptr, nullptr, "http");
            StdoutCapture err(2);
            CHILD_CHECK(http.get("https://127.0.0.1:" + std::to_string(port) + "/") >= 10001);
            err.take();
            CHILD_CHECK_EQ(http.curlCode, 60);
            CHILD_CHECK_EQ(http.responseCode, -1L);
        };
        quitWhen(app, [] { return true; });
        app->init();
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
    });
}

// ---------------------------------------------------------------- worker

namespace {
class WorkerReceiver : public zel::ZelObject {
public:
    WorkerReceiver() : ui_(std::this_thread::get_id()) {}
    void onAction(uint16_t code, zel::LvEvent ev) {
        if (code != 31 || ev.code != 31) badEvent = true;
        if (std::this_thread::get_id() == ui_) actionOnUi = true;
        ++actions;
    }
    void onFinished(uint16_t code, zel::LvEvent ev) {
        if (code != 31 || ev.code != 31) badEvent = true;
        finishOnUi = std::this_thread::get_id() == ui_;
        ++finishes;
        if (then) then();
    }
    std::atomic<int> actions{0};
    std::atomic<bool> actionOnUi{false}, badEvent{false};
    int finishes = 0;
    bool finishOnUi = false;
    std::function<void()> then;

private:
    std::thread::id ui_;
};

void wire(zel::ZELAsyncWorker& w, WorkerReceiver& r) {
    w.onActionHandler(&r, static_cast<zel::LvEventHandler>(&WorkerReceiver::onAction));
    w.onFinishHandler(&r, static_cast<zel::LvEventHandler>(&WorkerReceiver::onFinished));
}
}  // namespace

// States, threads of the handlers, the finish after the loop, restart, the
// period setting, and a running worker destroyed.
TEST(ZELAsyncWorker, LoopLifecycle) {
    runInChild([] {
        TempCwd cwd;
        auto* app = new TestApp();
        WorkerReceiver rec, idle;
        zel::ZELAsyncWorker* worker = nullptr;
        zel::ZELAsyncWorker* sleeper = nullptr;
        int actionsAtFinish = -1;
        bool restarted = false, stoppedAgain = false;
        app->onReadyFn = [&] {
            // A worker with a period of an hour that a period of 1 or 0
            // would have shortened: it never acts while the other runs.
            sleeper = new zel::ZELAsyncWorker(nullptr, nullptr, "sleeper");
            wire(*sleeper, idle);
            sleeper->setPeriod(3600 * 1000);
            sleeper->setPeriod(1);
            sleeper->setPeriod(0);
            CHILD_CHECK(sleeper->start());

            worker = new zel::ZELAsyncWorker(nullptr, nullptr, "worker");
            wire(*worker, rec);
            CHILD_CHECK(!worker->pause());
            CHILD_CHECK(!worker->resume());
            CHILD_CHECK(!worker->stop());
            CHILD_CHECK_EQ(worker->status(), 0);
            worker->setPeriod(3600 * 1000);
            worker->setPeriod(2);  // applied: actions come
            CHILD_CHECK(worker->start());
            CHILD_CHECK_EQ(worker->status(), 1);
            CHILD_CHECK(!worker->start());
            CHILD_CHECK(!worker->resume());
            CHILD_CHECK(waitFor([&] { return rec.actions >= 20; }));

            CHILD_CHECK(worker->pause());
            CHILD_CHECK_EQ(worker->status(), 2);
            CHILD_CHECK(!worker->pause());
            CHILD_CHECK(!worker->start());
            CHILD_CHECK(worker->resume());
            const int before = rec.actions;
            CHILD_CHECK(waitFor([&] { return rec.actions >= before + 5; }));
            CHILD_CHECK_EQ(idle.actions.load(), 0);

            rec.then = [&] {
                // The loop has ended and cleared its worker: start works again.
                actionsAtFinish = rec.actions;
                CHILD_CHECK_EQ(worker->status(), 0);
                if (!restarted) {
                    restarted = true;
                    CHILD_CHECK(worker->start());
                    CHILD_CHECK(waitFor([&] { return rec.actions >= actionsAtFinish + 3; }));
                    CHILD_CHECK(worker->stop());
                    stoppedAgain = true;
                }
            };
            CHILD_CHECK(worker->stop());
            CHILD_CHECK_EQ(worker->status(), 0);
            CHILD_CHECK(!worker->stop());
        };
        quitWhen(app, [&] { return stoppedAgain && rec.finishes == 2; });
        app->init();
        CHILD_CHECK_EQ(rec.finishes, 2);
        CHILD_CHECK(rec.finishOnUi);
        CHILD_CHECK(!rec.actionOnUi);
        CHILD_CHECK(!rec.badEvent);
        CHILD_CHECK_EQ(rec.actions.load(), actionsAtFinish);  // nothing after the end
        CHILD_CHECK_EQ(idle.actions.load(), 0);
        CHILD_CHECK_EQ(sleeper->status(), 1);
        // Destroyed while its loop sleeps: returns without waiting out the
        // hour, and no handler follows.
        delete sleeper;
        CHILD_CHECK_EQ(idle.finishes, 0);
        CHILD_CHECK_EQ(idle.actions.load(), 0);
        delete worker;
    });
}

// A worker destroyed while its action runs: the destructor waits for the
// action, after which nothing touches the worker or its receiver.
TEST(ZELAsyncWorker, DestroyedWhileActing) {
    runInChild([] {
        TempCwd cwd;
        auto* app = new TestApp();
        struct Slow : zel::ZelObject {
            std::atomic<bool> inAction{false}, release{false};
            std::atomic<int> actions{0}, finishes{0};
            void onAction(uint16_t, zel::LvEvent) {
                inAction = true;
                while (!release) std::this_thread::yield();
                ++actions;
                inAction = false;
            }
            void onFinished(uint16_t, zel::LvEvent) { ++finishes; }
        };
        auto* slow = new Slow();
        bool done = false;
        app->onReadyFn = [&] {
            auto* w = new zel::ZELAsyncWorker(nullptr, nullptr, "w");
            w->onActionHandler(slow, static_cast<zel::LvEventHandler>(&Slow::onAction));
            w->onFinishHandler(slow, static_cast<zel::LvEventHandler>(&Slow::onFinished));
            w->setPeriod(2);
            CHILD_CHECK(w->start());
            CHILD_CHECK(waitFor([&] { return slow->inAction.load(); }));
            std::atomic<bool> deleting{false};
            std::thread releaser([&] {
                waitFor([&] { return deleting.load(); });
                slow->release = true;
            });
            deleting = true;
            delete w;  // returns once the action ended
            CHILD_CHECK(!slow->inAction);
            CHILD_CHECK_EQ(slow->actions.load(), 1);
            releaser.join();
            done = true;
        };
        // A probe worker's hook shows queued completions have been handled.
        bool probe = false;
        quitWhen(app, [&] {
            if (done && !probe) {
                probe = true;
                (new zel::AsynWorker(app))->onFinished([&] { done = false; })->start();
            }
            return probe && !done;
        });
        app->init();
        CHILD_CHECK_EQ(slow->finishes.load(), 0);
        CHILD_CHECK_EQ(slow->actions.load(), 1);
        delete slow;
    });
}
