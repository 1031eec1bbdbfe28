// test-labels: threads
// Requests to the system service and readings of its replies: the texts the
// service receives over the real link, values that stay strings, one packet
// per send, and passwords kept out of variables and logs.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/Constants.h"
#include "base/SysMsg.h"
#include "base/SysLinkTestSupport.h"
#include "core/ZelObject.h"
#include "support/TestSupport.h"
#include "util/Debug.h"

using namespace zel_test;
using zel::KV_Str_Str;
using zel::SysMsg;

namespace {

// The recorded packet as JSON; null when it is not.
struct Parsed {
    explicit Parsed(const std::string& text) : root(json_tokener_parse(text.c_str())) {}
    ~Parsed() { json_object_put(root); }
    json_object* member(const char* key) const {
        json_object* v = nullptr;
        return root && json_object_object_get_ex(root, key, &v) ? v : nullptr;
    }
    json_object* root;
};

std::string str(json_object* v) {
    return v && json_object_is_type(v, json_type_string)
               ? std::string(json_object_get_string(v), static_cast<size_t>(json_object_get_string_len(v)))
               : std::string("<not a string>");
}

}  // namespace

// Every request of the service's table arrives as exactly this text; the
// two with parameters carry "m" as an object.
TEST_F(SysLinkTest, RequestTextsReachTheServiceExactly) {
    connect();
    const std::vector<KV_Str_Str> connectM = {{"ssid", "office"}, {"pwd", "pw123456"}, {"auth", "0"}};
    const std::vector<KV_Str_Str> forgetM = {{"ssid", "office"}};
    struct Row {
        const char* p;
        const char* t;
        const std::vector<KV_Str_Str>* m;
        const char* text;
    };
    const std::vector<Row> rows = {
        {"4G", "up", nullptr, R"({"c":"call","p":"4G","t":"up"})"},
        {"4G", "down", nullptr, R"({"c":"call","p":"4G","t":"down"})"},
        {"cloud", "start", nullptr, R"({"c":"call","p":"cloud","t":"start"})"},
        {"cloud", "stop", nullptr, R"({"c":"call","p":"cloud","t":"stop"})"},
        {"wifi", "open", nullptr, R"({"c":"call","p":"wifi","t":"open"})"},
        {"wifi", "close", nullptr, R"({"c":"call","p":"wifi","t":"close"})"},
        {"wifi", "apopen", nullptr, R"({"c":"call","p":"wifi","t":"apopen"})"},
        {"wifi", "apclose", nullptr, R"({"c":"call","p":"wifi","t":"apclose"})"},
        {"wifi", "connect", &connectM,
         R"({"c":"call","p":"wifi","t":"connect","m":{"ssid":"office","pwd":"pw123456","auth":"0"}})"},
        {"wifi", "forget", &forgetM, R"({"c":"call","p":"wifi","t":"forget","m":{"ssid":"office"}})"},
        {"OTA", "cancel", nullptr, R"({"c":"call","p":"OTA","t":"cancel"})"},
        {"OTA", "download", nullptr, R"({"c":"call","p":"OTA","t":"download"})"},
        {"OTA", "upgrade", nullptr, R"({"c":"call","p":"OTA","t":"upgrade"})"},
        {"OTA", "config", nullptr, R"({"c":"call","p":"OTA","t":"config"})"},
    };
    for (const Row& r : rows)
        ASSERT_TRUE(SysMsg::send(r.m ? SysMsg::request(r.p, r.t, *r.m) : SysMsg::request(r.p, r.t)));
    ASSERT_TRUE(fake_->waitForRequests(rows.size()));
    const std::vector<std::string> got = fake_->requests();
    ASSERT_EQ(got.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(got[i], rows[i].text) << rows[i].p << " " << rows[i].t;
        Parsed req(got[i]);
        json_object* m = req.member("m");
        if (rows[i].m)
            EXPECT_TRUE(m && json_object_is_type(m, json_type_object)) << got[i];
        else
            EXPECT_EQ(m, nullptr) << got[i];
    }
}

// Network names come over the air and passwords from users: whatever they
// hold, the service finds the same string, and the request keeps its
// members.
TEST_F(SysLinkTest, ValuesStayStringsWhateverTheyHold) {
    connect();
    const std::vector<std::string> values = {"say \"hi\"", "back\\slash", R"({"a":1})", "a\nb", "网络",
                                             R"(x","t":"close)"};
    for (const std::string& v : values) {
        ASSERT_TRUE(SysMsg::send(SysMsg::request("wifi", "connect", {{"ssid", v}, {"pwd", v}, {"auth", "0"}})));
        ASSERT_TRUE(SysMsg::send(SysMsg::request("wifi", "forget", {{"ssid", v}})));
    }
    ASSERT_TRUE(fake_->waitForRequests(values.size() * 2));
    const std::vector<std::string> got = fake_->requests();
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string& v = values[i];
        for (int k = 0; k < 2; ++k) {
            Parsed req(got[i * 2 + k]);
            ASSERT_NE(req.root, nullptr) << got[i * 2 + k];
            EXPECT_EQ(json_object_object_length(req.root), 4) << got[i * 2 + k];
            EXPECT_EQ(str(req.member("t")), k == 0 ? "connect" : "forget");
            json_object* m = req.member("m");
            ASSERT_TRUE(m && json_object_is_type(m, json_type_object)) << got[i * 2 + k];
            json_object* ssid = nullptr;
            json_object_object_get_ex(m, "ssid", &ssid);
            EXPECT_EQ(str(ssid), v);
            if (k == 0) {
                json_object* pwd = nullptr;
                json_object_object_get_ex(m, "pwd", &pwd);
                EXPECT_EQ(str(pwd), v);
            }
        }
    }
}

// Each send is one packet, a repeat included, with nothing written before
// it; a secret request leaves "$sndmsg" empty.
TEST_F(SysLinkTest, EachSendIsOnePacketAndASecretDoesNotStay) {
    connect();
    EXPECT_FALSE(SysMsg::send(""));
    // One user-interface pass: nothing runs the looper in between.
    const std::string down = SysMsg::request("4G", "down");
    const std::string download = SysMsg::request("OTA", "download");
    for (const std::string& t : {down, down, download, download}) ASSERT_TRUE(SysMsg::send(t));
    const std::string conn = SysMsg::request("wifi", "connect", {{"ssid", "lab"}, {"pwd", "s3cret-pw"}, {"auth", "0"}});
    ASSERT_TRUE(SysMsg::send(conn, true));
    EXPECT_EQ(text(zel::constant::SysVar::SndMsg), "");
    ASSERT_TRUE(fake_->waitForRequests(5));
    EXPECT_EQ(fake_->requests(), (std::vector<std::string>{down, down, download, download, conn}));
}

// Only a reply of "call" for the asked area counts; members read as text.
TEST(SysMsgReply, ReadsTheSevenFieldsAndChecksKindAndArea) {
    zel::util::DEBUG::set(3, false, false);
    struct Case {
        const char* text;
        bool ok;
        const char* t;
        const char* status;
    };
    const std::vector<Case> cases = {
        {"", false, "", ""},
        {"not json", false, "", ""},
        {R"([{"c":"call","p":"wifi"}])", false, "", ""},
        {R"({"p":"wifi","t":"status","status":"3"})", false, "status", "3"},
        {R"({"c":"other","p":"wifi","t":"status","status":"3"})", false, "status", "3"},
        {R"({"c":"call","p":"4G","t":"up"})", false, "up", ""},
        {R"({"c":"call","t":"up"})", false, "up", ""},
        {R"({"c":"call","p":"wifi","t":"status","status":3})", true, "status", "3"},
        {R"({"c":"call","p":"wifi","t":"status","status":"3"})", true, "status", "3"},
        {R"({"c":"call","p":"wifi","t":"scan","status":true,"list":[{"ssid":"a"}]})", true, "scan", "true"},
    };
    for (const Case& c : cases) {
        std::vector<KV_Str_Str> f;
        EXPECT_EQ(SysMsg::readReply(c.text, "wifi", f), c.ok) << c.text;
        ASSERT_EQ(f.size(), 7u);
        const char* keys[] = {"c", "p", "t", "list", "result", "msg", "status"};
        for (size_t i = 0; i < 7; ++i) EXPECT_EQ(f[i].key, keys[i]);
        EXPECT_EQ(zel::util::KVUtil::getVal(f, "t"), c.t) << c.text;
        EXPECT_EQ(zel::util::KVUtil::getVal(f, "status"), c.status) << c.text;
    }
    std::vector<KV_Str_Str> f;
    ASSERT_TRUE(SysMsg::readReply(R"({"c":"call","p":"wifi","t":"scan","list":[{"ssid":"a"}],"msg":null})", "wifi", f));
    EXPECT_EQ(zel::util::KVUtil::getVal(f, "list"), R"([ { "ssid": "a" } ])");
    EXPECT_EQ(zel::util::KVUtil::getVal(f, "msg"), "");
    // An empty area never matches.
    EXPECT_FALSE(SysMsg::readReply(R"({"c":"call","p":""})", "", f));
}

// Connect requests queued while no service listens fill the queue past its
// bound: whatever is logged, the password is not.
TEST_F(SysLinkTest, PasswordsStayOutOfTheLog) {
    zel::util::DEBUG::set(3, true, false);
    StdoutCapture cap;
    ASSERT_EQ(link_.start(), 1);  // no service at the address
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(SysMsg::send(SysMsg::request("wifi", "connect", {{"ssid", "lab"}, {"pwd", "s3cret-pw"}, {"auth", "0"}}),
                                 true));
    link_.quit();
    const std::string out = cap.take();
    zel::util::DEBUG::set(2, false, false);
    EXPECT_EQ(out.find("s3cret-pw"), std::string::npos) << out.substr(0, 2000);
    EXPECT_EQ(occurrences(out, "oldest text dropped: request \"wifi\" \"connect\""), 44) << out.substr(0, 2000);
    EXPECT_EQ(zel::base::internal::SndMsgQueue::global().size(), zel::base::internal::SndMsgQueue::kDefaultBound);
}

// Listeners on two threads, each made, listening and destroyed without
// unlistening, over and over: one's going and the other's listening never
// wait for each other for ever. Both run apart from the test's thread,
// which gives up after a bound.
TEST(SysMsgListen, ListenersComeAndGoOnTwoThreadsAtOnce) {
    struct Listener : zel::ZelObject {
        void onRcvMsg(std::string) {}
    };
    constexpr int kRounds = 20000;
    std::atomic<int> done{0};
    auto churn = [&] {
        for (int i = 0; i < kRounds; ++i) {
            auto* l = new Listener;
            SysMsg::listen(l, &Listener::onRcvMsg);
            delete l;
        }
        done.fetch_add(1);
    };
    auto* a = new std::thread(churn);
    auto* b = new std::thread(churn);
    if (!waitFor([&] { return done.load() == 2; }, std::chrono::seconds(60))) {
        // Two threads wait for each other: nothing joins them.
        ADD_FAILURE() << "the threads still wait for each other";
        std::fflush(stdout);
        std::_Exit(1);
    }
    a->join();
    b->join();
    delete a;
    delete b;
    EXPECT_EQ(SysMsg::replies().connectionCount(), 0u);
}
