// test-labels: threads arm
// Numbers and texts written to the device registers of every value type
// (codes 10 to 19) by every path a value takes to them: the variable
// manager's setFloat (queued and direct), setInt, setLong and setChar, a
// text area left with a text, a recipe row, and the button operations that
// write a text or step the value. All against the Modbus test server through
// the Modbus test plug-in, as a panel writes a controller. A number given to
// an integer register is the number, rounded, whatever its notation; one the
// register cannot hold reaches no register and is said once; a step stops at
// what the register holds. A float register takes no value a float cannot
// hold: not-a-number and the infinities are refused the same way.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ModbusServer.h"
#include "RecipeKit.h"
#include "WidgetKit.h"
#include "base/Constants.h"
#include "base/GlobalStatic.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/DvcMgrBase.h"
#include "base/internal/Wiring.h"
#include "core/RTThreadVarOpHelper.h"
#include "op/VarOpHelper.h"
#include "pages/CellEditor.h"
#include "support/TestSupport.h"
#include "type/DFloat.h"
#include "type/DInt.h"
#include "type/TLong.h"
#include "type/TRecipe.h"
#include "util/Debug.h"
#include "util/internal/FloatText.h"
#include "widgets/ZELArc.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELTable.h"
#include "widgets/ZELTextArea.h"

using namespace zel_test;
using zel::IVariable;
using zel::ZELTextArea;
using zel::util::internal::floatText;

namespace {

// What a write should come to.
const char* const kRefused = nullptr;            // no register changes; one WARN
const char* const kUntouched = "<untouched>";    // nothing written, nothing said
const char* const kSame = "<as the other paths>";

// One register of each type on the test server; the holding registers are
// big-endian words, a text's bytes in text order.
struct Reg {
    uint8_t code;
    const char* address;
    int words;          // the registers it takes
    const char* extra;  // more settings
    const char* sentinel[2];
};
const Reg kRegs[] = {
    {10, "100", 2, "", {"7", "8"}},  {11, "102", 2, "", {"7", "8"}},          {12, "104", 2, "", {"0.25", "0.5"}},
    {13, "110", 12, R"(,"l":"24")", {"s", "t"}}, {14, "130.0", 1, "", {"0", "1"}}, {15, "132", 4, "", {"7", "8"}},
    {16, "140", 1, "", {"7", "8"}},  {17, "141", 1, "", {"7", "8"}},          {18, "142", 1, "", {"7", "8"}},
    {19, "144", 2, "", {"7", "8"}},
};

std::vector<uint16_t> registersOf(ModbusServer& server, const Reg& r) {
    return server.get(std::stoi(r.address), r.words);
}
constexpr int kMarkerRegister = 150;

std::string nameOf(uint8_t code) { return "iw" + std::to_string(code); }

enum class Path {
    SetFloat,
    SetFloatDirect,
    SetInt,
    SetLong,
    SetChar,
    TextArea,
    Recipe,
    ButtonSet,
    ButtonStep,
    // GlobalStatic::setValue of a float, an int and a 64-bit integer, and
    // the device integer's own set(int): the same numbers as the typed
    // setters.
    SetValueFloat,
    SetValueInt,
    SetValueLong,
    DIntSet,
};

const char* pathName(Path p) {
    switch (p) {
    case Path::SetFloat: return "setFloat";
    case Path::SetFloatDirect: return "setFloat direct";
    case Path::SetInt: return "setInt";
    case Path::SetLong: return "setLong";
    case Path::SetValueFloat: return "setValue(float)";
    case Path::SetValueInt: return "setValue(int)";
    case Path::SetValueLong: return "setValue(long long)";
    case Path::DIntSet: return "DInt::set(int)";
    case Path::SetChar: return "setChar";
    case Path::TextArea: return "text area";
    case Path::Recipe: return "recipe";
    case Path::ButtonSet: return "button set";
    default: return "button step";
    }
}

// A value given in the forms it can take: a float (the setFloat paths), an
// integer (setInt where an int holds it, setLong) and a text (setChar, the
// text area, the recipe, the button's set). `field`: what the text area
// makes of the text when its own check decides otherwise.
struct Given {
    uint8_t code;
    const char* kind;
    bool hasFloat;
    float f;
    bool hasInt;
    long long i;
    const char* text;
    const char* want;
    const char* field = kSame;
    const char* typed = nullptr;  // typed into the text area instead of `text`
    int fracDigits = -1;          // the text area's fraction digits
};

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const char* const kOverflow = "99999999999999999999";

// clang-format off
const Given kGiven[] = {
    {10, "float", true, 2e9f, false, 0, nullptr, "2000000000"},
    {10, "float", true, kNan, false, 0, nullptr, kRefused},
    {10, "exponent", false, 0, false, 0, "1.5e9", "1500000000", kRefused},
    {10, "decimal", false, 0, false, 0, "-70.5", "-71"},
    {10, "integer", false, 0, true, -123456, "-123456", "-123456"},
    {10, "beyond", true, 3e9f, false, 0, "2147483648", kRefused},
    {10, "overflow", false, 0, false, 0, kOverflow, kRefused},
    {10, "nan", false, 0, false, 0, "NAN(char_seq)", kRefused},
    // Beyond 32 bits, where the low 32 bits would be 5, and a half.
    {10, "beyond", false, 0, true, 4294967301LL, nullptr, kRefused},
    {10, "beyond", false, 0, true, -4294967291LL, nullptr, kRefused},
    {10, "half", true, 2.5f, false, 0, nullptr, "3"},

    {11, "float", true, 1.5e9f, false, 0, nullptr, "1500000000"},
    {11, "float", true, kInf, false, 0, nullptr, kRefused},
    {11, "exponent", false, 0, false, 0, "4.2e9", "4200000000", kRefused},
    {11, "decimal", false, 0, false, 0, "4294967294.6", "4294967295"},
    {11, "integer", false, 0, true, 2000000000, "4000000000", "4000000000"},
    {11, "beyond", true, -1.0f, true, -1, "4294967296", kRefused},
    {11, "negative", true, -5.0f, true, -5, nullptr, kRefused},
    {11, "overflow", false, 0, false, 0, kOverflow, kRefused},

    {12, "float", true, 70.6f, false, 0, nullptr, "70.5999985"},
    {12, "exponent", false, 0, false, 0, "2e+09", "2e+09", kRefused},
    {12, "decimal", false, 0, false, 0, "70.6", "70.5999985"},
    {12, "integer", false, 0, true, 123456, "123456", "123456"},
    {12, "overflow", false, 0, false, 0, kOverflow, "1.00000002e+20", kRefused},
    // The typed number's nearest float, not the number cut to six decimals.
    {12, "small", false, 0, false, 0, "0.0000004", "4.00000005e-07"},
    {12, "small", false, 0, false, 0, "0.00000001", "9.99999994e-09"},
    {12, "seven digits", false, 0, false, 0, "0.1234567", "0.123456702"},

    {13, "float", true, 70.6f, false, 0, nullptr, "70.5999985"},
    {13, "exponent", false, 0, false, 0, "2e+09", "2e+09"},
    {13, "decimal", false, 0, false, 0, "70.6", "70.6"},
    {13, "integer", false, 0, true, 123456, "123456", "123456"},
    {13, "overflow", false, 0, false, 0, kOverflow, kOverflow},

    {14, "float", true, 0.6f, false, 0, nullptr, "1"},
    {14, "exponent", false, 0, false, 0, "1e0", "1", kRefused},
    {14, "decimal", false, 0, false, 0, "0.4", "0", kRefused},
    {14, "integer", false, 0, true, 1, "1", "1"},
    {14, "beyond", true, 2.0f, true, -1, "2", kRefused},
    {14, "overflow", false, 0, false, 0, kOverflow, kRefused},

    {15, "float", true, 1152921504606846976.0f, false, 0, nullptr, "1152921504606846976"},
    {15, "exponent", false, 0, false, 0, "9.2e18", "9200000000000000000", kRefused},
    {15, "decimal", false, 0, false, 0, "-123456789.5", "-123456790"},
    {15, "integer", false, 0, true, 9223372036854775807LL, "9223372036854775807", "9223372036854775807"},
    {15, "beyond", true, 1e19f, false, 0, "-9223372036854775809", kRefused},
    {15, "overflow", false, 0, false, 0, kOverflow, kRefused},
    // Decimal texts are read from their digits: beyond 2^53 a double would
    // not hold them, at the ends of the range it would move them across.
    {15, "decimal", false, 0, false, 0, "9007199254740993.0", "9007199254740993"},
    {15, "exponent", false, 0, false, 0, "9.007199254740993e15", "9007199254740993", kRefused},
    {15, "decimal", false, 0, false, 0, "-1134831618932865024.500", "-1134831618932865025"},
    {15, "decimal", false, 0, false, 0, "9223372036854775807.0", "9223372036854775807"},
    {15, "beyond", false, 0, false, 0, "9223372036854775807.5", kRefused},
    {15, "decimal", false, 0, false, 0, "-9223372036854775808.4", "-9223372036854775808"},
    {15, "beyond", false, 0, false, 0, "-9223372036854775808.5", kRefused},
    {15, "beyond", false, 0, false, 0, "-9223372036854775839.0", kRefused},

    {16, "float", true, -70.6f, false, 0, nullptr, "-71"},
    {16, "exponent", false, 0, false, 0, "-3.2768e4", "-32768", kRefused},
    {16, "decimal", false, 0, false, 0, "32766.5", "32767"},
    {16, "integer", false, 0, true, -2, "-2", "-2"},
    {16, "beyond", true, -1e9f, true, 32768, "32768", kRefused},
    {16, "overflow", false, 0, false, 0, kOverflow, kRefused},
    // Just below a half: rounded once, from the digits (a double reads a half).
    {16, "decimal", false, 0, false, 0, "2.4999999999999999", "2"},
    {16, "decimal", false, 0, false, 0, "32767.49999999999999", "32767"},
    // Seventeen decimals are more than a field takes.
    {16, "decimal", false, 0, false, 0, "-0.49999999999999999", "0", kRefused},
    {16, "nan", false, 0, false, 0, "nan(1)", kRefused},

    {17, "float", true, 65534.6f, false, 0, nullptr, "65535"},
    {17, "exponent", false, 0, false, 0, "6.5534e4", "65534", kRefused},
    {17, "decimal", false, 0, false, 0, "0.4", "0"},
    {17, "integer", false, 0, true, 65534, "65534", "65534"},
    {17, "beyond", true, 1e10f, true, 65536, "-1", kRefused},
    {17, "overflow", false, 0, false, 0, kOverflow, kRefused},

    {18, "float", true, 7998.6f, false, 0, nullptr, "7999"},
    {18, "exponent", false, 0, false, 0, "-7.999e3", "-7999", kRefused},
    {18, "decimal", false, 0, false, 0, "12.5", "13"},
    {18, "integer", false, 0, true, 1234, "-1234", "-1234"},
    {18, "beyond", true, -8000.0f, true, -8000, "8000", kRefused},
    {18, "overflow", false, 0, false, 0, kOverflow, kRefused},

    {19, "float", true, 1e7f, false, 0, nullptr, "10000000"},
    {19, "exponent", false, 0, false, 0, "7.9999999e7", "79999999", kRefused},
    {19, "decimal", false, 0, false, 0, "-12345678.4", "-12345678"},
    {19, "integer", false, 0, true, -79999999, "-79999999", "-79999999"},
    {19, "beyond", true, 8e7f, true, 80000000, "99999999", kRefused},
    {19, "overflow", false, 0, false, 0, kOverflow, kRefused},

    // A field with fraction digits takes every number its register holds:
    // the register's range is met by the number written, not by the number
    // scaled by the fraction digits.
    {18, "fraction digits", false, 0, false, 0, "800", "800", kSame, nullptr, 1},
    {18, "fraction digits", false, 0, false, 0, "7999", "7999", kSame, nullptr, 1},
    {16, "fraction digits", false, 0, false, 0, "-32768", "-32768", kSame, nullptr, 1},
    {17, "fraction digits", false, 0, false, 0, "65535", "65535", kSame, nullptr, 2},
    {10, "fraction digits", false, 0, false, 0, "2147483647", "2147483647", kSame, nullptr, 1},
};
// clang-format on

// A float register refuses what no float holds, as an integer register
// refuses what it cannot hold: not-a-number, the infinities, and numbers
// that would become one as a float. The text area is given the digits
// written out in a field of open limits, where the register alone decides.
const std::string kE39 = "1" + std::string(39, '0');
const std::string kMinusE39 = "-" + kE39;
const std::string kMinusFloatMax = "-340282346638528859811704183484516925440";
const std::string kE38x34 = "34" + std::string(37, '0');
const std::string kPastFloatMax = "34028236" + std::string(31, '0');
// clang-format off
const Given kFloats[] = {
    {12, "nan", true, kNan, false, 0, "nan", kRefused},
    {12, "nan", false, 0, false, 0, "nan(1)", kRefused},
    {12, "inf", true, kInf, false, 0, "inf", kRefused},
    {12, "inf", true, -kInf, false, 0, "-Infinity", kRefused},
    {12, "beyond", false, 0, false, 0, "1e39", kRefused, kSame, kE39.c_str()},
    {12, "beyond", false, 0, false, 0, "-1e39", kRefused, kSame, kMinusE39.c_str()},
    {12, "beyond", false, 0, false, 0, "3.4028236e38", kRefused, kSame, kPastFloatMax.c_str()},
    {12, "largest", true, 3.4e38f, false, 0, "3.4e38", "3.39999995e+38", kSame, kE38x34.c_str()},
    {12, "largest", true, -3.40282347e+38f, false, 0, "-3.40282347e+38", "-3.40282347e+38", kSame, kMinusFloatMax.c_str()},
};
// clang-format on

// A button step from `from` in `mode`: 7 (up to `upper`) and 8 (down to
// `lower`) on one click, the modes that repeat while held on one repeat,
// the timed ones on one tick, the per-click ones on one click.
struct Step {
    uint8_t code;
    const char* kind;
    int mode;
    const char* from;
    const char* step;
    const char* lower;
    const char* upper;
    const char* want;
};
// clang-format off
const Step kSteps[] = {
    {10, "exponent", 7, "7", "1.5e3", "", "2147483647", "1507"},
    {10, "beyond", 7, "2147483640", "100", "", "99999999999", "2147483647"},
    {10, "exponent", 8, "-2147483640", "100", "-1e10", "", "-2147483648"},
    {11, "integer", 7, "100", "1", "", "4294967295", "101"},
    {11, "integer", 7, "100", "1", "", "3000000000", "101"},
    {11, "integer", 8, "3000000000", "1", "0", "", "2999999999"},
    {11, "beyond", 7, "4294967290", "10", "", "4294967295", "4294967295"},
    {11, "beyond", 8, "5", "10", "-5", "", "0"},
    {11, "decimal", 7, "4000000000", "2.6", "", "4.2e9", "4000000003"},
    {12, "exponent", 7, "0.25", "1.5e3", "", "1e4", "1500.25"},
    {13, "integer", 7, "s", "1", "", "100", kUntouched},
    {14, "integer", 7, "0", "1", "", "1", kUntouched},
    {15, "beyond", 7, "9223372036854775800", "100", "", "9.3e18", "9223372036854775807"},
    {15, "exponent", 7, "7", "2.5e17", "", "1e18", "250000000000000007"},
    {15, "overflow", 8, "-9223372036854775800", "100", "-99999999999999999999", "", "-9223372036854775808"},
    {16, "exponent", 7, "7", "1.2e1", "", "32767", "19"},
    {17, "integer", 7, "65530", "10", "", "-1", "65535"},
    {18, "exponent", 7, "7990", "2e1", "", "9999", "7999"},
    {19, "beyond", 7, "79999990", "100", "", "99999999", "79999999"},
    {19, "exponent", 8, "-79999990", "1e2", "-99999999", "", "-79999999"},
    // A 16-bit BCD register holds negative numbers: its limits and steps are
    // read as such in every step mode.
    {18, "negative limits", 7, "5", "-1", "-100", "100", "4"},
    {18, "negative limits", 8, "5", "1", "-100", "100", "4"},
    {18, "negative limits", 8, "0", "1", "-7999", "7999", "-1"},
    {18, "negative limits", 9, "-20", "15", "-100", "-10", "-10"},
    {18, "negative limits", 10, "5", "1", "-100", "100", "4"},
    {18, "negative limits", 11, "5", "1", "-100", "100", "6"},
    {18, "negative limits", 11, "5", "-1", "-100", "100", "4"},
    {18, "negative limits", 12, "-20", "15", "-100", "-10", "-10"},
    {18, "negative limits", 13, "5", "1", "-100", "100", "4"},
    {18, "negative limits", 14, "5", "1", "-100", "100", "6"},
    {18, "negative limits", 15, "5", "1", "-100", "100", "4"},
    {18, "negative limits", 16, "5", "1", "-100", "100", "6"},
    {18, "negative limits", 17, "5", "1", "-100", "100", "4"},
    {18, "negative limits", 18, "5", "1", "-100", "100", "6"},
    {18, "negative limits", 19, "5", "1", "-100", "100", "4"},
    {18, "negative limits", 20, "5", "1", "-100", "100", "6"},
    {18, "negative limits", 21, "5", "1", "-100", "100", "4"},
    {18, "negative limits", 22, "5", "1", "-100", "100", "6"},
    {18, "negative limits", 23, "5", "1", "-100", "100", "4"},
    // Limits beyond what the register holds stop a step at its ends.
    {18, "beyond", 7, "7990", "20", "", "40000", "7999"},
    {18, "beyond", 8, "-7990", "20", "-40000", "", "-7999"},
    // The 16-bit registers take limits and steps beyond 16 bits as the
    // numbers they are, in every step mode: a step stops at the register's
    // end, a "+" step never lowers the value and a "-" step never raises it.
    {16, "beyond 16 bits", 7, "100", "1", "", "40000", "101"},
    {16, "beyond 16 bits", 7, "100", "1", "", "99999", "101"},
    {16, "beyond 16 bits", 7, "100", "1", "0", "65535", "101"},
    {16, "beyond 16 bits", 7, "100", "1", "", "100000000000000000000", "101"},
    {16, "beyond 16 bits", 7, "100", "+40000", "", "32767", "32767"},
    {16, "beyond 16 bits", 8, "100", "40000", "-40000", "", "-32768"},
    {16, "beyond 16 bits", 9, "100", "40000", "", "99999", "32767"},
    {16, "beyond 16 bits", 10, "100", "40000", "-99999", "", "-32768"},
    {16, "beyond 16 bits", 11, "100", "40000", "-1", "99999", "32767"},
    {16, "beyond 16 bits", 12, "100", "1", "", "40000", "101"},
    {16, "beyond 16 bits", 13, "100", "40000", "-40000", "", "-32768"},
    {16, "beyond 16 bits", 14, "100", "1", "0", "40000", "101"},
    {16, "beyond 16 bits", 15, "100", "1", "-40000", "40000", "99"},
    {16, "beyond 16 bits", 16, "100", "40000", "0", "99999", "32767"},
    {16, "beyond 16 bits", 17, "100", "1", "-40000", "40000", "99"},
    {16, "beyond 16 bits", 18, "100", "40000", "0", "99999", "32767"},
    {16, "beyond 16 bits", 19, "100", "1", "-40000", "40000", "99"},
    {16, "beyond 16 bits", 20, "100", "1", "0", "40000", "101"},
    {16, "beyond 16 bits", 21, "100", "1", "-40000", "40000", "99"},
    {16, "beyond 16 bits", 22, "100", "1", "0", "40000", "101"},
    {16, "beyond 16 bits", 23, "100", "1", "-40000", "40000", "99"},
    {17, "beyond 16 bits", 7, "5000", "1", "", "70000", "5001"},
    {17, "beyond 16 bits", 7, "5000", "70000", "", "65535", "65535"},
    {17, "beyond 16 bits", 8, "5000", "70000", "0", "", "0"},
    {17, "beyond 16 bits", 9, "5000", "1", "", "70000", "5001"},
    {17, "beyond 16 bits", 10, "5000", "70000", "0", "", "0"},
    {17, "beyond 16 bits", 11, "5000", "70000", "0", "99999", "65535"},
    {17, "beyond 16 bits", 12, "5000", "1", "", "70000", "5001"},
    {17, "beyond 16 bits", 13, "5000", "70000", "0", "", "0"},
    {17, "beyond 16 bits", 14, "5000", "1", "0", "70000", "5001"},
    {17, "beyond 16 bits", 15, "5000", "1", "0", "70000", "4999"},
    {17, "beyond 16 bits", 16, "5000", "1", "0", "70000", "5001"},
    {17, "beyond 16 bits", 17, "5000", "1", "0", "70000", "4999"},
    {17, "beyond 16 bits", 18, "5000", "1", "0", "70000", "5001"},
    {17, "beyond 16 bits", 19, "5000", "1", "0", "70000", "4999"},
    {17, "beyond 16 bits", 20, "5000", "1", "0", "70000", "5001"},
    {17, "beyond 16 bits", 21, "5000", "1", "0", "70000", "4999"},
    {17, "beyond 16 bits", 22, "5000", "1", "0", "70000", "5001"},
    {17, "beyond 16 bits", 23, "5000", "1", "0", "70000", "4999"},
    // Only -1 is read as the word of all ones (the register's top).
    {17, "negative limit", 8, "50", "1", "-100", "", "49"},
    // A float step stops at the float's end, as an integer step stops at
    // the register's: a limit or step beyond the float range, or infinite,
    // is no refusal at every press.
    {12, "infinite limit", 7, "0.25", "1", "", "inf", "1.25"},
    {12, "beyond the float", 7, "0.25", "1e39", "", "inf", "3.40282347e+38"},
    {12, "beyond the float", 8, "0.25", "inf", "-inf", "", "-3.40282347e+38"},
    {12, "beyond the float", 18, "0.25", "1", "1", "1e39", "3.40282347e+38"},
    {12, "beyond the float", 21, "0.25", "1", "0.25", "1e39", "3.40282347e+38"},
};
// clang-format on

struct Row {
    uint8_t code;
    std::string kind;
    Path path;
    float f = 0;
    long long i = 0;
    std::string text;
    const Step* step = nullptr;
    const char* want;
    std::string typed;  // the text area's text, when not `text`
    int fracDigits = -1;  // the text area's fraction digits
};

// The table: every given value on every path that can carry it, then the
// steps. setInt only where an int holds the number; setFloat direct writes
// no other kind than a float register, which the test plug-in does not
// write at once.
std::vector<Row> table(const std::vector<Given>& given, const std::vector<Step>& steps) {
    std::vector<Row> rows;
    for (Path p : {Path::SetFloat, Path::SetFloatDirect, Path::SetInt, Path::SetLong, Path::SetChar, Path::TextArea,
                   Path::Recipe, Path::ButtonSet, Path::SetValueFloat, Path::SetValueInt, Path::SetValueLong,
                   Path::DIntSet}) {
        for (const Given& g : given) {
            Row r{g.code, g.kind, p, g.f, g.i, g.text ? g.text : "", nullptr, g.want, {}};
            // setValue leaves a float or text register as it is.
            const bool untouchedBySetValue = g.code == 12 || g.code == 13;
            switch (p) {
            case Path::SetFloat:
                if (!g.hasFloat) continue;
                break;
            case Path::SetValueFloat:
                if (!g.hasFloat) continue;
                if (untouchedBySetValue) r.want = kUntouched;
                break;
            case Path::SetValueInt:
            case Path::DIntSet:
                if (!g.hasInt || g.i != static_cast<int>(g.i)) continue;
                if (p == Path::DIntSet && (g.code == 12 || g.code == 13 || g.code == 15)) continue;
                if (untouchedBySetValue) r.want = kUntouched;
                break;
            case Path::SetValueLong:
                if (!g.hasInt) continue;
                if (untouchedBySetValue) r.want = kUntouched;
                break;
            case Path::SetFloatDirect:
                // A float the float register refuses is refused before the
                // driver is asked.
                if (!g.hasFloat || (g.code == 12 && g.want != kRefused) || g.code == 13) continue;
                r.want = kRefused;
                break;
            case Path::SetInt:
                if (!g.hasInt || g.i != static_cast<int>(g.i)) continue;
                break;
            case Path::SetLong:
                if (!g.hasInt) continue;
                break;
            case Path::TextArea:
                if (!g.text) continue;
                if (g.field != kSame) r.want = g.field;
                if (g.typed) r.typed = g.typed;
                r.fracDigits = g.fracDigits;
                break;
            default:
                if (!g.text) continue;
                break;
            }
            rows.push_back(r);
        }
    }
    for (const Step& s : steps) rows.push_back(Row{s.code, s.kind, Path::ButtonStep, 0, 0, "", &s, s.want, {}});
    return rows;
}

// One step of a button operation, made here and now: the operations that
// tick are taken off the ticker and given their press, tick or click by
// the test.
void stepOnce(IVariable* v, const Step& s) {
    const auto mode = static_cast<uint8_t>(s.mode);
    auto& ticker = zel::op::_RTThread_VarOpHelper::VarOpHelperThreadInstance();
    if (mode == 7 || mode == 8) {
        zel::op::VarOpHelper3 op(7, v);
        op.set(7, v, mode, "", "", s.step, s.lower, s.upper);
        op.sendEvent(7, nullptr);
    } else if (mode == 9 || mode == 10 || (mode >= 18 && mode <= 21)) {
        zel::op::VarOpHelper4 op(7, v, 100);
        ticker.remove(&op);
        op.set(7, v, mode, "", "", s.step, s.lower, s.upper, 100);
        op.sendEvent(1, nullptr);
        op.sendTick(1000);  // the first tick of a press only takes its time
        op.sendTick(1100);
    } else {
        zel::op::VarOpHelper5 op(7, v, 100);
        // Its first set puts it on the ticker: in a per-click mode, which no
        // tick steps, until it is off again.
        op.set(7, v, 16, "", "", s.step, s.lower, s.upper, 100);
        ticker.remove(&op);
        op.set(7, v, mode, "", "", s.step, s.lower, s.upper, 100);
        if (mode <= 15)
            op.sendTick(1000);
        else
            op.sendEvent(7, nullptr);
    }
}

// The paths that give the integer of a row.
bool integerGiven(Path p) {
    return p == Path::SetInt || p == Path::SetLong || p == Path::SetValueInt || p == Path::SetValueLong ||
           p == Path::DIntSet;
}

// The value a row gives, as a trace shows it.
std::string givenText(const Row& r) {
    switch (r.path) {
    case Path::SetFloat:
    case Path::SetValueFloat:
    case Path::SetFloatDirect: return floatText(r.f);
    case Path::SetInt:
    case Path::SetValueInt:
    case Path::SetValueLong:
    case Path::DIntSet:
    case Path::SetLong: return std::to_string(r.i);
    case Path::ButtonStep:
        return std::string("from ") + r.step->from + " step " + r.step->step + " in " + r.step->lower + ".." +
               r.step->upper + " mode " + std::to_string(r.step->mode);
    case Path::TextArea: return r.typed.empty() ? r.text : r.typed;
    default: return r.text;
    }
}

// What a setInt or setLong of the integer gives: the integer itself.
std::string intWant(const Row& r) {
    if (r.want == kRefused || r.want == kUntouched) return std::string();
    if (r.code == 12) return floatText(static_cast<float>(r.i));
    return std::to_string(r.i);
}

// The plant: the test server, one device on it and a variable per register,
// made once for the executable (its device manager runs once).
struct Plant {
    ModbusServer server;
    zel::DvcMgrBase* dm = nullptr;
    std::vector<IVariable*> vars;  // in kRegs order
    IVariable* marker = nullptr;
    int marks = 0;
};

Plant& plant() {
    static Plant* p = [] {
        auto* made = new Plant();
        EXPECT_TRUE(made->server.start());
        made->dm = dynamic_cast<zel::DvcMgrBase*>(kitRuntime()->getIDvcMgr());
        if (!made->dm) {
            ADD_FAILURE() << "the kit's runtime has no device manager";
            return made;
        }
        made->dm->setPluginDir(ZT_PLUGIN_DIR);
        made->dm->addDevice("iw", R"({"issim":"true","dll":"zt_modbus","if":"ETHNET","addr":"127.0.0.1","port":")" +
                                      std::to_string(made->server.port()) +
                                      R"(","StationNo":"1","period":"10","seqInt16":"0","seqInt32":"0",)"
                                      R"("seqFloat":"0","seqLong":"0","seqAsc":"1"})");
        for (const Reg& r : kRegs) {
            made->vars.push_back(kitVars()->add(
                nameOf(r.code), r.code,
                std::string(R"({"dvc":"iw","c":"4","a":")") + r.address + "\"" + r.extra + "}"));
            if (!made->vars.back()) ADD_FAILURE() << "no variable of type " << int(r.code);
        }
        made->marker = kitVars()->add("iwmark", 17, R"({"dvc":"iw","c":"4","a":")" +
                                                        std::to_string(kMarkerRegister) + "\"}");
        made->dm->run();
        made->dm->enableDevice("iw", true);
        return made;
    }();
    return *p;
}

size_t indexOf(uint8_t code) {
    for (size_t k = 0; k < sizeof(kRegs) / sizeof(kRegs[0]); ++k)
        if (kRegs[k].code == code) return k;
    return 0;
}

// The value a variable shows: a float register as its round-trip text, a
// text register without its padding.
std::string shown(IVariable* v) {
    if (v->type() == 12) return floatText(static_cast<zel::data::DFloat*>(v)->get());
    std::string t = v->toStr(0);
    if (v->type() == 13) t = t.substr(0, t.find('\0'));
    return t;
}

size_t warnings(const std::string& log) {
    size_t n = 0;
    for (size_t at = log.find("WARN:"); at != std::string::npos; at = log.find("WARN:", at + 1)) ++n;
    return n;
}

class IntegerWrites : public WidgetTest {
protected:
    void TearDown() override {
        zel::util::DEBUG::set(0, false);
        WidgetTest::TearDown();
    }
    void press(ZELTextArea& ta) {
        lv_area_t a;
        lv_obj_get_coords(ta.getObj(), &a);
        pointer().click(static_cast<lv_coord_t>((a.x1 + a.x2) / 2), static_cast<lv_coord_t>((a.y1 + a.y2) / 2));
    }
    void writeEveryRow(const std::vector<Given>& given, const std::vector<Step>& steps, bool openFloatField);
};

// Every given value on every path that can carry it, then the steps. With
// `openFloatField` the float register's text area has no limits of its own
// and room for every digit of a float.
void IntegerWrites::writeEveryRow(const std::vector<Given>& given, const std::vector<Step>& steps,
                                  bool openFloatField) {
    Plant& pl = plant();
    ASSERT_EQ(pl.vars.size(), sizeof(kRegs) / sizeof(kRegs[0]));
    ASSERT_NE(pl.marker, nullptr);
    zel::util::DEBUG::set(2, true);  // lines name their level
    ASSERT_TRUE(runUntil([&] { return pl.server.connections() == 1; }, std::chrono::seconds(10)));

    // A text field per register, and a recipe per register whose rows are
    // the texts given to it. The fields stand on a page that does not
    // scroll, which the keyboard leaves as it is: they stay where they are
    // pressed.
    std::unique_ptr<zel::ZELPage> page(new zel::ZELPage(kitRuntime(), nullptr, "iwpage", ""));
    lv_obj_set_size(page->getObj(), 800, 480);
    lv_obj_clear_flag(page->getObj(), LV_OBJ_FLAG_SCROLLABLE);
    std::vector<std::unique_ptr<ZELTextArea>> fields;
    std::vector<std::unique_ptr<KitRecipe>> recipes;
    std::vector<std::vector<std::string>> recipeTexts(pl.vars.size());
    for (const Given& g : given)
        if (g.text) recipeTexts[indexOf(g.code)].push_back(g.text);
    for (size_t k = 0; k < pl.vars.size(); ++k) {
        fields.emplace_back(new ZELTextArea(kitRuntime(), page.get(), "ta" + std::to_string(k)));
        fields.back()->setMainArg(10, static_cast<int>(10 + 40 * k), 300, 36, false, true, 0, 255, -1, -1, -1,
                                  false);
        fields.back()->bindData(pl.vars[k]);
        fields.back()->setImeMode(2);
        // A field without limits stops at +-1e10 and 10 digits: the 64-bit
        // register's field is given room beyond its range, which then decides.
        if (kRegs[k].code == 15) {
            fields.back()->setLimit(-1e19, 1e19);
            fields.back()->setIntLen(20);
        }
        if (kRegs[k].code == 12 && openFloatField) {
            fields.back()->setLimit(-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity());
            fields.back()->setIntLen(40);
        }
        std::vector<std::vector<std::string>> rows;
        for (const std::string& t : recipeTexts[k]) rows.push_back({"r" + std::to_string(rows.size()), t});
        recipes.emplace_back(new KitRecipe("iwr" + std::to_string(kRegs[k].code), {{"V", nameOf(kRegs[k].code), -1}},
                                           rows));
        ASSERT_NE(recipes.back()->get(), nullptr);
    }

    const std::vector<Row> rows = table(given, steps);
    // Rows go in batches of distinct registers: each register is set to a
    // sentinel the row's result differs from, the writes are made, and a
    // marker written after them shows when every earlier write has gone out.
    size_t begin = 0;
    while (begin < rows.size()) {
        size_t end = begin;
        std::vector<bool> used(pl.vars.size(), false);
        while (end < rows.size() && !used[indexOf(rows[end].code)]) used[indexOf(rows[end++].code)] = true;

        std::vector<std::string> sentinel(rows.size());
        std::vector<std::vector<uint16_t>> before(rows.size());
        for (size_t n = begin; n < end; ++n) {
            const Row& r = rows[n];
            const Reg& reg = kRegs[indexOf(r.code)];
            const std::string want = integerGiven(r.path) ? intWant(r)
                                     : r.want && r.want != kUntouched ? std::string(r.want)
                                                                      : std::string();
            sentinel[n] = r.step ? r.step->from : want == reg.sentinel[0] ? reg.sentinel[1] : reg.sentinel[0];
            pl.vars[indexOf(r.code)]->set(sentinel[n]);
        }
        for (size_t n = begin; n < end; ++n) {
            IVariable* v = pl.vars[indexOf(rows[n].code)];
            ASSERT_TRUE(runUntil([&] { return shown(v) == sentinel[n]; })) << v->getName() << " " << shown(v);
        }
        pump();

        for (size_t n = begin; n < end; ++n) {
            const Row& r = rows[n];
            const size_t k = indexOf(r.code);
            IVariable* v = pl.vars[k];
            const std::string name = v->getName();
            SCOPED_TRACE(std::to_string(r.code) + " " + r.kind + " by " + pathName(r.path) + " '" + givenText(r) + "'");
            before[n] = registersOf(pl.server, kRegs[k]);
            StdoutCapture out;
            int answer = -1;
            switch (r.path) {
            case Path::SetFloat: answer = kitVars()->setFloat(name, r.f, false); break;
            case Path::SetFloatDirect: answer = kitVars()->setFloat(name, r.f, true); break;
            case Path::SetInt: answer = kitVars()->setInt(name, static_cast<int>(r.i), false); break;
            case Path::SetLong: answer = kitVars()->setLong(name, r.i, false); break;
            case Path::SetValueFloat: zel::GlobalStatic::setValue(v, r.f); break;
            case Path::SetValueInt: zel::GlobalStatic::setValue(v, static_cast<int>(r.i)); break;
            case Path::SetValueLong: zel::GlobalStatic::setValue(v, r.i); break;
            case Path::DIntSet: answer = static_cast<zel::data::DInt*>(v)->set(static_cast<int>(r.i)) ? 1 : 0; break;
            case Path::SetChar: answer = kitVars()->setChar(name, r.text, false); break;
            case Path::TextArea: {
                ZELTextArea& ta = *fields[k];
                ta.setFracLen(static_cast<int8_t>(r.fracDigits));
                press(ta);
                ta.setText(r.typed.empty() ? r.text : r.typed);
                ASSERT_TRUE(zel::lvkit::ime_tap(pointer(), LV_SYMBOL_OK));
                ta.setFracLen(-1);
                break;
            }
            case Path::Recipe: {
                zel::data::TRecipe* recipe = recipes[k]->get();
                int row = 0;
                while (recipeTexts[k][static_cast<size_t>(row)] != r.text) ++row;
                recipe->setSelectedIndex(row, nullptr);
                std::vector<std::string> refused;
                answer = recipe->confirm(refused) ? 1 : 0;
                break;
            }
            case Path::ButtonSet: {
                zel::op::VarOpHelper3 op(7, v);
                op.set(7, v, 6, "", r.text, "", "", "");
                op.sendEvent(7, nullptr);
                break;
            }
            case Path::ButtonStep:
                stepOnce(v, *r.step);
                break;
            }
            const std::string log = out.take();
            const bool refused = r.want == kRefused;
            if (answer >= 0) {
                EXPECT_EQ(answer, refused ? 0 : 1);
            }
            EXPECT_EQ(warnings(log), refused ? 1u : 0u) << log;
            if (refused && r.path != Path::TextArea) {
                EXPECT_NE(log.find("[" + name + "]"), std::string::npos) << log;
            }
        }

        // Every write made so far has gone out once the marker has.
        const int mark = ++pl.marks;
        static_cast<zel::data::DInt*>(pl.marker)->set(mark);
        ASSERT_TRUE(runUntil([&] { return pl.server.get(kMarkerRegister, 1)[0] == mark; }));
        for (size_t n = begin; n < end; ++n) {
            const Row& r = rows[n];
            IVariable* v = pl.vars[indexOf(r.code)];
            SCOPED_TRACE(std::to_string(r.code) + " " + r.kind + " by " + pathName(r.path) + " '" + givenText(r) + "'");
            if (r.want == kRefused || r.want == kUntouched) {
                EXPECT_EQ(registersOf(pl.server, kRegs[indexOf(r.code)]), before[n]);
                EXPECT_EQ(shown(v), sentinel[n]);
                continue;
            }
            const std::string want = integerGiven(r.path) ? intWant(r) : r.want;
            EXPECT_TRUE(runUntil([&] { return shown(v) == want; })) << shown(v) << ", not " << want;
        }
        begin = end;
    }
    fields.clear();
    page.reset();
    pump();
}

TEST_F(IntegerWrites, EveryPathWritesTheNumberOrNothing) {
    writeEveryRow(std::vector<Given>(std::begin(kGiven), std::end(kGiven)),
                  std::vector<Step>(std::begin(kSteps), std::end(kSteps)), false);
}

TEST_F(IntegerWrites, AFloatRegisterRefusesWhatNoFloatHolds) {
    writeEveryRow(std::vector<Given>(std::begin(kFloats), std::end(kFloats)), {}, true);
}

// Lower limits and steps written as -1 in its forms, on the unsigned 16-bit
// register: each is the number it reads as (a lower limit below 0 is the
// register's 0), never the word of all ones that only an upper limit
// written "-1" stands for. No "-" press raises the value or jumps to a
// limit (a negative step there counts as none), and a "+" press with a
// negative step lowers the value by it, in every mode that falls or rises.
std::vector<Step> minusOneSteps() {
    static const char* const kForms[] = {"-1", "-1.0", "-1e0", "-1.4", "-0.5", "-0.6"};
    std::vector<Step> steps;
    for (const char* f : kForms) {
        for (int mode : {8, 10, 13, 15, 17, 19, 21, 23}) {
            steps.push_back({17, "lower limit", mode, "100", "1", f, "200", "99"});
            // The register stays as it is (compared on the server: a read of
            // the value could come before a write).
            steps.push_back({17, "step", mode, "100", f, "0", "200", kUntouched});
        }
        for (int mode : {7, 9, 12, 14, 16, 18, 20, 22}) steps.push_back({17, "step", mode, "100", f, "0", "200", "99"});
        // At the register's 0: a "-" press stays there; the ping-pong
        // turns there, a step above it.
        steps.push_back({17, "lower limit", 8, "0", "1", f, "200", kUntouched});
        steps.push_back({17, "lower limit", 17, "0", "1", f, "200", "1"});
    }
    return steps;
}

TEST_F(IntegerWrites, LimitsAndStepsOfMinusOneOnAnUnsignedRegister) { writeEveryRow({}, minusOneSteps(), false); }

// A recipe feeding several registers goes to the controller whole or not at
// all: a field its register cannot hold keeps every other field of the row
// from being written, and is named.
TEST_F(IntegerWrites, ARecipeWithARefusedFieldWritesNoRegister) {
    Plant& pl = plant();
    ASSERT_EQ(pl.vars.size(), sizeof(kRegs) / sizeof(kRegs[0]));
    ASSERT_TRUE(runUntil([&] { return pl.server.connections() == 1; }, std::chrono::seconds(10)));
    KitRecipe recipe("iwwhole", {{"A", nameOf(16), -1}, {"B", nameOf(17), -1}, {"C", nameOf(10), -1}},
                     {{"fits", "5", "6", "9"}, {"one out", "-5", "70000", "-9"}, {"two out", "40000", "-1", "3"}});
    ASSERT_NE(recipe.get(), nullptr);
    const std::vector<uint8_t> codes{16, 17, 10};
    const struct {
        int row;
        bool applied;
        std::vector<std::string> refused;
    } cases[] = {
        {0, true, {}},
        {1, false, {"B"}},
        {2, false, {"A", "B"}},
    };
    // The registers as the first row left them.
    std::vector<std::vector<uint16_t>> applied;
    for (const auto& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row));
        recipe.get()->setSelectedIndex(c.row, nullptr);
        std::vector<std::string> refused{"stale"};
        EXPECT_EQ(recipe.get()->confirm(refused), c.applied);
        EXPECT_EQ(refused, c.refused);
        // Every write made so far has gone out once the marker has.
        const int mark = ++pl.marks;
        static_cast<zel::data::DInt*>(pl.marker)->set(mark);
        ASSERT_TRUE(runUntil([&] { return pl.server.get(kMarkerRegister, 1)[0] == mark; }));
        for (size_t i = 0; i < codes.size(); ++i) {
            const Reg& reg = kRegs[indexOf(codes[i])];
            if (c.applied) {
                const std::string want = recipe.get()->getValue(c.row, std::string(1, static_cast<char>('A' + i)));
                IVariable* v = pl.vars[indexOf(codes[i])];
                EXPECT_TRUE(runUntil([&] { return shown(v) == want; })) << shown(v) << ", not " << want;
                applied.push_back(registersOf(pl.server, reg));
            } else {
                ASSERT_EQ(applied.size(), codes.size());
                EXPECT_EQ(registersOf(pl.server, reg), applied[i]) << "register of type " << int(codes[i]);
            }
        }
    }
    pump();
}

// The language the boxes and the cell editor speak, set for a test and
// back to the default after it.
class Speaking {
public:
    explicit Speaking(const char* language) : var_(zel::base::internal::Wiring::varManager()->get(
                                                   zel::constant::SysVar::Language)) {
        if (var_) var_->set(std::string(language));
    }
    ~Speaking() {
        if (var_) var_->set(std::string("zh_CN"));
    }

private:
    IVariable* var_;
};

// The text of the one box shown since the last reset, "" for none.
std::string oneBox(RecPageManager& pages) {
    if (pages.boxes.size() != 1) {
        ADD_FAILURE() << pages.boxes.size() << " boxes";
        return "";
    }
    return pages.boxes.front()->text;
}

// A number column takes plain decimal numbers only, and an integer column
// no fraction. "0x1A" is 26 to a reading of the whole text, within a
// column's limits of 10 to 95, and 0 to the register's reader, which takes
// its leading number; "85.5" would show as typed and be written 86. The
// cell editor and an import refuse them, saying why (the column's type for
// a fraction), the import keeps the recipe's rows, and nothing of them
// reaches the register. What the recipe holds still goes out.
TEST_F(IntegerWrites, ANumberColumnRefusesATextItsRegisterWouldWriteOtherwise) {
    Plant& pl = plant();
    ASSERT_EQ(pl.vars.size(), sizeof(kRegs) / sizeof(kRegs[0]));
    ASSERT_TRUE(runUntil([&] { return pl.server.connections() == 1; }, std::chrono::seconds(10)));
    BuiltinDefaultFont font;
    Speaking english("en_US");
    KitRecipe recipe("iwhex", {{"S", nameOf(16), -1}}, {{"r0", "50"}});
    ASSERT_NE(recipe.get(), nullptr);
    auto table = std::make_unique<zel::ZELTable>(kitRuntime(), nullptr, "iwhex_table");
    table->setMainArg(0, 0, 400, 300, "LID,No,40;LNAME,Name,120;S,Set-point,80", 5, true, 4);
    ASSERT_EQ(table->rcpBind("iwhex"), 1);
    table->setCellLimits("S", 10, 95);
    IVariable* v = pl.vars[indexOf(16)];
    v->set(std::string("7"));
    ASSERT_TRUE(runUntil([&] { return shown(v) == "7"; })) << shown(v);

    const struct {
        const char* text;
        const char* editor;  // what the editor says
        const char* box;     // the import's box
    } cases[] = {
        {"0x1A", "The value is not a number", "Import failed\nLine 2, column Set-point: not a number"},
        {"0x5F", "The value is not a number", "Import failed\nLine 2, column Set-point: not a number"},
        {"0x1p4", "The value is not a number", "Import failed\nLine 2, column Set-point: not a number"},
        {"85.5", "An integer column takes no fraction",
         "Import failed\nLine 2, column Set-point: a fraction in an integer column"},
        {"96", "The value is out of range", "Import failed\nLine 2, column Set-point: outside the limits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        table->editRCPCell(0, 2);
        CellEditor* editor = CellEditor::cellEdtor;
        ASSERT_NE(editor, nullptr);
        editor->textArea()->setText(c.text);
        ASSERT_TRUE(zel::lvkit::ime_tap(pointer(), LV_SYMBOL_OK));
        pump();
        EXPECT_EQ(recipe.get()->getValue(0, "S"), "50") << "typed in the cell's editor";
        EXPECT_EQ(zel::util::DEBUG::getLastErrorString(), c.editor);
        editor->close();
        pump();

        pages().reset();
        writeFile("./data/iwhex.csv", std::string("No,Name,S\n0,r0,") + c.text + "\n");
        EXPECT_FALSE(table->rcpImport("iwhex.csv"));
        EXPECT_EQ(recipe.get()->size(), 1);
        EXPECT_EQ(recipe.get()->getValue(0, "S"), "50") << "imported";
        EXPECT_EQ(oneBox(pages()), c.box);
    }
    // Every write made so far has gone out once the marker has.
    const int mark = ++pl.marks;
    static_cast<zel::data::DInt*>(pl.marker)->set(mark);
    ASSERT_TRUE(runUntil([&] { return pl.server.get(kMarkerRegister, 1)[0] == mark; }));
    EXPECT_EQ(shown(v), "7");

    recipe.get()->setSelectedIndex(0, nullptr);
    EXPECT_TRUE(recipe.get()->confirm());
    EXPECT_TRUE(runUntil([&] { return shown(v) == "50"; })) << shown(v);
    table.reset();
    pump();
}

// A file that is not the recipe's whole: no record after the header, no
// header (its first line a recipe, which would be lost and every record
// after it moved up a place), or one recipe number twice. The import
// changes no row, and its box names the line, and the column where there
// is one.
TEST_F(IntegerWrites, AnImportThatIsNotTheRecipesWholeChangesNoRow) {
    // The recipe's columns are the plant's variables.
    Plant& pl = plant();
    ASSERT_EQ(pl.vars.size(), sizeof(kRegs) / sizeof(kRegs[0]));
    BuiltinDefaultFont font;
    Speaking english("en_US");
    KitRecipe recipe("iwfile", {{"S", nameOf(16), -1}, {"V", nameOf(17), -1}},
                     {{"Fill", "50", "1"}, {"Drain", "20", "0"}});
    ASSERT_NE(recipe.get(), nullptr);
    auto table = std::make_unique<zel::ZELTable>(kitRuntime(), nullptr, "iwfile_table");
    table->setMainArg(0, 0, 400, 300, "LID,No,40;LNAME,Name,120;S,Set-point,80;V,Valve,80", 5, true, 4);
    ASSERT_EQ(table->rcpBind("iwfile"), 1);
    const std::string before = "1|Fill|50|1\n2|Drain|20|0\n";
    const auto rows = [&] {
        std::string out;
        for (int r = 0; r < recipe.get()->size(); ++r) {
            const std::vector<std::string> row = recipe.get()->getRow(r);
            for (size_t c = 0; c < row.size(); ++c) out += (c ? "|" : "") + row[c];
            out += "\n";
        }
        return out;
    };
    ASSERT_EQ(rows(), before);
    const struct {
        const char* what;
        const char* file;
        const char* box;
    } cases[] = {
        {"the header only", "序号,配方名,iw16,iw17\n", "Import failed\nLine 2: no recipe"},
        {"the header and empty lines", "No,Name,S,V\n\n\r\n", "Import failed\nLine 2: no recipe"},
        {"no header", "0,Drain,20,0\n1,Fill,50,1\n", "Import failed\nLine 1: no header"},
        {"a header of other columns", "序号,配方名,iw16\n0,Drain,20\n", "Import failed\nLine 1: no header"},
        {"one recipe number twice", "序号,配方名,iw16,iw17\n0,Drain,20,0\n1,Fill,50,1\n0,Rinse,30,1\n",
         "Import failed\nLine 4, column No: recipe number 0 twice"},
        {"a short line", "序号,配方名,iw16,iw17\n0,Drain,20,0\n1,Fill,50\n", "Import failed\nLine 3: wrong number of fields"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pages().reset();
        writeFile("./data/iwfile.csv", c.file);
        EXPECT_FALSE(table->rcpImport("iwfile.csv"));
        EXPECT_EQ(rows(), before);
        EXPECT_EQ(oneBox(pages()), c.box);
    }
    // The file as exported goes in whole; so does one naming the columns
    // by their titles here.
    for (const char* file :
         {"序号,配方名,iw16,iw17\n0,Drain,20,0\n1,Fill,50,1\n", "No,Name,Set-point,Valve\n0,Drain,20,0\n1,Fill,50,1\n"}) {
        pages().reset();
        writeFile("./data/iwfile.csv", file);
        EXPECT_TRUE(table->rcpImport("iwfile.csv")) << file;
        EXPECT_EQ(rows(), "0|Drain|20|0\n1|Fill|50|1\n") << file;
        EXPECT_EQ(oneBox(pages()), "_L(\"导入成功\")");
    }
    table.reset();
    pump();
}

// Every write made so far has gone out once the marker has.
void flush(Plant& pl) {
    const int mark = ++pl.marks;
    static_cast<zel::data::DInt*>(pl.marker)->set(mark);
    ASSERT_TRUE(runUntil([&] { return pl.server.get(kMarkerRegister, 1)[0] == mark; }));
}

// The values an arc wrote, in order: its value at each value-changed
// handler call, which follows each write.
struct ArcWrites : zel::ZelObject {
    void h28(uint16_t, zel::LvEvent) { values.push_back(arc->getValue()); }
    zel::ZELArc* arc = nullptr;
    std::vector<long long> values;
};

// An arc on a 32-bit register whose range lies beyond the graphics layer's
// 16 bits shows the register's number, and, dragged to an end, writes that
// end; the register then holds the last number written that it holds (on
// the unsigned register none of the negative ones). A value-changed event
// that moves nothing writes nothing.
TEST_F(IntegerWrites, AnArcWritesTheNumbersItIsDraggedTo) {
    Plant& pl = plant();
    ASSERT_EQ(pl.vars.size(), sizeof(kRegs) / sizeof(kRegs[0]));
    ASSERT_TRUE(runUntil([&] { return pl.server.connections() == 1; }, std::chrono::seconds(10)));
    zel::util::DEBUG::set(2, true);
    const struct {
        long long min, max;
    } ranges[] = {{0, 40000}, {0, 65535}, {-50000, 50000}};
    for (uint8_t code : {10, 11}) {
        IVariable* v = pl.vars[indexOf(code)];
        long long low = 0, high = 0;
        zel::data::DInt::writeRange(code, low, high);
        for (const auto& r : ranges) {
            // To each end, and an event without a move.
            for (int to : {45, 135, -1}) {
                SCOPED_TRACE(std::to_string(code) + " range " + std::to_string(r.min) + ".." + std::to_string(r.max) +
                             (to < 0 ? " event" : " to " + std::to_string(to)));
                v->set(std::string("30000"));
                ASSERT_TRUE(runUntil([&] { return shown(v) == "30000"; })) << shown(v);
                auto arc = std::make_unique<zel::ZELArc>(kitRuntime(), nullptr, "iwarc");
                arc->setMainArg(100, 100, 200, 200, 0, static_cast<int>(r.min), static_cast<int>(r.max), 135, 45);
                arc->setKnobStyle(true, 5, 0x2080FF, 0x2080FF, 0, 0xFFFFFF, 1, 20, "");
                arc->bindData(v);
                arc->refresh();
                EXPECT_EQ(arc->getValue(), 30000) << "the register's number";
                ArcWrites writes;
                writes.arc = arc.get();
                arc->onEventHandler(28, &writes, static_cast<zel::LvEventHandler>(&ArcWrites::h28));
                const std::vector<uint16_t> before = registersOf(pl.server, kRegs[indexOf(code)]);
                StdoutCapture out;
                if (to < 0)
                    lv_event_send(arc->getObj(), LV_EVENT_VALUE_CHANGED, nullptr);
                else
                    zel::lvkit::dragArcTo(pointer(), arc->getObj(), to);
                pump();
                flush(pl);
                const std::string log = out.take();
                if (to < 0) {
                    EXPECT_TRUE(writes.values.empty());
                    EXPECT_EQ(registersOf(pl.server, kRegs[indexOf(code)]), before);
                    EXPECT_EQ(shown(v), "30000");
                } else {
                    const long long end = to == 45 ? r.max : r.min;
                    ASSERT_FALSE(writes.values.empty());
                    EXPECT_EQ(writes.values.back(), end);
                    std::string want = "30000";
                    size_t refused = 0;
                    for (long long w : writes.values) {
                        if (w >= low && w <= high)
                            want = std::to_string(w);
                        else
                            ++refused;
                    }
                    EXPECT_TRUE(runUntil([&] { return shown(v) == want; })) << shown(v) << ", not " << want;
                    EXPECT_EQ(warnings(log), refused) << log;
                }
                arc.reset();
                pump();
            }
        }
    }
}

// A float register's limits are met as the floats it holds: a limit of 0.1,
// 0.7 or 99.9, and one that follows a float variable, takes its own value
// typed into a field, edited into a recipe column or imported into one; the
// next number beyond is refused, and the field's refusal names the number
// as typed.
TEST_F(IntegerWrites, AFloatLimitTakesItsOwnValue) {
    Plant& pl = plant();
    ASSERT_EQ(pl.vars.size(), sizeof(kRegs) / sizeof(kRegs[0]));
    ASSERT_TRUE(runUntil([&] { return pl.server.connections() == 1; }, std::chrono::seconds(10)));
    BuiltinDefaultFont font;
    zel::util::DEBUG::set(1, true);  // the field's own refusals are level 1
    IVariable* v = pl.vars[indexOf(12)];
    // A float variable holding 99.9 as a float holds it: 99.9000015.
    ASSERT_NE(kitVars()->add("iwfloatlimit", 1, "{}"), nullptr);
    kitVars()->setFloat("iwfloatlimit", 99.9f, false);
    const double kFollowed = -2;  // the up limit follows the float variable
    const struct {
        double low, up;
        const char* typed;
        const char* want;  // kRefused: nothing written
    } cases[] = {
        // 0.100000001 is another text for the float 0.1 is.
        {0, 0.1, "0.1", "0.100000001"},
        {0, 0.1, "0.100000001", "0.100000001"},
        {0, 0.1, "0.11", kRefused},
        {0.7, 50, "0.7", "0.699999988"},
        {0.7, 50, "0.69", kRefused},
        {0, 99.9, "99.9", "99.9000015"},
        {0, 99.9, "99.91", kRefused},
        {0, kFollowed, "99.9", "99.9000015"},
        {0, kFollowed, "99.95", kRefused},
    };
    std::unique_ptr<zel::ZELPage> page(new zel::ZELPage(kitRuntime(), nullptr, "iwfloatpage", ""));
    lv_obj_set_size(page->getObj(), 800, 480);
    lv_obj_clear_flag(page->getObj(), LV_OBJ_FLAG_SCROLLABLE);
    KitRecipe recipe("iwfloat", {{"F", nameOf(12), -1}}, {{"r0", "5"}});
    ASSERT_NE(recipe.get(), nullptr);
    auto table = std::make_unique<zel::ZELTable>(kitRuntime(), nullptr, "iwfloat_table");
    table->setMainArg(0, 240, 400, 200, "LID,No,40;LNAME,Name,120;F,F,80", 5, true, 4);
    ASSERT_EQ(table->rcpBind("iwfloat"), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + ".." + (c.up == kFollowed ? "the float variable" : std::to_string(c.up)) +
                     " '" + c.typed + "'");
        v->set(std::string("5"));
        ASSERT_TRUE(runUntil([&] { return shown(v) == "5"; })) << shown(v);
        // In a field.
        ZELTextArea field(kitRuntime(), page.get(), "iwfloatfield");
        field.setMainArg(10, 10, 300, 36, false, true, 0, 255, -1, static_cast<float>(c.low), 0, false);
        field.setLimit(c.low, c.up);
        if (c.up == kFollowed) field.setVariableLimit("", "iwfloatlimit");
        field.bindData(v);
        field.setImeMode(2);
        pump();
        press(field);
        field.setText(c.typed);
        StdoutCapture out;
        ASSERT_TRUE(zel::lvkit::ime_tap(pointer(), LV_SYMBOL_OK));
        pump();
        flush(pl);
        const std::string log = out.take();
        if (c.want == kRefused) {
            EXPECT_EQ(shown(v), "5");
            EXPECT_NE(log.find(std::string("input value ") + c.typed + " "), std::string::npos) << log;
        } else {
            EXPECT_TRUE(runUntil([&] { return shown(v) == c.want; })) << shown(v) << ", not " << c.want;
        }
        // In a recipe column, edited and imported (a column's limits are
        // numbers; the followed variable's is 99.9).
        const double up = c.up == kFollowed ? 99.9 : c.up;
        table->setCellLimits("F", c.low, up);
        recipe.get()->setValue(0, 2, std::string("5"));
        table->editRCPCell(0, 2);
        CellEditor* editor = CellEditor::cellEdtor;
        ASSERT_NE(editor, nullptr);
        editor->textArea()->setText(c.typed);
        ASSERT_TRUE(zel::lvkit::ime_tap(pointer(), LV_SYMBOL_OK));
        pump();
        EXPECT_EQ(recipe.get()->getValue(0, "F"), c.want == kRefused ? "5" : c.typed) << "edited";
        editor->close();
        pump();
        recipe.get()->setValue(0, 2, std::string("5"));
        writeFile("./data/iwfloat.csv", std::string("序号,配方名,iw12\n0,r0,") + c.typed + "\n");
        EXPECT_EQ(table->rcpImport("iwfloat.csv"), c.want != kRefused);
        EXPECT_EQ(recipe.get()->getValue(0, "F"), c.want == kRefused ? "5" : c.typed) << "imported";
    }
    table.reset();
    page.reset();
    pump();
}

// A 64-bit limit beyond 2^53, where a double holds every second integer
// only, is met exactly: a limit of 2^53 takes 2^53 and refuses 2^53 + 1, in
// a field on the 64-bit register and in a recipe column on it and on an
// internal 64-bit variable; a field's limit that follows a 64-bit variable
// holding 2^53 + 3 (which a double would make 2^53 + 4) takes that number
// and refuses the next.
TEST_F(IntegerWrites, ASixtyFourBitLimitIsMetExactly) {
    Plant& pl = plant();
    ASSERT_EQ(pl.vars.size(), sizeof(kRegs) / sizeof(kRegs[0]));
    ASSERT_TRUE(runUntil([&] { return pl.server.connections() == 1; }, std::chrono::seconds(10)));
    BuiltinDefaultFont font;
    zel::util::DEBUG::set(1, true);
    IVariable* v = pl.vars[indexOf(15)];
    ASSERT_NE(kitVars()->add("iwlonglimit", 3, "{}"), nullptr);
    kitVars()->setLong("iwlonglimit", 9007199254740995LL, false);
    ASSERT_NE(kitVars()->add("iwtlong", 3, "{}"), nullptr);
    const double k2p53 = 9007199254740992.0;
    const struct {
        bool followed;  // the up limit follows iwlonglimit; else 2^53
        const char* typed;
        bool taken;
    } cases[] = {
        {false, "9007199254740992", true},
        {false, "9007199254740993", false},
        {true, "9007199254740995", true},
        {true, "9007199254740996", false},
    };
    std::unique_ptr<zel::ZELPage> page(new zel::ZELPage(kitRuntime(), nullptr, "iwlongpage", ""));
    lv_obj_set_size(page->getObj(), 800, 480);
    lv_obj_clear_flag(page->getObj(), LV_OBJ_FLAG_SCROLLABLE);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.followed ? "followed" : "2^53") + " '" + c.typed + "'");
        v->set(std::string("5"));
        ASSERT_TRUE(runUntil([&] { return shown(v) == "5"; })) << shown(v);
        ZELTextArea field(kitRuntime(), page.get(), "iwlongfield");
        field.setMainArg(10, 10, 300, 36, false, true, 0, 255, 0, 0, 0, false);
        field.setIntLen(20);
        field.setLimit(0, k2p53);
        if (c.followed) field.setVariableLimit("", "iwlonglimit");
        field.bindData(v);
        field.setImeMode(2);
        pump();
        press(field);
        field.setText(c.typed);
        ASSERT_TRUE(zel::lvkit::ime_tap(pointer(), LV_SYMBOL_OK));
        pump();
        flush(pl);
        if (c.taken)
            EXPECT_TRUE(runUntil([&] { return shown(v) == c.typed; })) << shown(v);
        else
            EXPECT_EQ(shown(v), "5");
    }
    // Recipe columns limited to 0 .. 2^53, on the register and on an
    // internal 64-bit variable.
    KitRecipe recipe("iwlong", {{"D", nameOf(15), -1}, {"T", "iwtlong", -1}}, {{"r0", "5", "5"}});
    ASSERT_NE(recipe.get(), nullptr);
    auto table = std::make_unique<zel::ZELTable>(kitRuntime(), nullptr, "iwlong_table");
    table->setMainArg(0, 240, 400, 200, "LID,No,40;LNAME,Name,120;D,D,80;T,T,80", 5, true, 4);
    ASSERT_EQ(table->rcpBind("iwlong"), 1);
    for (const char* column : {"D", "T"}) {
        table->setCellLimits(column, 0, k2p53);
        const int col = std::string(column) == "D" ? 2 : 3;
        for (const auto& c : {std::make_pair("9007199254740992", true), std::make_pair("9007199254740993", false)}) {
            SCOPED_TRACE(std::string(column) + " '" + c.first + "'");
            recipe.get()->setValue(0, col, std::string("5"));
            table->editRCPCell(0, col);
            CellEditor* editor = CellEditor::cellEdtor;
            ASSERT_NE(editor, nullptr);
            editor->textArea()->setIntLen(20);
            editor->textArea()->setText(c.first);
            ASSERT_TRUE(zel::lvkit::ime_tap(pointer(), LV_SYMBOL_OK));
            pump();
            EXPECT_EQ(recipe.get()->getValue(0, column), c.second ? c.first : "5") << "edited";
            editor->close();
            pump();
            recipe.get()->setValue(0, col, std::string("5"));
            writeFile("./data/iwlong.csv", std::string("序号,配方名,iw15,iwtlong\n0,r0,") +
                                               (col == 2 ? c.first : "5") + "," + (col == 3 ? c.first : "5") + "\n");
            EXPECT_EQ(table->rcpImport("iwlong.csv"), c.second);
            EXPECT_EQ(recipe.get()->getValue(0, column), c.second ? c.first : "5") << "imported";
        }
    }
    table.reset();
    page.reset();
    pump();
}

}  // namespace
