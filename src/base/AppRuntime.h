#pragma once
// The process-wide runtime: builds, owns and hands out the managers, keeps
// the default font, the parameter map, the application of each thread and
// the current language ("$language"), queues the texts written to
// "$sndmsg" for the device's system service, owns the link that delivers
// them (UbusHelper, started by the application's init()) and shows network
// and update messages on a full-screen overlay.
//
// Reached through getRuntime(), which builds it on first use (normally from
// the application's constructor on the user-interface thread). The
// application's destructor deletes it; after that getRuntime() answers null.
//
// Ownership: the page manager (handed over by the application), the font
// and language managers, the overlay and, last, the device manager the
// runtime made (its drivers leave their port threads first; the device
// variables then name no device) are deleted with the runtime; the variable
// manager lives until the process ends, because worker threads may still
// reach it.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "base/IRuntime.h"
#include "base/UbusHelper.h"
#include "core/ZelObject.h"

namespace zel {

class IVariable;

namespace base {
namespace internal {
class IOverlay;
struct RuntimeLink;
}  // namespace internal
}  // namespace base

class AppRuntime : public ZelObject, public IRuntime {
public:
    // Registered at construction; its size-12 face becomes the default font.
    static const char* const kDefaultFontName;  // "文泉驿微米黑"
    static const char* const kDefaultFontFile;  // "./fnt/wenquanyiweimihei.ttf"

    // Builds the managers in dependency order (font, device, variables with
    // the system variables, "$language" = "zh_CN", language). Use
    // getRuntime() rather than constructing one directly.
    AppRuntime();
    // Stops the system-service link first (no reply reaches a page being
    // destroyed), then what may still write (tickers, project timers,
    // sampling, events, operation log) before committing and closing the
    // databases, then deletes the managers it owns.
    ~AppRuntime() override;

    void setIPageMgr(IPageManager* manager) override;
    IPageManager* getIPageMgr() override { return pageMgr_.load(std::memory_order_acquire); }
    void setIFntMgr(IFontManager* manager) override { fontMgr_.store(manager, std::memory_order_release); }
    IFontManager* getIFntMgr() override { return fontMgr_.load(std::memory_order_acquire); }
    void* getAppDefaultFnt() override { return defaultFont_.load(std::memory_order_acquire); }
    void setAppDefaultFnt(void* font) override { defaultFont_.store(font, std::memory_order_release); }
    void setIVarMgr(IVarManager* manager) override { varMgr_.store(manager, std::memory_order_release); }
    IVarManager* getIVarMgr() override { return varMgr_.load(std::memory_order_acquire); }
    void setIDvcMgr(IDeviceManager* manager) override { dvcMgr_.store(manager, std::memory_order_release); }
    IDeviceManager* getIDvcMgr() override { return dvcMgr_.load(std::memory_order_acquire); }
    void setILanguageMgr(ILanguageManager* manager) override {
        langMgr_.store(manager, std::memory_order_release);
    }
    ILanguageManager* getILanguageMgr() override { return langMgr_.load(std::memory_order_acquire); }

    // The text of "$language"; empty when there is no such variable.
    std::string getLanguage() override;
    // Writes `code` to "$language" (its subscribers are notified); 1, or 0
    // when there is no such variable.
    int setLanguage(std::string code) override;

    // Stores every member of the JSON object text in the parameter map,
    // replacing earlier values; other keys keep theirs. Bad JSON changes
    // nothing (WARN from the reader). Any thread.
    void setParameter(const std::string& json) override;
    // The stored value; a key not yet stored is entered with an empty value
    // and answers "". Any thread.
    std::string getParameter(const std::string& key) override;
    // Maps the thread to `app`; null removes the thread's entry. Any thread.
    void setAppInstance(const std::thread::id& id, HmiAppBase* app) override;
    // The thread's application; else the one of the smallest registered
    // thread id (in practice the one application); null when none. Any thread.
    HmiAppBase* getAppInstance(const std::thread::id& id) override;

    // Appends the variable's text, when not empty, to the outgoing message
    // queue and tells the consumer. "$sndmsg" needs no connection to it: it
    // appends each text as it is written.
    void doSndMsg(ZelObject* sender, IVariable* var);
    using IRuntime::doSndMsg;

    // Shows a network or update progress message. Command keywords of the
    // update protocol are ignored; the first other message opens the overlay
    // showing "Downloading...", each later one shows its own text.
    // User-interface thread only.
    void onUNetworkOTA(const std::string& msg);
    // Does nothing.
    void destroy() {}

private:
    friend struct base::internal::RuntimeLink;

    // Its address comes from the parameters; it writes through the
    // variable manager.
    UbusHelper ubus_{this};
    std::atomic<void*> defaultFont_{nullptr};
    std::atomic<IPageManager*> pageMgr_{nullptr};
    std::atomic<IFontManager*> fontMgr_{nullptr};
    std::atomic<IDeviceManager*> dvcMgr_{nullptr};
    // The one the constructor made (a replacement belongs to whoever set it).
    IDeviceManager* ownDvcMgr_ = nullptr;
    std::atomic<IVarManager*> varMgr_{nullptr};
    std::atomic<ILanguageManager*> langMgr_{nullptr};
    // User-interface thread only.
    base::internal::IOverlay* overlay_ = nullptr;
    uint16_t overlayCount_ = 0;
    std::mutex mapMtx_;  // guards both maps
    std::map<std::string, std::string> params_;
    std::map<std::thread::id, HmiAppBase*> apps_;
};

// The runtime, built on the first call. Null, with an ERR line, while the
// runtime is being built (a manager must use the pointer it was given) and
// once it has been destroyed.
IRuntime* getRuntime();

}  // namespace zel
