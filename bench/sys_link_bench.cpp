// A request to the system service and its reply: sent through "$sndmsg",
// answered by the fake service, delivered to a listener on this (the
// user-interface) thread; against the same bytes bounced over a bare
// sequenced-packet socket pair between two threads.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "base/SysMsg.h"
#include "base/UbusHelper.h"
#include "base/VarMgrTestSupport.h"
#include "base/internal/VarMgrBase.h"
#include "core/ZelLooper.h"
#include "core/ZelObject.h"
#include "util/Debug.h"
#include "zel_sysservice_fake.h"

namespace {

const std::string kReply = R"({"c":"call","p":"4G","t":"up","result":"success"})";

class BenchRuntime : public zel_test::TestRuntime {
public:
    zel::IVarManager* getIVarMgr() override { return vars; }
    std::string getParameter(const std::string& key) override { return key == "sysservice" ? address : ""; }
    zel::IVarManager* vars = nullptr;
    std::string address;
};

struct Listener : zel::ZelObject {
    void onRcvMsg(std::string) { ++count; }
    long count = 0;
};

void BM_RequestAndReplyThroughTheLink(benchmark::State& state) {
    zel::util::DEBUG::set(0, false, false);
    char tmpl[] = "/tmp/zel-linkbench.XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    BenchRuntime rt;
    zel::VarMgrBase vars(&rt);
    rt.vars = &vars;
    rt.address = dir + "/sys.sock";
    zel::sysfake::FakeService fake(rt.address);
    fake.script("4G", "up", {zel::sysfake::Action::send(kReply)});
    Listener l;
    zel::SysMsg::listen(&l, &Listener::onRcvMsg);
    {
        zel::UbusHelper link(&rt);
        if (!fake.start() || link.start() != 1 || !fake.waitForClient()) {
            state.SkipWithError("no link to the fake service");
        } else {
            const std::string request = zel::SysMsg::request("4G", "up");
            zel::ZelLooper* ui = zel::ZelLooper::currentLooper();
            for (auto _ : state) {
                const long before = l.count;
                zel::SysMsg::send(request);
                while (l.count == before) ui->exec_once(100);
            }
        }
    }
    zel::SysMsg::unlisten(&l, &Listener::onRcvMsg);
    fake.stop();
    ::rmdir(dir.c_str());
}
BENCHMARK(BM_RequestAndReplyThroughTheLink)->UseRealTime();

// Baseline: the request's bytes out and the reply's bytes back between two
// threads over a socket pair, nothing else.
void BM_BareSeqpacketBounce(benchmark::State& state) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
        state.SkipWithError("socketpair");
        return;
    }
    std::thread echo([fd = sv[1]] {
        char buf[65536];
        while (::recv(fd, buf, sizeof buf, 0) > 0)
            if (::send(fd, kReply.data(), kReply.size(), MSG_NOSIGNAL) < 0) break;
    });
    const std::string request = zel::SysMsg::request("4G", "up");
    char buf[65536];
    for (auto _ : state) {
        ::send(sv[0], request.data(), request.size(), MSG_NOSIGNAL);
        benchmark::DoNotOptimize(::recv(sv[0], buf, sizeof buf, 0));
    }
    ::shutdown(sv[0], SHUT_RDWR);
    echo.join();
    ::close(sv[0]);
    ::close(sv[1]);
}
BENCHMARK(BM_BareSeqpacketBounce)->UseRealTime();

}  // namespace
