// The variable registry: creation by type code, lookups, typed and direct
// access, removal, the system variables and saving to S_CFG.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "VarMgrTestSupport.h"
#include "base/IVariable.h"
#include "base/VarTriHelper.h"
#include "base/internal/VarMgrBase.h"
#include "base/internal/Wiring.h"
#include "db/DBMgr.h"
#include "support/FakeDevice.h"
#include "support/TestSupport.h"
#include "type/DInt.h"
#include "type/TFloat.h"
#include "type/TInt.h"
#include "type/TTable.h"
#include "util/Debug.h"
#include "util/Util.h"

using namespace zel;
using base::internal::Wiring;
using zel_test::FakeDevice;
using zel_test::ScriptedDriver;
using zel_test::StdoutCapture;
using zel_test::TestRuntime;
using zel_test::WriteSink;

namespace {

// Counts emissions of a variable's change signal. It derives from ZelObject so that it can be the
// receiving side of a connection, and it ignores both arguments because the tests only compare
// totals.
struct CounterVarManager : ZelObject {
    int n = 0;
    void hit(ZelObject*, IVariable*) { ++n; }
};

// Hands out a TInt that already has a directly connected counter, so the
// test sees whatever the registry emits while it sets the variable up.
struct CountingRecipes : base::internal::IRecipeFactory {
    CounterVarManager counter;
    IVariable* get(const std::string& name) override {
        auto* v = new data::TInt(name);
        // A direct connection runs the handler inside the emission itself, so the count is exact
        // right after a set and no looper has to run first.
        v->changed.connect(&counter, &CounterVarManager::hit, CONNECT_DIRECT);
        return v;
    }
};

// Gives each test a fresh registry on a runtime that knows one device, "d1". The factories are
// process-wide, so they are swapped out for the test and put back afterwards.
class VarMgr : public ::testing::Test {
protected:
    void SetUp() override {
        util::DEBUG::set(2, false);
        // The name used as the key here is what the "dvc" setting must match when a device
        // variable is added. The map holds a pointer to the fixture's own member, so nothing has
        // to free it.
        rt_.dvc.devices["d1"] = &device_;
        // The recipe and paged-view components install their factories when
        // the library loads; these tests see the registry without them and
        // install fakes where they need one.
        recipes_ = Wiring::installRecipeFactory(nullptr);
        // Installing a factory returns the one it replaces. Both old ones are kept for TearDown,
        // and both are out before the registry is constructed.
        views_ = Wiring::installPagedViewFactory(nullptr);
        vm_ = new VarMgrBase(&rt_);
    }
    // The registry goes first, while the runtime and the device it was given still exist.
    // Restoring the saved factories also replaces a fake that a test installed from its own stack,
    // which has gone out of scope by now.
    void TearDown() override {
        delete vm_;
        Wiring::installRecipeFactory(recipes_);
        Wiring::installPagedViewFactory(views_);
        util::DEBUG::set(0, false);
    }
    static int count(const std::string& text, const std::string& what) {
        return zel_test::occurrences(text, what);
    }

    FakeDevice device_{1};
    TestRuntime rt_;
    VarMgrBase* vm_ = nullptr;
    base::internal::IRecipeFactory* recipes_ = nullptr;
    base::internal::IPagedViewFactory* views_ = nullptr;
};

// Runs the type codes through add with the same settings text. Code 4 is refused here only because
// no recipe factory is installed; with one, the same code succeeds, as the recipe tests below
// show.
TEST_F(VarMgr, AddMakesTheClassOfEachTypeCode) {
    struct Case {
        uint8_t code;
        bool made;
    };
    const std::vector<Case> cases = {
        {0, true},   {1, true},   {2, true},   {3, true},   {4, false},  {5, true},   {6, false},
        {7, false},  {8, false},  {9, false},  {10, true},  {11, true},  {12, true},  {13, true},
        {14, true},  {15, true},  {16, true},  {17, true},  {18, true},  {19, true},  {20, false},
        {60, false},
    };
    for (const Case& c : cases) {
        const std::string name = "v" + std::to_string(c.code);
        StdoutCapture cap;
        IVariable* v = vm_->add(name, c.code, R"({"dvc":"d1","a":"1","c":"D"})");
        const std::string out = cap.take();
        if (c.made) {
            ASSERT_NE(v, nullptr) << int(c.code);
            EXPECT_EQ(v->type(), c.code);
            EXPECT_EQ(vm_->get(name), v);
            EXPECT_EQ(out, "");
        } else {
            EXPECT_EQ(v, nullptr) << int(c.code);
            // A failed lookup gives a real object of the untyped kind, not a null pointer, so the
            // result can be dereferenced without a check.
            EXPECT_EQ(vm_->get(name)->type(), IVariable::kUntyped);
            EXPECT_NE(out.find("Invalid Variable " + name), std::string::npos) << out;
        }
    }
    // Device variables were handed to their device.
    EXPECT_EQ(device_.vars.size(), 10u);
}

// Three refusals: a device name the runtime does not know, a device kind with no device named, and
// an empty name. The last line checks that no half-made variable was left with the device.
TEST_F(VarMgr, AddRefusesDeviceVariablesWithoutTheirDeviceAndEmptyNames) {
    StdoutCapture cap;
    EXPECT_EQ(vm_->add("x", 12, R"({"dvc":"nope"})"), nullptr);
    EXPECT_EQ(vm_->add("y", 10, "{}"), nullptr);
    EXPECT_EQ(vm_->add("", 0, "{}"), nullptr);
    const std::string out = cap.take();
    EXPECT_NE(out.find("Invalid Variable x"), std::string::npos) << out;
    EXPECT_NE(out.find("Invalid Variable y"), std::string::npos) << out;
    EXPECT_TRUE(device_.vars.empty());
}

TEST_F(VarMgr, DuplicateNameAnswersTheExistingVariableOnce) {
    IVariable* first = vm_->add("x", 0, R"({"i":"7"})");
    ASSERT_NE(first, nullptr);
    StdoutCapture cap;
    // The second call asks for another type and another initial value, yet both are ignored: the
    // answer is the first object, still type 0 and still holding 7.
    EXPECT_EQ(vm_->add("x", 1, R"({"i":"9"})"), first);
    const std::string out = cap.take();
    EXPECT_EQ(count(out, "duplicate variable name [x]"), 1) << out;
    EXPECT_EQ(first->type(), 0);
    EXPECT_EQ(first->toStr(0), "7");
}

TEST_F(VarMgr, SettingsApplyWithoutNotifying) {
    // An internal variable takes its initial value silently.
    CountingRecipes recipes;
    Wiring::installRecipeFactory(&recipes);
    // Code 4 sends add to the recipe factory, whose variable then gets the settings: "s" makes it
    // savable and "i" sets it to 5. The counter was connected before that, so staying at 0 shows
    // the initial set was silent.
    IVariable* t = vm_->add("t", 4, R"({"s":"1","i":"5"})");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->toStr(0), "5");
    EXPECT_TRUE(t->isSavable());
    EXPECT_TRUE(t->getNotifier());
    EXPECT_EQ(recipes.counter.n, 0);
    // Silence must end with the setup. An ordinary set afterwards is counted once, which fits the
    // notifier flag reading true above.
    t->set("6");
    EXPECT_EQ(recipes.counter.n, 1);

    // A device variable ignores it: nothing is sent to the device.
    WriteSink sink;
    // The sink is connected before the add, because a write caused by the initial value would be
    // emitted during that call and missed by a later connection.
    device_.writeSignal.connect(&sink, &WriteSink::onWrite, CONNECT_DIRECT);
    IVariable* d = vm_->add("d", 10, R"({"dvc":"d1","s":"1","i":"5"})");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->toStr(0), "0");
    EXPECT_TRUE(d->isSavable());
    EXPECT_EQ(sink.count(), 0u);
}

// The savable flag takes "1" and the JSON boolean true, nothing else.
TEST_F(VarMgr, SavableFlagSpellings) {
    struct Case {
        const char* settings;
        bool savable;
    };
    // A bare number 1 is accepted too, like the text "1". Other texts such as "yes" are not, and a
    // missing key leaves the flag off.
    const std::vector<Case> cases = {
        {R"({"s":"1"})", true},   {R"({"s":true})", true},  {R"({"s":"0"})", false},
        {R"({"s":false})", false}, {R"({"s":"yes"})", false}, {R"({"s":1})", true},
        {R"({})", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // A new name per row is needed: adding an existing name would return the earlier variable
        // with the earlier flag, and the row would test nothing.
        IVariable* v = vm_->add("f" + std::to_string(n++), 0, c.settings);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->isSavable(), c.savable);
    }
}

// What a recipe factory hands back decides what add answers.
struct ScriptedRecipes : base::internal::IRecipeFactory {
    // Must be assigned before an add with code 4, since calling an empty std::function throws.
    std::function<IVariable*(const std::string&)> fn;
    IVariable* get(const std::string& name) override { return fn(name); }
};

TEST_F(VarMgr, RecipeFactoryResults) {
    ScriptedRecipes recipes;
    Wiring::installRecipeFactory(&recipes);
    // Added with code 0 while the factory has no function yet. That works because only the recipe
    // code goes through the factory.
    IVariable* other = vm_->add("other", 0, "{}");

    // None of that name: nothing added.
    recipes.fn = [](const std::string&) -> IVariable* { return nullptr; };
    StdoutCapture cap;
    // The capture started just before this call stays open over the three refusals, so the loop
    // further down can look for the message of each name in one text.
    EXPECT_EQ(vm_->add("r0", 4, "{}"), nullptr);
    // Another registered variable: refused, and it stays registered.
    recipes.fn = [&](const std::string&) { return other; };
    EXPECT_EQ(vm_->add("r1", 4, "{}"), nullptr);
    // A new object under another name: refused (and freed).
    recipes.fn = [](const std::string&) -> IVariable* { return new data::TInt("elsewhere"); };
    EXPECT_EQ(vm_->add("r2", 4, "{}"), nullptr);
    const std::string out = cap.take();
    for (const char* n : {"r0", "r1", "r2"}) {
        EXPECT_NE(out.find(std::string("Invalid Variable ") + n), std::string::npos) << out;
    }
    EXPECT_EQ(vm_->get("other"), other);
    EXPECT_EQ(vm_->get("elsewhere")->type(), IVariable::kUntyped);

    // The variable of that name, registered while the factory ran.
    recipes.fn = [&](const std::string& name) { return vm_->add(name, 0, R"({"i":"3"})"); };
    // The factory itself calls add, so "r3" is registered with 3 before the outer call gets it
    // back. The outer call accepts it because it is the very object registered under that name,
    // and it leaves the value alone: 3 stays, 9 is not applied.
    IVariable* r3 = vm_->add("r3", 4, R"({"i":"9"})");
    ASSERT_NE(r3, nullptr);
    EXPECT_EQ(vm_->get("r3"), r3);
    EXPECT_EQ(r3->toStr(0), "3");
}

TEST_F(VarMgr, TableTakesItsKeyAndLabel) {
    // The settings name the key and label columns before the table has any columns, so the names
    // have to be matched to positions later, once the columns exist.
    auto* t = dynamic_cast<data::TTable*>(vm_->add("tbl", 5, R"({"key":"id","label":"name"})"));
    ASSERT_NE(t, nullptr);
    t->addColumn("name", "", 0);
    t->addColumn("id", "", 0);
    t->addRow(std::vector<std::string>{"n0", "k0"});
    // Starts at -2, which is neither expected index, so an output that was never written cannot
    // pass. "id" is the second column, giving key 1, and "name" the first, giving label 0.
    int key = -2, label = -2;
    t->getKeyLabelIndex(key, label);
    EXPECT_EQ(key, 1);
    EXPECT_EQ(label, 0);

    std::string cell = "untouched";
    // The numbers are row, then column: row 0, column 1 held "k0" and now holds "k1".
    EXPECT_EQ(vm_->setTrcp("tbl", 0, 1, "k1"), 1);
    EXPECT_EQ(vm_->getTrcp("tbl", 0, 1, cell), 1);
    EXPECT_EQ(cell, "k1");
    cell = "untouched";
    // From here on the calls fail: row 1 of a one-row table, column 2 of a two-column table, a
    // variable that is no table, and an unknown name. Each answers 0, and the reads leave the
    // output text as it was.
    EXPECT_EQ(vm_->getTrcp("tbl", 1, 0, cell), 0);
    EXPECT_EQ(vm_->setTrcp("tbl", 0, 2, "x"), 0);
    vm_->add("i", 0, "{}");
    EXPECT_EQ(vm_->getTrcp("i", 0, 0, cell), 0);
    EXPECT_EQ(vm_->setTrcp("nope", 0, 0, "x"), 0);
    EXPECT_EQ(cell, "untouched");
}

TEST_F(VarMgr, UnknownNamesAnswerNull) {
    // All lookup forms, including the one with an empty name, must answer this same object, so the
    // pointers are compared rather than just the names.
    IVariable* null = vm_->get("nope");
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(null->type(), IVariable::kUntyped);
    EXPECT_EQ(null->getName(), "$null");
    EXPECT_EQ(vm_->get2("nope"), null);
    EXPECT_EQ((*vm_)["nope"], null);
    EXPECT_EQ(vm_->get(""), null);

    // The outputs start at values no getter would produce for an empty variable, so writing a
    // default such as 0 on failure would show. Both settings of the last argument, local and
    // direct, are covered.
    int i = 99;
    long long l = 99;
    float f = 99;
    std::string s = "untouched";
    EXPECT_EQ(vm_->getInt("nope", i, false), 0);
    EXPECT_EQ(vm_->getLong("nope", l, true), 0);
    EXPECT_EQ(vm_->getFloat("nope", f, false), 0);
    EXPECT_EQ(vm_->getChar("nope", s, false), 0);
    EXPECT_EQ(i, 99);
    EXPECT_EQ(l, 99);
    EXPECT_EQ(f, 99);
    EXPECT_EQ(s, "untouched");
    EXPECT_EQ(vm_->setInt("nope", 1, false), 0);
    EXPECT_EQ(vm_->setChar("nope", "x", true), 0);
}

TEST_F(VarMgr, LocalTypedAccess) {
    vm_->add("i", 0, "{}");
    vm_->add("f", 1, "{}");
    vm_->add("l", 3, "{}");
    vm_->add("s", 2, "{}");

    // Direct access on an internal variable is local.
    EXPECT_EQ(vm_->setInt("i", -12, true), 1);
    EXPECT_EQ(vm_->get("i")->toStr(0), "-12");
    // 1 shifted by 40 is 1099511627776, far beyond 32 bits, so a path that narrowed the value to
    // int would be noticed.
    EXPECT_EQ(vm_->setLong("l", 1LL << 40, false), 1);
    EXPECT_EQ(vm_->setChar("s", "abc", false), 1);
    // Small floats survive the text round trip.
    EXPECT_EQ(vm_->setFloat("f", 1e-7f, false), 1);
    // Compares the stored float exactly instead of its text. Formatting with six fixed decimals
    // would turn 1e-7 into 0.000000 and the value would come back as zero.
    EXPECT_EQ(static_cast<data::TFloat*>(vm_->get("f"))->get(), 1e-7f);

    int i = 0;
    long long l = 0;
    float f = 0;
    std::string s;
    EXPECT_EQ(vm_->getInt("i", i, false), 1);
    EXPECT_EQ(vm_->getLong("l", l, true), 1);
    EXPECT_EQ(vm_->getFloat("f", f, false), 1);
    EXPECT_EQ(vm_->getChar("s", s, false), 1);
    EXPECT_EQ(i, -12);
    EXPECT_EQ(l, 1LL << 40);
    EXPECT_EQ(f, 1e-7f);
    EXPECT_EQ(s, "abc");

    // A text that is no number reads as a failure, the output untouched.
    i = 5;
    EXPECT_EQ(vm_->getInt("s", i, false), 0);
    EXPECT_EQ(i, 5);
}

TEST_F(VarMgr, OffsetAndRemoveKeepIndicesRight) {
    IVariable* first = vm_->get("$time");
    // "$time" has index 0, so one step back leaves the range and yields the null variable rather
    // than wrapping round to the end.
    EXPECT_EQ(vm_->offset(*first, -1)->getName(), "$null");
    EXPECT_EQ(vm_->offset(*first, 1)->getName(), "$hour");
    data::TInt stranger("stranger");
    // A variable that was never registered has no place in the order, so even an offset of 0 does
    // not return the variable itself.
    EXPECT_EQ(vm_->offset(stranger, 0)->getName(), "$null");

    vm_->add("a", 0, "{}");
    IVariable* b = vm_->add("b", 0, "{}");
    vm_->add("c", 0, "{}");
    vm_->add("d", 0, "{}");
    const size_t before = vm_->count();

    // A trigger with a call already queued: removing b drops both.
    struct Handler : ZelObject {
        int calls = 0;
        void onEvent(uint16_t, LvEvent) { ++calls; }
    } h;
    b->onTriHandler(7, &h, static_cast<LvEventHandler>(&Handler::onEvent));
    // Nothing runs the looper between this set and the removal, so the handler call is still
    // waiting when b goes away.
    b->set("1");
    EXPECT_EQ(vm_->remove("b"), 1);
    // Tasks run in order: once the marker ran, a call still queued would have.
    bool marker = false;
    zel_test::post(ZelLooper::currentLooper(), [&] { marker = true; });
    ASSERT_TRUE(zel_test::runUntil([&] { return marker; }));
    EXPECT_EQ(h.calls, 0);

    EXPECT_EQ(vm_->count(), before - 1);
    EXPECT_EQ(vm_->get("b")->type(), IVariable::kUntyped);
    for (const char* name : {"a", "c", "d", "$time", "$cloudbarcode"}) EXPECT_EQ(vm_->get(name)->getName(), name);
    // The order is now a, c, d. If c kept its old index, one step back from it would land on c
    // itself, because c has moved into b's place; the later indices must therefore shift down on
    // removal.
    EXPECT_EQ(vm_->offset(*vm_->get("c"), -1)->getName(), "a");
    EXPECT_EQ(vm_->offset(*vm_->get("a"), 2)->getName(), "d");

    EXPECT_EQ(vm_->remove("b"), 0);
    // The null variable cannot be removed, because failed lookups need it as their answer.
    EXPECT_EQ(vm_->remove("$null"), 0);
    EXPECT_EQ(vm_->get("nope")->getName(), "$null");
}

TEST_F(VarMgr, RemoveRefusesADeviceVariableItsDeviceStillUses) {
    IVariable* d = vm_->add("d", 10, R"({"dvc":"d1"})");
    ASSERT_NE(d, nullptr);
    StdoutCapture cap;
    EXPECT_EQ(vm_->remove("d"), 0);
    EXPECT_NE(cap.take().find("remove [d] refused"), std::string::npos);
    EXPECT_EQ(vm_->get("d"), d);

    // Adding put d into the device's list, and that entry is what blocks the removal. Once the
    // list is empty the same call succeeds.
    device_.vars.clear();
    EXPECT_EQ(vm_->remove("d"), 1);
    EXPECT_EQ(vm_->get("d")->type(), IVariable::kUntyped);
}

TEST_F(VarMgr, RegTakesNewNamesOnly) {
    auto* r = new data::TInt("r");
    EXPECT_EQ(vm_->reg(r), 1);
    EXPECT_EQ(vm_->get("r"), r);
    data::TInt again("r");
    // A refused object stays with the caller. This one lives on the stack, so the registry must
    // neither keep nor free it, whereas the accepted heap object is not deleted by the test.
    EXPECT_EQ(vm_->reg(&again), 0);
    EXPECT_EQ(vm_->reg(nullptr), 0);
    EXPECT_EQ(vm_->get("r"), r);
}

TEST_F(VarMgr, RegistryHoldsAtMost65536Variables) {
    const size_t first = vm_->count();
    // Counting starts at the number of system variables already present, so the number in each
    // name equals the variable's index. That is why offset 65535 from "$time", index 0, must find
    // the last name.
    for (size_t i = first; i < VarMgrBase::kMaxVariables; ++i) {
        ASSERT_NE(vm_->add("n" + std::to_string(i), 0, "{}"), nullptr) << i;
    }
    const std::string last = "n" + std::to_string(VarMgrBase::kMaxVariables - 1);
    // The last index still names the right variable.
    EXPECT_EQ(vm_->offset(*vm_->get("$time"), 65535)->getName(), last);
    StdoutCapture cap;
    EXPECT_EQ(vm_->add("one_more", 0, "{}"), nullptr);
    // Both ways in, add and reg, have to respect the limit. After the refusals the count is
    // unchanged and the last variable can still be found.
    data::TInt extra("extra");
    EXPECT_EQ(vm_->reg(&extra), 0);
    EXPECT_NE(cap.take().find("variable registry full"), std::string::npos);
    EXPECT_EQ(vm_->count(), VarMgrBase::kMaxVariables);
    EXPECT_EQ(vm_->get("one_more")->getName(), "$null");
    EXPECT_EQ(vm_->get(last)->getName(), last);
}

TEST_F(VarMgr, ClearAllLeavesNullToAnswer) {
    vm_->add("a", 0, "{}");
    // Clearing takes the system variables too and brings the count to 0. "$null" was one of the
    // counted entries, yet its object has to survive, since lookups still return it.
    EXPECT_EQ(vm_->clearAll(), 1);
    EXPECT_EQ(vm_->count(), 0u);
    EXPECT_EQ(vm_->get("a")->getName(), "$null");
    EXPECT_EQ(vm_->get("$time")->getName(), "$null");
}

TEST_F(VarMgr, InstallsItselfAndUninstallsWhenDestroyed) {
    EXPECT_EQ(VarMgrBase::getInstance(), vm_);
    EXPECT_EQ(Wiring::varManager(), vm_);
    EXPECT_EQ(vm_->get("$time")->offset(1)->getName(), "$hour");
    // A newer registry takes over as the current one. Destroying it leaves no current registry at
    // all: the older one is not reinstated, although it still exists and is deleted by TearDown.
    auto* second = new VarMgrBase(&rt_);
    EXPECT_EQ(VarMgrBase::getInstance(), second);
    delete second;
    EXPECT_EQ(VarMgrBase::getInstance(), nullptr);
    EXPECT_NE(Wiring::varManager(), vm_);
}

// ---------------------------------------------------------------- direct I/O

class DirectIo : public VarMgr {
protected:
    void SetUp() override {
        VarMgr::SetUp();
        // The runtime holds only a pointer, so a test can swap the driver or clear it halfway
        // through. The registry is deleted in TearDown, before this member is destroyed.
        rt_.dvc.driver = &driver_;
    }
    ScriptedDriver driver_;
};

TEST_F(DirectIo, ReadsConvertTheFreshValue) {
    auto* d = vm_->add("d", 10, R"({"dvc":"d1"})");
    ASSERT_NE(d, nullptr);
    // Plays the device's answer: during the read the driver puts 42 into the variable, and the
    // getter then converts that fresh value to the type the caller asked for.
    driver_.onRead = [](IVariable* v) {
        int word = 42;
        static_cast<IDvcVariable*>(v)->write(&word, true);
    };
    int i = 0;
    std::string s;
    EXPECT_EQ(vm_->getInt("d", i, true), 1);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(vm_->getChar("d", s, true), 1);
    EXPECT_EQ(s, "42");
    // Two direct reads mean two trips to the driver; the value stored by the first is not reused
    // for the second.
    EXPECT_EQ(driver_.reads, 2);

    // A driver that fails leaves the output alone.
    driver_.result = -1;
    i = 7;
    // The variable already holds 42 from the earlier reads, but a failed read must not pass that
    // old value off as fresh.
    EXPECT_EQ(vm_->getInt("d", i, true), 0);
    EXPECT_EQ(i, 7);
}

TEST_F(DirectIo, WritesHandTheDriverTheEncodedValueAndKeepTheLocalOne) {
    vm_->add("i10", 10, R"({"dvc":"d1"})");
    vm_->add("i18", 18, R"({"dvc":"d1"})");
    vm_->add("i19", 19, R"({"dvc":"d1"})");
    vm_->add("f", 12, R"({"dvc":"d1"})");
    vm_->add("l", 15, R"({"dvc":"d1"})");
    vm_->add("s", 13, R"({"dvc":"d1"})");
    struct Case {
        const char* name;
        // A callable rather than a result, so that the write happens inside the loop, after the
        // write count has been noted and the trace is in place.
        std::function<int()> call;
        int type;
        std::string sent;
    };
    // Codes 18 and 19 send decimal digits packed four bits each: 1234 goes out as 0x1234, which is
    // 4660. For code 18 a negative number also sets the top bit of the 16-bit word, so -1234
    // becomes 0x1234 + 0x8000 = 0x9234, or 37428. The other kinds send the value unchanged.
    const std::vector<Case> cases = {
        {"i10", [&] { return vm_->setInt("i10", -5, true); }, 10, "-5"},
        {"i18", [&] { return vm_->setInt("i18", 1234, true); }, 18, std::to_string(0x1234)},
        {"i18", [&] { return vm_->setInt("i18", -1234, true); }, 18, std::to_string(0x9234)},
        {"i19", [&] { return vm_->setInt("i19", 12345678, true); }, 19, std::to_string(0x12345678)},
        {"f", [&] { return vm_->setFloat("f", 2.5f, true); }, 12, "2.5"},
        {"l", [&] { return vm_->setLong("l", 1LL << 40, true); }, 15, std::to_string(1LL << 40)},
        {"s", [&] { return vm_->setChar("s", "ab'c", true); }, 13, "ab'c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        const int before = driver_.writes;
        EXPECT_EQ(c.call(), 1);
        EXPECT_EQ(driver_.writes, before + 1);
        EXPECT_EQ(driver_.writtenName, c.name);
        EXPECT_EQ(driver_.writtenType, c.type);
        EXPECT_EQ(driver_.writtenText, c.sent);
        // A direct write does not touch the registry's own copy. It keeps its starting value, an
        // empty text for the string kind and 0 for the numbers.
        EXPECT_EQ(vm_->get(c.name)->toStr(0), c.type == 13 ? "" : "0");
    }
    // A driver result of 0 counts as a failure for a write, and the caller gets 0 as well.
    driver_.result = 0;
    EXPECT_EQ(vm_->setInt("i10", 1, true), 0);
}

// setInt gives an integer register the number itself, directly through the
// driver or queued through the device: one range check decides both ways,
// and the driver is handed only what it lets through.
TEST_F(DirectIo, DirectAndQueuedSetIntTakeTheSameNumbers) {
    const uint8_t codes[] = {10, 11, 14, 16, 17, 18, 19};
    // The values sit on both sides of likely limits, such as 32768 and 65535/65536 for 16-bit
    // words. 7999/8000 matters for code 18: 8000 in packed digits would be 0x8000, which is the
    // sign bit, so 7999 is the largest number that fits.
    const int values[] = {INT32_MIN, -80000000, -32769, -5, -1, 0, 1, 2, 7999, 8000, 32768, 65535, 65536, INT32_MAX};
    for (const uint8_t code : codes) {
        const std::string name = "si" + std::to_string(code);
        ASSERT_NE(vm_->add(name, code, R"({"dvc":"d1"})"), nullptr);
        for (const int value : values) {
            SCOPED_TRACE(std::to_string(code) + " " + std::to_string(value));
            const int queued = vm_->setInt(name, value, false);
            // Noted after the queued call, so only the direct write is measured. As setInt answers
            // 1 or 0, adding that answer gives the expected count: one write for an accepted
            // number, none for a refused one.
            const int before = driver_.writes;
            EXPECT_EQ(vm_->setInt(name, value, true), queued);
            EXPECT_EQ(driver_.writes, before + queued);
        }
    }
    // The loop only proves that both ways agree, which would also hold if everything were
    // accepted. This pins down one refusal.
    EXPECT_EQ(vm_->setInt("si11", -5, true), 0);
}

TEST_F(DirectIo, RefusedWithoutASuitableDriverOrKind) {
    vm_->add("i", 10, R"({"dvc":"d1"})");
    // Wrong kind: a float into an integer register.
    EXPECT_EQ(vm_->setFloat("i", 1.5f, true), 0);
    EXPECT_EQ(vm_->setChar("i", "1", true), 0);
    // The kind is checked before the driver is involved, so even the text "1", which reads as a
    // number, never gets that far.
    EXPECT_EQ(driver_.writes, 0);

    // Kept through all the driver set-ups below and checked once at the end, so a failed read that
    // wrote to it would be caught whichever driver was in place.
    int out = 3;
    rt_.dvc.driver = nullptr;
    EXPECT_EQ(vm_->setInt("i", 1, true), 0);
    EXPECT_EQ(vm_->getInt("i", out, true), 0);

    zel_test::PlainDriver plain;
    rt_.dvc.driver = &plain;
    EXPECT_EQ(vm_->setInt("i", 1, true), 0);
    EXPECT_EQ(vm_->getInt("i", out, true), 0);

    // The serial base itself cannot talk to a device.
    struct BaseOnly : ScriptedDriver {
        // Sends both calls back to the serial base class, undoing what ScriptedDriver overrides,
        // so the base's own answers decide the result.
        int writeDevice(IVariable* v) override { return UARTDriverBase::writeDevice(v); }
        int readDevice(IVariable* v) override { return UARTDriverBase::readDevice(v); }
    } base;
    rt_.dvc.driver = &base;
    EXPECT_EQ(vm_->setInt("i", 1, true), 0);
    EXPECT_EQ(vm_->getInt("i", out, true), 0);
    EXPECT_EQ(out, 3);
    EXPECT_EQ(vm_->get("i")->toStr(0), "0");
}

// ---------------------------------------------------------------- system variables

TEST_F(VarMgr, SystemVariablesInOrder) {
    struct Sys {
        const char* name;
        int type;
    };
    // The position in this list is part of what is tested, because offset steps through variables
    // by index. Inserting or moving a system variable shifts those after it.
    const std::vector<Sys> golden = {
        {"$time", 3},        {"$hour", 0},         {"$hour12", 0},       {"$minute", 0},      {"$second", 0},
        {"$logintime", 0},   {"$worktime", 0},     {"$powerontime", 3},  {"$uid", 2},         {"$uname", 2},
        {"$ugrp", 2},        {"$language", 2},     {"$rcvmsg", 2},       {"$sndmsg", 2},      {"$null", 60},
        {"$prgressrat", 0},  {"$prgressmsg", 2},   {"$verstamp", 2},     {"$resvint0", 0},    {"$resvint1", 0},
        {"$resvint2", 0},    {"$resvint3", 0},     {"$wifistatus", 0},   {"$wifissid", 2},    {"$fgstatus", 0},
        {"$fgssid", 2},      {"$eth0ip", 2},       {"$eth1ip", 2},       {"$wlanip", 2},      {"$fgip", 2},
        {"$lasttouch", 3},   {"$currentinput", 2}, {"$inputul", 2},      {"$inputll", 2},     {"$otastatus", 0},
        {"$otamag", 2},      {"$SN", 2},           {"$warnqty", 0},      {"$cloudstatus", 0}, {"$cloudbarcode", 2},
    };
    // Must stop the test on a mismatch: the loop walks only this list, so an extra variable at the
    // end would otherwise go unnoticed.
    ASSERT_EQ(vm_->count(), golden.size());
    IVariable* first = vm_->get("$time");
    for (size_t i = 0; i < golden.size(); ++i) {
        IVariable* v = vm_->offset(*first, static_cast<int>(i));
        SCOPED_TRACE(golden[i].name);
        EXPECT_EQ(v->getName(), golden[i].name);
        EXPECT_EQ(v->type(), golden[i].type);
        EXPECT_EQ(v->isSavable(), v->getName() == "$language");
        if (v->getName() == "$verstamp") {
            // This value is not fixed, so only its form is checked: exactly twelve digits. The
            // other variables start at 0 or as an empty text, depending on their type.
            EXPECT_TRUE(std::regex_match(v->toStr(0), std::regex("^[0-9]{12}$"))) << v->toStr(0);
        } else if (golden[i].type == 0 || golden[i].type == 3) {
            EXPECT_EQ(v->toStr(0), "0");
        } else {
            EXPECT_EQ(v->toStr(0), "");
        }
        // The untyped "$null" is the one entry whose notifier is off.
        EXPECT_EQ(v->getNotifier(), golden[i].type != 60);
    }
}

// ---------------------------------------------------------------- saving

class SaveAll : public VarMgr {
protected:
    void SetUp() override {
        // The path is relative and lands in the temporary working directory, which the cwd_ member
        // entered before SetUp runs. The default database file is created in this folder.
        ASSERT_EQ(::mkdir("data", 0755), 0);
        VarMgr::SetUp();
    }
    void TearDown() override {
        // Connections are held by DBMgr beyond the life of a fixture. Without this the next test
        // would find one that still points into the previous test's folder.
        db::DBMgr::remove(db::DBMgr::isDbConnected(db::DBMgr::kDefaultDb));
        VarMgr::TearDown();
    }
    zel_test::TempCwd cwd_;
};

TEST_F(SaveAll, WritesQuotedNamesAndValues) {
    // Creates the system tables, S_CFG among them; without them saveAll fails, as the last test
    // shows.
    db::DBMgr::restore(false);
    vm_->add("it's", 2, R"({"s":"1","i":"a'b\"c"})");
    vm_->add("plain", 0, R"({"i":"3"})");
    vm_->get("$language")->set("en_US");
    EXPECT_EQ(vm_->saveAll(), 1);
    vm_->get("it's")->set("x'y");
    // Saving a second time must replace the row, not add another. The quote in the name has to be
    // escaped both times, or the statement would break or miss the existing row.
    EXPECT_EQ(vm_->saveAll(), 1);

    db::IDatabase* db = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    ASSERT_NE(db, nullptr);
    data::TTable t("", "", "");
    db->query("SELECT K, V FROM S_CFG WHERE K IN ('it''s', 'plain', '$language') ORDER BY K", &t);
    // Three names are asked for and two come back: "plain" was added without the savable flag. "$"
    // sorts before letters, so "$language" is row 0.
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(t.getValue(0, 0), "$language");
    EXPECT_EQ(t.getValue(0, 1), "en_US");
    EXPECT_EQ(t.getValue(1, 0), "it's");
    EXPECT_EQ(t.getValue(1, 1), "x'y");
}

TEST_F(SaveAll, NothingSavableOpensNoDatabase) {
    // This is the only system variable that is savable from the start, so turning it off leaves
    // nothing to save, which counts as success.
    vm_->get("$language")->setSavable(false);
    EXPECT_EQ(vm_->saveAll(), 1);
    EXPECT_EQ(db::DBMgr::isDbConnected(db::DBMgr::kDefaultDb), nullptr);
    struct stat st;
    EXPECT_NE(::stat("data/default.db", &st), 0);
}

TEST_F(SaveAll, FailureIsReported) {
    util::DEBUG::set(3, true);
    {
        // No system tables: the statements fail and the caller is told.
        StdoutCapture cap;
        // The savable "$language" alone gives saveAll something to write, hence the 1 in the
        // expected message.
        EXPECT_EQ(vm_->saveAll(), 0);
        EXPECT_NE(cap.take().find("ERR: saveAll: saving 1 variables failed"), std::string::npos);
    }
    // A database that takes no writes: nothing is saved, the caller is told,
    // and what was saved before stays.
    db::DBMgr::restore(false);
    vm_->get("$language")->set("en_US");
    ASSERT_EQ(vm_->saveAll(), 1);
    db::IDatabase* db = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    ASSERT_NE(db, nullptr);
    // Makes SQLite reject writes on this connection. It affects saveAll because that uses the same
    // default connection; reading still works.
    ASSERT_TRUE(db->execute("PRAGMA query_only=ON"));
    vm_->get("$language")->set("de_DE");
    StdoutCapture cap;
    EXPECT_EQ(vm_->saveAll(), 0);
    EXPECT_NE(cap.take().find("ERR: saveAll: saving 1 variables failed"), std::string::npos);
    ASSERT_TRUE(db->execute("PRAGMA query_only=OFF"));
    data::TTable t("", "", "");
    db->query("SELECT V FROM S_CFG WHERE K='$language'", &t);
    ASSERT_EQ(t.size(), 1);
    // The variable itself already says "de_DE", but the row must keep the value from the last
    // successful save, so a failed save may not leave the old row deleted.
    EXPECT_EQ(t.getValue(0, 0), "en_US");
}

}  // namespace
