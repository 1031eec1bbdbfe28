#pragma once
// Ini files of the panel ("/customer/wifi.ini" and the like). Paths go through
// the device-path root, so tests and the desktop build read and write under a
// folder of their own. Reading uses the same parser as the board library, so
// both sides see the same values; writing keeps every line it does not change.
#include <string>

namespace zel {
namespace util {

class IniFile {
public:
    explicit IniFile(const std::string& file);
    // Key "section:key". 1 with the value when present; otherwise 0 and
    // `value` set to `defaultValue`.
    int readString(const std::string& key, std::string& value, const std::string& defaultValue);
    // 1 when stored (see iniFileUtil::writeIniValue), 0 otherwise.
    int writeString(const std::string& key, const std::string& value);

private:
    std::string file_;
};

class iniFileUtil {
public:
    // Keys are "section:key", matched without regard to case. 1 with the
    // value when the key exists; 0 and `value` unchanged otherwise (missing
    // folder or file, not a regular file, larger than 1 MiB).
    static int readIniValue(const std::string& sectionKey, std::string& value, const std::string& file);
    // Replaces the key's first line in its section, or appends `key = value`
    // at the end of the section (a missing section at the end of the file);
    // every other byte stays. The file is replaced atomically; a new one is
    // readable by its owner only. 0 when nothing was written: a value holding
    // a control character or a double quote, a missing folder, a file larger
    // than 1 MiB or a failed write.
    static int writeIniValue(const std::string& sectionKey, const std::string& value,
                             const std::string& file);
    // The file as an object; null when it cannot be read.
    static IniFile* load(const std::string& file);
    // Deletes the object; null is ignored.
    static void free(IniFile* ini);
};

}  // namespace util
}  // namespace zel
