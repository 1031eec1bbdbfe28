#pragma once
// The button's record and its state table, shared with the multi-state label.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/LvEvent.h"
#include "util/KVUtil.h"
#include "widgets/InsertionOrderedMap.h"

namespace zel {

class IVarOperate;
class ZELLabel;
class ZELWidget;

// State key -> {title, image or style}, in insertion order. A key holding
// "?" is a condition on the value ("?>10"); any other key is compared with
// the value text.
using StateTable = InsertionOrderedMap<std::string, KV_Str_Str>;

struct ZELButtonInfo {
    // 0 title button, 1 image button (press and release), 2 and 3 image
    // button following the bound variable.
    uint8_t kind = 0;
    std::string state;     // current state
    std::string previous;  // captured on press for the operation log
    std::string image;     // image of the state shown last
    StateTable states;     // key -> {title, image}
    // Shared only with a dispatch running it: the operation outlives a
    // button its own write deleted until it has returned.
    std::shared_ptr<IVarOperate> operation;
    ZELLabel* stateLabel = nullptr;    // owned
    std::map<int, std::function<void(std::string)>> closeHandlers;
    std::map<int, std::function<void(std::string, uint8_t, ZELWidget*)>> openHandlers;
    int32_t transformW = 20;
    int32_t transformH = 20;
    // Events of the guarded action waiting for this button's confirm or
    // login box, replayed on OK.
    std::vector<LvEvent> held;

    // The first key, in insertion order, that equals `value` (keys without
    // "?") or whose condition gives exactly "1" for it; "" when none does.
    static std::string FindState(const std::string& value, const StateTable& states);
};

}  // namespace zel
