/*
 * Parses a binding's polarity and condition, then turns the variable's text into an active or
 * inactive state.
 */
#include "widgets/internal/HelperCondition.h"

#include <vector>

#include "base/IVariable.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "util/internal/ConditionEval.h"

namespace zel {
namespace widgets {
namespace internal {

void readHelperSettings(const std::string& settings, uint8_t& polarity, std::string& condition) {
    std::vector<KV_Str_Str> kv;
    util::KVUtil::build(kv, "c,p", "");
    util::Util::getValsFromJsonc(settings, kv);
    // The unsigned step keeps negative input in 0 to 15: -1 becomes 15, where a signed remainder
    // would stay -1 and be stored as 255.
    polarity = static_cast<uint8_t>(static_cast<unsigned>(util::StringUtil::safeStoi(util::KVUtil::getVal(kv, "c"))) % 16);
    condition = util::KVUtil::getVal(kv, "p");
}

bool helperActive(const std::string& condition, uint8_t polarity, IVariable* variable, bool& active) {
    if (!variable) return false;
    if (!condition.empty() && condition.find('?') == std::string::npos) return false;
    const std::string text = variable->toStr(0);
    const std::string result = condition.empty() ? text : util::internal::evalCondition(condition, text);
    // This compares text, not numbers, so "0.0" and an empty result both count as on.
    const bool on = result != "0";
    active = on ? polarity != 0 : polarity == 0;
    return true;
}

}  // namespace internal
}  // namespace widgets
}  // namespace zel
