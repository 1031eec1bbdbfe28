#pragma once
// Ini files of the panel ("/customer/wifi.ini" and the like), which the
// board library and the system service read too. Paths go through the
// device-path root, so tests and the desktop build read and write under a
// folder of their own. Reader and writer follow one rule of what a file
// means, the board's parser's (util/internal/IniFormat.h): a write is done
// only when the file then reads back with the value written and every other
// key as before. A path that is a symbolic link is neither read nor written.
// Writers of one folder take turns across processes; a reader sees the old
// file or the new one.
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
    // folder or file, a link, not a regular file, larger than 1 MiB, a file
    // the board's parser refuses: a WARN for each but the missing file).
    static int readIniValue(const std::string& sectionKey, std::string& value, const std::string& file);
    // Sets the line that gives the key its value (the last one naming it),
    // or adds `key = value` after the last line of the key's section (a new
    // section goes at the end of the file); every other byte stays. A value
    // that would not read back bare goes in quotes. The file is replaced
    // atomically; a new one is readable by its owner only. 0, with one WARN
    // and the file as it was, when nothing was written: a value holding a
    // control character (or both kinds of quote where it needs quoting), a
    // line over 1022 bytes, a missing folder, a link, a file that is not a
    // regular one, is larger than 1 MiB or that the board's parser refuses,
    // another writer holding the folder too long, or a failed write.
    static int writeIniValue(const std::string& sectionKey, const std::string& value,
                             const std::string& file);
    // The file as an object; null when it cannot be read.
    static IniFile* load(const std::string& file);
    // Deletes the object; null is ignored.
    static void free(IniFile* ini);
};

}  // namespace util
}  // namespace zel
