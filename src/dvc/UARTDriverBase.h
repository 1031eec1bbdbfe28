#pragma once
// Base class of the serial protocol drivers that plug-ins derive from (the
// network driver base derives from it too). It keeps the driver's settings
// (the JSON of the first device it was made for), the devices it serves, the
// queue of writes the devices hand over, the port handle, and the port
// thread: one UARTDriverBaseThread per "portName" text calls threadRun() of
// every driver on that port in turn, so devices of different protocols on
// one line are polled one after the other.
//
// A plug-in overrides threadRun() (poll the devices, perform the queued
// writes), and may override openPort(), reconnect(), readDevice() and
// writeDevice().
//
// Teardown: deleting the driver that created a port thread stops and joins
// that thread first. The base destructor runs after the derived part is
// gone, so a derived driver whose threadRun() uses its own members calls
// leavePortThread() in its own destructor (the device manager does it for
// every driver before deleting any).
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/IDvcDriver.h"
#include "core/ZelObject.h"
#include "core/ZelThread.h"

namespace zel {

struct KV_Str_Str;

class IDevice;
class IDeviceManager;
class IDvcVariable;
class IVariable;
class UARTDriverBase;

// The port thread of one port name. Each pass calls threadRun() of every
// attached driver in attachment order, then runs the thread's looper for up
// to the period, so tasks queued to the drivers run between passes.
class UARTDriverBaseThread : public ZelThread {
public:
    // Port name (exact text) -> its thread. Changed only by the drivers'
    // start() and destructors, under mapMutex().
    static std::map<std::string, UARTDriverBaseThread*> allUARTDriverBaseThread;
    static std::mutex& mapMutex();

    // Not started; `first` is attached.
    UARTDriverBaseThread(UARTDriverBase* first, uint16_t period);
    ~UARTDriverBaseThread() override;

    bool threadRun() override;

    // Appends a driver. Waits for a pass in progress: the pass and the
    // appending share one lock.
    void attach(UARTDriverBase* driver);
    // Takes a driver out; false when it was not attached. Waits for a pass
    // in progress, so the driver is not in use once this returns.
    bool detach(UARTDriverBase* driver);
    // The attached drivers, in attachment order.
    std::vector<UARTDriverBase*> drivers() const;
    // The first attached driver (null when none).
    UARTDriverBase* firstDriver() const;

private:
    mutable std::mutex driversMutex_;
    std::vector<UARTDriverBase*> drivers_;
};

class UARTDriverBase : public ZelObject, public IDvcDriver {
public:
    static constexpr int kDefaultPeriodMs = 100;

    // No parent: the driver belongs to the looper of the constructing thread
    // until start() moves it to its port thread. "period" (ms) comes from the
    // settings: missing or not a number gives 100, "0" is taken as given.
    UARTDriverBase(IDeviceManager* manager, std::string settings);
    // Leaves the port thread (stopping and joining it when this driver
    // created it), closes the port this driver opened and drops the queued
    // writes. The plug-in library is not closed here: its owner, the device
    // manager, closes it after every driver made from it is gone.
    ~UARTDriverBase() override;

    std::string getSettings() override;
    std::string getSetting(std::string key) override;
    // Appends a device (no duplicate check; not owned).
    void add(IDevice* device) override;
    std::string getDllName() override;
    std::string getIf() override;
    // "portName", or "addr" when that is empty.
    std::string getIfName() override;
    // Appends the write copy to writeQueue under queueMutex; 1.
    int postData(std::shared_ptr<IDvcVariable> variable) override;
    // Joins the running thread of the same "portName" text (copying its first
    // driver's handle; the port is not opened again), or creates the thread,
    // opens the port, starts the thread and moves this driver to it. The
    // thread's start result (a joining driver: 1); 0 when already started.
    int start() override;
    // Stops the port thread this driver created (after its current pass);
    // a driver that joined another's thread stops nothing. 1.
    int stop() override;
    // The plug-in's poll pass, called by the port thread each period. 1.
    virtual int threadRun();
    // For the plug-in's own use. 1.
    int reconnect() override;
    void setDll(void* handle) override;
    void* getDll() override;
    // Write (read) one variable over the port at once, on the caller's
    // thread; above 0 means done. -1 here: the base cannot talk to a device.
    virtual int writeDevice(IVariable* variable);
    virtual int readDevice(IVariable* variable);
    // Opens the serial port from the settings, each value overridable by the
    // variable "<first device id>_<key>" (an empty variable is filled from
    // the settings). "portName" is a device path or "COMn". Devices still in
    // state 2 go to 0 once the open was tried. The handle, or -1.
    virtual int64_t openPort();

    // Detaches from the port thread: the creating driver stops and joins it
    // and removes its map entry; a joining driver is taken out of its list.
    // Afterwards no pass calls this driver. Safe to call more than once.
    void leavePortThread();
    // The port thread this driver runs on (created or joined); null before
    // start() and after leavePortThread().
    UARTDriverBaseThread* runningThread() const { return attached_.load(); }

protected:
    std::mutex queueMutex;  // guards writeQueue
    std::string settings;
    std::mutex ioMutex;  // not taken by the base: for the plug-in's port access
    // The port handle (serial descriptor or socket); 0 or less: none.
    std::atomic<int64_t> handle{0};
    UARTDriverBaseThread* portThread = nullptr;  // the thread this driver created
    std::vector<IDevice*> devices;
    IDeviceManager* manager;
    void* dll = nullptr;
    // Write copies handed over by the devices; the plug-in takes them from
    // the front under queueMutex.
    std::deque<std::shared_ptr<IDvcVariable>> writeQueue;
    int period;

    // The connection settings `keys` (comma-separated) of openPort(): read
    // from the settings, then a project variable "<first device id>_<key>"
    // that holds a value wins and an empty one is filled with the settings
    // value, so the variables show what the port uses. False (ERR line)
    // when the driver has no device.
    bool portSettings(const char* keys, std::vector<KV_Str_Str>& kv);
    // The port was tried: devices still in state 2 go to 0. A device the
    // project already enabled or disabled keeps that state, so a reopen does
    // not silently stop its writes.
    void markPortTried();

private:
    std::atomic<UARTDriverBaseThread*> attached_{nullptr};
    // The port the base's openPort() opened last; closed with the driver. A
    // plug-in's own openPort() keeps its handle to itself.
    std::atomic<int64_t> openedHandle_{0};
    std::string threadKey_;    // the map key of the thread it created
};

}  // namespace zel
