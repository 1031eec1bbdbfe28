/*
 * Page requests log a line and return null or false, while box requests return dialogs that stay
 * owned by the page manager. Asking for a box only builds and keeps it; nothing is logged,
 * recorded or queued before show(). A message box then adds its text to the manager's list, and an
 * answering box queues a task on the calling thread's looper that ends in its cancel and dispose
 * callbacks. The manager's mutex guards its two lists, not the fields of a dialog.
 */
#include "base/internal/NullObjects.h"

#include "core/ZelLooper.h"
#include "core/ZelObject.h"
#include "core/ZelTask.h"
#include "util/Debug.h"

namespace zel {
namespace base {
namespace internal {

// The path is stored without being opened, and a name registered twice keeps the later file.
int NullFontManager::registerFontFile(const std::string& name, const std::string& file) {
    std::lock_guard<std::mutex> lk(mtx_);
    files_[name] = file;
    return 1;
}

// Looks up with find(), since operator[] would register the unknown name.
std::string NullFontManager::fileOf(const std::string& name) {
    std::lock_guard<std::mutex> lk(mtx_);
    auto it = files_.find(name);
    return it == files_.end() ? std::string() : it->second;
}

IDevice* NullDeviceManager::addDevice(const std::string& id, const std::string&) {
    ZLOG(2, "no device manager: device [%s] not added", id.c_str());
    return nullptr;
}

NullDialog::NullDialog(NullPageManager* owner, std::string text, int kind, NullDialogKind mode, std::string what)
    : owner_(owner), text_(std::move(text)), kind_(kind), mode_(mode), what_(std::move(what)) {
    if (mode_ != NullDialogKind::Refused) opener_ = std::make_unique<BoxOpener>(this);
}

NullDialog::~NullDialog() {
    // The queued task holds a bare pointer to this dialog, so it must go first. looper_ is null
    // unless an answering box was shown; otherwise that looper must still exist here.
    if (looper_) looper_->remove(static_cast<void*>(this));
}

IDialog* NullDialog::onEventHandler(uint16_t key, ZelObject* receiver, LvEventHandler handler) {
    handlers_.add(key, receiver, handler);
    return this;
}

// An empty function leaves the earlier callback in place, here and in the two setters below, so a
// callback can be replaced but not cleared.
IDialog* NullDialog::onOK(std::function<void()> fn) {
    if (fn) ok_ = std::move(fn);
    return this;
}

IDialog* NullDialog::onCancel(std::function<void()> fn) {
    if (fn) cancel_ = std::move(fn);
    return this;
}

IDialog* NullDialog::onDispose(std::function<void()> fn) {
    if (fn) dispose_ = std::move(fn);
    return this;
}

void NullDialog::show() {
    if (mode_ == NullDialogKind::Refused) {
        ZLOG(3, "%s box [%s] asked for outside the user-interface thread: not shown", what_.c_str(), text_.c_str());
        return;
    }
    // Returns before shown_ is set: a message box shown twice is recorded twice, and dismiss()
    // runs no dispose callback for it.
    if (mode_ == NullDialogKind::Message) {
        ZLOG(1, "message box: %s", text_.c_str());
        owner_->recordShown(text_);
        return;
    }
    if (shown_) return;
    shown_ = true;
    ZLOG(2, "no page manager: %s box [%s] answers Cancel", what_.c_str(), text_.c_str());
    // Owned by the dialog, not by whoever listens: a receiver that rebinds
    // (purging its own tasks) must not lose the answer for good.
    looper_ = ZelLooper::currentLooper();
    // The first argument is the tag that dismiss() and the destructor hand to remove(); all three
    // must pass the same pointer.
    looper_->enqueue(makeZelTask(static_cast<void*>(this), [this] { answerCancel(); }));
}

void NullDialog::answerCancel() {
    if (done_) return;
    // Set before any callback runs, so a handler that calls dismiss() does not cause a second
    // dispose.
    done_ = true;
    // A handler may register more; only those present now are called.
    if (!opener_->callHandlers(handlers_, 0, LvEvent{})) return;
    // Not reached when callHandlers gives false: both callbacks are skipped then, and the dialog
    // is not touched again.
    opener_->run(cancel_);
    opener_->runAlways(dispose_);
}

void NullDialog::dismiss() {
    if (looper_) looper_->remove(static_cast<void*>(this));
    // After show(), the first dismiss() runs the dispose callback and a second one stops here.
    // Dismissed before show(), the box keeps done_ false and can still be shown and answer.
    if (!shown_ || done_ || !opener_) return;
    done_ = true;
    opener_->runAlways(dispose_);
}

IPage* NullPageManager::open(const std::string& name, int kind, ZELWidget*) {
    ZLOG(1, "no page manager: page [%s] (kind %d) not opened", name.c_str(), kind);
    return nullptr;
}

IPage* NullPageManager::open2(int number, int kind, ZELWidget*) {
    ZLOG(1, "no page manager: page %d (kind %d) not opened", number, kind);
    return nullptr;
}

bool NullPageManager::close(const std::string& name) {
    ZLOG(1, "no page manager: page [%s] not closed", name.c_str());
    return false;
}

IPage* NullPageManager::build(const std::string& name, int kind, ZELWidget*) {
    ZLOG(1, "no page manager: page [%s] (kind %d) not built", name.c_str(), kind);
    return nullptr;
}

// Growing the vector moves the owning pointers, not the dialogs, so the returned pointer holds
// until the manager is destroyed. back() is read under the lock because another thread could
// append in between.
IDialog* NullPageManager::keep(std::unique_ptr<NullDialog> d) {
    std::lock_guard<std::mutex> lk(mtx_);
    dialogs_.push_back(std::move(d));
    return dialogs_.back().get();
}

IDialog* NullPageManager::getMessageBox(const std::string& text, int kind) {
    return keep(std::make_unique<NullDialog>(this, text, kind));
}

IDialog* NullPageManager::getConfirmBox(const std::string& text) {
    return keep(std::make_unique<NullDialog>(this, text, 0, NullDialogKind::Answer, "confirm"));
}

IDialog* NullPageManager::getInputBox(const std::string& prompt, const std::string&) {
    return keep(std::make_unique<NullDialog>(this, prompt, 0, NullDialogKind::Answer, "input"));
}

// `mode` becomes the dialog's kind(), which is 0 for the other answering boxes.
IDialog* NullPageManager::getProgressBox(const std::string& text, int mode, const std::string&) {
    return keep(std::make_unique<NullDialog>(this, text, mode, NullDialogKind::Answer, "progress"));
}

IDialog* NullPageManager::getFileBox(const std::string& text) {
    return keep(std::make_unique<NullDialog>(this, text, 0, NullDialogKind::Answer, "file"));
}

IDialog* NullPageManager::getLoginBox(const std::string& title) {
    return keep(std::make_unique<NullDialog>(this, title, 0, NullDialogKind::Answer, "login"));
}

IDialog* NullPageManager::refusedBox(const std::string& what, const std::string& text) {
    return keep(std::make_unique<NullDialog>(this, text, 0, NullDialogKind::Refused, what));
}

IDialog* NullPageManager::getLogoutBox(const std::string& title, const std::string&) {
    return keep(std::make_unique<NullDialog>(this, title, 0, NullDialogKind::Answer, "logout"));
}

std::vector<std::string> NullPageManager::shownTexts() {
    std::lock_guard<std::mutex> lk(mtx_);
    return shown_;
}

// Takes the mutex itself, so it must not be called with mtx_ held.
void NullPageManager::recordShown(const std::string& text) {
    std::lock_guard<std::mutex> lk(mtx_);
    shown_.push_back(text);
}

void NullOverlay::setText(const std::string& text) { ZLOG(1, "overlay: %s", text.c_str()); }

}  // namespace internal
}  // namespace base
}  // namespace zel
