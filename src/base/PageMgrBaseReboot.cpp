// The "$rebott" page command: the rebooting message, the request to the
// device platform off the user-interface thread, and the failure said on the
// screen.
#include "base/PageMgrBase.h"

#include <memory>

#include "base/IDialog.h"
#include "base/internal/PageMgrPrivate.h"
#include "base/internal/RebootRequest.h"
#include "base/internal/Wiring.h"

namespace zel {

namespace {

const char* const kRebootText = "_L(\"设备重启中..\")";
const char* const kRebootFailedText = "_L(\"重启失败\")";

}  // namespace

void PageMgrBase::reboot() {
    if (IDialog* box = getMessageBox(kRebootText, 0)) {
        dropRebootBox();
        d_->rebootBox = box;
        Private* d = d_.get();
        std::shared_ptr<bool> alive = d_->alive;
        box->onDispose([d, alive, box] {
            if (*alive && d->rebootBox == box) d->rebootBox = nullptr;
        });
        box->show();
    }
    // Said on the screen, not only in the log: the message above would
    // otherwise stay as if the device were restarting.
    auto failed = [this] {
        dropRebootBox();
        if (IDialog* box = getMessageBox(kRebootFailedText, 0)) box->show();
    };
    if (!base::internal::requestReboot(devicePlatform(), eventLooper(), d_->alive, failed)) failed();
}

void PageMgrBase::dropRebootBox() {
    IDialog* box = d_->rebootBox;
    d_->rebootBox = nullptr;
    if (box) box->dismiss();
}

}  // namespace zel
