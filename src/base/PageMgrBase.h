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
#include "core/ZelSignal.h"

namespace zel {

class IApplication;
class IPage;
class IRuntime;
class IVariable;
class ZELPage;
class PageMgrBase;
class ScreenSaverCalHelper;
class ScreenSaverMask;

namespace base {
namespace internal {
class NullPageManager;
struct PageMgrAccess;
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

    // Opens the page `name` as `kind` (0 replace, 1 on top, 2 embedded in
    // `parent`, 3 query) and answers it when it is open and current
    // afterwards; null otherwise (kind 2 always, an unknown name, a page its
    // own hooks closed or replaced).
    //
    // Pages closed on the way (kind 0 closes every open page) are disposed
    // at once, hidden and dead to dispatch; their memory goes between two
    // passes of the user-interface loop, whatever code asked.
    //
    // A kind-0 opening leaves exactly one page on the stack, shown. When a
    // page it closes opens another page from its onClosing or onDispose,
    // that other page is the one left current and shown (as if the leaving
    // page had redirected); the page asked for is not stacked, and open
    // answers null.
    //
    // A resident page that is on the stack is not embedded (kind 2 answers
    // null with a WARN line); a cached page brought up as kind 0 or 1 leaves
    // any panel it was embedded in.
    IPage* open(const std::string& name, int kind, ZELWidget* parent) override;
    IPage* open2(int number, int kind, ZELWidget* parent) override;
    IPage* build(const std::string& name, int kind, ZELWidget* parent) override;
    // Closes the lowest stacked page of this name: a resident one is hidden
    // and cached, any other asked with onClosing (false keeps it), then
    // disposed and retired (freed between two passes of the loop). True also
    // when no page has the name; the last page stays.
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
    // is ignored, then onDispose and deletion) and empties the stack; cached
    // ones are hidden. A page its hooks open meanwhile stays on the stack
    // and becomes current.
    bool closeAll();
    // Undoes bindSwitchPageVar; calls still queued from that variable go.
    void disbindSwitchPageVar(IVariable* variable);
    // The slot of the switch-page variable: opens the page mapped to its
    // value, as kind 0.
    void onSwitchPageVarChanged(ZelObject* sender, IVariable* variable);

    // True when input arrived since the screen-saver timing last looked.
    bool getEvdevInput() const;

    // ---- screen saver and backlight ----------------------------------------
    // The settings page's forms of the setters: a negative holding time is
    // 0, a level outside 1..99 is 50.
    void updateBackLightHoldingTime(int seconds, int level);
    void updateScreenSaverTime(int seconds);
    int getScreenSaverTimeout() const;
    int getBackLightHoldingTime() const;
    void setScreenSaverStatus(uint8_t status);
    uint8_t getBackligthStatus() const;
    void setBackligthStatus(uint8_t status);
    // Sends a code of the screen-saver timing (1 start, 2 dim, 3 wake) to
    // onSSndBLChanged on the user-interface thread. Any thread.
    void sendScreenSaverCode(int code);
    // Acts on a code; user-interface thread.
    void onSSndBLChanged(int code);
    void showScreenSaver();
    void openMaskScreen();
    // Wakes: the mask goes (the backlight level is applied again when the
    // screen was dimmed), then the screen-saver page.
    void closeMaskScreen();

private:
    friend base::internal::NullPageManager* base::internal::standInDialogs(PageMgrBase*);
    friend struct base::internal::PageMgrAccess;
    struct Private;

    // The lowest stacked page with this id, or null.
    IPage* firstStacked(const std::string& name) const;
    // Caches a resident current page before another one takes its place.
    void leaveCurrent(bool hide);
    // The kind-0 switch to `page` (leaving the current page first when
    // `leave`): false when a closing page opened another page, which then
    // stays instead.
    bool replaceAllWith(IPage* page, bool leave);
    // The end of a page off the stack and out of the cache: its boxes
    // close, its resident pages go to the cache, it is dead to dispatch
    // (its code elsewhere returns first), onDispose, and it is retired
    // (hidden now, freed between two passes of the main loop).
    void disposeAndRetire(IPage* page);
    // onInit, createParts, onLoad, display; false as soon as a step has
    // deleted the page or (when `stacked`) taken it off the stack.
    bool runLifeCycle(IPage* page, bool stacked);
    // The page still lives (its widget's token) and, when `stacked`, is on
    // the stack.
    bool stillOpen(IPage* page, const std::shared_ptr<bool>& alive, bool stacked) const;
    void raiseDevsRefresh();
    // "$rebott": the rebooting message, the platform asked off this thread,
    // and a failure said in place of the message.
    void reboot();
    void dropRebootBox();
    // Runs the graphics layer's style refresh again after a kind-0 switch.
    void restoreStyleRefresh();
    IRuntime* runtime() const { return runtime_; }
    // False, with an ERR line, outside the user-interface thread: the page
    // stack and the graphics layer are that thread's alone, in every build.
    bool onUiThread(const char* what) const;

    IApplication* app_;
    IRuntime* runtime_ = nullptr;
    std::thread::id uiThread_;

    // Carries the screen-saver codes to the user-interface thread (queued).
    ZelSignal<int> ssSignal_;
    std::string ssPageName_;
    // Read by the timing on the ticker thread.
    std::atomic<int16_t> ssTimeout_{0};
    std::atomic<int16_t> holdTime_{0};
    uint8_t dimLevel_ = 1;
    uint8_t ssType_ = 0;
    std::atomic<uint8_t> ssStatus_{0};
    std::atomic<uint8_t> blStatus_{0};
    std::atomic<uint8_t> inputSeen_{0};
    ScreenSaverCalHelper* ssHelper_ = nullptr;
    ScreenSaverMask* mask_ = nullptr;
    IPage* saverPage_ = nullptr;

    std::unique_ptr<Private> d_;
};

}  // namespace zel
