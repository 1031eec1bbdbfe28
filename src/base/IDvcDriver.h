#pragma once
// A protocol driver as the core sees it. Drivers come from plug-in libraries
// and derive from the core's serial or network driver base; the device
// manager creates them, hands them their devices and starts them, and the
// devices pass them the write copies of their variables. The slot order is
// part of the plug-in contract: a plug-in built against this header must
// find every operation where the core calls it.
#include <memory>
#include <string>

namespace zel {

class IDevice;
class IDvcVariable;

class IDvcDriver {
public:
    virtual ~IDvcDriver() = default;

    // Appends a device served by this driver (not owned).
    virtual void add(IDevice* device) = 0;
    // The settings JSON the driver was made with (its first device's).
    virtual std::string getSettings() = 0;
    // One member of the settings; empty when missing.
    virtual std::string getSetting(std::string key) = 0;
    virtual std::string getDllName() = 0;
    virtual std::string getIf() = 0;
    // The port name, else the network address.
    virtual std::string getIfName() = 0;
    // Queues a write copy for the port thread; the shared pointer keeps the
    // copy alive until the driver has written it.
    virtual int postData(std::shared_ptr<IDvcVariable> variable) = 0;
    virtual int start() = 0;
    virtual int stop() = 0;
    virtual int reconnect() = 0;
    // The plug-in library handle the driver came from.
    virtual void setDll(void* handle) = 0;
    virtual void* getDll() = 0;
};

}  // namespace zel
