#pragma once
// The page service of the user interface: opens pages by name through the
// application's page factory, runs their life cycle, keeps the stack of open
// pages and the cache of resident ones, maps numbers to page names, and hands
// out the dialogs. One per application; the runtime deletes it.
//
// Every operation runs on the user-interface thread (the constructing one),
// except notifyEvdevInput.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/IPageManager.h"
#include "core/ZelObject.h"

namespace zel {

class IApplication;
class IPage;
class IRuntime;
class IVariable;
class ZELPage;
class PageMgrBase;

namespace base {
namespace internal {
class NullPageManager;
// The stand-in that makes the dialogs whose own classes are not built yet;
// it records the message texts shown. Null for a null manager.
NullPageManager* standInDialogs(PageMgrBase* manager);
}  // namespace internal
}  // namespace base

class PageMgrBase : public ZelObject, public IPageManager {
public:
    // A null application builds nothing: every operation then answers null.
    explicit PageMgrBase(IApplication* application);
    // Closes every page (cached ones included) and disconnects the variables
    // bound with bindSwitchPageVar.
    ~PageMgrBase() override;

    IPage* open(const std::string& name, int kind, ZELWidget* parent) override;
    IPage* open2(int number, int kind, ZELWidget* parent) override;
    IPage* build(const std::string& name, int kind, ZELWidget* parent) override;
    bool close(const std::string& name) override;
    ZELWidget* getCurrentPage() override;
    ZELWidget* getPage(const std::string& name) override;

    IDialog* getMessageBox(const std::string& text, int kind) override;
    IDialog* getConfirmBox(const std::string& text) override;
    IDialog* getInputBox(const std::string& prompt, const std::string& text) override;
    IDialog* getFileBox(const std::string& text) override;
    IDialog* getProgressBox(const std::string& text, int mode, const std::string& source) override;
    IDialog* getLoginBox(const std::string& title) override;
    IDialog* getLogoutBox(const std::string& title, const std::string& unused) override;

    void setScreenSaver(const std::string& page, int type, int timeout) override;
    void setBackLightHoldingTime(int seconds, int level) override;
    void notifyEvdevInput(bool flag) override;
    uint8_t getScreenSaverStatus() override;
    uint8_t getScreenSaverType() override;

    void mapping(int number, const std::string& name) override;
    void bindSwitchPageVar(IVariable* variable) override;
    void addResidentPage(const std::string& name) override;
    void removeResidentPage(const std::string& name) override;
    void clearCache() override;

    // Closes every stacked page that is not cached (onClosing, whose answer
    // is ignored, then onDispose and deletion) and empties the stack.
    bool closeAll();
    // Undoes bindSwitchPageVar; calls still queued from that variable go.
    void disbindSwitchPageVar(IVariable* variable);
    // The slot of the switch-page variable: opens the page mapped to its
    // value, as kind 0.
    void onSwitchPageVarChanged(ZelObject* sender, IVariable* variable);

    // True when input arrived since the screen-saver timing last looked.
    bool getEvdevInput() const;

private:
    friend base::internal::NullPageManager* base::internal::standInDialogs(PageMgrBase*);
    struct Private;

    // The stacked page's id (its widget id); empty for a page without one.
    static std::string idOf(IPage* page);
    static ZELPage* pageOf(IPage* page);
    bool onStack(IPage* page) const;
    // Caches a resident current page before another one takes its place.
    void leaveCurrent(bool hide);
    void runLifeCycle(IPage* page);
    void push(IPage* page);
    void raiseDevsRefresh();
    // Runs the graphics layer's style refresh again after a kind-0 switch.
    void restoreStyleRefresh();
    IRuntime* runtime() const { return runtime_; }
    void assertUiThread(const char* what) const;

    IApplication* app_;
    IRuntime* runtime_ = nullptr;
    std::thread::id uiThread_;
    std::vector<IPage*> stack_;
    IPage* current_ = nullptr;

    std::string ssPage_;
    int16_t ssTimeout_ = 0;
    int16_t holdTime_ = 0;
    uint8_t dimLevel_ = 1;
    uint8_t ssType_ = 0;
    uint8_t ssStatus_ = 0;
    std::atomic<uint8_t> inputSeen_{0};

    std::unique_ptr<Private> d_;
};

}  // namespace zel
