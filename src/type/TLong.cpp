/*
 * Keeps one 64-bit integer in an atomic; the text and number setters both end in store(), which
 * signals only on a change.
 */
#include "type/TLong.h"

#include "type/internal/IntegerText.h"

namespace zel {
namespace data {

TLong::TLong(std::string const& name) : IVariable(name) {}
TLong::~TLong() = default;

std::string TLong::toStr(uint8_t) const { return std::to_string(value_.load()); }

void TLong::set(const std::string& text) { setWith(nullptr, text); }

void TLong::setWith(ZelObject* sender, const std::string& text) { setChecked(sender, text); }

bool TLong::setChecked(ZelObject* sender, const std::string& text) {
    long long v = 0;
    const internal::IntegerText::Take take = internal::IntegerText::forVariable(*this, type(), text, v);
    if (take == internal::IntegerText::Take::Value) store(v, sender);
    // A text without a number is neither Value nor Refused: nothing is stored, yet the result is
    // true.
    return take != internal::IntegerText::Take::Refused;
}

void TLong::set(long long value) { store(value, nullptr); }

long long TLong::get(uint8_t) const { return value_.load(); }

void TLong::store(long long value, ZelObject* sender) {
    if (value_.load() == value) return;
    value_.store(value);
    // Signalled after the store, so a receiver that calls get() reads this value or a later one.
    emitChange(sender);
}

}  // namespace data
}  // namespace zel
