// Fixture of the Wi-Fi setting pages' tests: the setting-page fixture with
// the fake system service (its host stand-ins installed) and the real link
// to it over its socket, the page timers on the pinned clock, and the Wi-Fi
// feature switched on.
//
//   class MyWifiPage : public zel_test::WifiPageTest {};
//   TEST_F(MyWifiPage, Opens) {
//       auto* page = openPage<PageWifi>("$PageWifi");
//       click(page->wMButton6);
//       ASSERT_TRUE(waitForRequest("open"));
//   }
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PageTestSupport.h"
#include "base/SysLinkTestSupport.h"
#include "base/UbusHelper.h"
#include "misc/EnvVar.h"
#include "support/TickerClock.h"
#include "zel_sysservice_fake.h"

namespace zel_test {

class WifiPageTest : public PageTest {
protected:
    static constexpr int64_t kBase = 1700000000000LL;

    void SetUp() override {
        PageTest::SetUp();
        clock_ = std::make_unique<TickerClock>(kBase);
        drainSndMsgQueue();
        fake_ = std::make_unique<zel::sysfake::FakeService>(folder().file("sys.sock"));
        fake_->installHostStandIns();
        ASSERT_TRUE(fake_->start());
        rt_.vars = kitVars();
        rt_.address = fake_->socketPath();
        link_ = std::make_unique<zel::UbusHelper>(&rt_);
        ASSERT_EQ(link_->start(), 1);
        ASSERT_TRUE(fake_->waitForClient());
        ASSERT_TRUE(zel::misc::EnvVar::writeVar("e_uwifi", "1"));
        kitVars()->setChar("$wifissid", "", false);
        // The variables outlive a test: a marker an earlier test left would
        // let the next wait for one end before its replies were handled.
        kitVars()->setChar("$rcvmsg", "", false);
    }
    void TearDown() override {
        PageTest::TearDown();
        link_->quit();
        link_.reset();
        fake_->stop();
        fake_.reset();
        clock_.reset();
        drainSndMsgQueue();
    }

    // Opens the page and puts the clock's probe after its timers.
    template <class P>
    P* openPage(const std::string& name) {
        P* page = open<P>(name);
        if (page) rearm();
        return page;
    }
    // After timers were made (a waiting box): the clock ticks them first.
    void rearm() {
        if (armed_) {
            clock_->rearm();
        } else {
            clock_->arm();
            armed_ = true;
        }
    }
    // Moves the pinned clock on by `ms` in steps the page timers see.
    void advance(int64_t ms) {
        for (int64_t left = ms; left > 0; left -= 500) {
            clock_->at(now_ += std::min<int64_t>(left, 500));
            pump();
        }
    }

    // The "t" of each Wi-Fi request the fake received, in order.
    std::vector<std::string> wifiRequests() const {
        std::vector<std::string> out;
        for (const std::string& r : fake_->requests())
            if (r.find(R"("p":"wifi")") != std::string::npos) out.push_back(r);
        return out;
    }
    // Waits until the fake holds `n` requests in all.
    bool waitForRequests(size_t n) { return fake_->waitForRequests(n); }
    // Runs the user-interface loop until `pred` holds (bounded).
    bool until(const std::function<bool()>& pred) {
        return runUntil([&] {
            pump();
            return pred();
        }, std::chrono::seconds(10));
    }
    void dismissMessages() {
        for (zel::MsgBox* box : onScreen<zel::MsgBox>()) box->dismiss();
        pump();
    }
    static std::string stored(const char* key) {
        std::string v = "(none)";
        zel::misc::EnvVar::readVar(key, v);
        return v;
    }
    void setModule(bool present) {
        zel::sysfake::FakeService::WifiSettings s = fake_->wifi();
        s.modulePresent = present;
        fake_->setWifi(s);
    }

    std::unique_ptr<TickerClock> clock_;
    int64_t now_ = kBase;
    bool armed_ = false;
    std::unique_ptr<zel::sysfake::FakeService> fake_;
    LinkRuntime rt_;
    std::unique_ptr<zel::UbusHelper> link_;
};

}  // namespace zel_test
