#pragma once
// The settings and the condition shared by the visibility and enable
// helpers.
#include <cstdint>
#include <string>

namespace zel {

class IVariable;

namespace widgets {
namespace internal {

// "c" (polarity, modulo 16: true/false count 0) and "p" (condition) of a
// JSON settings text; unreadable JSON: polarity 0, no condition.
void readHelperSettings(const std::string& settings, uint8_t& polarity, std::string& condition);

// Whether the binding is active for the variable's value: `on` is the
// condition's result (the value itself without a condition) being anything
// but "0"; active = on with a non-zero polarity, off with polarity 0. False,
// `active` untouched, when the binding never acts (a condition without "?")
// or there is no variable.
bool helperActive(const std::string& condition, uint8_t polarity, IVariable* variable, bool& active);

}  // namespace internal
}  // namespace widgets
}  // namespace zel
