#pragma once
// The demo's alarm: one definition over the counting register, loaded when
// the application is ready; what it left in the event log is printed after
// the application quits.
namespace zel {
class IRuntime;
}

namespace demo {

// Writes the alarm definition into the project database (before init()).
void defineAlarm();
// Loads the alarms and binds a label to the current alarms (onReady, on the
// user-interface thread).
void loadAlarms(zel::IRuntime* runtime);
// Prints "$warnqty" and the label's alarms, exports the event log to CSV and
// prints it (while the runtime still exists: onQuit).
void showStandingAlarms(zel::IRuntime* runtime);
// Prints the event-log rows (after init() returned); true when there is one.
bool showEventLog();

}  // namespace demo
