// test-labels: threads
// The OTA commands: one instance for every thread, one request per command
// over the real link, and the status the service reported.
#include <gtest/gtest.h>

#include <thread>

#include "base/Constants.h"
#include "base/SysLinkTestSupport.h"
#include "base/SysMsg.h"
#include "op/OTAEvent.h"

using namespace zel_test;
using zel::op::OTAEvent;

TEST(OTAEvent, OneInstanceWhicheverThreadAsksFirst) {
    OTAEvent* a = nullptr;
    OTAEvent* b = nullptr;
    std::thread t1([&] { a = OTAEvent::getInstance(nullptr); });
    std::thread t2([&] { b = OTAEvent::getInstance(nullptr); });
    t1.join();
    t2.join();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(OTAEvent::getInstance(nullptr), a);
}

// Each command is one packet, twice in a row twice, never "NA" or empty.
TEST_F(SysLinkTest, OtaCommandsSendOneRequestEach) {
    connect();
    OTAEvent* ota = OTAEvent::getInstance(&rt_);
    using Command = void (OTAEvent::*)();
    const std::vector<std::pair<Command, std::string>> rows = {
        {&OTAEvent::Cancel_Event, R"({"c":"call","p":"OTA","t":"cancel"})"},
        {&OTAEvent::Download_Event, R"({"c":"call","p":"OTA","t":"download"})"},
        {&OTAEvent::Upgrade_Event, R"({"c":"call","p":"OTA","t":"upgrade"})"},
        {&OTAEvent::Config_Event, R"({"c":"call","p":"OTA","t":"config"})"},
    };
    std::vector<std::string> expected;
    for (const auto& [command, text] : rows) {
        (ota->*command)();
        (ota->*command)();
        expected.insert(expected.end(), {text, text});
    }
    ASSERT_TRUE(fake_->waitForRequests(expected.size()));
    EXPECT_EQ(fake_->requests(), expected);
}

// getUpgrade answers what "$otastatus" holds, also when the service set it.
TEST_F(SysLinkTest, GetUpgradeAnswersTheReportedStatus) {
    OTAEvent* ota = OTAEvent::getInstance(&rt_);
    for (int v : {0, 37, -1, -2, 200, 300}) {
        vars_->setInt(zel::constant::SysVar::OTAStatus, v, false);
        EXPECT_EQ(ota->getUpgrade(), v);
    }
    fake_->onConnect({zel::sysfake::Action::state(R"({"$otastatus":"80"})")});
    connect();
    ASSERT_TRUE(waitFor([&] { return ota->getUpgrade() == 80; }));
}
