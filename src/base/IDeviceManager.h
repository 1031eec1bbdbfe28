#pragma once
// The device manager as the rest of the system sees it: it keeps the devices
// the project declares, binds them to protocol drivers loaded from plug-ins
// and starts those drivers.
#include <string>

namespace zel {

class IDevice;
class IDvcDriver;

class IDeviceManager {
public:
    virtual ~IDeviceManager() = default;

    // The new device, or null when it is not added (not simulated, a built-in
    // protocol, or a duplicate id).
    virtual IDevice* addDevice(const std::string& id, const std::string& settings) = 0;
    // Null when no device has the id.
    virtual IDevice* getDevice(const std::string& id) = 0;
    // The first driver created for the interface name; null when none.
    virtual IDvcDriver* getDvcdriver(const std::string& ifName) = 0;
    // Enables (state 1) or disables (state 3) a device; null when no device
    // has the id.
    virtual IDevice* enableDevice(const std::string& id, bool on) = 0;
    // Loads the driver plug-ins, binds every device and starts the drivers.
    virtual void run() = 0;
    // Raises every device's refresh flag (after a page opens).
    virtual void setDevsRefreshFlag() = 0;
};

}  // namespace zel
