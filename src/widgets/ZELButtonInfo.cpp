/*
 * Picks the state a value selects by scanning the table once in order, so an earlier condition key
 * wins over a later exact match.
 */
#include "widgets/ZELButtonInfo.h"

#include "util/internal/ConditionEval.h"

namespace zel {

std::string ZELButtonInfo::FindState(const std::string& value, const StateTable& states) {
    for (const auto& entry : states) {
        const std::string& key = entry.first;
        if (key.find('?') == std::string::npos) {
            if (key == value) return key;
        } else if (util::internal::evalCondition(key, value) == "1") {
            return key;
        }
    }
    return "";
}

}  // namespace zel
