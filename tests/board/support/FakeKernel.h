#pragma once
// A fake kernel behind the board library's device I/O seam. Plain files of
// the temporary root pass through (a write to a file under "/sys/" replaces
// its content, as a sysfs attribute does); every open and write is traced in order
// (with the device path as the board names it, the root taken off); opens,
// reads and writes of chosen paths can be refused; and what a temporary tree
// cannot do is emulated.
//
// One instance at a time is installed; its calls are thread-safe.
#include <cerrno>
#include <cstdint>
#include <functional>
#include <linux/fb.h>
#include <linux/input.h>
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board_seams.h"

namespace zel_board_test {

class FakeKernel {
public:
    enum class Op { Open, Read, Write };
    struct Write {
        std::string path;  // device path ("/sys/class/gpio/export")
        std::string data;
    };

    FakeKernel();
    ~FakeKernel();
    FakeKernel(const FakeKernel&) = delete;
    FakeKernel& operator=(const FakeKernel&) = delete;

    void install();
    void uninstall();

    // The ordered trace.
    std::vector<Write> writes() const;
    std::vector<Write> writesTo(const std::string& path) const;
    std::vector<std::string> opens() const;
    void clearTrace();

    // The next `times` (< 0: every) `op` calls on `path` fail with `err`.
    void refuse(Op op, const std::string& path, int err = EACCES, int times = -1);

    // `path` (a full path under the root) as the board named it.
    static std::string devicePathOf(const std::string& fullPath);

    // Emulated nodes. A write hook sees every write to its path before it
    // happens and may answer for it: return >= 0 to report that many bytes
    // written without touching the file, -1 with errno set to fail, or
    // kPassThrough to let the write go to the file.
    static constexpr long kPassThrough = -2;
    using WriteHook = std::function<long(const std::string& path, const std::string& data)>;
    // Hooks match a path exactly, or every path under a folder prefix ending in "/".
    void onWrite(const std::string& pathOrFolder, WriteHook hook);
    using IoctlHook = std::function<int(const std::string& path, unsigned long request, void* arg)>;
    void onIoctl(const std::string& pathOrFolder, IoctlHook hook);
    // An open of a path that does not exist as a file: create it empty
    // first (a character device that always exists).
    void addNode(const std::string& path);

    // The sysfs export rules of the PWM controller and the GPIO class: the
    // "export" and "unexport" files exist; writing N to "export" creates the
    // channel (line) folder with its files; exporting one that exists is
    // refused with EBUSY; "unexport" removes it (EINVAL when not exported).
    static constexpr const char* kPwmChip = "/sys/devices/soc0/soc/1f003400.pwm/pwm/pwmchip0";
    void emulateSysfs();

    // An i2c-dev bus at `path`: I2C_RDWR transfers are recorded message by
    // message; read messages are answered from the queued answers (zeros
    // when none is left); a transfer can be refused.
    struct I2cMsg {
        uint16_t addr;
        uint16_t flags;
        uint16_t len;
        std::string bytes;  // written, or answered
    };
    void addI2cBus(const std::string& path);
    void i2cAnswer(const std::string& bytes);
    void i2cRefuse(int times, int err = EIO);
    std::vector<std::vector<I2cMsg>> i2cTransfers() const;

    // A memory framebuffer at `path` (a device path): FBIOGET_VSCREENINFO
    // and FBIOGET_FSCREENINFO answer the screen information the test set; a
    // mapping of the device gives its memory, exactly `memLen` bytes that
    // end where an inaccessible page begins (a write past the end faults);
    // the driver's private requests keep their records (colour key 0x67,
    // alpha 0x65/0x64) and answer the layer attributes (0x68) the test set.
    struct Framebuffer {
        fb_var_screeninfo var{};
        fb_fix_screeninfo fix{};
        uint8_t* mem = nullptr;
        size_t memLen = 0;
        std::array<uint8_t, 4> colorKey{};
        std::array<uint8_t, 6> alpha{};
        std::array<uint8_t, 52> layerAttr{};
        bool refuseMap = false;  // the next mappings fail with ENOMEM
        int maps = 0, unmaps = 0;
        int vsyncs = 0;            // FBIO_WAITFORVSYNC requests answered or refused
        bool refuseVsync = false;  // they fail with EIO
    };
    Framebuffer& addFramebuffer(const std::string& path, uint32_t xres, uint32_t yres, uint32_t bitsPerPixel,
                                uint32_t lineLength, size_t memLen);

    // An input event node "/dev/input/<name>": a FIFO in the temporary tree
    // (so glob, access and non-blocking reads are real) whose writing end the
    // fake holds; the sysfs link "/sys/class/input/<name>" points at
    // `link` (none when empty). The capability requests (EVIOCGBIT of the
    // event types, keys and absolute axes) answer the listed bits, and
    // EVIOCGABS of x and y the ranges given; `refuseAbs` fails EVIOCGABS.
    struct EventDevice {
        std::string link;
        std::vector<int> types, keys, axes;
        input_absinfo absX{}, absY{};
        bool refuseAbs = false;
    };
    void addEventDevice(const std::string& name, const EventDevice& dev);
    // Queues events on the node (written as the build's struct input_event).
    void sendEvents(const std::string& name, const std::vector<input_event>& events);
    // Queues raw bytes on the node: part of an event, as a FIFO may hand it.
    void sendBytes(const std::string& name, const void* data, size_t n);
    static input_event event(uint16_t type, uint16_t code, int32_t value);
    // Unplugs the node (the FIFO goes; open descriptors stay) and plugs it back.
    void unplugEventDevice(const std::string& name);
    void replugEventDevice(const std::string& name);

private:
    static int kOpen(const char* path, int flags, mode_t mode);
    static int kClose(int fd);
    static ssize_t kRead(int fd, void* buf, size_t n);
    static ssize_t kWrite(int fd, const void* buf, size_t n);
    static off_t kLseek(int fd, off_t off, int whence);
    static int kIoctl(int fd, unsigned long request, void* arg);
    static void* kMmap(void* addr, size_t len, int prot, int flags, int fd, off_t off);
    static int kMunmap(void* addr, size_t len);

    bool refused(Op op, const std::string& path, int* err);
    std::string pathOf(int fd) const;
    template <typename H>
    static const H* match(const std::vector<std::pair<std::string, H>>& hooks, const std::string& path);

    struct Refusal {
        Op op;
        std::string path;
        int err;
        int times;
    };
    mutable std::mutex mtx_;
    std::vector<Write> writes_;
    std::vector<std::string> opens_;
    std::vector<Refusal> refusals_;
    std::vector<std::pair<int, std::string>> fds_;
    std::vector<std::pair<std::string, WriteHook>> writeHooks_;
    std::vector<std::pair<std::string, IoctlHook>> ioctlHooks_;
    std::vector<std::string> nodes_;
    std::vector<std::vector<I2cMsg>> i2c_;
    std::vector<std::string> i2cAnswers_;
    int i2cRefusals_ = 0;
    int i2cErr_ = EIO;
    std::vector<std::pair<std::string, std::unique_ptr<Framebuffer>>> fbs_;
    std::vector<std::pair<uint8_t*, size_t>> fbRegions_;
    struct EventNode {
        EventDevice dev;
        int writer = -1;
    };
    std::vector<std::pair<std::string, EventNode>> events_;
    EventNode* eventNode(const std::string& name);
    const zel_devio_ops* previous_ = nullptr;
    bool installed_ = false;
};

}  // namespace zel_board_test
