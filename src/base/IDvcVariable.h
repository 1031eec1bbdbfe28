#pragma once
// Base of the device variables: a variable bound to one register of one field
// device. It keeps the register's coordinates (component, address, format),
// the flags and sampling countdown the protocol drivers use, and converts
// between register bytes and the value in the device's byte order.
//
// The conversions run on the driver's port thread; write requests run on any
// thread and leave the variable unchanged (the value classes send a copy
// through the device's write signal). The base itself is also the untyped
// variable (type code 60), for which both conversions do nothing.
//
// Coordinates (component, address, format) are set while the project sets
// itself up, before the device's driver starts; they are not locked.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/IVariable.h"

namespace zel {

class IDevice;

class IDvcVariable : public IVariable {
public:
    // The most register bytes one delivery carries; longer deliveries are
    // cut to it.
    static constexpr int kMaxRegisterBytes = 1024;

    // Device null; flags, attribute code, ratio and countdown 0; then the
    // settings (keys c, a, f, s, r, i, t).
    IDvcVariable(std::string const& name, std::string const& settings);
    ~IDvcVariable() override;

    // Attribute code: 5 bits whose meaning belongs to the driver.
    virtual uint8_t getAtti() const;
    // Keeps the low 5 bits of `code`.
    virtual void setAtti(uint8_t code);
    // c component, a address, f format, t attribute code (empty: 0), r reside
    // ("1" or true sets it; it is never cleared here); s and i belong
    // to the variable manager. False, nothing changed, for an empty text; a
    // text that is not JSON empties the coordinates and returns true.
    virtual bool setSettings(std::string const& json);
    // The first device sticks: true only for the first call with a device.
    virtual bool assignTo(IDevice* device);
    virtual IDevice* getDevice() const;
    // The device is going: a variable assigned to it names no device from
    // now on (its write requests are dropped, as without a device).
    void detachFrom(IDevice* device);
    virtual std::string getComponent() const;
    virtual void setComponent(std::string const& component);
    // For a bit variable "word.bit".
    virtual std::string getAddress() const;
    virtual void setAddress(std::string const& address);
    virtual std::string getFrmt() const;
    virtual void setReside(bool on);
    virtual bool isReside() const;
    // True when the online flag is set or anything listens to the change
    // signal.
    virtual bool getOnline() const;
    virtual void setOnline(bool on);
    // Set by the value classes at the first delivery that changes the value.
    virtual bool getHaveRead() const;
    virtual void setHaveRead(bool on);

    // Deliveries of a value in host byte order; the value classes store it
    // and signal a change. Nothing here.
    virtual void write(std::vector<uint8_t>& bytes);
    virtual void write(void* data, bool fixedLength);
    // Unused by the core; kept for the drivers' sake.
    virtual void writeFromByteArray1(uint8_t* src, int len);
    // Register bytes read from the device into the value, in the device's
    // byte order. `len` is normally size(); it is cut to kMaxRegisterBytes,
    // and 0 or less delivers nothing. A bit variable reads one whole word and
    // hands it to every bit variable of that word.
    virtual void writeFromByteArray2(uint8_t* src, int len);
    // The value as register bytes in the device's byte order; returns size().
    // `dst` holds at least size() bytes, rounded up to even for text and to 2
    // for a bit. A bit variable writes its word as last read with its own bit
    // changed. A byte-order code the device does not know writes nothing.
    virtual int toByteArray2(uint8_t* dst);
    // The address of the value for drivers that read it in place; null here.
    virtual void* getPointerW();

    // Sampling countdown for the drivers: setSampleRatio resets the countdown
    // to 0, sampleReset loads the ratio, sampleNext counts down to 0 and
    // stays there.
    virtual void setSampleRatio(uint8_t ratio);
    virtual uint8_t getSampleRatio() const;
    virtual void sampleReset();
    virtual uint8_t sampleNext();
    virtual uint8_t sampleNum() const;

protected:
    // The value in host byte order into `out` (at most `capacity` bytes);
    // returns the bytes written. The conversions read values through it so
    // they take each value whole, under whatever lock its class keeps.
    virtual int copyValue(uint8_t* out, int capacity) const;

    // The device a write request goes to, or null when the request is
    // dropped: notification off, no device, or (when `needEnabled`) a device
    // whose state is not 1. Dropping is silent, as for any disabled device.
    IDevice* writeTarget(bool needEnabled) const;
    // Gives a write copy this variable's component, address, format,
    // attribute code and device; its flags stay clear.
    void copyCoordinatesTo(IDvcVariable& copy) const;
    // Emits the copy on the device's write signal; the shared pointer keeps
    // it alive until the driver and every queued task let it go.
    static void emitWrite(IDevice* device, std::shared_ptr<IDvcVariable> copy);

    // The bit number of a "word.bit" address (0..31); false without a ".".
    static bool bitOfAddress(const std::string& address, int& bit);

private:
    static constexpr uint8_t kReside = 0x01;
    static constexpr uint8_t kOnline = 0x02;
    static constexpr uint8_t kHaveRead = 0x04;
    static constexpr uint8_t kAttiShift = 3;

    void setFlag(uint8_t bit, bool on);
    int bitToRegister(IDevice* device, uint8_t* dst);
    void bitFromRegister(IDevice* device, const uint8_t* src);

    // Bit 0 reside, 1 online, 2 have-read, 3..7 attribute code. Atomic: the
    // drivers' port threads and the user-interface thread share it.
    std::atomic<uint8_t> flags_{0};
    std::atomic<uint8_t> sampleRatio_{0};
    std::atomic<uint8_t> sampleCount_{0};
    std::atomic<IDevice*> device_{nullptr};
    std::string component_;
    std::string address_;
    std::string format_;
};

}  // namespace zel
