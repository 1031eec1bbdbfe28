#pragma once
// The stand-ins the wiring unit hands out until the real managers are
// installed. They keep just enough state for the core to run headless and
// for tests to see what the core asked of them.
#include <atomic>
#include <cstdint>
#include <functional>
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
#include "base/internal/PageLife.h"
#include "core/ZelHandlers.h"
#include "base/internal/Wiring.h"
#include "core/LvEvent.h"
#include "core/ZelLooper.h"
#include "util/internal/LanguageMarker.h"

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

// No translations: a marker text shows its key, any other text itself.
class NullLanguageManager final : public ILanguageManager {
public:
    bool addTag(const std::string&) override { return true; }
    bool addLocale(const std::string&, const std::string&) override { return false; }
    bool setTagLocale(const std::string&, const std::string&, const std::string&, const std::string&) override {
        return true;
    }
    bool hasTag(const std::string&) override { return false; }
    std::string getTag(const std::string& text) override { return util::internal::untranslated(text); }
    std::string getLocaleTag(const std::string& text, const std::string&) override {
        return util::internal::untranslated(text);
    }
};

class NullPageManager;

// What a null dialog does when shown.
enum class NullDialogKind : uint8_t {
    Message,  // logs its text and records it with its page manager
    Answer,   // logs one WARN and answers Cancel from a queued task
    // Asked for outside the user-interface thread, where no box can be
    // made: logs one ERR when shown and never answers.
    Refused,
};

// The dialogs of the null page manager, which owns them.
class NullDialog final : public IDialog {
public:
    NullDialog(NullPageManager* owner, std::string text, int kind, NullDialogKind mode = NullDialogKind::Message,
               std::string what = "message");
    // Drops a Cancel still queued.
    ~NullDialog() override;

    IDialog* onEventHandler(uint16_t key, ZelObject* receiver, LvEventHandler handler) override;
    // Message: logs and records the text. Answer: logs one WARN and queues
    // the Cancel on the calling thread's looper: the key-0 handlers, the
    // Cancel callback, the dispose callback, never inside show() itself
    // (callers set their awaiting flags after it). Shown once.
    void show() override;
    IDialog* onOK(std::function<void()> fn) override;
    IDialog* onCancel(std::function<void()> fn) override;
    IDialog* onDispose(std::function<void()> fn) override;
    // A Cancel still queued never arrives; the dispose callback runs when
    // the dialog was shown and has not answered.
    void dismiss() override;

    const std::string& text() const { return text_; }
    int kind() const { return kind_; }

private:
    void answerCancel();

    NullPageManager* owner_;
    std::string text_;
    int kind_;
    NullDialogKind mode_;
    std::string what_;
    ZelHandlers handlers_;
    std::function<void()> ok_, cancel_, dispose_;
    ZelLooper* looper_ = nullptr;  // where the Cancel is queued
    // The answer runs as its opener's code; a refused box has no opener (it
    // was asked for on another thread, where the opener cannot be known).
    std::unique_ptr<BoxOpener> opener_;
    bool shown_ = false;
    bool done_ = false;  // answered or dismissed
};

// Opens no pages; its message dialogs only log, its other dialogs answer
// Cancel. Owns the dialogs it made.
class NullPageManager final : public IPageManager {
public:
    IPage* open(const std::string& name, int kind, ZELWidget* parent) override;
    IPage* open2(int number, int kind, ZELWidget* parent) override;
    bool close(const std::string& name) override;
    IPage* build(const std::string& name, int kind, ZELWidget* parent) override;
    ZELWidget* getCurrentPage() override { return nullptr; }
    ZELWidget* getPage(const std::string&) override { return nullptr; }
    IDialog* getMessageBox(const std::string& text, int kind) override;
    IDialog* getConfirmBox(const std::string& text) override;
    IDialog* getInputBox(const std::string& prompt, const std::string& text) override;
    IDialog* getProgressBox(const std::string& text, int mode, const std::string& source) override;
    IDialog* getFileBox(const std::string& text) override;
    IDialog* getLoginBox(const std::string& title) override;
    IDialog* getLogoutBox(const std::string& title, const std::string& unused) override;
    // A box asked for of a page manager outside its user-interface thread
    // (`what`: the kind of box): it shows nothing and never answers. Any
    // thread.
    IDialog* refusedBox(const std::string& what, const std::string& text);
    void setScreenSaver(const std::string&, int, int) override {}
    void setBackLightHoldingTime(int, int) override {}
    void notifyEvdevInput(bool flag) override { evdevInput_.store(flag); }
    uint8_t getScreenSaverStatus() override { return 0; }
    uint8_t getScreenSaverType() override { return 0; }
    void mapping(int, const std::string&) override {}
    void bindSwitchPageVar(IVariable*) override {}
    void addResidentPage(const std::string&) override {}
    void removeResidentPage(const std::string&) override {}
    void clearCache() override {}

    // The texts of the message dialogs shown so far, in order. Any thread.
    std::vector<std::string> shownTexts();
    // The last flag given to notifyEvdevInput (true before the first call).
    bool lastEvdevInput() const { return evdevInput_.load(); }

private:
    friend class NullDialog;
    void recordShown(const std::string& text);
    IDialog* keep(std::unique_ptr<NullDialog> d);

    std::mutex mtx_;
    std::vector<std::unique_ptr<NullDialog>> dialogs_;
    std::vector<std::string> shown_;
    std::atomic<bool> evdevInput_{true};
};

// Drops every row.
class NullOpLog final : public IOpLog {
public:
    void add(const std::string&, const std::string&, const std::string&, const std::string&,
             const std::string&) override {}
};

// Binds no alarm view.
class NullAlarmViews final : public IAlarmViews {
public:
    bool bind(ZELWidget*, bool, int, int, const std::string&, int, bool, bool) override { return false; }
    bool bind2(ZELWidget*, bool, int, int, int, const std::string&, const std::string&, int, bool,
               bool) override {
        return false;
    }
};

// Never editing.
class NullCellEditor final : public ICellEditor {
public:
    bool isCellEdit() override { return false; }
    void onConfirm(const std::string&) override {}
    void onCancel() override {}
};

// Logs each text it is asked to show.
class NullOverlay final : public IOverlay {
public:
    void setText(const std::string& text) override;
};

}  // namespace internal
}  // namespace base
}  // namespace zel
