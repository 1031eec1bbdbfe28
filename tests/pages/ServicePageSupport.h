// Fixture of the pages that talk to the system service: the page fixture
// with the fake service on a socket in the test's folder (its root is the
// test's device root, so both see the same "/customer" files), the
// runtime's own link connected to it, and the "varop" ticker driven through
// the pinned clock for the pages' timers and waiting boxes.
//
//   class MyPage : public zel_test::ServicePageTest {};
//   TEST_F(MyPage, Refreshes) {
//       auto* page = openPage<PageFG>("$PageFG");
//       nextSecond();
//   }
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "PageTestSupport.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/SysMsg.h"
#include "base/UbusHelper.h"
#include "base/internal/RuntimeLink.h"
#include "base/internal/SndMsgQueue.h"
#include "support/TickerClock.h"
#include "util/StringUtil.h"
#include "zel_sysservice_fake.h"

namespace zel_test {

class ServicePageTest : public PageTest {
protected:
    // 2024-01-01 00:00:00 UTC.
    static constexpr int64_t kBase = 1704067200000LL;

    void SetUp() override {
        PageTest::SetUp();
        drainQueue();
        resetPublished();
        fake_ = std::make_unique<zel::sysfake::FakeService>(folder().file("sys.sock"), folder().path());
        ASSERT_TRUE(fake_->start());
        kitRuntime()->setParameter(zel::util::StringUtil::mapToJson({{"sysservice", fake_->socketPath()}}));
        link_ = zel::base::internal::RuntimeLink::of(kitRuntime());
        ASSERT_NE(link_, nullptr);
        ASSERT_EQ(link_->start(), 1);
        ASSERT_TRUE(fake_->waitForClient());
    }
    void TearDown() override {
        if (link_) link_->quit();
        fake_->stop();
        kitRuntime()->setParameter(zel::util::StringUtil::mapToJson({{"sysservice", ""}}));
        drainQueue();
        PageTest::TearDown();
        resetPublished();
    }

    void makeCustomerFolder() { ASSERT_EQ(::mkdir(folder().file("customer").c_str(), 0700), 0); }

    // Opens the page and arms the clock after its timer.
    template <class P>
    P* openPage(const std::string& name) {
        P* page = open<P>(name);
        if (page) {
            rearm();
            pump();
        }
        return page;
    }
    // After the operations under test registered on the ticker.
    void rearm() {
        if (armed_) {
            clock_.rearm();
        } else {
            clock_.arm();
            armed_ = true;
        }
    }
    // `ms` on: the timers due fire and their handlers are delivered.
    void advance(int64_t ms) {
        clock_.at(now_ += ms);
        pump();
    }
    void nextSecond() { advance(1000); }

    // Pumps the loop until `cond` holds (bounded).
    bool pumpUntil(const std::function<bool()>& cond) {
        return waitFor([&] {
            pump();
            return cond();
        });
    }
    // The requests the fake received so far, after waiting for `n`.
    std::vector<std::string> requestsAfter(size_t n) {
        EXPECT_TRUE(fake_->waitForRequests(n)) << "fewer than " << n << " requests";
        return fake_->requests();
    }

    // Everything sent to the fake so far, once a probe request sent now has
    // arrived (so nothing sent before it is still on its way); the probe
    // itself left out. For checking that nothing, or nothing more, was sent.
    std::vector<std::string> sentUntilProbe() {
        static const std::string probe = R"({"c":"call","p":"probe","t":"probe"})";
        zel::SysMsg::send(probe);
        EXPECT_TRUE(waitFor([&] {
            const std::vector<std::string> r = fake_->requests();
            return !r.empty() && r.back() == probe;
        }));
        std::vector<std::string> r = fake_->requests();
        if (!r.empty() && r.back() == probe) r.pop_back();
        return r;
    }

    static bool disabled(zel::ZELWidget* w) { return lv_obj_has_state(w->getObj(), LV_STATE_DISABLED); }

    std::string published(const std::string& name) {
        std::string v;
        vars()->getChar(name, v, false);
        return v;
    }

    zel::sysfake::FakeService& fake() { return *fake_; }

    // Pinned before the page's timer registers, so that it counts from kBase.
    TickerClock clock_{kBase};
    int64_t now_ = kBase;

private:
    static void drainQueue() {
        std::string t;
        while (zel::base::internal::SndMsgQueue::global().take(t)) {
        }
    }
    void resetPublished() {
        for (const char* name : {"$fgip", "$fgssid", "$rcvmsg"}) vars()->setChar(name, "", false);
        vars()->setInt("$cloudstatus", 0, false);
    }

    bool armed_ = false;
    std::unique_ptr<zel::sysfake::FakeService> fake_;
    zel::UbusHelper* link_ = nullptr;
};

}  // namespace zel_test
