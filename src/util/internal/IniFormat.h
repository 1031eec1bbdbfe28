#pragma once
// What an ini settings file means, for reading and for writing alike. The
// files under "/customer" are read by the board library and by the system
// service with iniparser, so this is iniparser's reading, byte for byte:
//
// - Lines are read as its loader reads them: at most 1022 bytes before the
//   line end (a longer line, or a zero byte before the last line, refuses
//   the whole file); trailing blanks go; a line ending in a backslash goes
//   on with the next line in place of the backslash (a continuation still
//   open at the end of the file is dropped), and a last line of one byte
//   without a line end is skipped.
// - After blanks at both ends: empty, a comment (";" or "#" first), a
//   section ("[" first and "]" last: the name up to the first "]", blanks
//   trimmed, lower case; "[]" keeps the section before, cut to one byte
//   less than the line), or "key = value"
//   split at the first "=" (key trimmed and lower case). A value in double
//   or single quotes is taken up to the next quote of its kind, blanks and
//   all; otherwise up to the first ";" or "#", trimmed, and "" or '' alone
//   read as empty. Any other line refuses the whole file.
// - Each section is an entry of its own (without a value) named by its
//   name, each key an entry "section:key"; a later entry of the same name
//   replaces an earlier one, so a key or a section present twice (in any
//   spelling of letters) reads as its last.
//
// The writer changes as little as it can: a key is set on the line that
// gives its value, a new key goes after the last key of its section, a new
// section at the end; every other byte stays. It writes only what reads
// back as written, with every other entry as it was.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zel {
namespace util {
namespace internal {

class IniFormat {
public:
    // The longest line the parser takes, without its end.
    static constexpr size_t kMaxLine = 1022;
    // The longest "section:key" the board's lookup finds.
    static constexpr size_t kMaxName = 1024;

    // Every entry of a file by name: a section's own entry has no value.
    using Entries = std::unordered_map<std::string, std::optional<std::string>>;
    // "section:key" (as given, any case) and the value to store.
    using Setting = std::pair<std::string, std::string>;

    enum class Found { Value, Missing, Refused };

    // The value `sectionKey` ("section:key", any case) has in `text`;
    // Refused, with `why`, for a file the parser refuses whole.
    static Found find(std::string_view text, std::string_view sectionKey, std::string& value, std::string* why);

    // Every entry; false, with `why`, for a file the parser refuses whole.
    static bool entries(std::string_view text, Entries& out, std::string* why);

    // `text` with each setting stored, in order, into `out`. False, with
    // `why` (naming the key, never the value), when a key is not
    // "section:key" with plain names or is longer than kMaxName, a value
    // cannot be written so that it
    // reads back, a line would be too long, the file is refused by the
    // parser, or the result would not read back as `text` with the
    // settings applied.
    static bool write(std::string_view text, const std::vector<Setting>& settings, std::string& out,
                      std::string* why);

    // Whether `value` can be stored under `sectionKey`; `why` says why not.
    static bool storable(std::string_view sectionKey, std::string_view value, std::string* why);
};

}  // namespace internal
}  // namespace util
}  // namespace zel
