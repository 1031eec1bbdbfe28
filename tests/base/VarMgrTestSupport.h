#pragma once
// A small runtime for the variable manager's tests: a device manager that
// knows the devices and the one driver a test gives it, and a driver built on
// the serial driver base whose one-variable calls are scripted.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/IDeviceManager.h"
#include "base/IDvcDriver.h"
#include "base/IRuntime.h"
#include "base/IVariable.h"
#include "dvc/UARTDriverBase.h"

namespace zel_test {

class TestDvcMgr : public zel::IDeviceManager {
public:
    zel::IDevice* addDevice(const std::string&, const std::string&) override { return nullptr; }
    zel::IDevice* getDevice(const std::string& id) override {
        auto it = devices.find(id);
        return it == devices.end() ? nullptr : it->second;
    }
    zel::IDvcDriver* getDvcdriver(const std::string&) override { return driver; }
    zel::IDevice* enableDevice(const std::string&, bool) override { return nullptr; }
    void run() override {}
    void setDevsRefreshFlag() override {}

    std::map<std::string, zel::IDevice*> devices;
    zel::IDvcDriver* driver = nullptr;
};

class TestRuntime : public zel::IRuntime {
public:
    zel::IDeviceManager* getIDvcMgr() override { return &dvc; }
    std::string getLanguage() override { return std::string(); }
    TestDvcMgr dvc;
};

// The driver interface alone, without the serial base.
class PlainDriver : public zel::IDvcDriver {
public:
    void add(zel::IDevice*) override {}
    std::string getSettings() override { return {}; }
    std::string getSetting(std::string) override { return {}; }
    std::string getDllName() override { return {}; }
    std::string getIf() override { return {}; }
    std::string getIfName() override { return {}; }
    int postData(std::shared_ptr<zel::IDvcVariable>) override { return 1; }
    int start() override { return 1; }
    int stop() override { return 1; }
    int reconnect() override { return 1; }
    void setDll(void*) override {}
    void* getDll() override { return nullptr; }
};

// A serial driver whose direct calls answer `result`; a read first runs
// `onRead` (to deliver a fresh value), a write records what it was handed.
class ScriptedDriver : public zel::UARTDriverBase {
public:
    ScriptedDriver() : zel::UARTDriverBase(nullptr, "{}") {}
    void add(zel::IDevice*) override {}
    std::string getSettings() override { return settings; }
    std::string getSetting(std::string) override { return {}; }
    std::string getDllName() override { return {}; }
    std::string getIf() override { return {}; }
    std::string getIfName() override { return {}; }
    int postData(std::shared_ptr<zel::IDvcVariable>) override { return 1; }
    int start() override { return 1; }
    int stop() override { return 1; }
    int reconnect() override { return 1; }
    void setDll(void*) override {}
    void* getDll() override { return nullptr; }

    int writeDevice(zel::IVariable* v) override {
        ++writes;
        writtenName = v->getName();
        writtenType = v->type();
        writtenText = v->toStr(0);
        return result;
    }
    int readDevice(zel::IVariable* v) override {
        ++reads;
        if (onRead) onRead(v);
        return result;
    }

    int result = 1;
    int writes = 0;
    int reads = 0;
    std::string writtenName;
    int writtenType = -1;
    std::string writtenText;
    std::function<void(zel::IVariable*)> onRead;
};

}  // namespace zel_test
