#include "type/TLong.h"

#include "util/StringUtil.h"

namespace zel {
namespace data {

TLong::TLong(std::string const& name) : IVariable(name) {}
TLong::~TLong() = default;

std::string TLong::toStr(uint8_t) const { return std::to_string(value_.load()); }

void TLong::set(const std::string& text) { setWith(nullptr, text); }

void TLong::setWith(ZelObject* sender, const std::string& text) {
    long long v = 0;
    if (util::StringUtil::safeStoll(text, v)) store(v, sender);
}

void TLong::set(long long value) { store(value, nullptr); }

long long TLong::get(uint8_t) const { return value_.load(); }

void TLong::store(long long value, ZelObject* sender) {
    if (value_.load() == value) return;
    value_.store(value);
    emitChange(sender);
}

}  // namespace data
}  // namespace zel
