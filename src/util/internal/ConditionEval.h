#pragma once
// Conditions of the widgets' bindings and state tables: an expression in
// which "?" stands for a variable's value ("?>10", "?<0", "'?'='on'").
#include <string>

namespace zel {
namespace util {
namespace internal {

// Evaluates `condition` with `value` standing for every "?", the way
// Util::simpleCalc evaluates an expression (one statement, the same
// functions, no table access; NULL and errors give ""). The value is never
// pasted into the expression: a "?" outside a quoted literal is a bound
// parameter (an integer when the whole value text is an integer, a real when
// it is a decimal or exponent number, NULL otherwise), and a quoted literal
// holding "?" becomes its pieces joined with the value as text. So "15"
// against "?>10" gives "1", and "15 OR 1" gives "" as it always did, without
// changing what the expression does.
std::string evalCondition(const std::string& condition, const std::string& value);

}  // namespace internal
}  // namespace util
}  // namespace zel
