/*
 * Variables handed to regVar are pointed at this device and join one flat list; bit variables also
 * join a group that getBitVarGroup later finds by the same key. The state and the five byte orders
 * are atomics, so a test may change them while another thread reads them through the getters. The
 * list and the groups have no lock, so register variables before other threads look them up.
 * WriteSink stands apart from the device: it stores arriving copies under a mutex and hands out
 * snapshots.
 */
#pragma once
// A device for tests of device variables: settable state and byte orders, a
// variable list with the bit groups a real device keeps, and a receiver that
// records the write copies the variables send through the write signal.
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/IDevice.h"
#include "base/IDvcVariable.h"
#include "core/ZelObject.h"
#include "util/StringUtil.h"

namespace zel_test {

class FakeDevice : public zel::IDevice {
public:
    explicit FakeDevice(uint8_t state = 1) : state(state) {}

    // Registers the variable, assigns the device to it and files bit
    // variables under component + "_" + word number.
    int regVar(zel::IDvcVariable* v) override {
        // A null variable is refused with 0 and leaves the list and the groups as they were.
        if (!v) return 0;
        v->assignTo(this);
        vars.push_back(v);
        // Type 14 is the bit type here. Component "D" with an address that safeStoi reads as 12
        // goes under "D_12", so bits of one word share a group.
        if (v->type() == 14) {
            groups[zel::util::StringUtil::snprintf("%s_%d", v->getComponent().c_str(),
                                                   zel::util::StringUtil::safeStoi(v->getAddress()))]
                .push_back(v);
        }
        return 1;
    }
    std::list<zel::IDvcVariable*> getVarList() override { return vars; }
    std::list<zel::IDvcVariable*> getBitVarGroup(const std::string& key) override {
        auto it = groups.find(key);
        // Looks up with find, so asking for an unknown key gives an empty list and adds no group.
        return it == groups.end() ? std::list<zel::IDvcVariable*>() : it->second;
    }

    std::string getSettings() override { return {}; }
    int setSettings(const std::string&) override { return 1; }
    std::string getSetting(std::string) override { return {}; }
    std::string getId() override { return "fake"; }
    std::string getDllName() override { return {}; }
    std::string getIf() override { return {}; }
    std::string getIfName() override { return {}; }
    void setDevState(uint8_t s) override { state = s; }
    uint8_t getDevState() override { return state; }
    int start() override { return 1; }
    int stop() override { return 1; }
    bool getEnableState() override { return true; }
    bool isQueue() override { return false; }
    uint16_t getStationNo() override { return 0; }
    void setStationNo(int) override {}
    bool getVerifyCode() override { return false; }
    bool getProtocolFormat() override { return false; }
    uint16_t getComDelay() override { return 0; }
    uint16_t getMaxReadLen() override { return 0; }
    uint16_t getMaxWriteLen() override { return 0; }
    uint16_t getMaxAddrInterval() override { return 0; }
    uint16_t getFramDelay() override { return 0; }
    uint8_t getSeqInt16() override { return seqInt16; }
    uint8_t getSeqInt32() override { return seqInt32; }
    uint8_t getSeqLong() override { return seqLong; }
    uint8_t getSeqFloat() override { return seqFloat; }
    uint8_t getSeqAsc() override { return seqAsc; }

    std::atomic<uint8_t> state;
    std::atomic<uint8_t> seqInt16{0};
    std::atomic<uint8_t> seqInt32{0};
    std::atomic<uint8_t> seqLong{0};
    std::atomic<uint8_t> seqFloat{0};
    std::atomic<uint8_t> seqAsc{0};
    // Plain pointers that are not deleted here: whoever registers a variable keeps it alive while
    // the lists are used.
    std::list<zel::IDvcVariable*> vars;
    std::map<std::string, std::list<zel::IDvcVariable*>> groups;
};

// Receives write copies; records each with the thread it arrived on.
class WriteSink : public zel::ZelObject {
public:
    struct Arrival {
        std::shared_ptr<zel::IDvcVariable> copy;
        std::thread::id thread;
    };
    void onWrite(std::shared_ptr<zel::IDvcVariable> v) {
        std::lock_guard<std::mutex> lk(mtx_);
        // Takes the caller's thread id, which lets a test tell on which thread the signal was
        // delivered.
        arrivals_.push_back({std::move(v), std::this_thread::get_id()});
    }
    // Returns a copy of the records, so later arrivals don't disturb a caller's loop; the
    // variables themselves stay shared through their pointers.
    std::vector<Arrival> arrivals() {
        std::lock_guard<std::mutex> lk(mtx_);
        return arrivals_;
    }
    size_t count() {
        std::lock_guard<std::mutex> lk(mtx_);
        return arrivals_.size();
    }

private:
    std::mutex mtx_;
    std::vector<Arrival> arrivals_;
};

}  // namespace zel_test
