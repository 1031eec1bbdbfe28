#pragma once
// Base class of the serial protocol drivers that plug-ins derive from (the
// network driver base derives from it too). For now it carries what the
// variable manager's direct reads and writes need: the synchronous one-variable
// calls, which a driver that can talk to its port at once overrides. The port
// thread, the write queue and the port opening come with the device layer.
#include <string>

#include "base/IDvcDriver.h"
#include "core/ZelObject.h"

namespace zel {

class IDeviceManager;
class IVariable;

class UARTDriverBase : public ZelObject, public IDvcDriver {
public:
    // No parent: the driver belongs to the looper of the constructing thread.
    UARTDriverBase(IDeviceManager* manager, std::string settings);
    ~UARTDriverBase() override;

    // Writes (reads) one variable over the port at once, on the caller's
    // thread; above 0 means done. -1 here: the base cannot talk to a device.
    virtual int writeDevice(IVariable* variable);
    virtual int readDevice(IVariable* variable);

protected:
    // The settings JSON of the first device the driver was made for.
    std::string settings;
    IDeviceManager* manager;
};

}  // namespace zel
