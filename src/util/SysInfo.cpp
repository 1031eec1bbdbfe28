/*
 * Answers questions about the device and finds removable disks. Device texts are forwarded to a
 * replaceable source held in an atomic pointer, with a built-in one standing in while none is
 * installed. Disks are found afresh on each call by matching entry names in the vendor folder, and
 * the hot-plug variant narrows the USB list to disks that pass a create-and-remove probe. The
 * printer, port, network and process queries are fixed stubs.
 */
#include "util/SysInfo.h"

#include <dirent.h>

#include <atomic>

#include "util/DateUtil.h"
#include "util/FileUtil.h"
#include "util/StringUtil.h"
#include "util/internal/DevicePath.h"
#include "util/internal/SysInfoSource.h"

namespace zel {
namespace util {

namespace {

std::atomic<bool> g_isHotPlugin{false};
// Constant-initialised: usable before any dynamic initialiser runs.
std::atomic<internal::SysInfoSource*> g_sysInfoSource{nullptr};

constexpr const char* kUdiskPattern = "^udisk_[A-Za-z0-9]+$";
// Matches "sd", "sda", "sd1" and "sda1", but not "sdab" or "sda12".
constexpr const char* kSdPattern = "^sd[a-z]?[0-9]?$";

std::vector<std::string> disksMatching(const char* pattern) {
    std::vector<std::string> found;
    const std::string dir = internal::devicePath("/vendor/");
    DIR* d = opendir(dir.c_str());
    if (!d) return found;
    while (struct dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // Only the name is tested, not the entry's type; "." and ".." fit neither pattern.
        if (StringUtil::match(pattern, name)) found.push_back(dir + name);
    }
    closedir(d);
    return found;
}

}  // namespace

namespace internal {

SysInfoSource& sysInfoSource() {
    // Acquire pairs with the exchange in installSysInfoSource, so a thread that sees a new pointer
    // also sees the object behind it fully built.
    SysInfoSource* s = g_sysInfoSource.load(std::memory_order_acquire);
    if (s) return *s;
    // Never freed: threads may ask while the process exits.
    static SysInfoSource* const builtIn = new SysInfoSource();
    return *builtIn;
}

SysInfoSource* installSysInfoSource(SysInfoSource* source) {
    // Hands back the previous source, or null if there was none, and deletes nothing. Installing
    // null returns callers to the built-in source.
    return g_sysInfoSource.exchange(source, std::memory_order_acq_rel);
}

}  // namespace internal

void SysInfo::setHotPlugin(bool on) { g_isHotPlugin.store(on); }
bool SysInfo::getHotPlugin() { return g_isHotPlugin.load(); }

std::string SysInfo::getOS() { return internal::sysInfoSource().getOS(); }
std::string SysInfo::getHMIModel() { return internal::sysInfoSource().getHMIModel(); }
std::string SysInfo::getSysVersion() { return internal::sysInfoSource().getSysVersion(); }
std::string SysInfo::getFwDay() { return internal::sysInfoSource().getFwDay(); }
std::string SysInfo::getSerialNumber() { return internal::sysInfoSource().getSerialNumber(); }
std::string SysInfo::getFwVersion() { return internal::sysInfoSource().getFwVersion(); }
std::string SysInfo::getSysDay() { return internal::sysInfoSource().getSysDay(); }
std::vector<std::string> SysInfo::getPrinters() { return {}; }
std::vector<std::string> SysInfo::getInputDevs() { return {}; }
std::vector<std::string> SysInfo::getSerialComs() { return {}; }
std::vector<std::string> SysInfo::getEths() { return {}; }
std::vector<std::string> SysInfo::getWLan() { return {}; }
std::vector<std::string> SysInfo::getFGs() { return {}; }
int SysInfo::getProcessByName(const std::string&) { return 0; }
void SysInfo::killProcessByName(const std::string&) {}

std::vector<std::string> SysInfo::getUdisks() { return disksMatching(kUdiskPattern); }

std::vector<std::string> SysInfo::getSDCards() { return disksMatching(kSdPattern); }

std::vector<std::string> SysInfo::getUdisksHot() {
    std::vector<std::string> writable;
    for (const std::string& disk : getUdisks()) {
        const std::string probe = disk + "/" + std::to_string(DateUtil::getMsTimeStamp2());
        // Removal is tried only after creation succeeded; a disk failing either step is left out.
        if (FileUtil::createPath(probe) && FileUtil::removePath(probe)) writable.push_back(disk);
    }
    return writable;
}

}  // namespace util
}  // namespace zel
