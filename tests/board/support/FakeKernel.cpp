/*
 * Takes the place of the system calls the board code makes through its zel_devio_ops table, so
 * tests can record, refuse or answer them. install() puts the table in place and publishes the
 * object through g_current, because the callbacks are plain functions without an object. kOpen
 * ties each descriptor to its device path, and reads, writes, ioctls and mmaps look that path up
 * to find what applies to it. Emulated sysfs classes, I2C buses, framebuffers and event devices
 * are built on files and hooks. One mutex guards the shared lists; write and ioctl hooks run after
 * the callback has released it.
 */
#include "board/support/FakeKernel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <algorithm>
#include <atomic>

#include "support/TestSupport.h"

#include "zel_board_path.h"

namespace zel_board_test {

namespace {

// One kernel answers at a time: a later install() on another object takes over. The callbacks need
// a non-null pointer here, so device calls must stay between install() and uninstall().
std::atomic<FakeKernel*> g_current{nullptr};

// The first call asks for the length n alone. The second passes n + 1 because the closing zero
// lands on the string's own terminator.
std::string rootNow() {
    const size_t n = zel_board_get_root(nullptr, 0);
    std::string r(n, '\0');
    zel_board_get_root(&r[0], n + 1);
    return r;
}

// Matches whole folder names: "/dev" and "/dev/fb0" count, but "/device" does not, since the
// character after "/dev" is neither the end nor a slash.
bool isDevicePath(const std::string& p) {
    for (const char* f : {"/vendor", "/customer", "/misc", "/sys", "/dev"}) {
        const std::string folder(f);
        if (p.compare(0, folder.size(), folder) == 0 && (p.size() == folder.size() || p[folder.size()] == '/'))
            return true;
    }
    return false;
}

}  // namespace

FakeKernel::FakeKernel() = default;

FakeKernel::~FakeKernel() {
    // Uninstalling comes first, so that no device call can reach the object while its descriptors
    // and memory are released.
    uninstall();
    for (auto& [name, node] : events_)
        if (node.writer >= 0) ::close(node.writer);
    for (auto& [region, len] : fbRegions_) ::munmap(region, len);
}

void FakeKernel::install() {
    static const zel_devio_ops ops = {&FakeKernel::kOpen,  &FakeKernel::kClose, &FakeKernel::kRead,
                                      &FakeKernel::kWrite, &FakeKernel::kLseek, &FakeKernel::kIoctl,
                                      &FakeKernel::kMmap,  &FakeKernel::kMunmap};
    // Set before the table goes in, so the first redirected call already finds its object.
    g_current.store(this);
    previous_ = zel_devio_install(&ops);
    installed_ = true;
}

void FakeKernel::uninstall() {
    // A test may uninstall explicitly before the destructor does; the flag makes the second call
    // do nothing instead of putting previous_ back again.
    if (!installed_) return;
    zel_devio_install(previous_);
    g_current.store(nullptr);
    installed_ = false;
}

// Strips the root at a folder boundary. With root "/tmp/t1", "/tmp/t1/sys/x" becomes "/sys/x",
// while "/tmp/t10/sys/x" stays whole because a 0 follows the root, not a slash. With no root set,
// the path comes back unchanged.
std::string FakeKernel::devicePathOf(const std::string& full) {
    const std::string root = rootNow();
    if (!root.empty() && full.compare(0, root.size(), root) == 0 && full.size() > root.size() &&
        full[root.size()] == '/')
        return full.substr(root.size());
    return full;
}

std::vector<FakeKernel::Write> FakeKernel::writes() const {
    std::lock_guard<std::mutex> lk(mtx_);
    return writes_;
}

std::vector<FakeKernel::Write> FakeKernel::writesTo(const std::string& path) const {
    std::lock_guard<std::mutex> lk(mtx_);
    std::vector<Write> out;
    for (const Write& w : writes_)
        if (w.path == path) out.push_back(w);
    return out;
}

std::vector<std::string> FakeKernel::opens() const {
    std::lock_guard<std::mutex> lk(mtx_);
    return opens_;
}

void FakeKernel::clearTrace() {
    std::lock_guard<std::mutex> lk(mtx_);
    writes_.clear();
    opens_.clear();
}

// A positive times refuses that many calls, a negative one refuses without end, and 0 refuses
// none.
void FakeKernel::refuse(Op op, const std::string& path, int err, int times) {
    std::lock_guard<std::mutex> lk(mtx_);
    refusals_.push_back({op, path, err, times});
}

void FakeKernel::onWrite(const std::string& pathOrFolder, WriteHook hook) {
    std::lock_guard<std::mutex> lk(mtx_);
    writeHooks_.emplace_back(pathOrFolder, std::move(hook));
}

void FakeKernel::onIoctl(const std::string& pathOrFolder, IoctlHook hook) {
    std::lock_guard<std::mutex> lk(mtx_);
    ioctlHooks_.emplace_back(pathOrFolder, std::move(hook));
}

// Just notes the path; kOpen creates the file when the node is opened.
void FakeKernel::addNode(const std::string& path) {
    std::lock_guard<std::mutex> lk(mtx_);
    nodes_.push_back(path);
}

// A key ending in a slash covers everything below that folder: "/sys/a/" matches "/sys/a/b" but
// not "/sys/a". Other keys must equal the path. The result points into the list, so callers hold
// mtx_ and copy the hook before unlocking.
template <typename H>
const H* FakeKernel::match(const std::vector<std::pair<std::string, H>>& hooks, const std::string& path) {
    // The latest hook that matches wins, so a test can override a default.
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
        const std::string& key = it->first;
        if (key == path) return &it->second;
        if (!key.empty() && key.back() == '/' && path.compare(0, key.size(), key) == 0) return &it->second;
    }
    return nullptr;
}

// The caller holds mtx_. Used-up rules stay in the list with times at 0 and are passed over, so
// rules for the same call apply in the order they were added, unlike hooks.
bool FakeKernel::refused(Op op, const std::string& path, int* err) {
    for (Refusal& r : refusals_) {
        if (r.op != op || r.path != path || r.times == 0) continue;
        if (r.times > 0) r.times--;
        *err = r.err;
        return true;
    }
    return false;
}

// The caller holds mtx_. A descriptor that kOpen did not record gives an empty path.
std::string FakeKernel::pathOf(int fd) const {
    for (const auto& e : fds_)
        if (e.first == fd) return e.second;
    return std::string();
}

int FakeKernel::kOpen(const char* full, int flags, mode_t mode) {
    FakeKernel* k = g_current.load();
    const std::string dev = devicePathOf(full);
    // With no root the path would reach the real devices of the machine running the test, so the
    // test fails here and the file is not opened.
    if (isDevicePath(full) && rootNow().empty()) {
        ADD_FAILURE() << "the board opened the device path " << full << " without a device-path root";
        errno = EACCES;
        return -1;
    }
    bool isNode = false;
    {
        std::lock_guard<std::mutex> lk(k->mtx_);
        // Logged before the refusal check, so opens() also lists attempts that were refused.
        k->opens_.push_back(dev);
        int err = 0;
        if (k->refused(Op::Open, dev, &err)) {
            errno = err;
            return -1;
        }
        isNode = std::find(k->nodes_.begin(), k->nodes_.end(), dev) != k->nodes_.end();
    }
    // The board may open a node without O_CREAT, so the file is made first. Leaving out O_TRUNC
    // keeps the content of a file that already exists.
    if (isNode) {
        const std::string path = full;
        zel_test::makeFolders(path.substr(0, path.find_last_of('/')));
        const int created = ::open(full, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (created >= 0) ::close(created);
    }
    const int fd = ::open(full, flags, mode);
    if (fd >= 0) {
        std::lock_guard<std::mutex> lk(k->mtx_);
        k->fds_.emplace_back(fd, dev);
    }
    return fd;
}

int FakeKernel::kClose(int fd) {
    FakeKernel* k = g_current.load();
    {
        // The entry goes before the real close. Once closed, the number can be handed to an open
        // on another thread, and erasing afterwards could drop that new entry.
        std::lock_guard<std::mutex> lk(k->mtx_);
        auto it = std::find_if(k->fds_.begin(), k->fds_.end(), [fd](const auto& e) { return e.first == fd; });
        if (it != k->fds_.end()) k->fds_.erase(it);
    }
    return ::close(fd);
}

ssize_t FakeKernel::kRead(int fd, void* buf, size_t n) {
    FakeKernel* k = g_current.load();
    {
        std::lock_guard<std::mutex> lk(k->mtx_);
        int err = 0;
        if (k->refused(Op::Read, k->pathOf(fd), &err)) {
            errno = err;
            return -1;
        }
    }
    // The lock is released by now, because a read can block and other device calls would then wait
    // for it.
    return ::read(fd, buf, n);
}

ssize_t FakeKernel::kWrite(int fd, const void* buf, size_t n) {
    FakeKernel* k = g_current.load();
    WriteHook hook;
    std::string path;
    const std::string data(static_cast<const char*>(buf), n);
    {
        std::lock_guard<std::mutex> lk(k->mtx_);
        path = k->pathOf(fd);
        // Recorded before the refusal check, so a refused write appears in writes() too.
        k->writes_.push_back({path, data});
        int err = 0;
        if (k->refused(Op::Write, path, &err)) {
            errno = err;
            return -1;
        }
        if (const WriteHook* h = match(k->writeHooks_, path)) hook = *h;
    }
    // Run on a copy without the lock, since mtx_ is not recursive and a hook may call methods that
    // take it. A hook that fails sets errno itself; kPassThrough goes on to the real file.
    if (hook) {
        const long r = hook(path, data);
        if (r != kPassThrough) return r;
    }
    // A sysfs attribute takes each write as its whole new value.
    if (path.compare(0, 5, "/sys/") == 0) {
        // Without the truncation, writing "5" over "100" would leave "500". Writing at offset 0
        // makes the descriptor's position irrelevant.
        if (::ftruncate(fd, 0) != 0) return -1;
        return ::pwrite(fd, buf, n, 0);
    }
    return ::write(fd, buf, n);
}

off_t FakeKernel::kLseek(int fd, off_t off, int whence) { return ::lseek(fd, off, whence); }

int FakeKernel::kIoctl(int fd, unsigned long request, void* arg) {
    FakeKernel* k = g_current.load();
    IoctlHook hook;
    std::string path;
    {
        std::lock_guard<std::mutex> lk(k->mtx_);
        path = k->pathOf(fd);
        if (const IoctlHook* h = match(k->ioctlHooks_, path)) hook = *h;
    }
    // The hooks made in this file lock mtx_ themselves, so calling one with the lock held would
    // deadlock. A path with no hook answers ENOTTY.
    if (hook) return hook(path, request, arg);
    errno = ENOTTY;
    return -1;
}

void* FakeKernel::kMmap(void* addr, size_t len, int prot, int flags, int fd, off_t off) {
    FakeKernel* k = g_current.load();
    {
        std::lock_guard<std::mutex> lk(k->mtx_);
        const std::string path = k->pathOf(fd);
        // Newest first, so a framebuffer added again at a path replaces the older one. The path
        // needs to end with the framebuffer's path, not equal it.
        for (auto it = k->fbs_.rbegin(); it != k->fbs_.rend(); ++it) {
            const std::string& p = it->first;
            Framebuffer* fb = it->second.get();
            if (path.size() < p.size() || path.compare(path.size() - p.size(), p.size(), p) != 0) continue;
            if (fb->refuseMap) {
                errno = ENOMEM;
                return MAP_FAILED;
            }
            // Mappings must start at offset 0 and fit the memory; a shorter length is accepted.
            if (off != 0 || len > fb->memLen) {
                errno = EINVAL;
                return MAP_FAILED;
            }
            fb->maps++;
            return fb->mem;
        }
    }
    return ::mmap(addr, len, prot, flags, fd, off);
}

int FakeKernel::kMunmap(void* addr, size_t len) {
    FakeKernel* k = g_current.load();
    {
        std::lock_guard<std::mutex> lk(k->mtx_);
        for (auto& [p, fb] : k->fbs_)
            if (addr == fb->mem) {
                // The fake memory is counted but not unmapped, so a test can still look at the
                // pixels. The destructor frees it.
                fb->unmaps++;
                return 0;
            }
    }
    return ::munmap(addr, len);
}

FakeKernel::Framebuffer& FakeKernel::addFramebuffer(const std::string& path, uint32_t xres, uint32_t yres,
                                                    uint32_t bitsPerPixel, uint32_t lineLength, size_t memLen) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages, 5000 bytes give a span of 8192. One further
    // page is mapped behind it and made inaccessible.
    const size_t span = (memLen + page - 1) / page * page;
    auto* region = static_cast<uint8_t*>(
        ::mmap(nullptr, span + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    EXPECT_NE(region, MAP_FAILED);
    ::mprotect(region + span, page, PROT_NONE);
    auto fb = std::make_unique<Framebuffer>();
    fb->var.xres = fb->var.xres_virtual = xres;
    fb->var.yres = fb->var.yres_virtual = yres;
    fb->var.bits_per_pixel = bitsPerPixel;
    fb->fix.line_length = lineLength;
    fb->fix.smem_len = static_cast<uint32_t>(memLen);
    // The memory ends exactly at the inaccessible page, so touching one byte past memLen faults at
    // once. In the 5000-byte example it starts 3192 bytes into the region, so the start is not
    // page-aligned.
    fb->mem = region + span - memLen;
    fb->memLen = memLen;
    // The framebuffer lives on the heap, so this reference stays valid when its owner moves into
    // fbs_ and when that list grows.
    Framebuffer& added = *fb;
    bool first = true;
    {
        std::lock_guard<std::mutex> lk(mtx_);
        // A path seen before already has its node and ioctl hook, and that hook looks up the
        // framebuffer on each call, so neither is added twice.
        for (auto& entry : fbs_) first = first && entry.first != path;
        fbRegions_.push_back({region, span + page});
        fbs_.emplace_back(path, std::move(fb));
    }
    if (!first) return added;  // the newest framebuffer at a path answers
    addNode(path);
    onIoctl(path, [this, path](const std::string&, unsigned long request, void* arg) -> int {
        std::lock_guard<std::mutex> lk(mtx_);
        Framebuffer* current = nullptr;
        // There is no early exit, so the last entry for the path, the newest, is the one left.
        for (auto& entry : fbs_)
            if (entry.first == path) current = entry.second.get();
        Framebuffer& ref = *current;
        if (request == FBIOGET_VSCREENINFO) {
            std::memcpy(arg, &ref.var, sizeof ref.var);
            return 0;
        }
        if (request == FBIOGET_FSCREENINFO) {
            std::memcpy(arg, &ref.fix, sizeof ref.fix);
            return 0;
        }
        // Type and number alone are compared, not the size coded in the request. For the copies
        // below, arg must therefore have room for the whole field.
        if (_IOC_TYPE(request) == 'F') {
            switch (_IOC_NR(request)) {
            case 0x20:  // FBIO_WAITFORVSYNC
                // Counted before the refusal, so failed waits are included.
                ref.vsyncs++;
                if (ref.refuseVsync) {
                    errno = EIO;
                    return -1;
                }
                return 0;
            case 0x64: std::memcpy(arg, ref.alpha.data(), ref.alpha.size()); return 0;
            case 0x65: std::memcpy(ref.alpha.data(), arg, ref.alpha.size()); return 0;
            case 0x67: std::memcpy(ref.colorKey.data(), arg, ref.colorKey.size()); return 0;
            case 0x68: std::memcpy(arg, ref.layerAttr.data(), ref.layerAttr.size()); return 0;
            default: break;
            }
        }
        errno = ENOTTY;
        return -1;
    });
    return added;
}


namespace {

// Writing N to `folder`/export makes `folder`/<prefix>N with `files`.
long exportRule(const std::string& folder, const std::string& prefix,
                const std::vector<std::pair<std::string, std::string>>& files, const std::string& data, bool add) {
    char* end = nullptr;
    const long n = strtol(data.c_str(), &end, 10);
    // Text without a leading number and negative numbers are refused; characters after the number,
    // such as a line break, are ignored.
    if (end == data.c_str() || n < 0) {
        errno = EINVAL;
        return -1;
    }
    const std::string dir = rootNow() + folder + "/" + prefix + std::to_string(n);
    const bool there = zel_test::pathExists(dir);
    if (add) {
        // Exporting twice fails with EBUSY, and removing what was not exported fails with EINVAL.
        // Writing "5" to the gpio export file makes gpio5 with direction "in" and value "0", and a
        // second "5" is refused.
        if (there) {
            errno = EBUSY;
            return -1;
        }
        zel_test::makeFolders(dir);
        for (const auto& f : files) zel_test::writeFile(dir + "/" + f.first, f.second);
    } else {
        if (!there) {
            errno = EINVAL;
            return -1;
        }
        zel_test::removeTree(dir);
    }
    // The full length reports a complete write, and kWrite then leaves the export file itself
    // untouched.
    return static_cast<long>(data.size());
}

}  // namespace

// Needs the root to be set already, as the folders and control files are made under it now.
void FakeKernel::emulateSysfs() {
    const std::string root = rootNow();
    struct Class {
        std::string folder, prefix;
        std::vector<std::pair<std::string, std::string>> files;
    };
    const Class classes[] = {
        {kPwmChip, "pwm", {{"period", "0"}, {"duty_cycle", "0"}, {"enable", "0"}, {"polarity", "normal"}}},
        {"/sys/class/gpio", "gpio", {{"direction", "in"}, {"value", "0"}}},
    };
    for (const Class& c : classes) {
        zel_test::makeFolders(root + c.folder);
        zel_test::writeFile(root + c.folder + "/export", "");
        zel_test::writeFile(root + c.folder + "/unexport", "");
        // The class is captured by copy because the local array is gone when the hook runs.
        onWrite(c.folder + "/export", [c](const std::string&, const std::string& data) {
            return exportRule(c.folder, c.prefix, c.files, data, true);
        });
        onWrite(c.folder + "/unexport", [c](const std::string&, const std::string& data) {
            return exportRule(c.folder, c.prefix, c.files, data, false);
        });
    }
}

// The answers, refusals and recorded transfers are shared by all buses added to this kernel,
// whatever their path.
void FakeKernel::addI2cBus(const std::string& path) {
    addNode(path);
    onIoctl(path, [this](const std::string&, unsigned long request, void* arg) -> int {
        if (request != I2C_RDWR) {
            errno = ENOTTY;
            return -1;
        }
        auto* xfer = static_cast<i2c_rdwr_ioctl_data*>(arg);
        std::lock_guard<std::mutex> lk(mtx_);
        std::vector<I2cMsg> rec;
        for (unsigned i = 0; i < xfer->nmsgs; i++) {
            const i2c_msg& m = xfer->msgs[i];
            I2cMsg r{m.addr, m.flags, m.len, {}};
            if (!(m.flags & I2C_M_RD)) r.bytes.assign(reinterpret_cast<const char*>(m.buf), m.len);
            rec.push_back(r);
        }
        // A refused transfer is recorded with its read bytes empty and uses up no answer. A
        // negative count refuses without end.
        if (i2cRefusals_ != 0) {
            if (i2cRefusals_ > 0) i2cRefusals_--;
            i2c_.push_back(rec);
            errno = i2cErr_;
            return -1;
        }
        for (unsigned i = 0; i < xfer->nmsgs; i++) {
            i2c_msg& m = xfer->msgs[i];
            if (!(m.flags & I2C_M_RD)) continue;
            std::string answer;
            if (!i2cAnswers_.empty()) {
                answer = i2cAnswers_.front();
                i2cAnswers_.erase(i2cAnswers_.begin());
            }
            // Each read message takes the next queued answer, cut or filled with zeros to its
            // length: a one-byte answer to a two-byte read gets a zero as its second byte. With
            // nothing queued the read returns zeros.
            answer.resize(m.len, '\0');
            memcpy(m.buf, answer.data(), m.len);
            rec[i].bytes = answer;
        }
        i2c_.push_back(rec);
        return static_cast<int>(xfer->nmsgs);
    });
}

void FakeKernel::i2cAnswer(const std::string& bytes) {
    std::lock_guard<std::mutex> lk(mtx_);
    i2cAnswers_.push_back(bytes);
}

// Replaces any earlier count, so 0 turns refusals off.
void FakeKernel::i2cRefuse(int times, int err) {
    std::lock_guard<std::mutex> lk(mtx_);
    i2cRefusals_ = times;
    i2cErr_ = err;
}

std::vector<std::vector<FakeKernel::I2cMsg>> FakeKernel::i2cTransfers() const {
    std::lock_guard<std::mutex> lk(mtx_);
    return i2c_;
}

// The caller holds mtx_ and uses the pointer under that same lock, since it points into events_.
FakeKernel::EventNode* FakeKernel::eventNode(const std::string& name) {
    for (auto& [n, node] : events_)
        if (n == name) return &node;
    return nullptr;
}

// A FIFO plays the device file, so bytes sent by the test are what the board reads. Call it once
// per name, after the root is set: a second mkfifo at the path would fail.
void FakeKernel::addEventDevice(const std::string& name, const EventDevice& dev) {
    const std::string root = rootNow();
    const std::string path = "/dev/input/" + name;
    zel_test::makeFolders(root + "/dev/input");
    zel_test::makeFolders(root + "/sys/class/input");
    EXPECT_EQ(::mkfifo((root + path).c_str(), 0644), 0) << path;
    if (!dev.link.empty()) {
        EXPECT_EQ(::symlink(dev.link.c_str(), (root + "/sys/class/input/" + name).c_str()), 0);
    }
    EventNode node;
    node.dev = dev;
    // Holding both ends keeps opens from blocking and writes from failing.
    node.writer = ::open((root + path).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(node.writer, 0);
    {
        std::lock_guard<std::mutex> lk(mtx_);
        events_.emplace_back(name, node);
    }
    onIoctl(path, [this, name](const std::string&, unsigned long request, void* arg) -> int {
        std::lock_guard<std::mutex> lk(mtx_);
        const EventNode* n = eventNode(name);
        if (n == nullptr || _IOC_TYPE(request) != 'E') {
            errno = ENOTTY;
            return -1;
        }
        const unsigned nr = _IOC_NR(request);
        const size_t size = _IOC_SIZE(request);
        // Bit b sits in byte b / 8: code 330 sets bit 2 of byte 41. Codes beyond the caller's
        // buffer are dropped, and the buffer size is returned.
        auto setBits = [&](const std::vector<int>& bits) {
            auto* out = static_cast<uint8_t*>(arg);
            std::memset(out, 0, size);
            for (int b : bits)
                if (static_cast<size_t>(b) / 8 < size) out[b / 8] |= static_cast<uint8_t>(1u << (b % 8));
            return static_cast<int>(size);
        };
        // Bit requests are numbered 0x20 plus the event type, with type 0 asking which types
        // exist. Axis ranges use 0x40 plus the axis. Other numbers end in EINVAL.
        if (nr == 0x20) return setBits(n->dev.types);
        if (nr == 0x20 + EV_KEY) return setBits(n->dev.keys);
        if (nr == 0x20 + EV_ABS) return setBits(n->dev.axes);
        if (nr == 0x40 + ABS_X || nr == 0x40 + ABS_Y) {
            if (n->dev.refuseAbs) {
                errno = EINVAL;
                return -1;
            }
            std::memcpy(arg, nr == 0x40 + ABS_X ? &n->dev.absX : &n->dev.absY, sizeof(input_absinfo));
            return 0;
        }
        errno = EINVAL;
        return -1;
    });
}

input_event FakeKernel::event(uint16_t type, uint16_t code, int32_t value) {
    input_event e{};
    e.type = type;
    e.code = code;
    e.value = value;
    return e;
}

void FakeKernel::sendEvents(const std::string& name, const std::vector<input_event>& events) {
    sendBytes(name, events.data(), events.size() * sizeof(input_event));
}

// Takes raw bytes, so a test can also send part of an event. The writer does not block: a full
// FIFO fails the assertion instead of hanging. An unknown or unplugged name leaves fd at -1 and
// fails too.
void FakeKernel::sendBytes(const std::string& name, const void* data, size_t n) {
    int fd = -1;
    {
        std::lock_guard<std::mutex> lk(mtx_);
        if (EventNode* node = eventNode(name)) {
            fd = node->writer;
        }
    }
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, data, n), static_cast<ssize_t>(n));
}

void FakeKernel::unplugEventDevice(const std::string& name) {
    std::lock_guard<std::mutex> lk(mtx_);
    EventNode* n = eventNode(name);
    ASSERT_NE(n, nullptr);
    ::unlink((rootNow() + "/dev/input/" + name).c_str());
    // Closing the writer lets a reader that holds just the read end see end of file. The entry and
    // its ioctl hook stay for replugEventDevice().
    if (n->writer >= 0) ::close(n->writer);
    n->writer = -1;
}

// The device must be unplugged first, or mkfifo finds the old path and fails. This is a new FIFO,
// so a descriptor opened before the unplugging gets none of the later events; the board has to
// open the path again.
void FakeKernel::replugEventDevice(const std::string& name) {
    std::lock_guard<std::mutex> lk(mtx_);
    EventNode* n = eventNode(name);
    ASSERT_NE(n, nullptr);
    const std::string full = rootNow() + "/dev/input/" + name;
    ASSERT_EQ(::mkfifo(full.c_str(), 0644), 0);
    n->writer = ::open(full.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(n->writer, 0);
}

}  // namespace zel_board_test
