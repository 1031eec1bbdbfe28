// test-labels: threads
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "support/TestSupport.h"
#include "util/Debug.h"
#include "util/LibBinding.h"
#include "util/LibNames.h"
#include "util/Util.h"

using namespace zel::util;

namespace {
// The warnings checked below are read from captured stdout, so each test starts at debug level 2.
// That setting is shared through static calls, and TearDown sets it back to 0 so it doesn't carry
// over into later tests.
class DllTest : public ::testing::Test {
protected:
    void SetUp() override { DEBUG::set(2, false, false); }
    void TearDown() override { DEBUG::set(0, false, false); }
};
using VersionFn = const char* (*)();
using AddFn = int (*)(int, int);
}  // namespace

TEST_F(DllTest, LoadDllKeepsAHeldHandle) {
    int dummy = 0;
    void* held = &dummy;
    zel_test::StdoutCapture cap;
    // The address of a local serves as the held handle because loadDll must hand back a non-null
    // handle as it is. The path doesn't exist, so a real load attempt would return null and print
    // a warning; the empty capture shows that none was made.
    EXPECT_EQ(Util::loadDll(held, "/nonexistent/libnothing.so"), held);
    EXPECT_EQ(cap.take(), "");
}

TEST_F(DllTest, LoadFailuresWarnAndReturnNull) {
    zel_test::StdoutCapture cap;
    EXPECT_EQ(Util::loadDll(nullptr, "/nonexistent/libnothing.so"), nullptr);
    EXPECT_EQ(Util::loadFunc(nullptr, "zt_version"), nullptr);
    std::string out = cap.take();
    EXPECT_NE(out.find("dlopen error:/nonexistent/libnothing.so"), std::string::npos) << out;
    EXPECT_NE(out.find("please load the dll first\n"), std::string::npos) << out;
}

// The partial library exports zt_version but not zt_add, so one handle gives both a successful and
// a failed lookup.
TEST_F(DllTest, LibraryLackingOneSymbol) {
    void* h = Util::loadDll(nullptr, zel_test::builtLib("libzt_partial.so").c_str());
    ASSERT_NE(h, nullptr);
    zel_test::StdoutCapture cap;
    auto ver = reinterpret_cast<VersionFn>(Util::loadFunc(h, "zt_version"));
    void* add = Util::loadFunc(h, "zt_add");
    std::string out = cap.take();
    ASSERT_NE(ver, nullptr);
    EXPECT_STREQ(ver(), "partial-1");
    EXPECT_EQ(add, nullptr);
    // rfind with position 0 matches at the very start of the text. The output must therefore begin
    // with the zt_add error, which also shows that the earlier lookup of zt_version printed
    // nothing.
    EXPECT_EQ(out.rfind("dlsym error: ", 0), 0u) << out;
    EXPECT_NE(out.find("zt_add"), std::string::npos);
    EXPECT_EQ(Util::dllclose(h), 0);
}

TEST_F(DllTest, BindingWithAllSymbols) {
    VersionFn ver = nullptr;
    AddFn add = nullptr;
    // Each sym() ties an exported name to a local function pointer, which load() fills in. The
    // pointers are declared before the binding so that they outlive it, since the binding writes
    // to them again on release.
    LibBinding b("zt", {zel_test::builtLib("libzt_full.so")},
                 {LibBinding::sym("zt_version", ver), LibBinding::sym("zt_add", add)});
    ASSERT_TRUE(b.load());
    EXPECT_STREQ(ver(), "full-1");
    EXPECT_EQ(add(2, 3), 5);
}

TEST_F(DllTest, BindingLackingASymbolIsMissingWithOneWarn) {
    VersionFn ver = nullptr;
    AddFn add = nullptr;
    // The first candidate doesn't exist and the second lacks zt_add, so load() has to try both
    // before it gives up. The zt_version it could find there must not stay bound.
    LibBinding b("zt", {"/nonexistent/first.so", zel_test::builtLib("libzt_partial.so")},
                 {LibBinding::sym("zt_version", ver), LibBinding::sym("zt_add", add)});
    zel_test::StdoutCapture cap;
    EXPECT_FALSE(b.load());
    EXPECT_FALSE(b.load());
    std::string out = cap.take();
    EXPECT_EQ(ver, nullptr);  // nothing half-bound
    EXPECT_EQ(add, nullptr);
    // Two failed load() calls may print one line between them: the second returns the remembered
    // result without looking, which is also why loadAttempts() stays at 1.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("zt_add"), std::string::npos);
    EXPECT_EQ(b.loadAttempts(), 1);
}

TEST_F(DllTest, ReleaseUnloadsAndTheNextLoadBindsAgain) {
    const std::string full = zel_test::builtLib("libzt_full.so");
    VersionFn ver = nullptr;
    LibBinding b("zt", {full}, {LibBinding::sym("zt_version", ver)});
    ASSERT_TRUE(b.load());
    // Releasing clears the handle and the bound pointers together, since a pointer into an
    // unloaded library must not be called. The next load() counts as a new attempt, so the total
    // becomes 2.
    b.release();
    EXPECT_FALSE(b.available());
    EXPECT_EQ(b.handle(), nullptr);
    EXPECT_EQ(ver, nullptr);
    ASSERT_TRUE(b.load());
    EXPECT_STREQ(ver(), "full-1");
    EXPECT_EQ(b.loadAttempts(), 2);

    // A library found missing is looked for again only after a release.
    AddFn add = nullptr;
    LibBinding partial("zt", {zel_test::builtLib("libzt_partial.so")}, {LibBinding::sym("zt_add", add)});
    zel_test::StdoutCapture cap;
    EXPECT_FALSE(partial.load());
    EXPECT_FALSE(partial.load());
    // The first load() makes attempt 1 and the second makes none. The release drops the remembered
    // failure, so the third makes attempt 2, although it fails as well.
    partial.release();
    EXPECT_FALSE(partial.load());
    cap.take();
    EXPECT_EQ(partial.loadAttempts(), 2);
}

TEST_F(DllTest, ConcurrentBindersLoadOnce) {
    VersionFn ver = nullptr;
    LibBinding b("zt", {zel_test::builtLib("libzt_full.so")}, {LibBinding::sym("zt_version", ver)});
    std::atomic<int> ok{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < 8; ++i)
        ts.emplace_back([&] {
            // Each thread calls through ver as soon as its own load() returns true, so the pointer
            // has to be bound by then even in threads that did not do the loading. Eight successes
            // with one attempt show that the others shared that load.
            if (b.load() && ver && std::string(ver()) == "full-1") ok++;
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(ok.load(), 8);
    EXPECT_EQ(b.loadAttempts(), 1);
}

namespace {
// Puts a copy of the full fixture library at `to`, as an installer would.
void installFullLibrary(const std::string& to) {
    zel_test::writeFile(to, zel_test::readFile(zel_test::builtLib("libzt_full.so")));
}
}  // namespace

// loadAgain() looks for a library that was missing before; once loaded it
// neither loads again nor unloads, whichever of load()/loadAgain() is used.
TEST_F(DllTest, LoadAgainFindsALibraryThatAppearedAndKeepsALoadedOne) {
    zel_test::TempDir dir;
    const std::string file = dir.file("libzt_late.so");
    VersionFn ver = nullptr;
    LibBinding b("zt", {file}, {LibBinding::sym("zt_version", ver)});
    zel_test::StdoutCapture cap;
    EXPECT_FALSE(b.load());
    EXPECT_FALSE(b.load());  // once-only: no second look
    EXPECT_EQ(b.loadAttempts(), 1);
    installFullLibrary(file);
    // The file exists by now, but load() still answers from the remembered failure. It takes
    // loadAgain() to look a second time, which brings the count to 2.
    EXPECT_FALSE(b.load());
    ASSERT_TRUE(b.loadAgain());
    cap.take();
    EXPECT_EQ(b.loadAttempts(), 2);
    ASSERT_NE(ver, nullptr);
    EXPECT_STREQ(ver(), "full-1");
    // The handle is kept for comparison: further calls must return this same one and leave the
    // count at 2.
    void* h = b.handle();

    EXPECT_TRUE(b.loadAgain());
    EXPECT_TRUE(b.load());
    EXPECT_EQ(b.loadAttempts(), 2);
    EXPECT_EQ(b.handle(), h);
    EXPECT_STREQ(ver(), "full-1");
    // The candidate list is fixed while the library is loaded.
    EXPECT_FALSE(b.replaceFiles({"/nonexistent/other.so"}));
    EXPECT_TRUE(b.available());
}

TEST_F(DllTest, ConcurrentLoadAgainLoadsAnAppearedLibraryOnce) {
    zel_test::TempDir dir;
    const std::string file = dir.file("libzt_late.so");
    VersionFn ver = nullptr;
    LibBinding b("zt", {file}, {LibBinding::sym("zt_version", ver)});
    {
        zel_test::StdoutCapture cap;
        // This failed look is attempt 1. The final count of 2 therefore means that the eight
        // threads made a single attempt among them.
        EXPECT_FALSE(b.loadAgain());
        cap.take();
    }
    installFullLibrary(file);
    std::atomic<int> ok{0};
    // Threads spin on this flag until all eight are created, so that their loadAgain() calls
    // overlap instead of running one after another as the threads start.
    std::atomic<bool> go{false};
    std::vector<std::thread> ts;
    for (int i = 0; i < 8; ++i)
        ts.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            if (b.loadAgain() && ver && std::string(ver()) == "full-1") ok++;
        });
    go = true;
    for (auto& t : ts) t.join();
    EXPECT_EQ(ok.load(), 8);
    EXPECT_EQ(b.loadAttempts(), 2);
}

// A replaced candidate list is used by the next look, also through load().
TEST_F(DllTest, ReplacedFilesAreUsedByTheNextLoad) {
    VersionFn ver = nullptr;
    LibBinding b("zt", {"/nonexistent/libzt.so"}, {LibBinding::sym("zt_version", ver)});
    zel_test::StdoutCapture cap;
    EXPECT_FALSE(b.load());
    cap.take();
    ASSERT_TRUE(b.replaceFiles({zel_test::builtLib("libzt_full.so")}));
    // Without the replacement, load() would repeat the remembered failure. Here it makes a second
    // attempt with the new list.
    ASSERT_TRUE(b.load());
    EXPECT_STREQ(ver(), "full-1");
    EXPECT_EQ(b.loadAttempts(), 2);
}

// This needs SQLite installed on the machine, as the candidates come from libnames::kSqlite and
// not from the built fixtures. Comparing just the "3." prefix lets any 3.x release pass.
TEST_F(DllTest, SqliteIsFoundByItsLinuxName) {
    const char* (*libversion)() = nullptr;
    LibBinding b("sqlite", libnames::kSqlite, {LibBinding::sym("sqlite3_libversion", libversion)});
    ASSERT_TRUE(b.load());
    EXPECT_EQ(std::string(libversion()).substr(0, 2), "3.");
}
