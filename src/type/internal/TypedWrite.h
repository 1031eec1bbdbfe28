#pragma once
// The write of a number given as an int, a float or a 64-bit integer to a
// variable of any kind, as the variable manager's typed setters make it
// (queued): one check and one rounding for every entry that writes a
// number, so that no entry reaches a register with a number the others
// refuse or round otherwise. An integer variable takes the number itself,
// a float rounded to the nearest integer (halves away from zero), and
// refuses one it cannot hold (nothing written, one WARN naming the
// variable); a float variable takes the number as the float nearest to it.
#include <cstdint>

namespace zel {

class IVariable;

namespace data {
namespace internal {

class TypedWrite {
public:
    // Whether the integer variable `v` (any other: true) holds `value`; the
    // WARN when not.
    static bool intFits(IVariable& v, long long value);
    // The writes; false when refused (or `v` is null).
    static bool ofInt(IVariable* v, int value);
    static bool ofFloat(IVariable* v, float value);
    static bool ofLong(IVariable* v, long long value);
};

}  // namespace internal
}  // namespace data
}  // namespace zel
