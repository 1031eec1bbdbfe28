/*
 * Holds a device text as raw bytes and keeps the two directions apart. A set() leaves the held
 * bytes alone: it builds a separate copy and passes it to emitWrite. The write() overloads replace
 * the held bytes under the mutex, release it, and then signal through delivered().
 */
#include "type/DVchar.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "util/Debug.h"
#include "util/StringUtil.h"
#include "util/Util.h"

namespace zel {
namespace data {

using util::StringUtil;

DVchar::DVchar(std::string const& name, std::string const& settings) : IDvcVariable(name, settings) {
    // Write copies are made with no settings; keep the JSON reader quiet.
    if (settings.empty()) return;
    const int n = StringUtil::safeStoi(util::Util::getValFromJsonc(settings, "l"));
    if (n > kMaxLength) {
        ZLOG(2, "device text [%s]: length %d beyond %d ignored", name.c_str(), n, kMaxLength);
        return;
    }
    // Zero or a negative length passes both tests and leaves the text empty with length 0. The
    // cast below cannot truncate, since n is at most 32767 here.
    if (n > 0) {
        bytes_.assign(static_cast<size_t>(n), 0);
        length_ = static_cast<int16_t>(n);
    }
}

DVchar::~DVchar() = default;

std::string DVchar::toStr(uint8_t) const {
    // Registers are zero-padded to the declared length; as text the value
    // ends at the first zero byte (the bytes themselves stay as delivered).
    std::lock_guard<std::mutex> lk(mtx_);
    const auto end = std::find(bytes_.begin(), bytes_.end(), uint8_t{0});
    // Bytes 65, 66, 0, 0 give AB; with no zero byte, the whole run is the text.
    return std::string(bytes_.begin(), end);
}

void DVchar::set(const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    set(bytes);
}

void DVchar::setWith(ZelObject*, const std::string& text) { set(text); }

int DVchar::size() const { return length_; }

void DVchar::set(const std::vector<uint8_t>& bytes) {
    IDevice* device = writeTarget(false);
    if (!device) return;
    emitWrite(device, makeWriteCopy(bytes));
}

std::shared_ptr<DVchar> DVchar::makeWriteCopy(const std::vector<uint8_t>& bytes) const {
    // Empty settings take the constructor's early return, so the copy starts with no bytes and
    // length 0 until both are filled in below.
    auto copy = std::make_shared<DVchar>(getName(), std::string());
    copyCoordinatesTo(*copy);
    copy->bytes_ = bytes;
    copy->length_ = length_;
    return copy;
}

std::vector<uint8_t> DVchar::get(uint8_t) const {
    std::lock_guard<std::mutex> lk(mtx_);
    return bytes_;
}

void DVchar::write(std::vector<uint8_t>& bytes) {
    {
        std::lock_guard<std::mutex> lk(mtx_);
        if (bytes_ == bytes) return;
        bytes_ = bytes;
    }
    delivered();
}

void DVchar::write(void* data, bool fixedLength) {
    if (data) {
        std::lock_guard<std::mutex> lk(mtx_);
        if (fixedLength) {
            if (!bytes_.empty()) std::memcpy(bytes_.data(), data, bytes_.size());
        } else {
            const char* text = static_cast<const char*>(data);
            // The terminator is not stored: AB leaves two bytes here, while set() sends three.
            bytes_.assign(text, text + std::strlen(text));
        }
    }
    delivered();
}

void DVchar::delivered() {
    // Outside the lock: a receiver connected directly reads the text back.
    emitChange(nullptr);
    if (!getHaveRead()) setHaveRead(true);
}

void* DVchar::getPointerW() {
    std::lock_guard<std::mutex> lk(mtx_);
    return bytes_.empty() ? nullptr : bytes_.data();
}

int DVchar::copyValue(uint8_t* out, int capacity) const {
    std::lock_guard<std::mutex> lk(mtx_);
    int n = static_cast<int>(bytes_.size());
    if (n > capacity) n = capacity;
    // A negative capacity must stop here, since the cast to size_t would turn it into a huge
    // count.
    if (n <= 0) return 0;
    std::memcpy(out, bytes_.data(), static_cast<size_t>(n));
    return n;
}

}  // namespace data
}  // namespace zel
