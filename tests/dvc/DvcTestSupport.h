/*
 * Gives device tests a runtime built on the real managers, together with access to the C hooks of
 * a test plug-in. A test places register bytes through the hooks, lets the device manager run the
 * plug-in's drivers, then reads back registers, events or the run order. This works because
 * opening an already loaded library file yields the same copy, so hooks and drivers share its
 * global state.
 */
#pragma once
// A runtime with the real variable and device managers, and the hooks of the
// test driver plug-ins (looked up in the same library file the manager loads).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/IRuntime.h"
#include "base/internal/DvcMgrBase.h"
#include "base/internal/VarMgrBase.h"

namespace zel_test {

// Owns both managers. The pointers are public so that a test can delete one early; it must then
// set it to null, which makes the delete in the destructor do nothing.
class DvcRuntime : public zel::IRuntime {
public:
    DvcRuntime() {
        dm = new zel::DvcMgrBase(this);
        vm = new zel::VarMgrBase(this);
    }
    // The devices go first: their drivers' port threads read the variables,
    // and each device removes its status variable from the registry.
    ~DvcRuntime() override {
        delete dm;
        delete vm;
    }
    zel::IVarManager* getIVarMgr() override { return vm; }
    zel::IDeviceManager* getIDvcMgr() override { return dm; }
    std::string getLanguage() override { return std::string(); }

    zel::DvcMgrBase* dm;
    zel::VarMgrBase* vm;
};

// "zt_dvc" gives ZT_PLUGIN_DIR followed by "/libzt_dvc.so".
inline std::string pluginPath(const std::string& name) { return std::string(ZT_PLUGIN_DIR) + "/lib" + name + ".so"; }

// The C hooks of one test plug-in library.
struct PluginHooks {
    explicit PluginHooks(const std::string& name) {
        // RTLD_NOW resolves the library's functions at once, so an unresolved one fails here and
        // not in the middle of a test.
        handle = dlopen(pluginPath(name).c_str(), RTLD_NOW);
        if (!handle) {
            ADD_FAILURE() << dlerror();
            return;
        }
        reset = sym<void (*)()>("zt_reset");
        setRegister = sym<void (*)(const char*, const char*, const char*, const uint8_t*, int)>("zt_set_register");
        getRegister = sym<int (*)(const char*, const char*, const char*, uint8_t*, int)>("zt_get_register");
        eventsFn = sym<int (*)(char*, int)>("zt_events");
        runOrderFn = sym<int (*)(int*, int)>("zt_run_order");
        postThread = sym<unsigned long (*)()>("zt_post_thread");
        driverCount = sym<int (*)()>("zt_driver_count");
        handleOf = sym<long long (*)(int)>("zt_handle");
        reset();
    }
    ~PluginHooks() {
        // Gives up this object's reference only; the library stays loaded while the manager still
        // holds its own.
        if (handle) dlclose(handle);
    }
    // A copy would close the same handle a second time.
    PluginHooks(const PluginHooks&) = delete;
    PluginHooks& operator=(const PluginHooks&) = delete;

    std::string events() const {
        // The call without a buffer asks for the text length; one byte is added for the
        // terminating zero.
        std::vector<char> buf(static_cast<size_t>(eventsFn(nullptr, 0)) + 1);
        eventsFn(buf.data(), static_cast<int>(buf.size()));
        return buf.data();
    }
    std::vector<int> runOrder() const {
        std::vector<int> out(256);
        const int n = runOrderFn(out.data(), static_cast<int>(out.size()));
        // Cuts the vector to the entries reported, at most the 256 it has room for.
        out.resize(static_cast<size_t>(n < 256 ? n : 256));
        return out;
    }
    std::vector<uint8_t> reg(const std::string& dev, const std::string& comp, const std::string& addr) const {
        uint8_t buf[64];
        const int n = getRegister(dev.c_str(), comp.c_str(), addr.c_str(), buf, sizeof buf);
        // A negative count becomes an empty vector, and a count above 64 is cut to the buffer's
        // size.
        return n < 0 ? std::vector<uint8_t>() : std::vector<uint8_t>(buf, buf + (n < 64 ? n : 64));
    }
    void set(const std::string& dev, const std::string& comp, const std::string& addr,
             const std::vector<uint8_t>& bytes) const {
        setRegister(dev.c_str(), comp.c_str(), addr.c_str(), bytes.data(), static_cast<int>(bytes.size()));
    }

    void* handle = nullptr;
    void (*reset)() = nullptr;
    void (*setRegister)(const char*, const char*, const char*, const uint8_t*, int) = nullptr;
    int (*getRegister)(const char*, const char*, const char*, uint8_t*, int) = nullptr;
    int (*eventsFn)(char*, int) = nullptr;
    int (*runOrderFn)(int*, int) = nullptr;
    unsigned long (*postThread)() = nullptr;
    int (*driverCount)() = nullptr;
    long long (*handleOf)(int) = nullptr;

private:
    // F must match the hook's real signature, as dlsym returns an untyped address and nothing
    // checks the cast. A missing name fails the test and yields null.
    template <class F>
    F sym(const char* name) {
        void* p = dlsym(handle, name);
        if (!p) ADD_FAILURE() << "missing hook " << name;
        return reinterpret_cast<F>(p);
    }
};

}  // namespace zel_test
