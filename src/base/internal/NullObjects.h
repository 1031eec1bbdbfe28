#pragma once
// The stand-ins the wiring unit hands out until the real managers are
// installed. They keep just enough state for the core to run headless and
// for tests to see what the core asked of them.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/IDeviceManager.h"
#include "base/IDialog.h"
#include "base/IFontManager.h"
#include "base/ILanguageManager.h"
#include "base/IPageManager.h"
#include "base/internal/Wiring.h"

namespace zel {
namespace base {
namespace internal {

// Remembers font files by name; has no fonts to hand out.
class NullFontManager final : public IFontManager {
public:
    int registerFontFile(const std::string& name, const std::string& file) override;
    // Empty when `name` was never registered.
    std::string fileOf(const std::string& name);

private:
    std::mutex mtx_;
    std::map<std::string, std::string> files_;
};

// No devices, no drivers; run() starts nothing.
class NullDeviceManager final : public IDeviceManager {
public:
    IDevice* addDevice(const std::string& id, const std::string& settings) override;
    IDevice* getDevice(const std::string&) override { return nullptr; }
    IDvcDriver* getDvcdriver(const std::string&) override { return nullptr; }
    IDevice* enableDevice(const std::string&, bool) override { return nullptr; }
    void run() override {}
    void setDevsRefreshFlag() override {}
};

// Every key is its own text.
class NullLanguageManager final : public ILanguageManager {
public:
    std::string getTag(const std::string& key) override { return key; }
};

class NullPageManager;

// Logs its text when shown and records it with its page manager.
class NullDialog final : public IDialog {
public:
    NullDialog(NullPageManager* owner, std::string text, int kind);
    void show() override;
    const std::string& text() const { return text_; }
    int kind() const { return kind_; }

private:
    NullPageManager* owner_;
    std::string text_;
    int kind_;
};

// Opens no pages; its message dialogs only log. Owns the dialogs it made.
class NullPageManager final : public IPageManager {
public:
    IPage* open(const std::string& name, int kind, ZELWidget* parent) override;
    IDialog* getMessageBox(const std::string& text, int kind) override;
    void notifyEvdevInput(bool flag) override { evdevInput_.store(flag); }

    // The texts of the dialogs shown so far, in order. Any thread.
    std::vector<std::string> shownTexts();
    // The last flag given to notifyEvdevInput (true before the first call).
    bool lastEvdevInput() const { return evdevInput_.load(); }

private:
    friend class NullDialog;
    void recordShown(const std::string& text);

    std::mutex mtx_;
    std::vector<std::unique_ptr<NullDialog>> dialogs_;
    std::vector<std::string> shown_;
    std::atomic<bool> evdevInput_{true};
};

// Logs each text it is asked to show.
class NullOverlay final : public IOverlay {
public:
    void setText(const std::string& text) override;
};

}  // namespace internal
}  // namespace base
}  // namespace zel
