/*
 * Runs protocol drivers on polling threads, one thread for each named serial port. The first
 * driver to start on a port creates the thread, registers it under the port name, opens the port
 * and owns both; later drivers naming that port join the thread and copy the handle. A pass calls
 * threadRun() on the attached drivers in the order they were attached. Settings are JSON text, and
 * when the port is opened, variables named after the first device take precedence over them. A
 * driver must leave its thread before its members or its port go away.
 */
#include "dvc/UARTDriverBase.h"

#include <algorithm>
#include <utility>

#include "base/IDevice.h"
#include "base/IDvcVariable.h"
#include "base/IVarManager.h"
#include "base/internal/Wiring.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "util/internal/SerialPortName.h"
#include "util/internal/PlainNumber.h"

namespace zel {

using util::KVUtil;
using util::StringUtil;
using util::Util;

namespace {

using util::internal::allDigits;

// "0" or a number without leading zeros; anything else counts as 0.
int lineNumber(const std::string& text) { return util::internal::plainNumberOr(text, 0); }

std::string settingOf(const std::string& json, const std::string& key) {
    return json.empty() ? std::string() : Util::getValFromJsonc(json, key);
}

int periodOf(const std::string& settings) {
    const std::string text = settingOf(settings, "period");
    if (text.empty()) return UARTDriverBase::kDefaultPeriodMs;
    long long ms = 0;
    if (!allDigits(text) || !StringUtil::safeStoll(text, ms)) {
        // A period of 0 would make the port thread spin without a pause.
        ZLOG(2, "driver period [%s] is not a number, %d ms used", text.c_str(), UARTDriverBase::kDefaultPeriodMs);
        return UARTDriverBase::kDefaultPeriodMs;
    }
    // The thread takes its period as uint16_t, so larger values are capped: 70000 becomes 65535
    // here, where a bare cast would wrap it to 4464.
    return static_cast<int>(std::min<long long>(ms, 65535));
}

}  // namespace

// ---------------------------------------------------------------- port thread

std::map<std::string, UARTDriverBaseThread*> UARTDriverBaseThread::allUARTDriverBaseThread;

std::mutex& UARTDriverBaseThread::mapMutex() {
    // Never destroyed: drivers may be torn down while the process exits.
    static std::mutex* const m = new std::mutex();
    return *m;
}

UARTDriverBaseThread::UARTDriverBaseThread(UARTDriverBase* first, uint16_t period) : ZelThread(period) {
    if (first) drivers_.push_back(first);
}

UARTDriverBaseThread::~UARTDriverBaseThread() {
    // The pass uses drivers_: end it before the member goes.
    stop();
}

// The lock is held for the whole pass, so attach() and detach() wait for its end, and after
// detach() returns no pass touches that driver. A driver's threadRun() must therefore not call
// back into methods that take this mutex, which would deadlock. The drivers' results are ignored,
// so one failing driver does not keep the next from its turn.
bool UARTDriverBaseThread::threadRun() {
    std::lock_guard<std::mutex> lk(driversMutex_);
    for (UARTDriverBase* d : drivers_) d->threadRun();
    return true;
}

void UARTDriverBaseThread::attach(UARTDriverBase* driver) {
    std::lock_guard<std::mutex> lk(driversMutex_);
    drivers_.push_back(driver);
}

bool UARTDriverBaseThread::detach(UARTDriverBase* driver) {
    std::lock_guard<std::mutex> lk(driversMutex_);
    auto it = std::find(drivers_.begin(), drivers_.end(), driver);
    if (it == drivers_.end()) return false;
    drivers_.erase(it);
    return true;
}

// Returns a copy, so the caller can walk the list without holding the lock.
std::vector<UARTDriverBase*> UARTDriverBaseThread::drivers() const {
    std::lock_guard<std::mutex> lk(driversMutex_);
    return drivers_;
}

UARTDriverBase* UARTDriverBaseThread::firstDriver() const {
    std::lock_guard<std::mutex> lk(driversMutex_);
    return drivers_.empty() ? nullptr : drivers_.front();
}

// ---------------------------------------------------------------- driver

UARTDriverBase::UARTDriverBase(IDeviceManager* manager, std::string settings)
    : ZelObject(nullptr), settings(std::move(settings)), manager(manager), period(periodOf(this->settings)) {}

// Only a handle this driver opened itself is in openedHandle_; a joined driver holds just a copy
// in handle and leaves the shared port open. A derived class whose threadRun() uses its own
// members must call leavePortThread() in its own destructor, because those members are already
// gone here. The second call then finds nothing attached and returns.
UARTDriverBase::~UARTDriverBase() {
    leavePortThread();
    const int64_t opened = openedHandle_.exchange(0);
    if (opened > 0) Util::uartClose(opened);
    handle.store(0);
}

std::string UARTDriverBase::getSettings() { return settings; }

std::string UARTDriverBase::getSetting(std::string key) { return settingOf(settings, key); }

// The order counts: the id of the first device added is the prefix of the variables that
// portSettings() reads.
void UARTDriverBase::add(IDevice* device) { devices.push_back(device); }

std::string UARTDriverBase::getDllName() { return getSetting("dll"); }

std::string UARTDriverBase::getIf() { return getSetting("if"); }

std::string UARTDriverBase::getIfName() {
    std::string name = getSetting("portName");
    return name.empty() ? getSetting("addr") : name;
}

// The result 1 means queued, not written to the device.
int UARTDriverBase::postData(std::shared_ptr<IDvcVariable> variable) {
    std::lock_guard<std::mutex> lk(queueMutex);
    writeQueue.push_back(std::move(variable));
    return 1;
}

int UARTDriverBase::start() {
    if (attached_.load()) {
        // A second attachment would poll this driver twice per pass.
        ZLOG(2, "driver [%s]: start refused, already started", getIfName().c_str());
        return 0;
    }
    const std::string portName = getSetting("portName");
    UARTDriverBaseThread* thread = nullptr;
    {
        std::lock_guard<std::mutex> lk(UARTDriverBaseThread::mapMutex());
        auto& threads = UARTDriverBaseThread::allUARTDriverBaseThread;
        // Drivers without a port name never share a thread; each gets its own, and the map entry
        // for the empty name holds the latest one.
        auto it = portName.empty() ? threads.end() : threads.find(portName);
        if (it != threads.end()) {
            UARTDriverBaseThread* joined = it->second;
            joined->attach(this);
            UARTDriverBase* first = joined->firstDriver();
            handle.store(first ? first->handle.load() : 0);
            attached_.store(joined);
            // Queued calls to this driver then run between the passes, never
            // beside its threadRun().
            moveToThread(joined);
            return 1;
        }
        // The creator's period sets the pace for the whole port: if it has 100 ms and a driver
        // joins with 500 ms, both are polled at 100 ms.
        thread = new UARTDriverBaseThread(this, static_cast<uint16_t>(period));
        portThread = thread;
        threadKey_ = portName;
        threads[portName] = thread;
        attached_.store(thread);
    }
    // Opened outside the map lock, so a slow open does not hold up other drivers, and before the
    // thread starts, so the first pass already sees the handle. If opening fails, the thread still
    // runs and start() can still return 1; the result speaks for the thread, not the port.
    handle.store(openPort());
    const bool started = thread->start();
    moveToThread(thread);
    return started ? 1 : 0;
}

// Only the creator has portThread set. Its stop() ends polling for every driver on the port, while
// a joined driver's stop() changes nothing.
int UARTDriverBase::stop() {
    if (portThread) portThread->stop();
    return 1;
}

void UARTDriverBase::leavePortThread() {
    // One lock for every start and teardown, so a thread is never deleted
    // while another driver is still detaching from it.
    std::lock_guard<std::mutex> lk(UARTDriverBaseThread::mapMutex());
    UARTDriverBaseThread* thread = attached_.exchange(nullptr);
    if (!thread) return;
    if (thread != portThread) {
        thread->detach(this);
        return;
    }
    thread->stop();
    // Clearing their pointers makes the later leavePortThread() of each joined driver return early
    // instead of using the deleted thread.
    for (UARTDriverBase* other : thread->drivers()) {
        if (other != this) other->attached_.store(nullptr);
    }
    auto& threads = UARTDriverBaseThread::allUARTDriverBaseThread;
    auto it = threads.find(threadKey_);
    // With empty port names the entry may belong to a later driver's thread, which must stay
    // registered.
    if (it != threads.end() && it->second == thread) threads.erase(it);
    portThread = nullptr;
    delete thread;
}

int UARTDriverBase::threadRun() { return 1; }

int UARTDriverBase::reconnect() { return 1; }

void UARTDriverBase::setDll(void* h) { dll = h; }

void* UARTDriverBase::getDll() { return dll; }

int UARTDriverBase::writeDevice(IVariable*) { return -1; }

int UARTDriverBase::readDevice(IVariable*) { return -1; }

// Fills kv in rising precedence: empty values, then the settings, then the variables. With device
// id "7" and baudRate 9600 in the settings, an empty variable 7_baudRate is set to 9600, while one
// holding 19200 replaces the 9600. Without a device there is no id to build names from, so the
// result is false.
bool UARTDriverBase::portSettings(const char* keys, std::vector<KV_Str_Str>& kv) {
    kv.clear();
    KVUtil::build(kv, keys, "");
    if (!settings.empty()) Util::getValsFromJsonc(settings, kv);
    if (devices.empty()) {
        ZLOG(3, "openPort: driver has no device, port not opened");
        return false;
    }
    const std::string id = devices.front()->getId();
    IVarManager* vm = base::internal::Wiring::varManager();
    for (KV_Str_Str& entry : kv) {
        const std::string name = id + "_" + entry.key;
        std::string text;
        vm->getChar(name, text, false);
        if (text.empty()) {
            vm->setChar(name, entry.value, false);
        } else {
            entry.value = text;
        }
    }
    return true;
}

void UARTDriverBase::markPortTried() {
    for (IDevice* d : devices) {
        if (d->getDevState() == 2) d->setDevState(0);
    }
}

int64_t UARTDriverBase::openPort() {
    std::vector<KV_Str_Str> kv;
    if (!portSettings("portName,baudRate,dataSize,parity,stopBits,r485delay", kv)) return -1;

    const std::string portName = KVUtil::getVal(kv, "portName");
    const int baud = lineNumber(KVUtil::getVal(kv, "baudRate"));
    const int dataSize = lineNumber(KVUtil::getVal(kv, "dataSize"));
    const int parity = lineNumber(KVUtil::getVal(kv, "parity"));
    const int stopBits = lineNumber(KVUtil::getVal(kv, "stopBits"));
    // Read and checked like the others; the serial line here has no RS-485
    // turnaround delay to apply it to.
    (void)lineNumber(KVUtil::getVal(kv, "r485delay"));

    // A missing value, or one with leading zeros such as "09600", has become 0 by now. Parity and
    // stop bits are not checked, so 0 is passed on for them.
    if (baud == 0 || dataSize == 0) {
        ZLOG(2, "openPort [%s]: baud rate %d or data size %d not usable, port not opened", portName.c_str(), baud,
             dataSize);
        return -1;
    }
    const std::string path = util::internal::serialDevicePath(portName);
    long long h = -1;
    if (path.empty()) {
        ZLOG(2, "openPort: port name [%s] is neither COMn nor an absolute path", portName.c_str());
    } else {
        h = Util::openComPort(path.c_str(), baud, dataSize, parity, stopBits);
        if (h < 1) ZLOG(2, "openPort: [%s] did not open", path.c_str());
        else openedHandle_.store(h);
    }
    markPortTried();
    return h < 1 ? -1 : h;
}

}  // namespace zel
