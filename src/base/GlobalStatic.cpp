#include "base/GlobalStatic.h"

#include <cmath>
#include <limits>

#include "base/IVariable.h"
#include "type/DInt.h"
#include "type/DLong.h"
#include "type/TFloat.h"
#include "type/TInt.h"
#include "type/TLong.h"
#include "util/StringUtil.h"

namespace zel {

using util::StringUtil;

std::atomic<uint32_t> GlobalStatic::_mRnd{0};
std::map<std::string, ZELPage*> GlobalStatic::cachedPages;
std::set<std::string> GlobalStatic::residentPageIds;
std::atomic<uint8_t> GlobalStatic::rtc_sync_state{0};
std::atomic<uint8_t> GlobalStatic::rtc_sync_flag{0};

namespace {

// Float to integer without the undefined conversion of values out of range.
template <class I>
I saturate(float x) {
    if (std::isnan(x)) return 0;
    if (x >= static_cast<float>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    if (x <= static_cast<float>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    return static_cast<I>(x);
}

int toInt(int x) { return x; }
int toInt(float x) { return saturate<int>(x); }
// The low 32 bits, as for every other integer narrowing in the variables.
int toInt(long long x) { return static_cast<int>(static_cast<uint32_t>(x)); }
long long toLong(int x) { return x; }
long long toLong(float x) { return saturate<long long>(x); }
long long toLong(long long x) { return x; }

template <class N>
void setNumber(IVariable* v, N x) {
    if (!v) return;
    if (data::DInt::isSubType(v->type())) {
        if (auto* t = dynamic_cast<data::DInt*>(v)) t->set(toInt(x));
        return;
    }
    switch (v->type()) {
    case 0:
        if (auto* t = dynamic_cast<data::TInt*>(v)) t->set(toInt(x));
        break;
    case 1:
        if (auto* t = dynamic_cast<data::TFloat*>(v)) t->set(static_cast<float>(x));
        break;
    case 3:
        if (auto* t = dynamic_cast<data::TLong*>(v)) t->set(toLong(x));
        break;
    case 15:
        if (auto* t = dynamic_cast<data::DLong*>(v)) t->set(toLong(x));
        break;
    default:
        break;
    }
}

}  // namespace

uint32_t GlobalStatic::mRnd() { return _mRnd.fetch_add(1) + 1; }

void GlobalStatic::setValue(IVariable* v, int x) { setNumber(v, x); }
void GlobalStatic::setValue(IVariable* v, float x) { setNumber(v, x); }
void GlobalStatic::setValue(IVariable* v, long long x) { setNumber(v, x); }

void GlobalStatic::setDWordsValue(char* slot, uint8_t type, const std::string& text) {
    if (!slot) return;
    switch (type) {
    case 0:
    case 10:
    case 11:
    case 19: {
        int v = StringUtil::safeStoi(text);
        setDWordsValue(slot, v);
        break;
    }
    case 1:
    case 12: {
        double v = StringUtil::safeStod(text);
        setDWordsValue(slot, v);
        break;
    }
    case 3:
    case 15: {
        long long v = StringUtil::safeStoll(text);
        setDWordsValue(slot, v);
        break;
    }
    case 16:
    case 17:
    case 18: {
        short v = static_cast<short>(static_cast<uint16_t>(StringUtil::safeStoi(text)));
        setDWordsValue(slot, v);
        break;
    }
    default:
        break;
    }
}

void GlobalStatic::KV_Pushback(std::vector<KV_Str_Str>& list, const std::string& key, const std::string& value) {
    list.push_back(KV_Str_Str{key, value});
}

void GlobalStatic::KV_Pushback(std::vector<std::vector<KV_Str_Str>>& rows, const int& from, const int& to,
                               const bool& pad) {
    // 64-bit counter: `to` may be INT_MAX.
    for (long long i = from; i <= to; ++i) {
        std::string text = std::to_string(i);
        if (pad && text.size() == 1) text.insert(0, "0");
        rows.push_back({KV_Str_Str{"id", text}, KV_Str_Str{"name", text}});
    }
}

}  // namespace zel
