// test-labels: threads
// The Ethernet address page: the dotted-quad checks, the fields filled from
// the fake system service's simulated interfaces, which failure is shown
// and where the focus goes back, and applying a port (plain decimal form,
// every result checked, the stored gateway written only on success). Also
// that without the stand-ins the host is never changed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PagePicture.h"
#include "PageTestSupport.h"
#include "base/IRuntime.h"
#include "misc/EnvVar.h"
#include "misc/EthInf.h"
#include "base/IDevicePlatform.h"
#include "pages/PageIP.h"
#include "pages/internal/Ipv4Text.h"
#include "support/RefusingPlatform.h"
#include "widgets/ZELTextArea.h"
#include "zel_sysservice_fake.h"

using namespace zel_test;
namespace kit = zel::pages::internal;

namespace {

TEST(Ipv4Text, AddressesNetmasksAndThePlainForm) {
    struct Case {
        const char* text;
        bool address;
        const char* plain;  // "" when not an address
    } const cases[] = {
        {"192.168.1.10", true, "192.168.1.10"},
        {"192.168.001.010", true, "192.168.1.10"},
        {"010.000.000.001", true, "10.0.0.1"},
        {"0.00.000.099", true, "0.0.0.99"},
        {"255.255.255.255", true, "255.255.255.255"},
        {"255.255.255.0", true, "255.255.255.0"},
        {"255.255.255.128", true, "255.255.255.128"},
        {"255.255.0.0", true, "255.255.0.0"},
        {"0.0.0.0", true, "0.0.0.0"},
        {"128.0.0.0", true, "128.0.0.0"},
        {"255.255.254.255", true, "255.255.254.255"},
        {"255.0.255.0", true, "255.0.255.0"},
        {"255.255.255.1", true, "255.255.255.1"},
        {"255.255.255.000", true, "255.255.255.0"},
        {"192.168.1.256", false, ""},
        {"192.168.1", false, ""},
        {"192.168.1.10 ", false, ""},
        {" 192.168.1.10", false, ""},
        {"192.168.1.10.1", false, ""},
        {"299.1.1.1", false, ""},
        {"1.2.3.4\n", false, ""},
        {"", false, ""},
        {"a.b.c.d", false, ""},
    };
    // One table drives both functions, so the pair is held together: text that is refused as an
    // address must also normalise to the empty string. A space before or after, or a trailing
    // newline, is enough to refuse.
    for (const Case& c : cases) {
        EXPECT_EQ(kit::isIpv4Text(c.text), c.address) << c.text;
        EXPECT_EQ(kit::normalIpv4(c.text), c.plain) << c.text;
    }
    for (const char* m : {"255.255.255.0", "255.255.255.128", "255.255.0.0", "0.0.0.0", "128.0.0.0",
                          "255.255.255.255", "255.254.0.0"})
        EXPECT_TRUE(kit::isNetmaskText(m)) << m;
    for (const char* m : {"255.255.254.255", "255.0.255.0", "255.255.255.1", "255.255.255.000", "0.00.000.099",
                          "255.255.255", "", "255.255.255.0 "})
        EXPECT_FALSE(kit::isNetmaskText(m)) << m;
    EXPECT_FALSE(kit::isIpv4Text(std::string("1.2.3.4\0", 8)));
}

// Fixture that runs the page against a fake system service. The fake both supplies the interface
// values the page shows and records the changes asked of it, so a test can compare what was typed,
// what was said and what was applied.
class EthernetPage : public PageTest {
protected:
    // The base set-up runs first because the service's socket path is made from the test folder.
    void SetUp() override {
        PageTest::SetUp();
        fake_.reset(new zel::sysfake::FakeService(folder().file("sys.sock")));
        fake_->installHostStandIns();
    }
    // The reverse of the set-up: the service goes before the base fixture. One test has already
    // stopped the service itself, so stop() is then called a second time here.
    void TearDown() override {
        fake_->stop();
        fake_.reset();
        PageTest::TearDown();
    }
    PageIP* openPage() { return open<PageIP>("$PageIP"); }
    // The order is address, netmask, gateway for port 1, then the same three for port 2. The
    // expected lists below rely on it.
    static std::vector<std::string> fields(PageIP* p) {
        std::vector<std::string> out;
        for (zel::ZELTextArea* f : {p->wMText1, p->wMText2, p->wMText3, p->wMText4, p->wMText5, p->wMText6})
            out.push_back(f->getText());
        return out;
    }
    // Any port other than 1 means port 2. The texts are put in exactly as given, stray spaces and
    // padding included.
    static void enter(PageIP* p, int port, const char* address, const char* netmask, const char* gateway) {
        zel::ZELTextArea* f[] = {port == 1 ? p->wMText1 : p->wMText4, port == 1 ? p->wMText2 : p->wMText5,
                                 port == 1 ? p->wMText3 : p->wMText6};
        f[0]->setTextValue(address);
        f[1]->setTextValue(netmask);
        f[2]->setTextValue(gateway);
    }
    // Keeps the recorded calls that begin with "set", in the order they were made. The record
    // grows through a test, so a later check sees the earlier port's calls too.
    std::vector<std::string> sets() {
        std::vector<std::string> out;
        for (const std::string& c : fake_->ethCalls())
            if (c.rfind("set", 0) == 0) out.push_back(c);
        return out;
    }
    // Needed between two clicks in one test: messages() is compared as a whole list, and a box
    // left open would show up in the next comparison.
    void dismissMessages() {
        for (zel::MsgBox* box : onScreen<zel::MsgBox>()) box->dismiss();
        pump();
    }
    // The result of the read is ignored on purpose: "(none)" stays when there is nothing to read,
    // which tells a missing value from a stored empty one.
    static std::string stored(const char* key) {
        std::string v = "(none)";
        zel::misc::EnvVar::readVar(key, v);
        return v;
    }

    std::unique_ptr<zel::sysfake::FakeService> fake_;
};

TEST_F(EthernetPage, FieldsShowTheInterfacesAndTheStoredGateway) {
    // Written before the page opens, since the fields are filled on opening. It appears as port
    // 1's gateway; port 2's stays empty.
    ASSERT_TRUE(zel::misc::EnvVar::writeVar("gateway", "192.168.1.254"));
    PageIP* page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(fields(page), (std::vector<std::string>{"192.168.1.50", "255.255.255.0", "192.168.1.254",
                                                      "10.0.0.50", "255.0.0.0", ""}));
    EXPECT_EQ(page->wMLabel1->getText(), "以太网");
}

// The checks run address, netmask, gateway and stop at the first failure. The first row has all
// three wrong and expects the address message alone; the fifth has a bad netmask and gateway "x"
// and expects the netmask message.
TEST_F(EthernetPage, OnlyTheFirstFailureOfThePortIsShownAndItsFieldFocused) {
    struct Case {
        int port;
        const char* address;
        const char* netmask;
        const char* gateway;
        const char* message;
        int field;  // 0 address, 1 netmask, 2 gateway
    } const cases[] = {
        {1, "192.168.1.256", "255.0.255.0", "", "[网口1]IP地址格式有误", 0},
        {1, "", "255.255.255.0", "192.168.1.1", "[网口1]IP地址格式有误", 0},
        {1, "192.168.1", "255.255.255.0", "192.168.1.1", "[网口1]IP地址格式有误", 0},
        {1, "192.168.1.7 ", "255.255.255.0", "192.168.1.1", "[网口1]IP地址格式有误", 0},
        {1, "192.168.1.7", "255.255.255.1", "x", "[网口1]子网掩码有误", 1},
        {1, "192.168.1.7", "", "192.168.1.1", "[网口1]子网掩码有误", 1},
        {1, "192.168.1.7", "255.255.255.0", "", "[网口1]网关格式错误", 2},
        {2, "10.0.0.300", "255.0.0.0", "10.0.0.1", "[网口2]IP地址格式有误", 0},
        {2, "10.0.0.3", "255.0.255.0", "10.0.0.1", "[网口2]子网掩码有误", 1},
        {2, "10.0.0.3", "255.0.0.0", "10.0.0", "[网口2]网关格式错误", 2},
    };
    PageIP* page = openPage();
    ASSERT_NE(page, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message + std::string(" ") + c.address);
        enter(page, c.port, c.address, c.netmask, c.gateway);
        click(c.port == 1 ? page->wMButton4 : page->wMButton9);
        // Comparing the whole list also proves that no second box was opened.
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        zel::ZELTextArea* port1[] = {page->wMText1, page->wMText2, page->wMText3};
        zel::ZELTextArea* port2[] = {page->wMText4, page->wMText5, page->wMText6};
        // Read while the message is still up, so the focus must already be set before the user
        // dismisses it.
        EXPECT_EQ(page->getLastFocused(), (c.port == 1 ? port1 : port2)[c.field]);
        dismissMessages();
    }
    // Checked once after all the rows: a refused port must not be applied in part, even where its
    // address was good.
    EXPECT_TRUE(sets().empty());
}

// Well formed, but the panel would be cut off: the field's own message in
// the panel's language, and nothing asked of the interfaces.
TEST_F(EthernetPage, AnAddressThatCutsThePanelOffIsTheFieldsOwnMistake) {
    struct Row {
        const char* language;
        const char* address;
        const char* gateway;
        const char* message;
        int field;  // 0 address, 2 gateway
    } const rows[] = {
        {"zh_CN", "192.168.1.255", "192.168.1.1", "[网口1]IP地址不可用", 0},
        {"zh_CN", "192.168.1.0", "192.168.1.1", "[网口1]IP地址不可用", 0},
        {"zh_CN", "127.0.0.5", "127.0.0.1", "[网口1]IP地址不可用", 0},
        {"zh_CN", "192.168.1.50", "10.0.0.1", "[网口1]网关格式错误", 2},
        {"en_US", "192.168.1.255", "192.168.1.1", "[Port 1]This IP address cannot be used", 0},
        {"en_US", "192.168.1.50", "192.168.1.50", "[Port 1]Invalid gateway format", 2},
        {"es_ES", "224.0.0.5", "192.168.1.1", "[Puerto 1]Esta dirección IP no se puede usar", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.language) + " " + r.address + " via " + r.gateway);
        // Set before opening, and the page is closed at the end of the row, so each row gets a
        // page opened in its own language.
        zel_test::kitRuntime()->setLanguage(r.language);
        PageIP* page = openPage();
        ASSERT_NE(page, nullptr);
        enter(page, 1, r.address, "255.255.255.0", r.gateway);
        click(page->wMButton4);
        EXPECT_EQ(messages(), std::vector<std::string>{r.message});
        EXPECT_EQ(page->getLastFocused(), r.field == 0 ? page->wMText1 : page->wMText3);
        // Taken before the message is dismissed, so the picture includes it.
        pagePicture(std::string("ethernet_refused_") + r.language + "_" + std::to_string(r.field));
        dismissMessages();
        ASSERT_TRUE(manager().close("$PageIP"));
    }
    // Back to the language whose texts the other tests here expect.
    zel_test::kitRuntime()->setLanguage("zh_CN");
    EXPECT_TRUE(sets().empty());
}

TEST_F(EthernetPage, APassingPortIsAppliedInPlainDecimal) {
    PageIP* page = openPage();
    ASSERT_NE(page, nullptr);
    // The padded octets are decimal, not octal: 010 must become 10, not 8.
    enter(page, 1, "192.168.001.010", "255.255.255.0", "192.168.001.001");
    click(page->wMButton4);
    EXPECT_EQ(messages(), std::vector<std::string>{"设置成功"});
    // The order matters as well as the values: address, netmask, then gateway.
    EXPECT_EQ(sets(), (std::vector<std::string>{"setLocalIP eth0 192.168.1.10", "setLocalNetmask eth0 255.255.255.0",
                                                "setLocalGateway eth0 192.168.1.1"}));
    EXPECT_EQ(stored("gateway"), "192.168.1.1");
    dismissMessages();

    // A marker that is not an address, so any write of the gateway by port 2 would be noticed.
    ASSERT_TRUE(zel::misc::EnvVar::writeVar("gateway", "kept"));
    enter(page, 2, "10.1.2.3", "255.255.0.0", "10.1.0.1");
    click(page->wMButton9);
    EXPECT_EQ(messages(), std::vector<std::string>{"设置成功"});
    const std::vector<std::string> all = sets();
    // The first three calls are port 1's from above; what follows must be port 2's and nothing
    // else.
    EXPECT_EQ(std::vector<std::string>(all.begin() + 3, all.end()),
              (std::vector<std::string>{"setLocalIP eth1 10.1.2.3", "setLocalNetmask eth1 255.255.0.0",
                                        "setLocalGateway eth1 10.1.0.1"}));
    EXPECT_EQ(stored("gateway"), "kept") << "only port 1's gateway is stored";
    dismissMessages();
    ASSERT_TRUE(manager().close("$PageIP"));

    // Opened again, the page shows what was applied.
    page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(fields(page), (std::vector<std::string>{"192.168.1.10", "255.255.255.0", "kept", "10.1.2.3",
                                                      "255.255.0.0", "10.1.0.1"}));
}

// An interface at 192.168.1.50/24 through 192.168.1.1 whose netmask cannot
// be changed: every change is recorded, the address and gateway accepted.
class NoNetmask : public zel_test::RefusingPlatform {
public:
    // The getters ignore earlier sets and the interface name, so the page reads the same former
    // values whenever it asks.
    int getLocalIP(const std::string&, std::string& out) override { return give("192.168.1.50", out); }
    int getLocalNetmask(const std::string&, std::string& out) override { return give("255.255.255.0", out); }
    int getLocalGateway(const std::string&, std::string& out) override { return give("192.168.1.1", out); }
    int setLocalIP(const std::string& n, const std::string& v) override { return note("ip", n, v, 0); }
    int setLocalNetmask(const std::string& n, const std::string& v) override {
        return note("mask", n, v, v == "255.255.255.0" ? 0 : -1);
    }
    int setLocalGateway(const std::string& n, const std::string& v) override { return note("gw", n, v, 0); }
    std::vector<std::string> calls;

private:
    static int give(const char* v, std::string& out) {
        out = v;
        return 0;
    }
    // Recorded before the result is returned, so refused calls are in the list too.
    int note(const char* what, const std::string& n, const std::string& v, int rc) {
        calls.push_back(std::string(what) + " " + n + " " + v);
        return rc;
    }
};

// Values set whose gateway cannot be stored (the store's folder is a
// file): the page says they are set and not saved, not that setting failed.
TEST_F(EthernetPage, AGatewaySetButNotStoredIsSaidSo) {
    PageIP* page = openPage();
    ASSERT_NE(page, nullptr);
    // Made unwritable just for the click and restored before the checks, so stored() below reads
    // from a working store.
    envStoreUnwritable(true);
    enter(page, 1, "192.168.1.10", "255.255.255.0", "192.168.1.254");
    click(page->wMButton4);
    envStoreUnwritable(false);
    EXPECT_EQ(messages(), std::vector<std::string>{"已设置，但未保存"});
    std::string gateway;
    // Read back from the interface: the new gateway stays in force, as a failed save does not undo
    // the change.
    EXPECT_EQ(zel::misc::EthInf::getLocalGateway("eth0", gateway), 0);
    EXPECT_EQ(gateway, "192.168.1.254");
    EXPECT_EQ(stored("gateway"), "(none)");
}

TEST_F(EthernetPage, ARefusedChangeIsReportedUndoneAndTheGatewayNotStored) {
    PageIP* page = openPage();
    ASSERT_NE(page, nullptr);
    NoNetmask refusing;
    // Installed after the page has opened, so it takes part in the apply alone, and replaced right
    // after the click because it lives on this test's stack.
    zel::IDevicePlatform* before = zel::installDevicePlatform(&refusing);
    enter(page, 1, "10.0.0.20", "255.255.0.0", "10.0.0.1");
    click(page->wMButton4);
    zel::installDevicePlatform(before);
    EXPECT_EQ(messages(), std::vector<std::string>{"设置失败"});
    // The values were well formed, so the focus goes to the button and not to a field.
    EXPECT_EQ(page->getLastFocused(), page->wMButton4);
    EXPECT_EQ(refusing.calls, (std::vector<std::string>{"ip eth0 10.0.0.20", "mask eth0 255.255.0.0",
                                                        // what the interface had, back
                                                        "ip eth0 192.168.1.50", "mask eth0 255.255.255.0",
                                                        "gw eth0 192.168.1.1"}));
    EXPECT_EQ(stored("gateway"), "(none)");
}

TEST_F(EthernetPage, WithoutTheStandInsTheHostIsNeverChanged) {
    if (zel::isDeviceBuild()) GTEST_SKIP() << "the device build changes the interfaces";
    fake_->stop();  // the default backend again
    PageIP* page = openPage();
    ASSERT_NE(page, nullptr);
    // Values that pass every check, so the failure message can come from nothing but the apply
    // itself.
    enter(page, 1, "192.168.1.20", "255.255.255.0", "192.168.1.1");
    click(page->wMButton4);
    EXPECT_EQ(messages(), std::vector<std::string>{"设置失败"});
    EXPECT_EQ(stored("gateway"), "(none)");
    // The stopped service object still exists and can be asked. The unfiltered list is used here,
    // so reads made while opening the page would count as well.
    EXPECT_TRUE(fake_->ethCalls().empty());
}

}  // namespace
