/*
 * Turns each command of the update page into one "OTA" request through SysMsg and reads the status
 * variable back. The instance holds no state, so calls need no particular order.
 */
#include "op/OTAEvent.h"

#include <string>

#include "base/Constants.h"
#include "base/IVarManager.h"
#include "base/SysMsg.h"
#include "base/internal/Wiring.h"

namespace zel {
namespace op {

namespace {
void sendOtaRequest(const char* op) { SysMsg::send(SysMsg::request("OTA", op)); }
}  // namespace

OTAEvent* OTAEvent::getInstance(IRuntime* runtime) {
    static OTAEvent* const instance = new OTAEvent(runtime);
    return instance;
}

void OTAEvent::Cancel_Event() { sendOtaRequest("cancel"); }
void OTAEvent::Download_Event() { sendOtaRequest("download"); }
void OTAEvent::Upgrade_Event() { sendOtaRequest("upgrade"); }
void OTAEvent::Config_Event() { sendOtaRequest("config"); }

int OTAEvent::getUpgrade() {
    int value = 0;
    // A failed read gives 0, so callers cannot tell it from a status that really is 0.
    if (!base::internal::Wiring::varManager()->getInt(constant::SysVar::OTAStatus, value, false)) return 0;
    return value;
}

}  // namespace op
}  // namespace zel
