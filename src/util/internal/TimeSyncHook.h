#pragma once
// How a time-synchronisation attempt obtains the time and sets the clock.
// This build has no time source: the default reports failure and touches
// nothing. A device build installs a function that asks its time service and
// sets the system and hardware clocks; tests install stand-ins.
namespace zel {
namespace util {
namespace internal {

// Obtains the time and sets the clock; true when the clock was set. Runs on
// a worker thread and may take as long as the service needs.
using TimeSyncFn = bool (*)();

// Calls the installed function, or the default.
bool syncClockFromTimeSource();
// Installs `fn` (null restores the default) and returns the one installed
// before (null for the default). Any thread; an attempt already running
// keeps the function it started with.
TimeSyncFn installTimeSyncFn(TimeSyncFn fn);

}  // namespace internal
}  // namespace util
}  // namespace zel
