// A protocol-driver plug-in for the tests, built as several libraries from
// this one source:
//   ZT_SERIAL        talks a line protocol over the port the base opens:
//                    "W:<name>=<hex>\n" for each write, and it takes
//                    "V:<component>:<address>=<hex>\n" lines as register values;
//                    otherwise it keeps fake registers in memory.
//   ZT_NO_FACTORY    exports no factory.
//   ZT_NULL_FACTORY  its factory returns null.
// The C hooks at the bottom let a test set and read the registers and see
// which calls the core made, in which order and on which thread.
#include <pthread.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/IDevice.h"
#include "base/IDvcVariable.h"
#include "dvc/UARTDriverBase.h"
#include "util/Util.h"

#ifndef ZT_NAME
#error "ZT_NAME names the plug-in"
#endif

namespace {

// The port thread calls threadRun() once per pass for as long as it runs, so an uncapped record
// would grow without end. The first 256 calls are kept and later ones go unrecorded.
constexpr size_t kRunOrderCap = 256;

// State shared by the port threads and the test's thread, so every access to a field goes through
// `m`. Registers live here and not in a driver, so they outlast the driver that wrote them, until
// zt_reset().
struct Registry {
    std::mutex m;
    std::map<std::string, std::vector<uint8_t>> regs;  // "<device>|<component>|<address>"
    std::vector<std::string> events;
    std::vector<int> runOrder;  // driver ordinals of the first threadRun calls
    std::map<int, long long> handles;
    // Counts drivers created, and its new value becomes the next ordinal. Deleting a driver does
    // not lower it.
    int drivers = 0;
    unsigned long postThread = 0;
};

// Lives as long as the library: every driver is gone before it unloads.
Registry& reg() {
    static Registry r;
    return r;
}

// The separators keep neighbouring parts apart: device "a1" with component "2" gives "a1|2|..."
// and device "a" with component "12" gives "a|12|...", which would be equal without them.
std::string regKey(const std::string& dev, const std::string& comp, const std::string& addr) {
    return dev + "|" + comp + "|" + addr;
}

// Takes the registry lock itself, and std::mutex is not recursive. Code that already holds it must
// push onto `events` directly, as the constructor and postData() do.
void event(const std::string& e) {
    std::lock_guard<std::mutex> lk(reg().m);
    reg().events.push_back(e);
}

#ifdef ZT_SERIAL
// High nibble first, in upper case: the bytes 0x01 0x2C give "012C".
std::string hex(const uint8_t* p, int n) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

std::vector<uint8_t> unhex(const std::string& s) {
    std::vector<uint8_t> out;
    // Comparing i + 1 with the size keeps empty input from wrapping below zero, and drops an odd
    // last digit: "01020" yields 01 02.
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::strtoul(s.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}
#endif

// Register bytes a write copy produces: its size, rounded up to even.
std::vector<uint8_t> registerBytes(zel::IDvcVariable& v) {
    std::vector<uint8_t> buf(zel::IDvcVariable::kMaxRegisterBytes + 2, 0);
    v.toByteArray2(buf.data());
    // Sizes 0 and 1 become 2, 3 becomes 4, and 4 stays 4. The zero-filled buffer makes an
    // unwritten pad byte go out as 0.
    int n = v.size() < 2 ? 2 : v.size();
    if (n % 2) ++n;
    buf.resize(static_cast<size_t>(n));
    return buf;
}

// Taken by value because it is resized here: a short value is padded with zeros, so a lone byte 01
// reaches a two-byte variable as 01 00.
void deliver(zel::IDvcVariable* v, std::vector<uint8_t> bytes) {
    bytes.resize(zel::IDvcVariable::kMaxRegisterBytes, 0);
    v->writeFromByteArray2(bytes.data(), v->size());
}

class ZtDriver : public zel::UARTDriverBase {
public:
    ZtDriver(zel::IDeviceManager* m, std::string s) : zel::UARTDriverBase(m, std::move(s)) {
        std::lock_guard<std::mutex> lk(reg().m);
        // Incremented under the lock, so ordinals start at 1 and follow creation order even when
        // drivers are made on several threads.
        ordinal_ = ++reg().drivers;
        reg().events.push_back("new#" + std::to_string(ordinal_));
    }
    ~ZtDriver() override {
        // threadRun() uses this object's members.
        leavePortThread();
        event("delete#" + std::to_string(ordinal_));
    }

    void add(zel::IDevice* d) override {
        zel::UARTDriverBase::add(d);
        event("add#" + std::to_string(ordinal_) + ":" + d->getId());
    }
    void setDll(void* h) override {
        zel::UARTDriverBase::setDll(h);
        event("setDll#" + std::to_string(ordinal_));
    }
    // The base start runs without the registry lock because threadRun() takes the same mutex on
    // the port thread. The handle is copied once, after that call, so zt_handle() reports this
    // snapshot and not later changes.
    int start() override {
        event("start#" + std::to_string(ordinal_));
        const int r = zel::UARTDriverBase::start();
        std::lock_guard<std::mutex> lk(reg().m);
        reg().handles[ordinal_] = handle.load();
        return r;
    }
    // The event is recorded before the write is handed on, so "post#" precedes the matching
    // "write#". The inner scope releases the registry lock before the base is called.
    int postData(std::shared_ptr<zel::IDvcVariable> v) override {
        {
            std::lock_guard<std::mutex> lk(reg().m);
            reg().postThread = static_cast<unsigned long>(pthread_self());
            reg().events.push_back("post#" + std::to_string(ordinal_) + ":" + v->getName());
        }
        return zel::UARTDriverBase::postData(std::move(v));
    }

#ifndef ZT_SERIAL
    // No port: the registers are in memory. The devices count as opened.
    int64_t openPort() override {
        // Only state 2 moves to 0, so a device already enabled (state 1) stays enabled.
        for (zel::IDevice* d : devices) {
            if (d->getDevState() == 2) d->setDevState(0);
        }
        return 1;
    }
#endif

    int threadRun() override {
        {
            std::lock_guard<std::mutex> lk(reg().m);
            if (reg().runOrder.size() < kRunOrderCap) reg().runOrder.push_back(ordinal_);
        }
        std::deque<std::shared_ptr<zel::IDvcVariable>> pending;
        {
            std::lock_guard<std::mutex> lk(queueMutex);
            // Swapping empties the shared queue in one short step. Conversion and port traffic
            // then work on the local deque without holding up threads that need queueMutex.
            pending.swap(writeQueue);
        }
#ifdef ZT_SERIAL
        const long long h = handle.load();
        // The queue is already emptied here, so writes taken while there is no handle are
        // discarded, not kept for a later open.
        if (h <= 0) return 1;
        for (auto& w : pending) {
            std::vector<uint8_t> b = registerBytes(*w);
            const std::string line = "W:" + w->getName() + "=" + hex(b.data(), static_cast<int>(b.size())) + "\n";
            zel::util::Util::uartWrite(h, reinterpret_cast<const unsigned char*>(line.data()), 0,
                                       static_cast<int>(line.size()));
        }
        unsigned char buf[256];
        // A read can end in the middle of a line. The bytes collect in rx_, and an unfinished tail
        // waits there for the next pass.
        int n;
        while ((n = zel::util::Util::uartRead(h, buf, 0, sizeof buf)) > 0) rx_.append(reinterpret_cast<char*>(buf), n);
        size_t eol;
        while ((eol = rx_.find('\n')) != std::string::npos) {
            const std::string line = rx_.substr(0, eol);
            // Erased before the line is checked, so skipping a malformed line with `continue`
            // cannot find the same line again and loop forever.
            rx_.erase(0, eol + 1);
            // V:<component>:<address>=<hex>
            const size_t c1 = line.find(':'), c2 = line.find(':', c1 + 1), eq = line.find('=');
            if (line.compare(0, 2, "V:") != 0 || c2 == std::string::npos || eq == std::string::npos) continue;
            // For "V:D:5=0102" c1 is 1, c2 is 3 and eq is 5, which gives component "D", address
            // "5" and the bytes 01 02.
            const std::string comp = line.substr(c1 + 1, c2 - c1 - 1), addr = line.substr(c2 + 1, eq - c2 - 1);
            const std::vector<uint8_t> bytes = unhex(line.substr(eq + 1));
            // The line names no device, so each variable of this driver's devices with that
            // component and address receives the value.
            for (zel::IDevice* d : devices) {
                for (zel::IDvcVariable* v : d->getVarList()) {
                    if (v->getComponent() == comp && v->getAddress() == addr) deliver(v, bytes);
                }
            }
        }
#else
        // Writes are stored before the registers are read back below, so a written value reaches
        // the variables at that address within the same pass.
        for (auto& w : pending) {
            std::vector<uint8_t> b = registerBytes(*w);
            std::lock_guard<std::mutex> lk(reg().m);
            reg().regs[regKey(w->getDevice()->getId(), w->getComponent(), w->getAddress())] = b;
            reg().events.push_back("write#" + std::to_string(ordinal_) + ":" + w->getName());
        }
        for (zel::IDevice* d : devices) {
            for (zel::IDvcVariable* v : d->getVarList()) {
                // The bytes are copied under the lock and delivered after it is released, so no
                // variable code runs while the registry is locked. A variable whose register was
                // never set is skipped and keeps its value.
                std::vector<uint8_t> bytes;
                {
                    std::lock_guard<std::mutex> lk(reg().m);
                    auto it = reg().regs.find(regKey(d->getId(), v->getComponent(), v->getAddress()));
                    if (it == reg().regs.end()) continue;
                    bytes = it->second;
                }
                deliver(v, std::move(bytes));
            }
        }
#endif
        return 1;
    }

private:
    int ordinal_ = 0;
    std::string rx_;
};

}  // namespace

// Two steps are needed because ## pastes its operands unexpanded. ZT_CAT expands ZT_NAME first, so
// a name of foo gives libfoo_loadDriver; pasting directly would give libZT_NAME_loadDriver.
#define ZT_CAT2(a, b, c) a##b##c
#define ZT_CAT(a, b, c) ZT_CAT2(a, b, c)

#ifndef ZT_NO_FACTORY
// C linkage keeps the symbol name unmangled for lookup by name. The settings still cross as a
// std::string by value, so host and plug-in need the same C++ library ABI.
extern "C" zel::IDvcDriver* ZT_CAT(lib, ZT_NAME, _loadDriver)(zel::IDeviceManager* manager, std::string settings) {
#ifdef ZT_NULL_FACTORY
    (void)manager;
    (void)settings;
    event("factory-null");
    return nullptr;
#else
    return new ZtDriver(manager, std::move(settings));
#endif
}
#endif

extern "C" {

// Numbering restarts at 1, so call this with no driver alive: an old and a new driver would
// otherwise share an ordinal and overwrite each other's handle entry.
void zt_reset() {
    std::lock_guard<std::mutex> lk(reg().m);
    Registry& r = reg();
    r.regs.clear();
    r.events.clear();
    r.runOrder.clear();
    r.handles.clear();
    r.drivers = 0;
    r.postThread = 0;
}

void zt_set_register(const char* dev, const char* comp, const char* addr, const uint8_t* bytes, int len) {
    std::lock_guard<std::mutex> lk(reg().m);
    reg().regs[regKey(dev, comp, addr)] = std::vector<uint8_t>(bytes, bytes + len);
}

// The register's length (at most `cap` bytes copied), -1 when never set.
int zt_get_register(const char* dev, const char* comp, const char* addr, uint8_t* out, int cap) {
    std::lock_guard<std::mutex> lk(reg().m);
    auto it = reg().regs.find(regKey(dev, comp, addr));
    if (it == reg().regs.end()) return -1;
    const int n = static_cast<int>(it->second.size());
    std::memcpy(out, it->second.data(), static_cast<size_t>(n < cap ? n : cap));
    return n;
}

// The events joined by ';' (truncated to cap - 1); the full length.
int zt_events(char* out, int cap) {
    std::lock_guard<std::mutex> lk(reg().m);
    std::string all;
    for (const std::string& e : reg().events) all += (all.empty() ? "" : ";") + e;
    // With cap 5, "new#1" is cut to "new#" plus the terminator and 5 is returned. With cap 0
    // nothing is written, which lets a caller ask for the length first.
    if (cap > 0) {
        const size_t n = all.size() < static_cast<size_t>(cap - 1) ? all.size() : static_cast<size_t>(cap - 1);
        std::memcpy(out, all.data(), n);
        out[n] = 0;
    }
    return static_cast<int>(all.size());
}

// Returns the number recorded, which can exceed `cap`; only the first `cap` entries of `out` are
// filled.
int zt_run_order(int* out, int cap) {
    std::lock_guard<std::mutex> lk(reg().m);
    const int n = static_cast<int>(reg().runOrder.size());
    for (int i = 0; i < n && i < cap; ++i) out[i] = reg().runOrder[static_cast<size_t>(i)];
    return n;
}

// The thread of the latest postData() call, or 0 when there has been none since the reset.
unsigned long zt_post_thread() {
    std::lock_guard<std::mutex> lk(reg().m);
    return reg().postThread;
}

int zt_driver_count() {
    std::lock_guard<std::mutex> lk(reg().m);
    return reg().drivers;
}

// 0 means no start() has finished for that ordinal, which differs from the -1 stored when the port
// could not be opened.
long long zt_handle(int ordinal) {
    std::lock_guard<std::mutex> lk(reg().m);
    auto it = reg().handles.find(ordinal);
    return it == reg().handles.end() ? 0 : it->second;
}

}  // extern "C"
