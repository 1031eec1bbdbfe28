#pragma once
// System information and removable disks (ini files: util/IniFileUtil.h). The device getters ask
// the installed system-information source (the panel's system service);
// without one they answer "Linux" for the operating system and empty texts.
// Removable disks are the folders under "/vendor/": USB disks named
// "udisk_" + letters/digits, SD cards "sd" + an optional letter + an
// optional digit.
#include <string>
#include <vector>

#include "util/IniFileUtil.h"

namespace zel {
namespace util {

class SysInfo {
public:
    // The USB disk hot-plug flag, false at start.
    static void setHotPlugin(bool on);
    static bool getHotPlugin();

    // The empty text when the device has no such value.
    static std::string getOS();
    static std::string getHMIModel();
    static std::string getSysVersion();
    static std::string getFwDay();
    static std::string getSerialNumber();
    static std::string getFwVersion();
    static std::string getSysDay();
    static std::vector<std::string> getPrinters();
    static std::vector<std::string> getInputDevs();
    static std::vector<std::string> getSerialComs();
    static std::vector<std::string> getEths();
    static std::vector<std::string> getWLan();
    static std::vector<std::string> getFGs();
    static int getProcessByName(const std::string& name);
    static void killProcessByName(const std::string& name);

    // The disks' folder paths in directory order; empty when "/vendor/"
    // cannot be read.
    static std::vector<std::string> getUdisks();
    static std::vector<std::string> getSDCards();
    // The USB disks on which a probe folder can be created and removed again.
    static std::vector<std::string> getUdisksHot();
};

}  // namespace util
}  // namespace zel
