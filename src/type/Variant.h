#pragma once
// The tagged value of the core: one scalar or a text in one heap block that
// the variant owns alone. Table cells are variants: created empty, given
// their column's type with setType, then filled from text with set(text).
#include <cstdint>
#include <string>

namespace zel {

class Variant {
public:
    // Type tags.
    enum : unsigned char {
        TEXT = 0, BOOL = 1, INT8 = 2, UINT8 = 3, INT16 = 4, UINT16 = 5, INT32 = 6,
        UINT32 = 7, INT64 = 8, UINT64 = 9, FLOAT = 10, DOUBLE = 11, EMPTY = 12
    };

    Variant();
    Variant(const bool& v);
    Variant(const signed char& v);
    Variant(const unsigned char& v);
    Variant(const short& v);
    Variant(const unsigned short& v);
    Variant(const int& v);
    Variant(const unsigned int& v);
    Variant(const float& v);
    Variant(const long long& v);
    Variant(const unsigned long long& v);
    Variant(const double& v);
    // long and unsigned long widen to tags 8 and 9 (64 bits) on every target.
    // int64_t, uint64_t and time_t are long / unsigned long on x86_64 and
    // long long / unsigned long long on the 32-bit ARM panel (time_t is 64
    // bits there as the build asks for _TIME_BITS=64; long is 32 bits), so
    // they reach tags 8 and 9 through one overload or the other.
    Variant(const long& v);
    Variant(const unsigned long& v);
    Variant(const std::string& v);
    // A string literal would otherwise convert to bool; null gives empty text.
    Variant(const char* v);
    Variant(const Variant& other);
    // Takes the storage; `other` keeps its tag and has no storage afterwards.
    Variant(Variant&& other) noexcept;
    virtual ~Variant();

    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    template <typename T>
    Variant& operator=(const T& v) {
        Variant tmp(v);
        return *this = std::move(tmp);
    }

    virtual unsigned char getType() const;
    // Frees the storage; tags 1..11 get fresh zeroed storage of their size,
    // any other tag leaves no storage (an empty text).
    virtual void setType(const unsigned char& tag);
    // The type's size for tags 1..11, the text length otherwise; 0 without storage.
    virtual int size() const;

    // Matching tag: stores the value. Text or empty tag: stores the value's
    // decimal text (as toString writes it), the tag stays. Another scalar
    // tag: the value converted to that type.
    virtual void set(const bool& v);
    virtual void set(const signed char& v);
    virtual void set(const unsigned char& v);
    virtual void set(const short& v);
    virtual void set(const unsigned short& v);
    virtual void set(const int& v);
    virtual void set(const unsigned int& v);
    virtual void set(const float& v);
    virtual void set(const long long& v);
    virtual void set(const unsigned long long& v);
    virtual void set(const double& v);
    // Parses the text into the current type (never fails: bad text gives 0).
    virtual void set(const std::string& text);
    void set(const long& v);
    void set(const unsigned long& v);
    void set(const char* text);

    // Converts the stored value into the target. An empty variant (tag 12 or
    // above) or a scalar without storage leaves the target unchanged.
    virtual void get(bool& out) const;
    virtual void get(signed char& out) const;
    virtual void get(unsigned char& out) const;
    virtual void get(short& out) const;
    virtual void get(unsigned short& out) const;
    virtual void get(int& out) const;
    virtual void get(unsigned int& out) const;
    virtual void get(float& out) const;
    virtual void get(long long& out) const;
    virtual void get(unsigned long long& out) const;
    virtual void get(double& out) const;
    virtual void get(std::string& out) const;
    void get(long& out) const;
    void get(unsigned long& out) const;

    // Integers in decimal, float and double with "%f", text as stored;
    // "" without storage.
    virtual std::string toString() const;
    // The stored text of a text or empty-tag variant, as toString gives it
    // but without a copy ("" without storage); null for a scalar tag. Valid
    // until the variant changes.
    const char* text() const {
        if (type >= BOOL && type <= DOUBLE) return nullptr;
        return storage ? storage : "";
    }

private:
    template <typename T>
    void setScalar(T v);
    template <typename T>
    void getScalar(T& out) const;
    template <typename T>
    void store(unsigned char tag, T v);
    void storeText(const char* text, std::size_t length);
    void release();

    unsigned char type;
    char* storage;
};

}  // namespace zel
