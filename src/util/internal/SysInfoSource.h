#pragma once
// Where SysInfo's device getters take their answers. This build has no
// system service behind them: the built-in source answers "Linux" for the
// operating system and the empty text for the rest. The desktop's fake
// system service and tests install a source of their own.
#include <string>

namespace zel {
namespace util {
namespace internal {

// Each getter defaults to the built-in answer, so a source overrides only
// what it knows.
class SysInfoSource {
public:
    virtual ~SysInfoSource() = default;
    virtual std::string getHMIModel() { return ""; }
    virtual std::string getSerialNumber() { return ""; }
    virtual std::string getSysVersion() { return ""; }
    virtual std::string getSysDay() { return ""; }
    virtual std::string getOS() { return "Linux"; }
    virtual std::string getFwVersion() { return ""; }
    virtual std::string getFwDay() { return ""; }
};

// The installed source, or the built-in one; never null.
SysInfoSource& sysInfoSource();
// Installs `source` (null restores the built-in answers) and returns the one
// installed before (null for the built-in one). The caller keeps ownership
// and uninstalls before deleting it. Any thread.
SysInfoSource* installSysInfoSource(SysInfoSource* source);

}  // namespace internal
}  // namespace util
}  // namespace zel
