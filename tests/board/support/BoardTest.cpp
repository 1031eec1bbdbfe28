/*
 * Gives each board test its own device tree in a temporary folder and routes device calls to the
 * fake kernel. SetUp points the board at the folder before installing the kernel; TearDown undoes
 * this and deletes the folder last. The file helpers map device paths into that folder.
 */
#include "board/support/BoardTest.h"

#include <sys/stat.h>


#include "display/board_params_internal.h"
#include "io/board_pwm_internal.h"
#include "mi_fake.h"
#include "zel_board_path.h"

namespace zel_board_test {

void BoardTest::SetUp() {
    root_ = std::make_unique<zel_test::TempDir>();
    zel_board_set_root(root_->path().c_str());
    mi_fake_reset();
    kernel_.install();
}

void BoardTest::TearDown() {
    // Module state kept between calls goes with the test (descriptors are
    // closed through the fake kernel that opened them).
    zel_pwm_reset();
    zel_board_params_reset();
    if (clock_) clock_->uninstall();
    kernel_.uninstall();
    mi_fake_reset();
    zel_board_set_root(nullptr);
    clock_.reset();
    root_.reset();
}

// The clock is created and installed once; a later call returns the same clock with the new sleep
// mode, so earlier references hold until TearDown.
VirtualClock& BoardTest::useVirtualClock(VirtualClock::Sleeps mode) {
    if (!clock_) {
        clock_ = std::make_unique<VirtualClock>(mode);
        clock_->install();
    }
    clock_->setSleeps(mode);
    return *clock_;
}

void BoardTest::makeDirs(const std::string& devicePath) const {
    zel_test::makeFolders(full(devicePath));
}

void BoardTest::put(const std::string& devicePath, const std::string& text) const {
    const std::string f = full(devicePath);
    zel_test::makeFolders(f.substr(0, f.find_last_of('/')));
    zel_test::writeFile(f, text);
}

std::string BoardTest::get(const std::string& devicePath) const { return zel_test::readFile(full(devicePath)); }

bool BoardTest::exists(const std::string& devicePath) const {
    struct stat st;
    return stat(full(devicePath).c_str(), &st) == 0;
}

}  // namespace zel_board_test
