#pragma once
// One field device as the rest of the system sees it: its settings and
// protocol parameters, the device variables bound to its registers, its state
// and the byte orders its registers use. Device variables send their writes
// through `writeSignal`; the device hands them to its protocol driver.
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "core/ZelSignal.h"

namespace zel {

class IDvcVariable;

class IDevice {
public:
    virtual ~IDevice() = default;

    // Registers a variable with the device and assigns the device to it;
    // 0 for a null pointer, else 1.
    virtual int regVar(IDvcVariable* variable) = 0;
    // The registered variables, in register order (component, address).
    virtual std::list<IDvcVariable*> getVarList() = 0;
    virtual std::string getSettings() = 0;
    virtual int setSettings(const std::string& json) = 0;
    // One member of the settings; empty when missing.
    virtual std::string getSetting(std::string key) = 0;
    virtual std::string getId() = 0;
    virtual std::string getDllName() = 0;
    virtual std::string getIf() = 0;
    virtual std::string getIfName() = 0;
    // 2 created, 0 port opened (or tried), 1 enabled, 3 disabled. Variables
    // write only while the state is 1.
    virtual void setDevState(uint8_t state) = 0;
    virtual uint8_t getDevState() = 0;
    virtual int start() = 0;
    virtual int stop() = 0;
    virtual bool getEnableState() = 0;
    // Protocol parameters, served to the driver.
    virtual bool isQueue() = 0;
    virtual uint16_t getStationNo() = 0;
    virtual void setStationNo(int number) = 0;
    virtual bool getVerifyCode() = 0;
    virtual bool getProtocolFormat() = 0;
    virtual uint16_t getComDelay() = 0;
    virtual uint16_t getMaxReadLen() = 0;
    virtual uint16_t getMaxWriteLen() = 0;
    virtual uint16_t getMaxAddrInterval() = 0;
    virtual uint16_t getFramDelay() = 0;
    // Byte orders of the registers, read by the variables at every
    // conversion. 16-bit: 0 high byte first, 1 low byte first. 32-bit and
    // float: 0 ABCD, 1 BADC, 2 CDAB, 3 DCBA. 64-bit: 0 host order, 1 words
    // least significant first, each high byte first. Text: 0 the bytes of
    // each word exchanged, anything else text order.
    virtual uint8_t getSeqInt16() = 0;
    virtual uint8_t getSeqInt32() = 0;
    virtual uint8_t getSeqLong() = 0;
    virtual uint8_t getSeqFloat() = 0;
    virtual uint8_t getSeqAsc() = 0;
    // The bit variables that live in one register word, filed under
    // component + "_" + word number (for example "M_100"), in registration
    // order; empty for an unknown key. A delivered word reaches all of them.
    virtual std::list<IDvcVariable*> getBitVarGroup(const std::string& key) = 0;

    // Carries the write copies of the device's variables; the device connects
    // its own handler, queued to its thread.
    ZelSignal<std::shared_ptr<IDvcVariable>> writeSignal;
};

}  // namespace zel
