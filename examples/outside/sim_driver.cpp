// A driver plug-in for a simulated device: every variable of its devices
// reads 42, no port is opened.
#include <cstdint>
#include <string>
#include <vector>

#include "base/IDevice.h"
#include "base/IDvcVariable.h"
#include "dvc/UARTDriverBase.h"

namespace {

class SimDriver : public zel::UARTDriverBase {
public:
    using UARTDriverBase::UARTDriverBase;
    ~SimDriver() override { leavePortThread(); }

    int64_t openPort() override { return 0; }

    int threadRun() override {
        for (zel::IDevice* d : devices)
            for (zel::IDvcVariable* v : d->getVarList()) {
                std::vector<uint8_t> regs(zel::IDvcVariable::kMaxRegisterBytes, 0);
                regs[1] = 42;  // one 16-bit register, high byte first ("seqInt16":"0")
                v->writeFromByteArray2(regs.data(), v->size());
            }
        return 1;
    }
};

}  // namespace

extern "C" zel::IDvcDriver* liboutside_sim_loadDriver(zel::IDeviceManager* m, std::string settings) {
    return new SimDriver(m, std::move(settings));
}
