#include "base/internal/NullObjects.h"

#include "util/Debug.h"

namespace zel {
namespace base {
namespace internal {

int NullFontManager::registerFontFile(const std::string& name, const std::string& file) {
    std::lock_guard<std::mutex> lk(mtx_);
    files_[name] = file;
    return 1;
}

std::string NullFontManager::fileOf(const std::string& name) {
    std::lock_guard<std::mutex> lk(mtx_);
    auto it = files_.find(name);
    return it == files_.end() ? std::string() : it->second;
}

IDevice* NullDeviceManager::addDevice(const std::string& id, const std::string&) {
    ZLOG(2, "no device manager: device [%s] not added", id.c_str());
    return nullptr;
}

NullDialog::NullDialog(NullPageManager* owner, std::string text, int kind)
    : owner_(owner), text_(std::move(text)), kind_(kind) {}

void NullDialog::show() {
    ZLOG(1, "message box: %s", text_.c_str());
    owner_->recordShown(text_);
}

IPage* NullPageManager::open(const std::string& name, int kind, ZELWidget*) {
    ZLOG(1, "no page manager: page [%s] (kind %d) not opened", name.c_str(), kind);
    return nullptr;
}

IDialog* NullPageManager::getMessageBox(const std::string& text, int kind) {
    std::lock_guard<std::mutex> lk(mtx_);
    dialogs_.push_back(std::make_unique<NullDialog>(this, text, kind));
    return dialogs_.back().get();
}

std::vector<std::string> NullPageManager::shownTexts() {
    std::lock_guard<std::mutex> lk(mtx_);
    return shown_;
}

void NullPageManager::recordShown(const std::string& text) {
    std::lock_guard<std::mutex> lk(mtx_);
    shown_.push_back(text);
}

void NullOverlay::setText(const std::string& text) { ZLOG(1, "overlay: %s", text.c_str()); }

}  // namespace internal
}  // namespace base
}  // namespace zel
