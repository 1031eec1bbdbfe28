// The device: protocol parameters from the settings, the variable order and
// bit groups the driver reads, the state and its status variable, and the
// write path from a device variable through the device's looper to the
// bound driver.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "VarMgrTestSupport.h"
#include "base/DvcBase.h"
#include "base/IRuntime.h"
#include "support/VarRuntime.h"
#include "base/IVariable.h"
#include "base/internal/VarMgrBase.h"
#include "support/TestSupport.h"
#include "type/DFloat.h"
#include "type/DInt.h"
#include "util/Debug.h"

using namespace zel;

namespace {

using Runtime = zel_test::VarRuntime;

// Records the write copies it is handed and the thread they arrive on.
class RecordingDriver : public zel_test::PlainDriver {
public:
    // Keeping the shared pointer makes the write copy outlive the looper's call, so a test can
    // read its name and value afterwards.
    int postData(std::shared_ptr<IDvcVariable> v) override {
        posted.push_back(v);
        thread = std::this_thread::get_id();
        return 1;
    }
    std::vector<std::shared_ptr<IDvcVariable>> posted;
    // Overwritten by every delivery, so it means something only once `posted` is not empty; until
    // then it names no thread.
    std::thread::id thread;
};

// Deriving from ZelObject is what lets a signal's connect take it as receiver; the slot ignores
// both arguments and just counts.
struct Counter : ZelObject {
    int n = 0;
    void hit(ZelObject*, IVariable*) { ++n; }
};

class Device : public ::testing::Test {
protected:
    // Manager and runtime point at each other: the manager is built on `&rt_`, then entered in
    // `rt_.vm`. A device gets only the runtime, so this must be done before a test builds a
    // DvcBase, or its status variable has no manager to live in.
    void SetUp() override {
        util::DEBUG::set(2, false);
        vm_ = std::make_unique<VarMgrBase>(&rt_);
        rt_.vm = vm_.get();
    }
    // The runtime's pointer is cleared first, so nothing can reach through `rt_` to a manager that
    // is being destroyed.
    void TearDown() override {
        rt_.vm = nullptr;
        vm_.reset();
    }
    // The result of get is used without a check: a name that is not registered still yields an
    // object, as the end of the status test shows.
    std::string status(const std::string& id) { return vm_->get(id + ".STATUS")->toStr(0); }

    // Declared before `vm_` and so destroyed after it, because the manager was given this object's
    // address.
    Runtime rt_;
    std::unique_ptr<VarMgrBase> vm_;
};

TEST_F(Device, ProtocolParametersFromSettings) {
    // Rows fill this by position: three flags, then station, the delay, the two lengths, the
    // address gap, the frame delay and five byte-order codes. Inserting a field in the middle
    // shifts each row below.
    struct Params {
        bool isQueue, verify, format;
        int station, comDelay, maxRead, maxWrite, maxAddr, fram, s16, s32, sLong, sFloat, sAsc;
    };
    const Params defaults{false, false, false, 0, 1200, 120, 120, 5, 4, 1, 2, 2, 2, 2};
    struct Case {
        const char* json;
        Params p;
    } cases[] = {
        {"", defaults},
        {"not json", defaults},
        // Leading zeros: allowed for the station only; 0 is a value.
        {R"({"StationNo":"007","comDelay":"007","maxReadLen":"0"})",
         {false, false, false, 7, 1200, 0, 120, 5, 4, 1, 2, 2, 2, 2}},
        // Booleans are the exact text "true".
        {R"({"IsQueue":"TRUE","VerifyCode":"true","ProtocolFormat":"true"})",
         {false, true, true, 0, 1200, 120, 120, 5, 4, 1, 2, 2, 2, 2}},
        {R"({"seqInt16":"0","seqInt32":"3","seqLong":"1","seqFloat":"1","seqAsc":"0","IsQueue":"true"})",
         {true, false, false, 0, 1200, 120, 120, 5, 4, 0, 3, 1, 1, 0}},
        // Not a number, negative, with a sign or a fraction: the default.
        {R"({"maxWriteLen":"-1","framDelay":"abc","maxAddrInterval":"+3","comDelay":"1.5"})", defaults},
        // Beyond the field's width: refused (the default), never cut to
        // the low bits (70000 would be 4464).
        {R"({"comDelay":"70000","seqAsc":"257","StationNo":"99999999999"})", defaults},
        {R"({"comDelay":"4294968496","StationNo":"70000","seqInt16":"4294967297"})", defaults},
        {R"({"comDelay":"65535","seqAsc":"255","StationNo":"65535"})",
         {false, false, false, 65535, 65535, 120, 120, 5, 4, 1, 2, 2, 2, 255}},
    };
    int n = 0;
    // Each row builds its own device under its own name (p0, p1, ...), so neither settings nor the
    // status variable carry over from the row before.
    for (const Case& c : cases) {
        DvcBase d(&rt_, "p" + std::to_string(n++), c.json);
        const Params& p = c.p;
        EXPECT_EQ(d.isQueue(), p.isQueue) << c.json;
        EXPECT_EQ(d.getVerifyCode(), p.verify) << c.json;
        EXPECT_EQ(d.getProtocolFormat(), p.format) << c.json;
        EXPECT_EQ(d.getStationNo(), p.station) << c.json;
        EXPECT_EQ(d.getComDelay(), p.comDelay) << c.json;
        EXPECT_EQ(d.getMaxReadLen(), p.maxRead) << c.json;
        EXPECT_EQ(d.getMaxWriteLen(), p.maxWrite) << c.json;
        EXPECT_EQ(d.getMaxAddrInterval(), p.maxAddr) << c.json;
        EXPECT_EQ(d.getFramDelay(), p.fram) << c.json;
        EXPECT_EQ(d.getSeqInt16(), p.s16) << c.json;
        EXPECT_EQ(d.getSeqInt32(), p.s32) << c.json;
        EXPECT_EQ(d.getSeqLong(), p.sLong) << c.json;
        EXPECT_EQ(d.getSeqFloat(), p.sFloat) << c.json;
        EXPECT_EQ(d.getSeqAsc(), p.sAsc) << c.json;
        // The starting state is 2 whatever the settings say, even for text that is not JSON.
        EXPECT_EQ(d.getDevState(), 2) << c.json;
    }

    // New settings start again from the defaults.
    DvcBase d(&rt_, "again", R"({"comDelay":"5","StationNo":"9"})");
    EXPECT_EQ(d.setSettings(R"({"maxReadLen":"7"})"), 1);
    EXPECT_EQ(d.getComDelay(), 1200);
    EXPECT_EQ(d.getStationNo(), 0);
    EXPECT_EQ(d.getMaxReadLen(), 7);
    // The settings text is handed back exactly as it was given, without the defaults that were
    // filled in around it.
    EXPECT_EQ(d.getSettings(), R"({"maxReadLen":"7"})");

    struct Station {
        int n;
        int kept;
    } stations[] = {{256, 256}, {257, 256}, {-1, 256}, {0, 0}};
    // The rows run in order on one device, so `kept` depends on the row before: 256 is taken, 257
    // and -1 are refused and leave 256, and 0 is taken. The setter's upper limit is thus 256,
    // tighter than the 65535 that the settings text may give.
    for (const Station& s : stations) {
        d.setStationNo(s.n);
        EXPECT_EQ(d.getStationNo(), s.kept) << s.n;
    }
}

TEST_F(Device, InterfaceNamesAndSettings) {
    struct Case {
        const char* json;
        const char* dll;
        const char* itf;
        const char* ifName;
    } cases[] = {
        {"", "", "", ""},
        {R"({"dll":"mb","if":"COM","addr":"10.0.0.1"})", "mb", "COM", "10.0.0.1"},
        {R"({"portName":"","addr":"10.0.0.2"})", "", "", "10.0.0.2"},
        {R"({"portName":"COM1","addr":"10.0.0.3"})", "", "", "COM1"},
    };
    int n = 0;
    for (const Case& c : cases) {
        DvcBase d(&rt_, "i" + std::to_string(n++), c.json);
        EXPECT_EQ(d.getDllName(), c.dll) << c.json;
        EXPECT_EQ(d.getIf(), c.itf) << c.json;
        EXPECT_EQ(d.getIfName(), c.ifName) << c.json;
    }
    DvcBase d(&rt_, "k", R"({"custom":"x","n":5})");
    EXPECT_EQ(d.getSetting("custom"), "x");
    // A JSON number is read back as text, and a key that does not exist gives the same empty text
    // as an empty value, so callers cannot tell those two apart.
    EXPECT_EQ(d.getSetting("n"), "5");
    EXPECT_EQ(d.getSetting("missing"), "");
}

TEST_F(Device, VariableOrderAndBitGroups) {
    DvcBase d(&rt_, "v", "{}");
    // A null variable is refused with 0, where a successful registration returns 1.
    EXPECT_EQ(d.regVar(nullptr), 0);
    data::DInt d10(10, "d10", R"({"c":"D","a":"10"})");
    data::DInt d2(10, "d2", R"({"c":"D","a":"2","t":"2"})");
    data::DInt m1(10, "m1", R"({"c":"M","a":"1","t":"3"})");
    data::DInt b10_0(14, "b10_0", R"({"c":"M","a":"10.0"})");
    data::DInt b10_5(14, "b10_5", R"({"c":"M","a":"10.5"})");
    data::DInt b11_0(14, "b11_0", R"({"c":"M","a":"11.0"})");
    data::DFloat late("late", R"({"c":"DB","a":"0"})");
    // The registration order is deliberately unsorted, with bit 5 before bit 0 and address 10
    // before 2, so the lists below show which of them sort and which keep the order of arrival.
    for (IDvcVariable* v : std::vector<IDvcVariable*>{&d10, &d2, &m1, &b10_5, &b10_0, &b11_0}) {
        EXPECT_EQ(d.regVar(v), 1);
        EXPECT_EQ(v->getDevice(), &d);
    }
    IDvcDriver* none = nullptr;
    EXPECT_EQ(d.setInstantiation(none), nullptr);
    d.regVar(&late);  // after binding: still takes its place

    std::vector<std::string> names;
    for (IDvcVariable* v : d.getVarList()) names.push_back(v->getName());
    // M comes before DB and DB before D. Within a component addresses compare as numbers, so d2
    // precedes d10, where text order would put "10" first. The two bits of word 10 rank equal and
    // stay in the order they were registered.
    EXPECT_EQ(names, (std::vector<std::string>{"m1", "b10_5", "b10_0", "b11_0", "late", "d2", "d10"}));

    // A group's key is the component, an underscore and the word part of the address: "M" with
    // "10.5" gives "M_10". An unknown key gives an empty group.
    auto groupNames = [&](const char* key) {
        std::vector<std::string> out;
        for (IDvcVariable* v : d.getBitVarGroup(key)) out.push_back(v->getName());
        return out;
    };
    EXPECT_EQ(groupNames("M_10"), (std::vector<std::string>{"b10_5", "b10_0"}));
    EXPECT_EQ(groupNames("M_11"), (std::vector<std::string>{"b11_0"}));
    EXPECT_TRUE(groupNames("M_12").empty());

    std::vector<std::string> atti;
    for (IDvcVariable* v : d.getAttiVarList()) atti.push_back(v->getName());
    // Only variables whose "t" is absent are listed, so d2 (2) and m1 (3) are left out. Unlike
    // getVarList this list is not sorted: d10 was registered first and leads.
    EXPECT_EQ(atti, (std::vector<std::string>{"d10", "b10_5", "b10_0", "b11_0", "late"}));

    // One delivered word reaches every bit of it.
    uint8_t word[2] = {0x00, 0x21};
    // The bytes form 0x0021, high byte first, which has bits 0 and 5 set; so 10.0 and 10.5 both
    // read "1" although only b10_0 was handed the data. The length 1 counts words here, not bytes.
    b10_0.writeFromByteArray2(word, 1);
    EXPECT_EQ(b10_0.toStr(0), "1");
    EXPECT_EQ(b10_5.toStr(0), "1");
    EXPECT_EQ(b11_0.get(), 0);
}

TEST_F(Device, StateIsPublishedInTheStatusVariable) {
    {
        DvcBase d(&rt_, "st", "{}");
        EXPECT_EQ(status("st"), "2");
        Counter c;
        // A direct connection runs the slot inside setDevState, so the counter can be checked at
        // once without running the looper.
        vm_->get("st.STATUS")->changed.connect(&c, &Counter::hit, CONNECT_DIRECT);
        d.setDevState(1);
        d.setDevState(1);
        EXPECT_EQ(status("st"), "1");
        // The second setDevState(1) changes nothing, so the signal fires once for two calls.
        EXPECT_EQ(c.n, 1);
        d.setDevState(0);
        EXPECT_EQ(d.getDevState(), 0);
        EXPECT_EQ(c.n, 2);
        // The counter is declared after the device and dies first, so it has to leave the signal
        // while both still exist.
        vm_->get("st.STATUS")->changed.disconnect(&c, &Counter::hit);
        EXPECT_TRUE(d.getEnableState());
        d.stop();
        EXPECT_FALSE(d.getEnableState());
        d.start();
        EXPECT_TRUE(d.getEnableState());
    }
    // Gone with the device.
    EXPECT_EQ(vm_->get("st.STATUS")->type(), 60);
}

TEST_F(Device, WritesGoThroughTheDeviceLooperToTheDriver) {
    // Declared before the devices that get bound to it, so it outlives their pointers to it.
    RecordingDriver drv;
    DvcBase d(&rt_, "w", "{}");
    data::DInt v(10, "v", R"({"c":"D","a":"0"})");
    d.regVar(&v);

    // Dropped while the state is not 1.
    const size_t before = ZelLooper::currentLooper()->pending();
    v.set(4);
    // The count is compared with the one taken before the write, since the looper may already hold
    // other work.
    EXPECT_EQ(ZelLooper::currentLooper()->pending(), before);

    d.setDevState(1);
    // No driver bound: handed to nobody, no harm.
    v.set(5);
    EXPECT_TRUE(zel_test::runUntil([] { return ZelLooper::currentLooper()->pending() == 0; }));

    IDvcDriver* bound = &drv;
    // Binding replays nothing: the 5 written while no driver was bound is lost, and the first copy
    // that arrives carries 6.
    d.setInstantiation(bound);
    v.set(6);
    EXPECT_TRUE(drv.posted.empty());  // queued, not direct
    ASSERT_TRUE(zel_test::runUntil([&] { return drv.posted.size() == 1; }));
    // runUntil runs this thread's looper, so the driver is called here and not on a thread of its
    // own.
    EXPECT_EQ(drv.thread, std::this_thread::get_id());
    EXPECT_EQ(drv.posted[0]->getName(), "v");
    EXPECT_EQ(drv.posted[0]->toStr(0), "6");
    // Writing does not touch the variable's own value. The 6 travels in the copy, while `v` keeps
    // what was last read, here nothing.
    EXPECT_EQ(v.get(), 0);

    // A device destroyed with a write still queued drops it.
    {
        DvcBase gone(&rt_, "gone", "{}");
        data::DInt g(10, "g", R"({"c":"D","a":"0"})");
        gone.regVar(&g);
        gone.setDevState(1);
        gone.setInstantiation(bound);
        g.set(1);
        // Makes sure the write is really waiting when the block ends; otherwise the checks after
        // it would prove nothing.
        EXPECT_GT(ZelLooper::currentLooper()->pending(), 0u);
    }
    // The looper has not been run since, so the entry was removed by the device's destruction and
    // not by a delivery.
    EXPECT_EQ(ZelLooper::currentLooper()->pending(), 0u);
    EXPECT_EQ(drv.posted.size(), 1u);
}

}  // namespace
