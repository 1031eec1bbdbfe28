/*
 * Holds one value that is either a fixed-width scalar or zero-terminated text, in a heap buffer
 * described by a type tag. Constructors choose the tag. The set overloads keep it and convert the
 * incoming value to it, while the get overloads convert the stored value to the caller's type.
 * Scalars are written through store and read back through visitScalar, and text is replaced
 * through storeText. Tag and buffer must agree, because copying, size and reading all take the
 * buffer's length and layout from the tag. A null buffer is a valid state under any tag and means
 * that no value is held.
 */
#include "type/Variant.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "util/StringUtil.h"

namespace zel {

using util::StringUtil;

namespace {

// The tag is the index into the table. Each entry must equal the bytes that visitScalar copies and
// store writes for that tag, since the copy constructor allocates and copies exactly this many.
// Any tag outside 1 to 11 yields 0.
int typeSize(unsigned char tag) {
    static const int sizes[] = {0, 1, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8};
    return tag >= 1 && tag <= 11 ? sizes[tag] : 0;
}

// Decides how the buffer is read: a fixed width for these tags, zero-terminated text for all
// others. A new scalar tag therefore needs changes here, in typeSize, in visitScalar and in the
// switches of both setters.
bool isScalar(unsigned char tag) { return tag >= 1 && tag <= 11; }

// Maps a C++ type to its tag, so that setScalar can tell when no conversion is needed. The primary
// template has no definition, so a type without a specialisation fails to compile.
template <typename T> struct Tag;
template <> struct Tag<bool> { static constexpr unsigned char value = Variant::BOOL; };
template <> struct Tag<int8_t> { static constexpr unsigned char value = Variant::INT8; };
template <> struct Tag<uint8_t> { static constexpr unsigned char value = Variant::UINT8; };
template <> struct Tag<int16_t> { static constexpr unsigned char value = Variant::INT16; };
template <> struct Tag<uint16_t> { static constexpr unsigned char value = Variant::UINT16; };
template <> struct Tag<int32_t> { static constexpr unsigned char value = Variant::INT32; };
template <> struct Tag<uint32_t> { static constexpr unsigned char value = Variant::UINT32; };
template <> struct Tag<long long> { static constexpr unsigned char value = Variant::INT64; };
template <> struct Tag<unsigned long long> { static constexpr unsigned char value = Variant::UINT64; };
template <> struct Tag<float> { static constexpr unsigned char value = Variant::FLOAT; };
template <> struct Tag<double> { static constexpr unsigned char value = Variant::DOUBLE; };

// Floating value truncated toward zero to 64 bits. Out-of-range and NaN
// inputs are clamped instead of invoking undefined behaviour.
template <typename I, typename F>
I floatToInt(F f) {
    // NaN passes none of the range tests below and would reach the final cast, which is undefined
    // for it.
    if (std::isnan(f)) return 0;
    const long double t = std::trunc(static_cast<long double>(f));
    // The clamped value is still narrowed to I: 1e20 becomes 255 as uint8_t but -1 as a signed
    // type, because all its low bits are set.
    if (t >= 18446744073709551616.0L) return static_cast<I>(std::numeric_limits<uint64_t>::max());
    // Values from 2^63 up to 2^64 fit only the unsigned 64-bit type, so they take this route
    // before the signed cast.
    if (t >= 9223372036854775808.0L) return static_cast<I>(static_cast<uint64_t>(t));
    if (t < -9223372036854775808.0L) return static_cast<I>(std::numeric_limits<int64_t>::min());
    // Going through 64 bits first makes the narrowing keep the low bits: 300.7 to uint8_t is
    // truncated to 300 and stored as 44, and -1.5 becomes -1 and then 255.
    return static_cast<I>(static_cast<int64_t>(t));
}

// The numeric conversions of get(): integers keep their low bits, floating
// values are truncated then narrowed, any non-zero value is true.
template <typename To, typename From>
To convert(From v) {
    // The bool case comes first because bool also counts as an integral type. The test is made
    // before any truncation, so 0.5 is true although it converts to 0 as an integer.
    if constexpr (std::is_same_v<To, bool>) {
        return v != 0;
    } else if constexpr (std::is_integral_v<To> && std::is_floating_point_v<From>) {
        return floatToInt<To>(v);
    } else if constexpr (std::is_same_v<To, float> && std::is_same_v<From, double>) {
        // Out of float range: the IEEE result (infinity), stated explicitly.
        if (v > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
        if (v < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
        return static_cast<float>(v);
    } else {
        return static_cast<To>(v);
    }
}

// "%f" without the process locale.
std::string fixed6(double v) {
    // The longest double has 309 digits before the point; with sign, point and six decimals that
    // is 317 characters, so the buffer is large enough.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

// Reads the stored scalar of `tag` and hands it to `fn` with its own type.
template <typename Fn>
void visitScalar(unsigned char tag, const char* p, Fn&& fn) {
    // The bytes are copied out with memcpy, as the buffer is plain char and must not be read
    // through a pointer to another type. BOOL is read as a byte and compared with 0, so that fn
    // gets a proper bool. For a tag not listed, fn isn't called at all.
    switch (tag) {
    case Variant::BOOL: { uint8_t v; std::memcpy(&v, p, 1); fn(v != 0); break; }
    case Variant::INT8: { int8_t v; std::memcpy(&v, p, 1); fn(v); break; }
    case Variant::UINT8: { uint8_t v; std::memcpy(&v, p, 1); fn(v); break; }
    case Variant::INT16: { int16_t v; std::memcpy(&v, p, 2); fn(v); break; }
    case Variant::UINT16: { uint16_t v; std::memcpy(&v, p, 2); fn(v); break; }
    case Variant::INT32: { int32_t v; std::memcpy(&v, p, 4); fn(v); break; }
    case Variant::UINT32: { uint32_t v; std::memcpy(&v, p, 4); fn(v); break; }
    case Variant::INT64: { long long v; std::memcpy(&v, p, 8); fn(v); break; }
    case Variant::UINT64: { unsigned long long v; std::memcpy(&v, p, 8); fn(v); break; }
    case Variant::FLOAT: { float v; std::memcpy(&v, p, 4); fn(v); break; }
    case Variant::DOUBLE: { double v; std::memcpy(&v, p, 8); fn(v); break; }
    default: break;
    }
}

template <typename T>
std::string scalarText(T v) {
    if constexpr (std::is_floating_point_v<T>) {
        return fixed6(static_cast<double>(v));
    } else if constexpr (std::is_same_v<T, bool>) {
        return v ? "1" : "0";
    } else if constexpr (std::is_signed_v<T>) {
        return std::to_string(static_cast<long long>(v));
    } else {
        return std::to_string(static_cast<unsigned long long>(v));
    }
}

}  // namespace

// ---------------------------------------------------------------- life cycle

Variant::Variant() : type(EMPTY), storage(nullptr) {}
// Stored as one uint8_t rather than as a bool, whose size the language leaves open, to match the
// single byte listed in typeSize.
Variant::Variant(const bool& v) : Variant() { store(BOOL, static_cast<uint8_t>(v ? 1 : 0)); }
Variant::Variant(const signed char& v) : Variant() { store(INT8, v); }
Variant::Variant(const unsigned char& v) : Variant() { store(UINT8, v); }
Variant::Variant(const short& v) : Variant() { store(INT16, v); }
Variant::Variant(const unsigned short& v) : Variant() { store(UINT16, v); }
Variant::Variant(const int& v) : Variant() { store(INT32, v); }
Variant::Variant(const unsigned int& v) : Variant() { store(UINT32, v); }
Variant::Variant(const float& v) : Variant() { store(FLOAT, v); }
Variant::Variant(const long long& v) : Variant() { store(INT64, v); }
Variant::Variant(const unsigned long long& v) : Variant() { store(UINT64, v); }
Variant::Variant(const double& v) : Variant() { store(DOUBLE, v); }
// long is 4 or 8 bytes depending on the platform; widening it gives the 8 bytes that INT64
// requires everywhere.
Variant::Variant(const long& v) : Variant() { store(INT64, static_cast<long long>(v)); }
Variant::Variant(const unsigned long& v) : Variant() {
    store(UINT64, static_cast<unsigned long long>(v));
}
Variant::Variant(const std::string& v) : Variant() {
    type = TEXT;
    storeText(v.c_str(), v.size());
}
// A null pointer gives a TEXT value without a buffer, which reads as an empty string and has size
// 0.
Variant::Variant(const char* v) : Variant() {
    type = TEXT;
    if (v) storeText(v, std::strlen(v));
}

// Without a buffer only the tag is copied. The extra byte for text is the terminator that strlen
// leaves out.
Variant::Variant(const Variant& other) : type(other.type), storage(nullptr) {
    if (!other.storage) return;
    const std::size_t n = isScalar(type) ? static_cast<std::size_t>(typeSize(type))
                                         : std::strlen(other.storage) + 1;
    storage = new char[n];
    std::memcpy(storage, other.storage, n);
}

// The source keeps its tag but loses its buffer. It can be set again, since store allocates when
// the buffer is null.
Variant::Variant(Variant&& other) noexcept : type(other.type), storage(other.storage) {
    other.storage = nullptr;
}

Variant::~Variant() { release(); }

// The copy is complete before this object is touched, so a failed allocation leaves the old value
// in place.
Variant& Variant::operator=(const Variant& other) {
    if (this == &other) return *this;
    Variant copy(other);
    return *this = std::move(copy);
}

Variant& Variant::operator=(Variant&& other) noexcept {
    // Without this test a self-move would free the buffer and lose the value.
    if (this == &other) return *this;
    release();
    type = other.type;
    storage = other.storage;
    other.storage = nullptr;
    return *this;
}

// Leaves the tag alone; a caller that changes the kind of value must set it. Clearing the pointer
// prevents a second delete.
void Variant::release() {
    delete[] storage;
    storage = nullptr;
}

// The size of T must equal typeSize(tag). The buffer is reused when the tag is unchanged and one
// exists; otherwise a new one is allocated and the tag switched.
template <typename T>
void Variant::store(unsigned char tag, T v) {
    static_assert(std::is_trivially_copyable_v<T>, "scalar only");
    if (type != tag || !storage) {
        release();
        storage = new char[sizeof(T)];
        type = tag;
    }
    std::memcpy(storage, &v, sizeof(T));
}

// Does not set the tag, so callers assign it or keep the present one. Five bytes "ab", zero, "cd"
// are stored as "ab" plus a terminator. The new buffer is filled before the old one is freed, so a
// failed allocation keeps the old text.
void Variant::storeText(const char* text, std::size_t length) {
    // The text ends at its first zero byte.
    const void* zero = std::memchr(text, 0, length);
    if (zero) length = static_cast<std::size_t>(static_cast<const char*>(zero) - text);
    char* fresh = new char[length + 1];
    std::memcpy(fresh, text, length);
    fresh[length] = '\0';
    release();
    storage = fresh;
}

// ---------------------------------------------------------------- type and size

unsigned char Variant::getType() const { return type; }

// Discards the old value instead of converting it, even when the tag stays the same. Scalars start
// at zero; other tags start without a buffer.
void Variant::setType(const unsigned char& tag) {
    release();
    type = tag;
    if (isScalar(tag)) {
        const int n = typeSize(tag);
        storage = new char[n];
        std::memset(storage, 0, static_cast<std::size_t>(n));
    }
}

// For text this is the byte count without the terminator, for a scalar its width and not its
// value.
int Variant::size() const {
    if (!storage) return 0;
    if (isScalar(type)) return typeSize(type);
    return static_cast<int>(std::strlen(storage));
}

// ---------------------------------------------------------------- set

template <typename T>
void Variant::setScalar(T v) {
    // The tag decides, not the argument: a UINT8 given 300 keeps 44, an INT32 given 2.9 keeps 2.
    // Matching types skip the conversion.
    if (type == Tag<T>::value) {
        if constexpr (std::is_same_v<T, bool>)
            store(BOOL, static_cast<uint8_t>(v ? 1 : 0));
        else
            store(type, v);
        return;
    }
    // Without a scalar tag the value is kept in its text form under the present tag, so 5 is
    // stored as "5" and 1.5 as "1.500000".
    if (!isScalar(type)) {
        const std::string text = scalarText(v);
        storeText(text.c_str(), text.size());
        return;
    }
    switch (type) {
    case BOOL: store(BOOL, static_cast<uint8_t>(convert<bool>(v) ? 1 : 0)); break;
    case INT8: store(type, convert<int8_t>(v)); break;
    case UINT8: store(type, convert<uint8_t>(v)); break;
    case INT16: store(type, convert<int16_t>(v)); break;
    case UINT16: store(type, convert<uint16_t>(v)); break;
    case INT32: store(type, convert<int32_t>(v)); break;
    case UINT32: store(type, convert<uint32_t>(v)); break;
    case INT64: store(type, convert<long long>(v)); break;
    case UINT64: store(type, convert<unsigned long long>(v)); break;
    case FLOAT: store(type, convert<float>(v)); break;
    case DOUBLE: store(type, convert<double>(v)); break;
    default: break;
    }
}

void Variant::set(const bool& v) { setScalar(v); }
void Variant::set(const signed char& v) { setScalar(static_cast<int8_t>(v)); }
void Variant::set(const unsigned char& v) { setScalar(static_cast<uint8_t>(v)); }
void Variant::set(const short& v) { setScalar(static_cast<int16_t>(v)); }
void Variant::set(const unsigned short& v) { setScalar(static_cast<uint16_t>(v)); }
void Variant::set(const int& v) { setScalar(static_cast<int32_t>(v)); }
void Variant::set(const unsigned int& v) { setScalar(static_cast<uint32_t>(v)); }
void Variant::set(const float& v) { setScalar(v); }
void Variant::set(const long long& v) { setScalar(v); }
void Variant::set(const unsigned long long& v) { setScalar(v); }
void Variant::set(const double& v) { setScalar(v); }
// Tag has no specialisation for long, so the value is widened to long long, which has one.
void Variant::set(const long& v) { setScalar(static_cast<long long>(v)); }
void Variant::set(const unsigned long& v) { setScalar(static_cast<unsigned long long>(v)); }
void Variant::set(const char* text) { set(std::string(text ? text : "")); }

// Parses the text into the present tag's type. The small integer types narrow the parsed number,
// so a parsed 300 ends up as 44 in a UINT8.
void Variant::set(const std::string& text) {
    switch (type) {
    case BOOL: store(BOOL, static_cast<uint8_t>(StringUtil::safeStoi(text) != 0 ? 1 : 0)); break;
    case INT8: store(type, static_cast<int8_t>(StringUtil::safeStoi(text))); break;
    case UINT8: store(type, static_cast<uint8_t>(StringUtil::safeStoi(text))); break;
    case INT16: store(type, static_cast<int16_t>(StringUtil::safeStoi(text))); break;
    case UINT16: store(type, static_cast<uint16_t>(StringUtil::safeStoi(text))); break;
    case INT32: store(type, static_cast<int32_t>(StringUtil::safeStoi(text))); break;
    case UINT32: store(type, static_cast<uint32_t>(StringUtil::safeStoi(text))); break;
    case INT64: store(type, StringUtil::safeStoll(text)); break;
    case UINT64: store(type, static_cast<unsigned long long>(StringUtil::safeStoll(text))); break;
    case FLOAT: store(type, StringUtil::safeStof(text)); break;
    case DOUBLE: store(type, StringUtil::safeStod(text)); break;
    default: storeText(text.c_str(), text.size()); break;  // text, or empty keeping its tag
    }
}

// ---------------------------------------------------------------- get

template <typename T>
void Variant::getScalar(T& out) const {
    // Text is parsed on each read, with the parser chosen by the target. The width test sends long
    // to the 64-bit parser only where long has 8 bytes.
    if (type == TEXT) {
        const std::string text = storage ? storage : "";
        if constexpr (std::is_same_v<T, bool>)
            out = StringUtil::safeStoi(text) != 0;
        else if constexpr (std::is_same_v<T, float>)
            out = StringUtil::safeStof(text);
        else if constexpr (std::is_same_v<T, double>)
            out = StringUtil::safeStod(text);
        else if constexpr (sizeof(T) == 8)
            out = static_cast<T>(StringUtil::safeStoll(text));
        else
            out = static_cast<T>(StringUtil::safeStoi(text));
        return;
    }
    // Here `out` is left as it was, so callers should initialise it before calling get. This also
    // applies to a scalar tag whose buffer was moved away.
    if (!isScalar(type) || !storage) return;
    visitScalar(type, storage, [&out](auto v) { out = convert<T>(v); });
}

void Variant::get(bool& out) const { getScalar(out); }
void Variant::get(signed char& out) const { getScalar(out); }
void Variant::get(unsigned char& out) const { getScalar(out); }
void Variant::get(short& out) const { getScalar(out); }
void Variant::get(unsigned short& out) const { getScalar(out); }
void Variant::get(int& out) const { getScalar(out); }
void Variant::get(unsigned int& out) const { getScalar(out); }
void Variant::get(float& out) const { getScalar(out); }
void Variant::get(long long& out) const { getScalar(out); }
void Variant::get(unsigned long long& out) const { getScalar(out); }
void Variant::get(double& out) const { getScalar(out); }
void Variant::get(long& out) const { getScalar(out); }
void Variant::get(unsigned long& out) const { getScalar(out); }
// Unlike the numeric overloads, this one overwrites `out` even when no value is held.
void Variant::get(std::string& out) const { out = toString(); }

// No buffer gives an empty string, also under a scalar tag. A stored true gives "1", and a DOUBLE
// of 2.5 gives "2.500000".
std::string Variant::toString() const {
    if (!storage) return std::string();
    if (!isScalar(type)) return std::string(storage);
    std::string out;
    visitScalar(type, storage, [&out](auto v) { out = scalarText(v); });
    return out;
}

}  // namespace zel
