#include "base/GlobalStatic.h"

#include "base/IVariable.h"
#include "type/internal/TypedWrite.h"
#include "util/StringUtil.h"

namespace zel {

using util::StringUtil;

std::atomic<uint32_t> GlobalStatic::_mRnd{0};
std::map<std::string, ZELPage*> GlobalStatic::cachedPages;
std::set<std::string> GlobalStatic::residentPageIds;
std::atomic<uint8_t> GlobalStatic::rtc_sync_state{0};
std::atomic<uint8_t> GlobalStatic::rtc_sync_flag{0};

namespace {

// The kinds a number is written to here: the internal and device integers
// and 64-bit integers and the internal float (a device float and the text
// kinds are left as they are). Each takes the number as the variable
// manager's typed setter of its kind would: checked and rounded once.
bool takesNumbers(IVariable* v) {
    if (!v) return false;
    switch (v->type()) {
    case 0: case 1: case 3: case 10: case 11: case 14: case 15: case 16: case 17: case 18: case 19:
        return true;
    default:
        return false;
    }
}

}  // namespace

uint32_t GlobalStatic::mRnd() { return _mRnd.fetch_add(1) + 1; }

void GlobalStatic::setValue(IVariable* v, int x) {
    if (takesNumbers(v)) data::internal::TypedWrite::ofInt(v, x);
}
void GlobalStatic::setValue(IVariable* v, float x) {
    if (takesNumbers(v)) data::internal::TypedWrite::ofFloat(v, x);
}
void GlobalStatic::setValue(IVariable* v, long long x) {
    if (takesNumbers(v)) data::internal::TypedWrite::ofLong(v, x);
}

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
