/*
 * Keeps one field device's settings, variables and state, and stands between its variables and the
 * protocol driver. Construction parses the settings text into separate parameters and publishes
 * the status variable; regVar files each variable and setInstantiation binds the driver. A write
 * copy raised on writeSignal is queued to the constructing thread, where writeDataHandler passes
 * it to the driver. Getters return atomics' values or copies made under a lock, so no caller holds
 * a reference into the lists or the settings text.
 */
#include "base/DvcBase.h"

#include <climits>
#include <vector>

#include "base/IDvcDriver.h"
#include "base/IDvcVariable.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/internal/Wiring.h"
#include "type/TInt.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "util/internal/PlainNumber.h"

namespace zel {

using util::KVUtil;
using util::StringUtil;
using util::Util;

namespace {

const char* const kParamKeys =
    "IsQueue,StationNo,VerifyCode,ProtocolFormat,comDelay,maxReadLen,maxWriteLen,maxAddrInterval,"
    "framDelay,seqInt16,seqInt32,seqLong,seqFloat,seqAsc";

using util::internal::allDigits;
using util::internal::plainNumberUpTo;

std::string settingOf(const std::string& json, const std::string& key) {
    // An empty text is "no settings", not a parse error worth a WARN line.
    return json.empty() ? std::string() : Util::getValFromJsonc(json, key);
}

// Components descending; within a component, addresses ascending by their
// leading integer.
bool dvcVariableCompare(IDvcVariable* a, IDvcVariable* b) {
    const std::string ca = a->getComponent();
    const std::string cb = b->getComponent();
    // Compared as numbers, so address 9 comes before 10, which a text comparison would turn round.
    // Equal addresses are less in neither direction, as a sort requires, and std::list::sort keeps
    // their existing order.
    if (ca == cb) return StringUtil::safeStoi(a->getAddress()) < StringUtil::safeStoi(b->getAddress());
    return ca > cb;
}

// Bits of one word share a key: component M with addresses 12.3 and 12.7 gives M_12 for both,
// since only the leading integer counts. Callers of getBitVarGroup must pass text of this form.
std::string groupKey(IDvcVariable* v) {
    return StringUtil::snprintf("%s_%d", v->getComponent().c_str(), StringUtil::safeStoi(v->getAddress()));
}

}  // namespace

DvcBase::DvcBase(IRuntime* runtime, const std::string& id, const std::string& settings)
    : ZelObject(nullptr), id_(id), runtime_(runtime) {
    setSettings(settings);
    writeSignal.connect(this, &DvcBase::writeDataHandler, CONNECT_QUEUED);

    auto* status = new data::TInt(statusName());
    status->set(2);
    IVarManager* vm = vars();
    if (vm && vm->reg(status)) {
        // Lets the destructor remove the name only if this device registered it.
        ownsStatus_ = true;
    } else {
        // Someone else owns the name (or there is no registry): the device
        // still works, but its state is not published under its own variable.
        ZLOG(2, "device [%s]: status variable [%s] not registered", id_.c_str(), statusName().c_str());
        delete status;
    }
}

DvcBase::~DvcBase() {
    // Goes first, so that no queued write reaches the handler while the members it reads are being
    // destroyed.
    writeSignal.disconnect(this, &DvcBase::writeDataHandler);
    if (ownsStatus_) {
        if (IVarManager* vm = vars()) vm->remove(statusName());
    }
}

// The runtime's registry is preferred and the wired one is the fallback; both can be missing, so
// each caller tests for null. The destructor comes through here too, so a runtime that was given
// must outlive the device.
IVarManager* DvcBase::vars() const {
    IVarManager* vm = runtime_ ? runtime_->getIVarMgr() : nullptr;
    return vm ? vm : base::internal::Wiring::varManager();
}

// ---------------------------------------------------------------- settings

int DvcBase::setSettings(const std::string& json) {
    {
        std::lock_guard<std::mutex> lk(settingsMtx_);
        settings_ = json;
    }
    std::vector<KV_Str_Str> kv;
    KVUtil::build(kv, kParamKeys, "");
    if (!json.empty()) Util::getValsFromJsonc(json, kv);
    auto val = [&kv](const char* key) { return KVUtil::getVal(kv, key); };

    // Only the exact text true switches a flag on; 1 or True leaves it off.
    isQueue_.store(val("IsQueue") == "true");
    verifyCode_.store(val("VerifyCode") == "true");
    protocolFormat_.store(val("ProtocolFormat") == "true");

    uint16_t station = 0;
    const std::string st = val("StationNo");
    // Text with a sign or a letter skips this block and leaves station 0 without a log line. 65536
    // passes the digit test but not the range, so it also ends as 0, with a WARN.
    if (allDigits(st)) {
        long long n = 0;
        if (StringUtil::safeStoll(st, n) && n <= 0xFFFF) {
            station = static_cast<uint16_t>(n);
        } else {
            ZLOG(2, "device [%s]: StationNo [%s] out of range, 0 kept", id_.c_str(), st.c_str());
        }
    }
    stationNo_.store(station);

    // A number beyond the parameter's type keeps the default, as any other
    // text that is no number does.
    auto num = [&](const char* key, int def, int max) -> int {
        // The limit keeps the narrowing casts below lossless: a comDelay of 70000 exceeds 65535
        // and gives 1200, where a bare cast would store 4464. For seqInt16, 300 exceeds 255 and
        // gives 1.
        int n = def;
        return plainNumberUpTo(val(key), max, n) ? n : def;
    };
    auto num16 = [&](const char* key, uint16_t def) { return static_cast<uint16_t>(num(key, def, 0xFFFF)); };
    auto num8 = [&](const char* key, uint8_t def) { return static_cast<uint8_t>(num(key, def, 0xFF)); };
    comDelay_.store(num16("comDelay", 1200));
    maxReadLen_.store(num16("maxReadLen", 120));
    maxWriteLen_.store(num16("maxWriteLen", 120));
    maxAddrInterval_.store(num16("maxAddrInterval", 5));
    framDelay_.store(num16("framDelay", 4));
    seqInt16_.store(num8("seqInt16", 1));
    seqInt32_.store(num8("seqInt32", 2));
    seqLong_.store(num8("seqLong", 2));
    seqFloat_.store(num8("seqFloat", 2));
    seqAsc_.store(num8("seqAsc", 2));
    return 1;
}

std::string DvcBase::getSettings() {
    std::lock_guard<std::mutex> lk(settingsMtx_);
    return settings_;
}

std::string DvcBase::getSetting(std::string key) { return settingOf(getSettings(), key); }

std::string DvcBase::getId() { return id_; }

std::string DvcBase::getDllName() { return getSetting("dll"); }

std::string DvcBase::getIf() { return getSetting("if"); }

std::string DvcBase::getIfName() {
    // Both lookups use one copy, so the port name and the address fallback come from the same text
    // even if setSettings runs in between.
    const std::string json = getSettings();
    std::string name = settingOf(json, "portName");
    return name.empty() ? settingOf(json, "addr") : name;
}

// ---------------------------------------------------------------- state

void DvcBase::setDevState(uint8_t state) {
    // Stored before the registry is asked, so getDevState is right even without a status variable.
    // to_string takes the uint8_t as an int, so state 2 becomes the digit 2 and not a control
    // character.
    devState_.store(state);
    IVarManager* vm = vars();
    if (IVariable* status = vm ? vm->get(statusName()) : nullptr) status->set(std::to_string(state));
}

uint8_t DvcBase::getDevState() { return devState_.load(); }

// start and stop only flip the flag that getEnableState reports; neither the driver nor the device
// state is touched.
int DvcBase::start() {
    enabled_.store(true);
    return 1;
}

int DvcBase::stop() {
    enabled_.store(false);
    return 1;
}

bool DvcBase::getEnableState() { return enabled_.load(); }

// ---------------------------------------------------------------- variables

int DvcBase::regVar(IDvcVariable* variable) {
    if (!variable) return 0;
    // Called before the lock is taken: listMtx_ is not recursive, so a variable that called back
    // into the lists from assignTo would otherwise deadlock.
    variable->assignTo(this);
    std::lock_guard<std::mutex> lk(listMtx_);
    varList_.push_back(variable);
    if (variable->type() == 14) bitVarGroups_[groupKey(variable)].push_back(variable);
    const uint8_t atti = variable->getAtti();
    if (atti != 2 && atti != 3) attiVarList_.push_back(variable);
    return 1;
}

std::list<IDvcVariable*> DvcBase::getVarList() {
    // Sorted as a copy: the port thread and the variable manager may both ask
    // at once, and variables registered late still take their places.
    std::list<IDvcVariable*> out;
    {
        std::lock_guard<std::mutex> lk(listMtx_);
        out = varList_;
    }
    out.sort(dvcVariableCompare);
    return out;
}

std::list<IDvcVariable*> DvcBase::getBitVarGroup(const std::string& key) {
    std::lock_guard<std::mutex> lk(listMtx_);
    // Uses find because operator[] would add an empty group for each unknown key.
    auto it = bitVarGroups_.find(key);
    return it == bitVarGroups_.end() ? std::list<IDvcVariable*>() : it->second;
}

std::list<IDvcVariable*> DvcBase::getAttiVarList() {
    std::lock_guard<std::mutex> lk(listMtx_);
    return attiVarList_;
}

// ---------------------------------------------------------------- driver

IDvcDriver* DvcBase::setInstantiation(IDvcDriver*& driver) {
    {
        std::lock_guard<std::mutex> lk(listMtx_);
        varList_.sort(dvcVariableCompare);
    }
    // A null driver unbinds: writeDataHandler then drops what arrives.
    driver_.store(driver);
    return driver;
}

void DvcBase::writeDataHandler(std::shared_ptr<IDvcVariable> variable) {
    // Loaded once, so the test and the call see the same pointer even if setInstantiation changes
    // it in between.
    if (IDvcDriver* d = driver_.load()) d->postData(variable);
}

// ---------------------------------------------------------------- parameters

bool DvcBase::isQueue() { return isQueue_.load(); }
uint16_t DvcBase::getStationNo() { return stationNo_.load(); }

void DvcBase::setStationNo(int number) {
    if (number < 0 || number > 256) {
        ZLOG(2, "device [%s]: station number %d refused (0..256)", id_.c_str(), number);
        return;
    }
    stationNo_.store(static_cast<uint16_t>(number));
}

bool DvcBase::getVerifyCode() { return verifyCode_.load(); }
bool DvcBase::getProtocolFormat() { return protocolFormat_.load(); }
uint16_t DvcBase::getComDelay() { return comDelay_.load(); }
uint16_t DvcBase::getMaxReadLen() { return maxReadLen_.load(); }
uint16_t DvcBase::getMaxWriteLen() { return maxWriteLen_.load(); }
uint16_t DvcBase::getMaxAddrInterval() { return maxAddrInterval_.load(); }
uint16_t DvcBase::getFramDelay() { return framDelay_.load(); }
uint8_t DvcBase::getSeqInt16() { return seqInt16_.load(); }
uint8_t DvcBase::getSeqInt32() { return seqInt32_.load(); }
uint8_t DvcBase::getSeqLong() { return seqLong_.load(); }
uint8_t DvcBase::getSeqFloat() { return seqFloat_.load(); }
uint8_t DvcBase::getSeqAsc() { return seqAsc_.load(); }

}  // namespace zel
