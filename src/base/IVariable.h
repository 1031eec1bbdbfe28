#pragma once
// Base of every variable: a named value with a change signal. Text is the
// common currency: every variable renders its value with toStr() and takes a
// new one from text with set()/setWith(), and the conversion, arithmetic and
// comparison operators all work by parsing toStr(0). A text that is not a
// number reads as 0; no operator reports a parse failure or traps.
//
// The base itself is the untyped variable (type code 60): it renders as "",
// ignores every set and never notifies.
#include <atomic>
#include <cstdint>
#include <string>

#include "core/LvEvent.h"
#include "core/ZelObject.h"
#include "core/ZelSignal.h"

namespace zel {

class IVariable : public ZelObject {
public:
    // Type code of the untyped variable.
    static constexpr uint8_t kUntyped = 60;

    // No parent: the variable belongs to the looper of the constructing
    // thread. Notify on, savable off, type code 60.
    explicit IVariable(std::string const& name);
    ~IVariable() override;

    // Emitted with (sender, this variable) when the value changed and notify
    // is on; never carries the value, receivers read it when they run.
    // Connect here; emit only through emitChange(), which keeps the count the
    // echo guard of setWith2() relies on.
    ZelSignal<ZelObject*, IVariable*> changed;

    // ---- value, overridden by the value classes ----
    virtual std::string toStr(uint8_t fmt) const;
    // Null sender.
    virtual void set(const std::string& text);
    virtual void setWith(ZelObject* sender, const std::string& text);
    // The slot through which one variable mirrors another: copies other's
    // text into this variable with setWith(sender, ...), unless the call is
    // the echo of a copy this variable made into `other`.
    virtual void setWith2(ZelObject* sender, IVariable* other);
    virtual uint8_t type() const;
    virtual int size() const;

    // ---- conversions of toStr(0) ----
    // True unless the text is exactly "0" (an empty text is true).
    virtual operator bool() const;
    virtual operator int() const;
    virtual operator float() const;
    virtual operator long long() const;
    virtual operator double() const;

    // ---- assignments: set() with "%d", "%lld", and the round-trip texts
    // "%.9g" (float) and "%.17g" (double) ----
    virtual IVariable& operator=(int value);
    virtual IVariable& operator=(long long value);
    virtual IVariable& operator=(float value);
    virtual IVariable& operator=(double value);

    // ---- arithmetic: value (parsed by the operand's parser) op operand ----
    // Integer results wrap to the operand's type. Division or remainder by
    // zero gives -1 (int), 4294967295 (long long), 4294967296.0f (float),
    // 4294967295.0 (double and variable). Floating remainders work on
    // integers: the divisor truncated toward zero (saturated) to 64 bits.
    virtual int operator+(int x) const;
    virtual long long operator+(long long x) const;
    virtual float operator+(float x) const;
    virtual double operator+(double x) const;
    virtual double operator+(const IVariable& other) const;
    virtual int operator-(int x) const;
    virtual long long operator-(long long x) const;
    virtual float operator-(float x) const;
    virtual double operator-(double x) const;
    virtual double operator-(const IVariable& other) const;
    virtual int operator*(int x) const;
    virtual long long operator*(long long x) const;
    virtual float operator*(float x) const;
    virtual double operator*(double x) const;
    virtual double operator*(const IVariable& other) const;
    virtual int operator/(int x) const;
    virtual long long operator/(long long x) const;
    virtual float operator/(float x) const;
    virtual double operator/(double x) const;
    virtual double operator/(const IVariable& other) const;
    virtual int operator%(int x) const;
    virtual long long operator%(long long x) const;
    virtual float operator%(float x) const;
    virtual double operator%(double x) const;
    virtual double operator%(const IVariable& other) const;

    // ---- comparisons: parsed value (left) with the operand, exact ----
    virtual bool operator==(int x) const;
    virtual bool operator==(long long x) const;
    virtual bool operator==(float x) const;
    virtual bool operator==(double x) const;
    virtual bool operator!=(int x) const;
    virtual bool operator!=(long long x) const;
    virtual bool operator!=(float x) const;
    virtual bool operator!=(double x) const;
    virtual bool operator<(int x) const;
    virtual bool operator<(long long x) const;
    virtual bool operator<(float x) const;
    virtual bool operator<(double x) const;
    virtual bool operator<=(int x) const;
    virtual bool operator<=(long long x) const;
    virtual bool operator<=(float x) const;
    virtual bool operator<=(double x) const;
    virtual bool operator>(int x) const;
    virtual bool operator>(long long x) const;
    virtual bool operator>(float x) const;
    virtual bool operator>(double x) const;
    virtual bool operator>=(int x) const;
    virtual bool operator>=(long long x) const;
    virtual bool operator>=(float x) const;
    virtual bool operator>=(double x) const;

    // ---- registry and bits ----
    // The variable registered n places from this one; null while no variable
    // manager is installed.
    virtual IVariable* offset(int n);
    virtual bool bit(int n) const;
    virtual void setBit(int n, bool on);

    // Both texts as doubles.
    bool operator==(const IVariable& other) const;
    bool operator!=(const IVariable& other) const;
    bool operator<(const IVariable& other) const;
    bool operator<=(const IVariable& other) const;
    bool operator>(const IVariable& other) const;
    bool operator>=(const IVariable& other) const;

    std::string getName() const { return name_; }
    // Always false for the untyped variable, whatever its bits say.
    bool getNotifier() const;
    void setNotifier(bool on);
    bool isSavable() const;
    void setSavable(bool on);

    // After every change of this variable, calls `handler` on `receiver` on
    // the calling thread with event code 31 and this variable as the event's
    // parameter. Registered with the variable manager, which keeps it.
    void onTriHandler(uint16_t code, ZelObject* receiver, LvEventHandler handler);
    // Removes the registrations of `handler` on `receiver` for this
    // variable; the number removed. A receiver's registrations also go when
    // the receiver is destroyed.
    int offTriHandler(ZelObject* receiver, LvEventHandler handler);

    // For the registry, when `gone` is removed: forgets it as the source of
    // this variable's last copy, so that a new variable at the same address
    // is not taken for it.
    void forgetPeer(const IVariable* gone);

protected:
    // Emits the change signal when notification is on; true when it did.
    bool emitChange(ZelObject* sender);
    // For classes that keep their type code in the attribute byte.
    void setTypeCode(uint8_t code);

private:
    static constexpr uint8_t kNotify = 0x01;
    static constexpr uint8_t kSavable = 0x02;

    // Bits 0 notify, 1 savable, 2..7 type code. Atomic: set on one thread,
    // read by emitters on others.
    std::atomic<uint8_t> attr_{0xF1};
    const std::string name_;
    // Echo guard of setWith2: the variable whose value this one copied last,
    // while the copy's own signal may still come back from it.
    std::atomic<IVariable*> peer_{nullptr};
    // Number of emissions so far; setWith2 tells from it whether its copy
    // changed this variable.
    std::atomic<uint32_t> emissions_{0};
};

// Free operators with the number on the left: x op value, value parsed by
// the parser of x's type. Division and remainder by zero give 16777215.
int operator+(int x, const IVariable& v);
long long operator+(long long x, const IVariable& v);
float operator+(float x, const IVariable& v);
double operator+(double x, const IVariable& v);
int operator-(int x, const IVariable& v);
long long operator-(long long x, const IVariable& v);
float operator-(float x, const IVariable& v);
double operator-(double x, const IVariable& v);
int operator*(int x, const IVariable& v);
long long operator*(long long x, const IVariable& v);
float operator*(float x, const IVariable& v);
double operator*(double x, const IVariable& v);
int operator/(int x, const IVariable& v);
long long operator/(long long x, const IVariable& v);
float operator/(float x, const IVariable& v);
double operator/(double x, const IVariable& v);
int operator%(int x, const IVariable& v);
long long operator%(long long x, const IVariable& v);
float operator%(float x, const IVariable& v);
double operator%(double x, const IVariable& v);

bool operator==(int x, const IVariable& v);
bool operator==(long long x, const IVariable& v);
bool operator==(float x, const IVariable& v);
bool operator==(double x, const IVariable& v);
bool operator!=(int x, const IVariable& v);
bool operator!=(long long x, const IVariable& v);
bool operator!=(float x, const IVariable& v);
bool operator!=(double x, const IVariable& v);
bool operator<(int x, const IVariable& v);
bool operator<(long long x, const IVariable& v);
bool operator<(float x, const IVariable& v);
bool operator<(double x, const IVariable& v);
bool operator<=(int x, const IVariable& v);
bool operator<=(long long x, const IVariable& v);
bool operator<=(float x, const IVariable& v);
bool operator<=(double x, const IVariable& v);
bool operator>(int x, const IVariable& v);
bool operator>(long long x, const IVariable& v);
bool operator>(float x, const IVariable& v);
bool operator>(double x, const IVariable& v);
bool operator>=(int x, const IVariable& v);
bool operator>=(long long x, const IVariable& v);
bool operator>=(float x, const IVariable& v);
bool operator>=(double x, const IVariable& v);

}  // namespace zel
