/*
 * Turns one definition row into an unstarted sampling task. The names are checked first, bit 0 of
 * the mode then picks the class and its own settings, and the settings common to both classes are
 * filled in through the base pointer.
 */
#include "op/internal/SampleTaskBuilder.h"

#include "base/IVarManager.h"
#include "base/internal/Wiring.h"
#include "op/DSTaskTimerHandler.h"
#include "op/DSTaskTriHandler.h"
#include "type/internal/SqlName.h"
#include "util/Debug.h"
#include "util/StringUtil.h"

namespace zel {
namespace op {
namespace internal {

using base::internal::Wiring;
using util::KVUtil;
using util::StringUtil;

DSTaskBaseHandler* buildSampleTask(const std::vector<KV_Str_Str>& row, IRuntime* runtime) {
    auto text = [&row](const char* key) { return KVUtil::getVal(row, key); };
    auto number = [&row](const char* key) { return StringUtil::safeStoi(KVUtil::getVal(row, key)); };
    const std::string sid = text("SID");
    const std::string stbl = text("STBL");
    // Checked before anything is allocated, so this return has nothing to free.
    if (!data::internal::isPlainSqlName(sid) || !data::internal::isPlainSqlName(stbl)) {
        ZLOG(2, "sample [%s] with table [%s] skipped: both must be plain names", sid.c_str(), stbl.c_str());
        return nullptr;
    }
    IVarManager* vm = Wiring::varManager();
    const int mode = number("MODE");
    DSTaskBaseHandler* task = nullptr;
    // Only bit 0 decides: MODE 3 makes a trigger task, MODE 2 a timer task.
    if (mode & 1) {
        auto* tri = new DSTaskTriHandler(runtime);
        tri->triVar = vm->get(text("TRIVAR"));
        tri->triMode = static_cast<uint8_t>(number("TRIMODE"));
        tri->invert = number("INVERT") != 0;
        task = tri;
    } else {
        auto* timer = new DSTaskTimerHandler(runtime);
        timer->period = number("PERIOD");
        task = timer;
    }
    // Keeps the low eight bits, so 257 is stored as 1; bit 0 survives the mask and still agrees
    // with the class chosen above.
    task->mode = static_cast<uint32_t>(mode & 255);
    task->SID = sid;
    task->SNAME = text("SNAME");
    task->STBL = stbl;
    std::vector<std::string> names;
    StringUtil::split(text("VARS"), ",", names);
    // Columns are numbered from 1 in the order of VARS: "a,b" puts a at 1 and b at 2.
    int column = 1;
    for (const std::string& name : names) task->vars[column++] = vm->get(name);
    task->pauseCtrl = number("PAUSECTRL") != 0;
    if (task->pauseCtrl) {
        task->pauseVar = vm->get(text("PAUSEVAR"));
        // The value is the inverse of the stored condition: PAUSECON 1 gives 0, any other number
        // gives 1. Without pause control, variable and value keep the task's initial ones.
        task->pauseValue = number("PAUSECON") == 1 ? 0 : 1;
    }
    task->clearCtrl = number("CLEARCTRL") != 0;
    if (task->clearCtrl) {
        task->clearVar = vm->get(text("CLEARVAR"));
        // Same mapping as for pausing: CLEARCON 1 gives 0, anything else 1.
        task->clearValue = number("CLEARCON") == 1 ? 0 : 1;
    }
    task->STOREPLACE = static_cast<uint8_t>(number("STOREPLACE"));
    task->STOREFOLDER = text("STOREFOLDER");
    task->STORERULE = static_cast<uint8_t>(number("STORERULE"));
    task->STORELIMIT = number("STORELIMIT");
    return task;
}

}  // namespace internal
}  // namespace op
}  // namespace zel
