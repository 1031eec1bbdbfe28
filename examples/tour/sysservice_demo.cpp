/*
 * Runs one request and reply against a system service faked inside the same process.
 * startSysService comes first and leaves g_fake set only when the fake is listening, and the later
 * calls read a null g_fake as a run without the service. sendSysRequest hangs a listener on the
 * message link, whose flags sysReplyDone polls and endSysService turns into the final result.
 */
#include "sysservice_demo.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "base/IRuntime.h"
#include "base/SysMsg.h"
#include "core/ZelObject.h"
#include "util/StringUtil.h"
#include "zel_sysservice_fake.h"

namespace demo {

namespace {

std::unique_ptr<zel::sysfake::FakeService> g_fake;

// Made on the user-interface thread, so replies are delivered there.
struct ReplyRx : zel::ZelObject {
    void onRcvMsg(std::string reply) {
        onUi = std::this_thread::get_id() == ui;
        std::printf("tour: the system service replied on the %s thread: %s\n", onUi ? "user-interface" : "wrong",
                    reply.c_str());
        done = true;
        if (replied) replied();
    }
    // Taken at construction, so the object has to be created on the thread where replies are
    // expected.
    std::thread::id ui = std::this_thread::get_id();
    std::function<void()> replied;
    bool done = false;
    bool onUi = false;
};
ReplyRx* g_rx = nullptr;

}  // namespace

bool startSysService() {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return false;
    g_fake = std::make_unique<zel::sysfake::FakeService>(std::string(cwd) + "/sysservice.sock",
                                                         std::string(cwd) + "/sysroot");
    if (!g_fake->start()) {
        std::printf("tour: the fake system service did not start\n");
        // A null g_fake is how the other functions learn that there is no service.
        g_fake.reset();
        return false;
    }
    g_fake->installHostStandIns();
    std::printf("tour: fake system service listening on ./sysservice.sock\n");
    return true;
}

// The socket path is set first, and both the listener and its callback are in place before the
// request goes out, so an early reply is not missed.
void sendSysRequest(zel::IRuntime* runtime, std::function<void()> replied) {
    if (!g_fake) return;
    runtime->setParameter(zel::util::StringUtil::mapToJson({{"sysservice", g_fake->socketPath()}}));
    g_rx = new ReplyRx();
    g_rx->replied = std::move(replied);
    zel::SysMsg::listen(g_rx, &ReplyRx::onRcvMsg);
    const std::string request = zel::SysMsg::request("4G", "up");
    std::printf("tour: request to the system service: %s\n", request.c_str());
    zel::SysMsg::send(request);
}

zel::sysfake::FakeService* fakeService() { return g_fake.get(); }

std::vector<std::string> fakeEthCalls() { return g_fake ? g_fake->ethCalls() : std::vector<std::string>(); }

// Without the fake no reply can come, so this is true at once and a caller polling it does not
// wait in vain.
bool sysReplyDone() { return !g_fake || (g_rx && g_rx->done); }

bool endSysService() {
    bool ok = false;
    if (g_rx) {
        // Unlisten before the delete, or a late reply would be delivered to a freed object. The
        // flags are read in between for the same reason.
        zel::SysMsg::unlisten(g_rx, &ReplyRx::onRcvMsg);
        ok = g_rx->done && g_rx->onUi;
        delete g_rx;
        g_rx = nullptr;
    }
    if (g_fake) {
        std::printf("tour: the fake system service received %zu request(s)\n", g_fake->requests().size());
        g_fake->stop();
        g_fake.reset();
    }
    return ok;
}

}  // namespace demo
