#pragma once
// What the expiry sweep runs after the sample files: the event log's own
// sweep. The alarm manager installs it; until then the sweep stops after the
// sample files.
namespace zel {
class IRuntime;
namespace op {
namespace internal {

using EventSweepHook = void (*)(IRuntime*);
// Returns the hook installed before (null: none); null removes it.
EventSweepHook installEventSweepHook(EventSweepHook hook);
// Runs the installed hook, if any.
void runEventSweep(IRuntime* runtime);

}  // namespace internal
}  // namespace op
}  // namespace zel
