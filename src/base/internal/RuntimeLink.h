#pragma once
// Reaches the system-service link the runtime owns: the application starts
// it from init(), and tests without an application start it themselves.
namespace zel {

class IRuntime;
class UbusHelper;

namespace base {
namespace internal {

struct RuntimeLink {
    // The link of `runtime` when it is the process's AppRuntime; else null.
    static UbusHelper* of(IRuntime* runtime);
};

}  // namespace internal
}  // namespace base
}  // namespace zel
