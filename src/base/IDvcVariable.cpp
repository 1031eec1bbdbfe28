/*
 * Keeps the state a device variable shares between threads and translates its value to and from
 * register bytes. A delivery enters writeFromByteArray2, which reorders the bytes by the device's
 * order codes and passes the host-order result to the virtual write; toByteArray2 goes the other
 * way, fetching the value through copyValue. Both act only on type codes 10 to 19 and need a
 * device assigned first, because the byte orders come from it. Flags, countdown and device pointer
 * are atomics changed without a lock, while the coordinates are plain strings. In this class write
 * and copyValue do nothing, so values move only through overrides.
 */
#include "base/IDvcVariable.h"

#include <algorithm>
#include <cstring>
#include <list>

#include "base/IDevice.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"
#include "util/Util.h"

namespace zel {

using util::KVUtil;
using util::StringUtil;
using util::Util;

namespace {

// 32-bit and float register orders. A..D are the value's bytes from the most
// significant; entry [code][i] names the value byte (0 = A) that stands at
// register position i. Each order is its own inverse.
constexpr uint8_t kOrder32[4][4] = {
    {0, 1, 2, 3},  // A B C D
    {1, 0, 3, 2},  // B A D C
    {2, 3, 0, 1},  // C D A B
    {3, 2, 1, 0},  // D C B A
};

// Puts each register byte back at its place in the value. With code 2, register bytes 12 34 56 78
// (hex) land as v = 56 78 12 34 and give 0x56781234. The code indexes the table unchecked, so
// callers must pass 0 to 3.
uint32_t readOrder32(const uint8_t* reg, uint8_t code) {
    uint8_t v[4];
    for (int i = 0; i < 4; ++i) v[kOrder32[code][i]] = reg[i];
    return (uint32_t(v[0]) << 24) | (uint32_t(v[1]) << 16) | (uint32_t(v[2]) << 8) | v[3];
}

// Mirror of readOrder32 with the same table and the same 0 to 3 limit: 0x56781234 with code 2 goes
// out as 12 34 56 78, so a value written and read back is unchanged.
void writeOrder32(uint32_t value, uint8_t code, uint8_t* reg) {
    const uint8_t v[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8),
                          uint8_t(value)};
    for (int i = 0; i < 4; ++i) reg[i] = v[kOrder32[code][i]];
}

// Host byte order is whatever memcpy of the integer gives, so the
// conversions hold on either endianness.
template <class T>
void toHost(T value, uint8_t* out) {
    std::memcpy(out, &value, sizeof(T));
}

// Copying with memcpy puts no alignment demand on the byte buffer, which a pointer cast would.
template <class T>
T fromHost(const uint8_t* in) {
    T v;
    std::memcpy(&v, in, sizeof(T));
    return v;
}

// The text must match the key under which the device files its bit groups. A different spelling
// finds an empty group, and the other bits of the word would miss the delivery.
std::string groupKey(const std::string& component, const std::string& address) {
    return StringUtil::snprintf("%s_%d", component.c_str(), StringUtil::safeStoi(address));
}

}  // namespace

// During construction the virtual call runs this class's setSettings, never an override in a
// derived class.
IDvcVariable::IDvcVariable(std::string const& name, std::string const& settings) : IVariable(name) {
    setSettings(settings);
}

IDvcVariable::~IDvcVariable() = default;

// ---------------------------------------------------------------- flags

void IDvcVariable::setFlag(uint8_t bit, bool on) {
    // A single atomic operation per change, so another thread changing a different bit of the same
    // byte is not overwritten.
    if (on) {
        flags_.fetch_or(bit);
    } else {
        flags_.fetch_and(static_cast<uint8_t>(~bit));
    }
}

uint8_t IDvcVariable::getAtti() const { return flags_.load() >> kAttiShift; }

void IDvcVariable::setAtti(uint8_t code) {
    // The code shares its byte with the three flags, so the loop rebuilds the byte from the latest
    // flags until no other thread has changed it in between; a failed exchange reloads `old`. With
    // flags 3 and code 5 the byte becomes 3 + 40 = 43.
    uint8_t old = flags_.load();
    uint8_t next;
    do {
        next = static_cast<uint8_t>((old & 0x07) | ((code & 0x1F) << kAttiShift));
    } while (!flags_.compare_exchange_weak(old, next));
}

void IDvcVariable::setReside(bool on) { setFlag(kReside, on); }
bool IDvcVariable::isReside() const { return flags_.load() & kReside; }
void IDvcVariable::setOnline(bool on) { setFlag(kOnline, on); }
bool IDvcVariable::getOnline() const {
    // Clearing the online flag does not take the variable offline while a listener is still
    // connected.
    return (flags_.load() & kOnline) || changed.connectionCount() > 0;
}
void IDvcVariable::setHaveRead(bool on) { setFlag(kHaveRead, on); }
bool IDvcVariable::getHaveRead() const { return flags_.load() & kHaveRead; }

// ---------------------------------------------------------------- settings and coordinates

bool IDvcVariable::setSettings(std::string const& json) {
    if (json.empty()) return false;
    std::vector<KV_Str_Str> keys;
    KVUtil::build(keys, "c,a,f,s,r,i,t", "");
    // A text that is not JSON leaves every declared key empty (logged by the reader).
    Util::getValsFromJsonc(json, keys);
    // The coordinates are replaced, not merged: each is assigned even when its value came back
    // empty.
    component_ = KVUtil::getVal(keys, "c");
    address_ = KVUtil::getVal(keys, "a");
    format_ = KVUtil::getVal(keys, "f");
    const std::string t = KVUtil::getVal(keys, "t");
    // Only five bits survive in setAtti, so a text of "37" is kept as 5.
    setAtti(t.empty() ? 0 : static_cast<uint8_t>(StringUtil::safeStoi(t)));
    if (KVUtil::isOn(keys, "r")) setReside(true);
    return true;
}

bool IDvcVariable::assignTo(IDevice* device) {
    if (!device) return false;
    IDevice* none = nullptr;
    // The exchange succeeds only from null, so of two threads assigning at once exactly one gets
    // true. Assigning the same device again also returns false.
    return device_.compare_exchange_strong(none, device);
}

IDevice* IDvcVariable::getDevice() const { return device_.load(); }

void IDvcVariable::detachFrom(IDevice* device) {
    // A failed exchange overwrites `expected`, hence the local copy. If the variable belongs to
    // another device, that assignment stays.
    IDevice* expected = device;
    device_.compare_exchange_strong(expected, nullptr);
}
std::string IDvcVariable::getComponent() const { return component_; }
void IDvcVariable::setComponent(std::string const& component) { component_ = component; }
std::string IDvcVariable::getAddress() const { return address_; }
void IDvcVariable::setAddress(std::string const& address) { address_ = address; }
std::string IDvcVariable::getFrmt() const { return format_; }

void IDvcVariable::copyCoordinatesTo(IDvcVariable& copy) const {
    copy.component_ = component_;
    copy.address_ = address_;
    copy.format_ = format_;
    // setAtti leaves the copy's own flag bits alone, and assignTo takes effect only if the copy
    // has no device yet.
    copy.setAtti(getAtti());
    copy.assignTo(getDevice());
}

IDevice* IDvcVariable::writeTarget(bool needEnabled) const {
    if (!getNotifier()) return nullptr;
    // The pointer is loaded once into a local, so a detachFrom on another thread cannot make it
    // null between the check and the state query.
    IDevice* device = getDevice();
    if (!device) return nullptr;
    if (needEnabled && device->getDevState() != 1) return nullptr;
    return device;
}

void IDvcVariable::emitWrite(IDevice* device, std::shared_ptr<IDvcVariable> copy) {
    device->writeSignal.emit(std::move(copy));
}

// "100.3" gives 3 and "100.35" also gives 3, since 35 % 32 = 3; a bit text of -1 wraps to 31.
// Without a dot `bit` is left untouched.
bool IDvcVariable::bitOfAddress(const std::string& address, int& bit) {
    const size_t dot = address.find('.');
    if (dot == std::string::npos) return false;
    // Non-negative modulo: a negative bit text must not become a negative shift.
    bit = static_cast<int>(static_cast<unsigned>(StringUtil::safeStoi(address.substr(dot + 1))) % 32u);
    return true;
}

// ---------------------------------------------------------------- sampling

void IDvcVariable::setSampleRatio(uint8_t ratio) {
    sampleRatio_.store(ratio);
    // The countdown stays at 0 until sampleReset loads the new ratio.
    sampleCount_.store(0);
}
uint8_t IDvcVariable::getSampleRatio() const { return sampleRatio_.load(); }
void IDvcVariable::sampleReset() { sampleCount_.store(sampleRatio_.load()); }
uint8_t IDvcVariable::sampleNext() {
    // Returns the count after the step: from 3, successive calls give 2, 1, 0, 0. A failed
    // exchange reloads `n` and the loop tests it again, so two threads cannot take the counter
    // below 0, where it would wrap to 255.
    uint8_t n = sampleCount_.load();
    while (n > 0 && !sampleCount_.compare_exchange_weak(n, static_cast<uint8_t>(n - 1))) {
    }
    return n > 0 ? static_cast<uint8_t>(n - 1) : 0;
}
uint8_t IDvcVariable::sampleNum() const { return sampleCount_.load(); }

// ---------------------------------------------------------------- value hooks

void IDvcVariable::write(std::vector<uint8_t>&) {}
void IDvcVariable::write(void*, bool) {}
void IDvcVariable::writeFromByteArray1(uint8_t*, int) {}
void* IDvcVariable::getPointerW() { return nullptr; }
// `out` is left untouched, so callers that zero their buffer first read a value of 0.
int IDvcVariable::copyValue(uint8_t*, int) const { return 0; }

// ---------------------------------------------------------------- register bytes to value

void IDvcVariable::writeFromByteArray2(uint8_t* src, int len) {
    const uint8_t code = type();
    if (code < 10 || code > 19) return;
    if (!src || len <= 0) {
        ZLOG(2, "%s: no register bytes (len %d), nothing delivered", getName().c_str(), len);
        return;
    }
    IDevice* device = getDevice();
    if (!device) {
        ZLOG(2, "%s: no device, register bytes ignored", getName().c_str());
        return;
    }
    if (code == 14) {
        // One register word, high byte first, whatever length the caller gave.
        bitFromRegister(device, src);
        return;
    }
    if (len > kMaxRegisterBytes) {
        ZLOG(2, "%s: %d register bytes cut to %d", getName().c_str(), len, kMaxRegisterBytes);
        len = kMaxRegisterBytes;
    }

    // The value sits in the first bytes of a zero-filled word, so a short
    // delivery reads missing bytes as 0.
    uint8_t head[8] = {};
    std::memcpy(head, src, static_cast<size_t>(std::min(len, 8)));
    // The vector keeps the delivered length, with the converted value at its front. putHead is
    // bounded by that length, so a delivery shorter than the value cannot write past the end.
    std::vector<uint8_t> bytes(src, src + len);
    auto putHead = [&](const uint8_t* host, int n) {
        std::memcpy(bytes.data(), host, static_cast<size_t>(std::min(len, n)));
    };

    switch (code) {
    case 10:
    case 11:
    case 19:
    case 12: {
        uint8_t order = code == 12 ? device->getSeqFloat() : device->getSeqInt32();
        // An unknown order is read as ABCD here, whereas toByteArray2 writes nothing for it.
        if (order > 3) order = 0;
        uint8_t host[4];
        // Floats take the same integer path: only their bit pattern is rearranged, with no numeric
        // conversion.
        toHost<uint32_t>(readOrder32(head, order), host);
        putHead(host, 4);
        break;
    }
    case 16:
    case 17:
    case 18: {
        // Bytes 01 02 give 0x0102 = 258 with order 0 and 0x0201 = 513 with any other.
        const uint16_t word = device->getSeqInt16() == 0 ? uint16_t((head[0] << 8) | head[1])
                                                         : uint16_t((head[1] << 8) | head[0]);
        // Clears the raw register bytes behind the value, which would otherwise reach write() in a
        // delivery longer than two bytes.
        std::fill(bytes.begin(), bytes.end(), 0);
        uint8_t host[2];
        toHost<uint16_t>(word, host);
        putHead(host, 2);
        break;
    }
    case 15: {
        const uint8_t order = device->getSeqLong();
        uint64_t v = 0;
        if (order == 0) {
            // The first register byte is the least significant.
            for (int i = 0; i < 8; ++i) v |= uint64_t(head[i]) << (8 * i);
        } else if (order == 1) {
            // The first word is the least significant: bytes 00 01 at the start count 1, and the
            // same bytes in the second word count 65536.
            for (int w = 0; w < 4; ++w) {
                v |= uint64_t((head[2 * w] << 8) | head[2 * w + 1]) << (16 * w);
            }
        } else {
            // Leaves without calling write(), so the variable keeps its previous value.
            return;
        }
        uint8_t host[8];
        toHost<uint64_t>(v, host);
        putHead(host, 8);
        break;
    }
    case 13:
        if (device->getSeqAsc() == 0) {
            // The bound leaves the last byte of an odd-length text in place.
            for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
        }
        break;
    default:
        return;
    }
    write(bytes);
}

void IDvcVariable::bitFromRegister(IDevice* device, const uint8_t* src) {
    uint8_t host[2];
    toHost<uint16_t>(uint16_t((src[0] << 8) | src[1]), host);
    std::vector<uint8_t> word(host, host + 2);
    // This variable is served first, so it gets the word even when its address has no dot and no
    // group is looked up.
    write(word);
    const std::string address = getAddress();
    if (address.find('.') == std::string::npos) return;
    // Every bit variable of the word takes the whole word in the same call,
    // so their values agree when a driver reads only one of them.
    for (IDvcVariable* v : device->getBitVarGroup(groupKey(getComponent(), address))) {
        if (!v) continue;
        // write() takes a non-const reference, so each variable gets a fresh copy that an override
        // may alter without affecting the next one.
        std::vector<uint8_t> copy = word;
        v->write(copy);
    }
}

// ---------------------------------------------------------------- value to register bytes

int IDvcVariable::toByteArray2(uint8_t* dst) {
    const uint8_t code = type();
    const int count = size();
    if (code < 10 || code > 19) return count;
    if (!dst) {
        ZLOG(2, "%s: no destination for register bytes", getName().c_str());
        return -1;
    }
    IDevice* device = getDevice();
    if (!device) {
        ZLOG(2, "%s: no device, no register bytes written", getName().c_str());
        return count;
    }

    uint8_t host[8] = {};
    switch (code) {
    case 10:
    case 11:
    case 19:
    case 12: {
        const uint8_t order = code == 12 ? device->getSeqFloat() : device->getSeqInt32();
        if (order > 3) break;
        copyValue(host, 4);
        writeOrder32(fromHost<uint32_t>(host), order, dst);
        break;
    }
    case 16:
    case 17:
    case 18: {
        // Only the low 16 bits go into the register: 70000 would be sent as 4464.
        copyValue(host, 4);
        const uint16_t word = static_cast<uint16_t>(fromHost<uint32_t>(host));
        const uint8_t order = device->getSeqInt16();
        if (order == 0) {
            dst[0] = uint8_t(word >> 8);
            dst[1] = uint8_t(word);
        } else if (order == 1) {
            dst[0] = uint8_t(word);
            dst[1] = uint8_t(word >> 8);
        }
        break;
    }
    case 15: {
        const uint8_t order = device->getSeqLong();
        if (order > 1) break;
        copyValue(host, 8);
        const uint64_t v = fromHost<uint64_t>(host);
        // Lays the value out least significant byte first; order 1 then swaps each pair, so 1 goes
        // out as 00 01 followed by zeros, which is what the reader expects.
        for (int i = 0; i < 8; ++i) dst[i] = uint8_t(v >> (8 * i));
        if (order == 1) {
            for (int i = 0; i < 8; i += 2) std::swap(dst[i], dst[i + 1]);
        }
        break;
    }
    case 13: {
        if (count <= 0) break;
        // The declared length rounded up to whole words; a text shorter than
        // it is padded with zero bytes.
        const int n = count + (count & 1);
        std::memset(dst, 0, static_cast<size_t>(n));
        copyValue(dst, count);
        // Swapping comes after the padding, so the filler takes part: "ABCDE" becomes B A D C 0 E.
        if (device->getSeqAsc() == 0) {
            for (int i = 0; i + 1 < n; i += 2) std::swap(dst[i], dst[i + 1]);
        }
        break;
    }
    case 14:
        bitToRegister(device, dst);
        break;
    default:
        break;
    }
    return count;
}

int IDvcVariable::bitToRegister(IDevice* device, uint8_t* dst) {
    int bit = 0;
    const std::string address = getAddress();
    if (!bitOfAddress(address, bit)) return 0;
    // The registered variable at the same coordinates holds the word last
    // read from the device; only this variable's bit changes in it.
    const std::string component = getComponent();
    uint32_t current = 0;
    // The value being sent may sit in a write copy, which does not hold the word's other bits, so
    // they are taken from the registered variable. The address compared includes the bit number.
    // If several match, the last one counts; with no match the other bits are 0.
    for (IDvcVariable* v : device->getVarList()) {
        if (!v || v->getComponent() != component || v->getAddress() != address) continue;
        uint8_t host[4] = {};
        v->copyValue(host, 4);
        current = fromHost<uint32_t>(host);
    }
    uint8_t host[4] = {};
    copyValue(host, 4);
    const uint32_t mask = 1u << bit;
    // Bit 0 of the own value is the requested state. With a current word of 5, setting bit 1 gives
    // 7 and clearing bit 0 gives 4.
    const uint32_t word = (fromHost<uint32_t>(host) & 1u) ? (current | mask) : (current & ~mask);
    // High byte first whatever the device's 16-bit order, matching how bitFromRegister reads the
    // word.
    dst[0] = uint8_t(word >> 8);
    dst[1] = uint8_t(word);
    return 2;
}

}  // namespace zel
