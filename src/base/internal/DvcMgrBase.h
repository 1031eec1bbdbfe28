#pragma once
// The device manager: keeps the devices the project declares, binds each to
// a protocol driver made by a plug-in library, and starts the drivers.
//
// Plug-in contract: a driver called `dll` (the device setting) lives in
// "lib" + dll + ".so" and exports
//     extern "C" zel::IDvcDriver* lib<dll>_loadDriver(zel::IDeviceManager*, std::string);
// which returns a new driver derived from UARTDriverBase (or the network
// base) for the settings of the first device bound to it. The manager then
// calls add() for each bound device, setDll() once and start() once after
// every device is bound.
//
// The library is opened by absolute path only, from the first folder that
// holds it: the folder set with setPluginDir(), "<cwd>/plugins", the
// executable's folder. `dll` must be a plain name ([A-Za-z0-9_]+), as it is part of the factory symbol.
//
// The lists are built on the user-interface thread (addDevice before run(),
// run() once) and only read afterwards, from any thread.
#include <mutex>
#include <string>
#include <vector>

#include "base/IDeviceManager.h"

namespace zel {

class DvcBase;
class IRuntime;

class DvcMgrBase : public IDeviceManager {
public:
    explicit DvcMgrBase(IRuntime* runtime);
    // Takes every driver off its port thread, deletes the drivers in
    // creation order, then the devices, then closes each library once. The
    // variables registered with the devices (which must outlive the manager)
    // then name no device.
    ~DvcMgrBase() override;

    // Added only with "issim":"true" and a "Protocol" other than "dll" (any
    // case); a duplicate id logs a WARN. Null when not added.
    IDevice* addDevice(const std::string& id, const std::string& settings) override;
    IDevice* getDevice(const std::string& id) override;
    // The first driver, in creation order, whose getIfName() is `ifName`.
    IDvcDriver* getDvcdriver(const std::string& ifName) override;
    // On: start() and state 1; off: stop() and state 3; then every device's
    // refresh flag. Null, with a WARN, for an unknown id.
    IDevice* enableDevice(const std::string& id, bool on) override;
    // Binds every device to a driver (shared between devices of the same
    // library, interface kind, interface name and "Protocol", except for
    // "ETHNET") and starts the drivers in creation order. Load failures are
    // printed on standard output; the device keeps no driver. Once only.
    void run() override;
    void setDevsRefreshFlag() override;

    // The folder searched first for plug-in libraries (empty: none).
    void setPluginDir(const std::string& dir);
    std::string pluginDir() const;

private:
    struct Library {
        std::string name;  // the "dll" value
        void* handle;
    };

    // The library's handle, loaded when needed; null (reported) on failure.
    void* library(const std::string& dll);
    // Closes a library no driver uses any more.
    void releaseIfUnused(void* handle);
    std::string findPluginFile(const std::string& dll) const;

    IRuntime* runtime_;
    std::vector<DvcBase*> devices_;
    std::vector<IDvcDriver*> drivers_;
    std::vector<Library> libraries_;
    std::mutex mtx_;  // held by setDevsRefreshFlag
    mutable std::mutex dirMtx_;
    std::string pluginDir_;
    bool ran_ = false;
};

}  // namespace zel
