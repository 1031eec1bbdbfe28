#pragma once
// The board tests' fixture: each test runs with a fresh temporary device
// root, the fake kernel installed and the fake SDK reset, and, on request,
// the virtual clock. Helpers read and write files by device path.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board/support/FakeKernel.h"
#include "board/support/VirtualClock.h"
#include "support/TestSupport.h"

namespace zel_board_test {

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Installs the virtual clock for the rest of the test.
    VirtualClock& useVirtualClock(VirtualClock::Sleeps mode = VirtualClock::Sleeps::Advance);
    VirtualClock& clock() { return *clock_; }
    bool hasClock() const { return clock_ != nullptr; }
    FakeKernel& kernel() { return kernel_; }

    const std::string& root() const { return root_->path(); }
    // The full path of a device path ("/sys/class/gpio") under the root.
    std::string full(const std::string& devicePath) const { return root() + devicePath; }
    // Creates the folders of a device path (and the path itself).
    void makeDirs(const std::string& devicePath) const;
    // Writes a file at a device path, creating its folders.
    void put(const std::string& devicePath, const std::string& text) const;
    std::string get(const std::string& devicePath) const;
    bool exists(const std::string& devicePath) const;

private:
    std::unique_ptr<zel_test::TempDir> root_;
    FakeKernel kernel_;
    std::unique_ptr<VirtualClock> clock_;
};

}  // namespace zel_board_test
