#include "dvc/UARTDriverBase.h"

#include <utility>

namespace zel {

UARTDriverBase::UARTDriverBase(IDeviceManager* manager, std::string settings)
    : ZelObject(nullptr), settings(std::move(settings)), manager(manager) {}

UARTDriverBase::~UARTDriverBase() = default;

int UARTDriverBase::writeDevice(IVariable*) { return -1; }

int UARTDriverBase::readDevice(IVariable*) { return -1; }

}  // namespace zel
