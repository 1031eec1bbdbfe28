#pragma once
// Process-wide values several subsystems share: the id counter of the
// asynchronous workers, typed setters that write a number into a numeric
// variable of any kind, the 8-byte value slots of the button operations,
// builders of key/value lists, the page cache and the two flags of the clock
// synchronisation.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "util/KVUtil.h"

namespace zel {

class IVariable;
class ZELPage;

class GlobalStatic {
public:
    // Advances the counter by one (wrapping to 0 after 4294967295) and returns
    // the new value: 1 for the first call. Safe from any thread.
    static uint32_t mRnd();

    // Writes the number `x` to integer, float and long internal variables
    // and integer and long device variables, as the variable manager's
    // typed setter of x's type would (setInt, setFloat, setLong, queued):
    // the number itself, a float rounded to the nearest integer for an
    // integer variable; a number the variable cannot hold (beyond its
    // register, negative for an unsigned one, not a number) is refused with
    // a WARN naming the variable, and nothing is written. Anything else
    // (texts, tables, device floats, the untyped variable, null) is left
    // unchanged.
    static void setValue(IVariable* v, int x);
    static void setValue(IVariable* v, float x);
    static void setValue(IVariable* v, long long x);

    // Parses `text` into the 8-byte slot in the representation of the type
    // code: 0, 10, 11, 19 a 32-bit integer; 1, 12 a double; 3, 15 a 64-bit
    // integer; 16, 17, 18 the low 16 bits of the integer (the other bytes
    // untouched). Any other code leaves the slot unchanged.
    static void setDWordsValue(char* slot, uint8_t type, const std::string& text);

    // The value's bytes at the start of the slot (2, 4 or 8 of them), and back.
    template <class T>
    static void setDWordsValue(char* slot, T& value) {
        static_assert(isSlotType<T>(), "a value slot holds 16/32/64-bit integers or a double");
        if (slot) std::memcpy(slot, &value, sizeof(T));
    }
    template <class T>
    static void getDWordsValue(char* slot, T& out) {
        static_assert(isSlotType<T>(), "a value slot holds 16/32/64-bit integers or a double");
        if (slot) std::memcpy(&out, slot, sizeof(T));
    }

    // Appends the pair.
    static void KV_Pushback(std::vector<KV_Str_Str>& list, const std::string& key, const std::string& value);
    // For every i from `from` to `to` (none when to < from) appends the row
    // {("id", text), ("name", text)}, text being i in decimal, with a leading
    // "0" for a single character when `pad` is set (number pickers: 00..59).
    static void KV_Pushback(std::vector<std::vector<KV_Str_Str>>& rows, const int& from, const int& to,
                            const bool& pad);

    // Pages kept alive between openings, by page id, and the ids of the pages
    // declared resident. User-interface thread only: not locked.
    static std::map<std::string, ZELPage*> cachedPages;
    static std::set<std::string> residentPageIds;

    // 1 while automatic clock synchronisation is on. Written by the
    // date-and-time page, read by the synchronisation tick.
    static std::atomic<uint8_t> rtc_sync_state;
    // The current synchronisation request: 1 requested, then the outcome the
    // synchronisation writes; 0 at start.
    static std::atomic<uint8_t> rtc_sync_flag;

private:
    template <class T>
    static constexpr bool isSlotType() {
        return std::is_same_v<T, short> || std::is_same_v<T, unsigned short> || std::is_same_v<T, int> ||
               std::is_same_v<T, unsigned int> || std::is_same_v<T, double> || std::is_same_v<T, long long> ||
               std::is_same_v<T, unsigned long long>;
    }

    static std::atomic<uint32_t> _mRnd;
};

}  // namespace zel
