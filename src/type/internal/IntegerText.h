#pragma once
// The one reading of a text (or of a number, through its round-trip text)
// meant for an integer variable: internal (0 TInt, 3 TLong) or device
// (10, 11, 14 to 19 DInt, 15 DLong). A decimal integer is taken exactly; a
// whole text in decimal or exponent notation ("70.6", "2e+09") is the
// number it writes, rounded once to the nearest integer (halves away from
// zero) from its decimal digits, never its leading digits and never through
// a double. What the variable cannot hold is refused.
#include <cstdint>
#include <string>

namespace zel {

class IVariable;

namespace data {
namespace internal {

class IntegerText {
public:
    enum class Kind {
        None,       // no digits where a number begins
        Integer,    // a decimal integer, trailing text ignored
        Number,     // a whole text in decimal or exponent notation, rounded
        NotFinite,  // "nan", "nan(chars)", "inf", "infinity" (any case, signed)
        TooLarge,   // beyond 64 bits
    };
    struct Reading {
        Kind kind = Kind::None;
        // Integer and Number: the value; TooLarge: the nearest 64-bit end;
        // otherwise 0.
        long long value = 0;
    };
    static Reading read(const std::string& text);
    // A number as an integer: rounded (halves away from zero), or NotFinite,
    // or TooLarge beyond 64 bits.
    static Reading ofNumber(double number);
    // The type codes of the integer variables: 0, 3, 10, 11, 14 to 19.
    static bool isIntegerCode(uint8_t code);

    // The numbers an integer variable of type `code` holds, as it shows
    // them: 0..1 (14), -32768..32767 (16), 0..65535 (17), -7999..7999 (18,
    // 16-bit BCD with its sign bit), -79999999..79999999 (19),
    // 0..4294967295 (11), the 64-bit range (3, 15), the 32-bit range for
    // the others.
    static void range(uint8_t code, long long& low, long long& high);

    enum class Take {
        Value,    // `out` holds the value
        None,     // no number in the text; `out` is 0
        Refused,  // one WARN named the variable, the value and the range
    };
    // What `text` asks `v` (an integer variable of type `code`) to hold. A
    // TInt keeps the low 32 bits of a decimal integer beyond them, as its
    // parser always has.
    static Take forVariable(const IVariable& v, uint8_t code, const std::string& text, long long& out);
    // The same for a number given as one: Value or Refused.
    static Take forNumber(const IVariable& v, uint8_t code, float number, long long& out);
    // Whether `value` lies in the range of `code`; when not, the WARN
    // naming `v`, `shown` and the range.
    static bool fits(const IVariable& v, uint8_t code, long long value, const std::string& shown);
    // A text as a refusal's log line shows it: trimmed, a long one by its
    // start.
    static std::string shown(const std::string& text);
};

}  // namespace internal
}  // namespace data
}  // namespace zel
