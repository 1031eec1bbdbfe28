#pragma once
// The device: one field controller the HMI talks to. It keeps the settings
// JSON and the protocol parameters read from it, the device variables bound
// to its registers (sorted for the driver, bit variables grouped by word),
// its state (mirrored in the TInt "<id>.STATUS") and the protocol driver
// bound to it. Device variables emit their write copies on `writeSignal`;
// the device's handler runs queued on the thread that constructed the device
// and hands each copy to the driver.
//
// Created by the device manager. The driver's port thread reads the
// parameters, the state and the lists while the user-interface thread may
// change them: the scalar fields are atomics, the settings text and the
// lists have their own locks.
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/IDevice.h"
#include "core/ZelObject.h"

namespace zel {

class IDvcDriver;
class IRuntime;
class IVarManager;

class DvcBase : public ZelObject, public IDevice {
public:
    // Reads the protocol parameters from `settings`, connects its write
    // handler (queued to the constructing thread) and registers the status
    // variable "<id>.STATUS" holding 2.
    DvcBase(IRuntime* runtime, const std::string& id, const std::string& settings);
    // Disconnects the write handler (its queued writes are dropped) and
    // removes the status variable. The device variables are not deleted:
    // the variable manager owns them.
    ~DvcBase() override;

    std::string getSettings() override;
    // Stores the text, resets every protocol parameter to its default and
    // takes each value that matches its pattern. Always 1.
    int setSettings(const std::string& json) override;
    std::string getSetting(std::string key) override;
    std::string getId() override;
    std::string getDllName() override;
    std::string getIf() override;
    // "portName", or "addr" when that is empty.
    std::string getIfName() override;
    // Stores the state and sets the status variable to its decimal text.
    void setDevState(uint8_t state) override;
    uint8_t getDevState() override;
    int start() override;
    int stop() override;
    bool getEnableState() override;
    // Assigns the device to the variable and lists it; bit variables (type
    // 14) are filed under "<component>_<word>". 0 for null, else 1.
    int regVar(IDvcVariable* variable) override;
    // A copy sorted by component (descending), then address (ascending).
    std::list<IDvcVariable*> getVarList() override;
    std::list<IDvcVariable*> getBitVarGroup(const std::string& key) override;
    bool isQueue() override;
    uint16_t getStationNo() override;
    // Stores 0..256; other values are ignored.
    void setStationNo(int number) override;
    bool getVerifyCode() override;
    bool getProtocolFormat() override;
    uint16_t getComDelay() override;
    uint16_t getMaxReadLen() override;
    uint16_t getMaxWriteLen() override;
    uint16_t getMaxAddrInterval() override;
    uint16_t getFramDelay() override;
    uint8_t getSeqInt16() override;
    uint8_t getSeqInt32() override;
    uint8_t getSeqLong() override;
    uint8_t getSeqFloat() override;
    uint8_t getSeqAsc() override;

    // Hands a write copy to the bound driver's postData; dropped while no
    // driver is bound.
    void writeDataHandler(std::shared_ptr<IDvcVariable> variable);
    // Binds the driver (not owned) and returns it.
    IDvcDriver* setInstantiation(IDvcDriver*& driver);
    IDvcDriver* getDriver() const { return driver_.load(); }

    // The variables whose attribute code is neither 2 nor 3, in registration
    // order.
    std::list<IDvcVariable*> getAttiVarList();

    // Raised by the device manager after a page opens; the driver reads and
    // clears it.
    std::atomic<bool> refreshFlag{false};

private:
    IVarManager* vars() const;
    std::string statusName() const { return id_ + ".STATUS"; }

    mutable std::mutex listMtx_;  // varList_, attiVarList_, bitVarGroups_
    std::map<std::string, std::list<IDvcVariable*>> bitVarGroups_;
    std::list<IDvcVariable*> attiVarList_;
    std::list<IDvcVariable*> varList_;

    std::atomic<IDvcDriver*> driver_{nullptr};
    const std::string id_;
    std::atomic<bool> enabled_{true};
    IRuntime* const runtime_;
    mutable std::mutex settingsMtx_;
    std::string settings_;
    std::atomic<uint8_t> devState_{2};
    bool ownsStatus_ = false;  // the status variable is the one this device registered

    std::atomic<bool> isQueue_{false};
    std::atomic<uint16_t> stationNo_{0};
    std::atomic<bool> verifyCode_{false};
    std::atomic<bool> protocolFormat_{false};
    std::atomic<uint16_t> comDelay_{1200};
    std::atomic<uint16_t> maxReadLen_{120};
    std::atomic<uint16_t> maxWriteLen_{120};
    std::atomic<uint16_t> maxAddrInterval_{5};
    std::atomic<uint16_t> framDelay_{4};
    std::atomic<uint8_t> seqInt16_{1};
    std::atomic<uint8_t> seqInt32_{2};
    std::atomic<uint8_t> seqLong_{2};
    std::atomic<uint8_t> seqFloat_{2};
    std::atomic<uint8_t> seqAsc_{2};
};

}  // namespace zel
