/*
 * Owns the project's devices, the drivers that serve them and the plug-in libraries the drivers'
 * code comes from. Devices are collected first; run() then walks them in order, lets a device join
 * a matching driver or opens its library and calls the factory there, and starts the drivers once
 * the walk is over. A library stays open as long as a driver made from it exists, which is why
 * failed factories release their handle and the destructor closes libraries last. A device whose
 * driver can't be made stays in the list without one, and the walk goes on.
 */
#include "base/internal/DvcMgrBase.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <utility>

#include "base/DvcBase.h"
#include "base/IDvcDriver.h"
#include "base/IDvcVariable.h"
#include "base/internal/Wiring.h"
#include "util/internal/LogText.h"
#include "dvc/UARTDriverBase.h"
#include "util/Debug.h"
#include "util/LibNames.h"
#include "util/StringUtil.h"
#include "util/Util.h"

namespace zel {

using util::StringUtil;
using util::Util;

namespace {

using DriverFactory = IDvcDriver* (*)(IDeviceManager*, std::string);

// The loader's messages go to standard output whatever the log threshold:
// a project that lacks a driver must see it.
void say(const std::string& text) {
    // Names in it come from project settings: one line whatever they hold.
    const std::string line = util::internal::escapeControls(text);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // Flushed at once, as standard output may be buffered when it is a pipe or a file.
    std::fflush(stdout);
}

// The folder is fixed; the name must not reach outside it.
bool plainLibraryName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name) {
        // What a C symbol can carry: the name is part of lib<name>_loadDriver.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string currentDir() {
    char buf[4096];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

std::string executableDir() {
    char buf[4096];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

IDeviceManager* makeDeviceManager(IRuntime* runtime) { return new DvcMgrBase(runtime); }

// The runtime builds its device manager through the wiring unit; from the
// moment the library is loaded that is this one.
const bool kFactoryInstalled =
    (base::internal::Wiring::installDeviceManagerFactory(&makeDeviceManager), true);

}  // namespace

DvcMgrBase::DvcMgrBase(IRuntime* runtime) : runtime_(runtime) { (void)kFactoryInstalled; }

DvcMgrBase::~DvcMgrBase() {
    // No pass may run a driver while drivers are being deleted, and a port
    // thread's creator may be deleted before the drivers that joined it.
    for (IDvcDriver* d : drivers_) {
        // Drivers of other kinds fail the cast and are skipped. This loop ends before the first
        // delete, so that every such driver has left its port thread by then.
        if (auto* uart = dynamic_cast<UARTDriverBase*>(d)) uart->leavePortThread();
    }
    for (IDvcDriver* d : drivers_) delete d;
    drivers_.clear();
    // The variables registered with the devices stay in the variable
    // manager, which outlives this one: they must not name a freed device.
    for (DvcBase* dev : devices_)
        for (IDvcVariable* v : dev->getVarList()) v->detachFrom(dev);
    for (DvcBase* dev : devices_) delete dev;
    devices_.clear();
    // Last: the drivers' code lives in these libraries.
    for (const Library& lib : libraries_) ::dlclose(lib.handle);
    libraries_.clear();
}

void DvcMgrBase::setPluginDir(const std::string& dir) {
    std::lock_guard<std::mutex> lk(dirMtx_);
    pluginDir_ = dir;
}

std::string DvcMgrBase::pluginDir() const {
    std::lock_guard<std::mutex> lk(dirMtx_);
    return pluginDir_;
}

// ---------------------------------------------------------------- devices

IDevice* DvcMgrBase::addDevice(const std::string& id, const std::string& settings) {
    // The value must be exactly "true", while "Protocol" below is compared in lower case, so "DLL"
    // and "Dll" are refused too. These refusals are silent; only a duplicate id is logged.
    if (settings.empty() || Util::getValFromJsonc(settings, "issim") != "true") return nullptr;
    if (StringUtil::toLowerCase(Util::getValFromJsonc(settings, "Protocol")) == "dll") return nullptr;
    if (getDevice(id)) {
        ZLOG(2, "duplicate device name [%s]", id.c_str());
        return nullptr;
    }
    auto* dev = new DvcBase(runtime_, id, settings);
    devices_.push_back(dev);
    return dev;
}

IDevice* DvcMgrBase::getDevice(const std::string& id) {
    for (DvcBase* dev : devices_) {
        if (dev->getId() == id) return dev;
    }
    return nullptr;
}

IDvcDriver* DvcMgrBase::getDvcdriver(const std::string& ifName) {
    for (IDvcDriver* d : drivers_) {
        if (d->getIfName() == ifName) return d;
    }
    return nullptr;
}

IDevice* DvcMgrBase::enableDevice(const std::string& id, bool on) {
    IDevice* dev = getDevice(id);
    if (!dev) {
        ZLOG(2, "Device [%s] not found. Cannot enable.", id.c_str());
        return nullptr;
    }
    if (on) {
        dev->start();
        dev->setDevState(1);
    } else {
        dev->stop();
        dev->setDevState(3);
    }
    setDevsRefreshFlag();
    return dev;
}

void DvcMgrBase::setDevsRefreshFlag() {
    std::lock_guard<std::mutex> lk(mtx_);
    for (DvcBase* dev : devices_) dev->refreshFlag.store(true);
}

// ---------------------------------------------------------------- plug-ins

std::string DvcMgrBase::findPluginFile(const std::string& dll) const {
    const std::string file = util::libnames::driverPluginFile(dll);
    std::vector<std::string> dirs;
    const std::string own = pluginDir();
    if (!own.empty()) dirs.push_back(own);
    dirs.push_back(currentDir() + "/plugins");
    const std::string exe = executableDir();
    if (!exe.empty()) dirs.push_back(exe);
    for (const std::string& dir : dirs) {
        const std::string path = dir + "/" + file;
        // Tests only that the file exists. The first hit is final: if it then fails to load, later
        // folders are not tried.
        if (::access(path.c_str(), F_OK) == 0) return path;
    }
    // Nowhere: the loader's own message for the first place says so.
    return dirs.front() + "/" + file;
}

void* DvcMgrBase::library(const std::string& dll) {
    if (!plainLibraryName(dll)) {
        say("dlopen fail.driver library name [" + dll + "] is not a plain name ([A-Za-z0-9_]+)");
        return nullptr;
    }
    // One handle per name, however many drivers come from it, so one dlclose per entry is enough.
    // Failures are not stored, so the next device with that name tries again.
    for (const Library& lib : libraries_) {
        if (lib.name == dll) return lib.handle;
    }
    const std::string path = findPluginFile(dll);
    // RTLD_NOW resolves the library's functions here, so a missing one is reported as a load
    // failure instead of ending the process at its first call.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW);
    if (!handle) {
        const char* err = ::dlerror();
        say(std::string("dlopen fail.") + (err ? err : path.c_str()));
        return nullptr;
    }
    libraries_.push_back(Library{dll, handle});
    return handle;
}

// Called when a factory gave no driver. The handle may have come from the list and still carry an
// earlier driver's code, so it is closed only if no driver holds it.
void DvcMgrBase::releaseIfUnused(void* handle) {
    for (IDvcDriver* d : drivers_) {
        if (d->getDll() == handle) return;
    }
    for (auto it = libraries_.begin(); it != libraries_.end(); ++it) {
        if (it->handle == handle) {
            libraries_.erase(it);
            ::dlclose(handle);
            // The erase has made the iterator invalid, so the loop must not go on.
            return;
        }
    }
}

void DvcMgrBase::run() {
    if (ran_) {
        ZLOG(2, "%s", "device manager: run() called again, ignored");
        return;
    }
    // Set before binding starts: factories receive this manager, and a call to run() from inside
    // one returns at once.
    ran_ = true;
    for (DvcBase* dev : devices_) {
        const std::string dll = dev->getDllName();
        IDvcDriver* sameLib = nullptr;
        for (IDvcDriver* d : drivers_) {
            if (d->getDllName() == dll) {
                sameLib = d;
                break;
            }
        }
        // Two devices with equal library, interface and "Protocol" get one driver, and the second
        // is only added to it. Two "ETHNET" devices get a driver each, both from the same library
        // handle.
        if (sameLib && sameLib->getIf() == dev->getIf() && sameLib->getIfName() == dev->getIfName() &&
            sameLib->getSetting("Protocol") == dev->getSetting("Protocol") && dev->getIf() != "ETHNET") {
            sameLib->add(dev);
            dev->setInstantiation(sameLib);
            continue;
        }

        void* handle = library(dll);
        if (!handle) continue;
        const std::string symbol = util::libnames::driverFactorySymbol(dll);
        ::dlerror();
        // The pending loader error was cleared just before, so a message read after a null result
        // belongs to this lookup.
        void* sym = ::dlsym(handle, symbol.c_str());
        if (!sym) {
            const char* err = ::dlerror();
            say(std::string("dlsym error:") + (err ? err : "null symbol") + " - " + symbol);
            releaseIfUnused(handle);
            continue;
        }
        IDvcDriver* driver = nullptr;
        // An exception from plug-in code costs only this device its driver; the null pointer takes
        // it to the release below.
        try {
            driver = reinterpret_cast<DriverFactory>(sym)(this, dev->getSettings());
        } catch (const std::exception& e) {
            say("driver factory " + symbol + " failed: " + e.what());
        } catch (...) {
            say("driver factory " + symbol + " failed");
        }
        if (!driver) {
            say("driver factory " + symbol + " returned no driver; device [" + dev->getId() + "] has no driver");
            releaseIfUnused(handle);
            continue;
        }
        // A driver enters the list only when it has its device and its handle, since
        // releaseIfUnused() compares that handle for every listed driver.
        driver->add(dev);
        driver->setDll(handle);
        dev->setInstantiation(driver);
        drivers_.push_back(driver);
    }
    // Started only now, so a shared driver has all its devices before it runs.
    for (IDvcDriver* d : drivers_) d->start();
}

}  // namespace zel
