// The board's framebuffer flush against one memcpy of the same bytes, and
// the USB-touch reader draining a poll's events against one read of them.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <linux/fb.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board_seams.h"
#include "display/board_display_internal.h"
#include "display/board_launcher_internal.h"
#include "input/board_input_internal.h"
#include "zel_board_path.h"
#include "zel_envstore.h"

namespace {

// A memory framebuffer and pass-through event nodes behind the device seam.
struct Device {
    std::string root;
    std::vector<uint8_t> fbMem;
    fb_var_screeninfo var{};
    fb_fix_screeninfo fix{};
    // Matches no open descriptor until devOpen hands one out.
    int fbFd = -1;
};
Device g_dev;

int devOpen(const char* path, int flags, mode_t mode) {
    if (std::string(path) == g_dev.root + "/dev/fb0") {
        // /dev/null supplies a real descriptor: devClose can close it like any other, while
        // devIoctl and devMmap recognise the framebuffer by its number.
        g_dev.fbFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        return g_dev.fbFd;
    }
    return ::open(path, flags, mode);
}
int devIoctl(int fd, unsigned long request, void* arg) {
    if (fd == g_dev.fbFd) {
        if (request == FBIOGET_VSCREENINFO) std::memcpy(arg, &g_dev.var, sizeof g_dev.var);
        if (request == FBIOGET_FSCREENINFO) std::memcpy(arg, &g_dev.fix, sizeof g_dev.fix);
        // Other framebuffer requests succeed too, with arg left untouched.
        return 0;  // vsync answered at once
    }
    // The touch node is a FIFO and has no axis data of its own, so both axes are answered here
    // with a range of 0 to 4095.
    if (request == EVIOCGABS(ABS_X) || request == EVIOCGABS(ABS_Y)) {
        input_absinfo info{};
        info.maximum = 4095;
        std::memcpy(arg, &info, sizeof info);
        return 0;
    }
    errno = ENOTTY;
    return -1;
}
void* devMmap(void* addr, size_t len, int prot, int flags, int fd, off_t off) {
    // The mapping is the vector's own storage, so fbMem must not be resized while it is in use.
    if (fd == g_dev.fbFd) return g_dev.fbMem.data();
    return ::mmap(addr, len, prot, flags, fd, off);
}
// The vector's storage did not come from mmap, so it must not reach munmap.
int devMunmap(void* addr, size_t len) { return addr == g_dev.fbMem.data() ? 0 : ::munmap(addr, len); }
int devClose(int fd) { return ::close(fd); }

const zel_devio_ops kOps = {devOpen, devClose, ::read, ::write, ::lseek, devIoctl, devMmap, devMunmap};

// Runs its body once per process, since the library may call a benchmark function several times;
// later calls share the same root folder.
void installDevice() {
    static bool done = false;
    if (done) return;
    done = true;
    char tmpl[] = "/tmp/zel-board-bench-XXXXXX";
    g_dev.root = mkdtemp(tmpl);
    zel_board_set_root(g_dev.root.c_str());
    zel_env_set_path((g_dev.root + "/env.json").c_str());
    zel_devio_install(&kOps);
}

// A w x h 32-bit framebuffer, brought up by one flush.
lv_disp_drv_t* framebuffer(uint32_t w, uint32_t h, lv_disp_draw_buf_t* buf) {
    installDevice();
    // Comes before the assign below, which may move the storage that devMunmap recognises by
    // address.
    zel_board_display_reset();
    g_dev.fbMem.assign(static_cast<size_t>(w) * h * 4, 0);
    g_dev.var = {};
    g_dev.var.xres = w;
    g_dev.var.yres = h;
    g_dev.var.bits_per_pixel = 32;
    g_dev.fix = {};
    // Rows have no padding: 800 pixels give 3,200 bytes.
    g_dev.fix.line_length = w * 4;
    g_dev.fix.smem_len = static_cast<uint32_t>(g_dev.fbMem.size());
    // Static because its address is returned. It points at the caller's buf, so it must not be
    // used once that is gone.
    static lv_disp_drv_t drv;
    lv_disp_drv_init(&drv);
    drv.draw_buf = buf;
    uint32_t px = 0;
    // Area corners are inclusive, so four zeros mean one pixel.
    lv_area_t one{0, 0, 0, 0};
    fbdev_flush(&drv, &one, reinterpret_cast<lv_color_t*>(&px));
    return &drv;
}

void BM_FbdevFlush(benchmark::State& state) {
    const auto w = static_cast<uint32_t>(state.range(0));
    const auto h = static_cast<uint32_t>(state.range(1));
    lv_disp_draw_buf_t buf{};
    lv_disp_drv_t* drv = framebuffer(w, h, &buf);
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0xFF336699u);
    const lv_area_t all{0, 0, static_cast<lv_coord_t>(w - 1), static_cast<lv_coord_t>(h - 1)};
    for (auto _ : state) {
        // LVGL sets this flag before it calls a flush callback; the direct call here has to do it
        // by hand.
        buf.flushing = 1;
        fbdev_flush(drv, &all, reinterpret_cast<lv_color_t*>(px.data()));
        benchmark::ClobberMemory();
    }
    // At 800 x 480 that is 1,536,000 bytes per iteration, the same count as the memcpy baseline.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 4);
    zel_board_display_reset();
}
BENCHMARK(BM_FbdevFlush)->Args({800, 480})->Args({1024, 600});

void BM_FbdevFlushBaselineMemcpy(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1));
    std::vector<uint32_t> src(n, 0xFF336699u), dst(n);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), n * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n * 4));
}
BENCHMARK(BM_FbdevFlushBaselineMemcpy)->Args({800, 480})->Args({1024, 600});

// ------------------------------------------------------------------ USB touch

constexpr int kEventsPerPoll = 64;

struct TouchNode {
    std::string path = "/dev/input/event0";
    int writer = -1;
    std::vector<input_event> events;
    TouchNode() {
        installDevice();
        const std::string dir = g_dev.root + "/dev/input";
        ::mkdir((g_dev.root + "/dev").c_str(), 0755);
        ::mkdir(dir.c_str(), 0755);
        ::unlink((g_dev.root + path).c_str());
        ::mkfifo((g_dev.root + path).c_str(), 0644);
        // Opening a FIFO for both reading and writing succeeds on Linux with no reader yet. The
        // writer held open also makes a drained FIFO report EAGAIN instead of end of file.
        writer = ::open((g_dev.root + path).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        for (int i = 0; i < kEventsPerPoll; ++i) {
            input_event e{};
            e.type = EV_ABS;
            // Even events carry X and odd ones Y; the last, i = 63, is Y = 1953, inside the 4095
            // range.
            e.code = static_cast<uint16_t>(i % 2 ? ABS_Y : ABS_X);
            e.value = i * 31;
            events.push_back(e);
        }
    }
    ~TouchNode() { ::close(writer); }
    void queue() const {
        // The descriptor does not block, so a FIFO left undrained would fill up and end the run
        // here.
        if (::write(writer, events.data(), events.size() * sizeof(input_event)) < 0) std::abort();
    }
};

void BM_UsbTouchDrain(benchmark::State& state) {
    TouchNode node;
    zel_evdev_reset();
    zel_board_disp_drv()->hor_res = 800;
    zel_board_disp_drv()->ver_res = 480;
    // The path goes in without the root, and its pointer is into node, which must outlive its use.
    evdev_init(2, &node.path[0]);
    if (evdev_get_fd(node.path.c_str()) < 0) {
        state.SkipWithError("the touch node did not open");
        return;
    }
    lv_indev_drv_t drv{};
    drv.user_data = &node.path[0];
    lv_indev_data_t data{};
    for (auto _ : state) {
        // The write is timed here and in the baseline alike, so the difference between them is the
        // reader's own cost.
        node.queue();
        evdev_read_usb_touch(&drv, &data);
        benchmark::DoNotOptimize(data);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEventsPerPoll);
    zel_evdev_reset();
}
BENCHMARK(BM_UsbTouchDrain);

void BM_UsbTouchDrainBaselineRead(benchmark::State& state) {
    TouchNode node;
    // This open bypasses the device seam, so the root is added by hand.
    const int fd = ::open((g_dev.root + node.path).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    std::vector<input_event> in(kEventsPerPoll);
    for (auto _ : state) {
        node.queue();
        // The buffer holds exactly one poll, so a single read can take all 64 events.
        benchmark::DoNotOptimize(::read(fd, in.data(), in.size() * sizeof(input_event)));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEventsPerPoll);
    ::close(fd);
}
BENCHMARK(BM_UsbTouchDrainBaselineRead);

}  // namespace
