#pragma once
// The system-service link over a real socket to the fake service, without
// an application: a variable manager with the system variables, a runtime
// that gives the link its address, and a listener that records replies.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/IVariable.h"
#include "base/SysMsg.h"
#include "base/UbusHelper.h"
#include "base/VarMgrTestSupport.h"
#include "base/internal/SndMsgQueue.h"
#include "base/internal/VarMgrBase.h"
#include "core/ZelObject.h"
#include "support/TestSupport.h"
#include "zel_sysservice_fake.h"

namespace zel_test {

class LinkRuntime : public TestRuntime {
public:
    zel::IVarManager* getIVarMgr() override { return vars; }
    std::string getParameter(const std::string& key) override { return key == "sysservice" ? address : ""; }
    zel::IVarManager* vars = nullptr;
    std::string address;
};

// Records the replies delivered to it, on the thread that made it.
class ReplyListener : public zel::ZelObject {
public:
    void onRcvMsg(std::string reply) { replies.push_back(std::move(reply)); }
    std::vector<std::string> replies;
};

// Counts the replies the link emits, on the link's thread. Made after the
// listeners it stands for: the reply signal calls them in the order they
// connected, so once it has counted a reply each of them holds it, queued on
// its looper. (The looper's pending count says less: the link queues work
// of its own there too.)
class RepliesEmitted : public zel::ZelObject {
public:
    RepliesEmitted() { zel::SysMsg::replies().connect(this, &RepliesEmitted::onReply, zel::CONNECT_DIRECT); }
    ~RepliesEmitted() override { zel::SysMsg::replies().disconnect(this, &RepliesEmitted::onReply); }
    void onReply(std::string) { count.fetch_add(1); }
    std::atomic<int> count{0};
};

inline void drainSndMsgQueue() {
    std::string t;
    while (zel::base::internal::SndMsgQueue::global().take(t)) {
    }
}

class SysLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        vars_ = std::make_unique<zel::VarMgrBase>(&rt_);
        rt_.vars = vars_.get();
        rt_.address = dir_.file("sys.sock");
        drainSndMsgQueue();
        fake_ = std::make_unique<zel::sysfake::FakeService>(rt_.address, dir_.file("root"));
    }
    void TearDown() override {
        link_.quit();
        fake_->stop();
        drainSndMsgQueue();
    }
    // Starts the fake and the link and waits until the fake has the link
    // as its client.
    void connect() {
        ASSERT_TRUE(fake_->start());
        ASSERT_EQ(link_.start(), 1);
        ASSERT_TRUE(fake_->waitForClient());
    }
    std::string text(const std::string& name) { return vars_->get(name)->toStr(0); }

    TempDir dir_;
    LinkRuntime rt_;
    std::unique_ptr<zel::VarMgrBase> vars_;
    std::unique_ptr<zel::sysfake::FakeService> fake_;
    // Declared last: quit before the variables and the fake go.
    zel::UbusHelper link_{&rt_};
};

}  // namespace zel_test
