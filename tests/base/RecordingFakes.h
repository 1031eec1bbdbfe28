/*
 * Stands in for the font, device, language and page managers and the overlay, and turns many of
 * the calls into lines of text in the shared Recorder, so a test can compare startup and shutdown
 * as one ordered list. installRecordingFakes() gives the wiring a factory for each fake and one
 * set of shutdown hooks; the fakes themselves are made when a factory is called. Several
 * constructors also note what already exists at that moment. Methods that record nothing do
 * nothing or return constants or values built from their arguments.
 */
#pragma once
// Managers that record what the runtime and the application ask of them,
// installed through the wiring unit before the first getRuntime().
#include <string>

#include "base/AppRuntime.h"
#include "base/IApplication.h"
#include "base/IDeviceManager.h"
#include "base/IDialog.h"
#include "base/IFontManager.h"
#include "base/ILanguageManager.h"
#include "base/IPageManager.h"
#include "base/internal/Wiring.h"
#include "base/AppTestSupport.h"
#include "core/RTThreadVarOpHelper.h"
#include "lvgl.h"
#include "db/DBMgr.h"
#include "type/TTable.h"

namespace zel_test {

// What the recording font manager hands out: a real built-in font, since
// dialogs shown under the fakes measure their texts with it.
inline lv_font_t& g_fontToken = lv_font_montserrat_14;

// Asks SQLite's own catalogue whether the default database holds the table. Names are compared as
// text, so the case must match: "S_USER" does not find a table created as s_user. No database
// counts as no table.
inline bool defaultDbHasTable(const std::string& name) {
    zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    if (!db) return false;
    zel::data::TTable rows("", "", "");
    db->query("SELECT name FROM sqlite_master WHERE type='table' AND name='" + name + "'", &rows);
    // Table names are unique within a database, so a hit is exactly one row.
    return rows.size() == 1;
}

class RecFont : public zel::IFontManager {
public:
    // Queries the database while the font manager is being made, so the event shows whether the
    // system tables came first: "font:new S_USER=yes" means the table was already there.
    RecFont() { Recorder::rec(std::string("font:new S_USER=") + (defaultDbHasTable("S_USER") ? "yes" : "no")); }
    ~RecFont() override { Recorder::rec("font:delete"); }
    int registerFontFile(const std::string& name, const std::string& file) override {
        Recorder::rec("font:register " + name + " " + file);
        return 1;
    }
    void* getFont(const std::string& name, const uint16_t& size, const uint16_t& style) override {
        Recorder::rec("font:get " + name + " " + std::to_string(size) + " " + std::to_string(style));
        // One shared font whatever the name, size or style; only the event tells the requests
        // apart.
        return &g_fontToken;
    }
};

class RecDvc : public zel::IDeviceManager {
public:
    // The runtime is passed in and also looked up globally, because it may still be under
    // construction here: "getRuntime=null" means the global lookup did not give it out yet. The
    // argument itself must not be null.
    explicit RecDvc(zel::IRuntime* rt) {
        Recorder::rec(std::string("dvc:new vars=") + (rt->getIVarMgr() ? "yes" : "no") +
                      " getRuntime=" + (zel::getRuntime() ? "set" : "null"));
    }
    zel::IDevice* addDevice(const std::string&, const std::string&) override { return nullptr; }
    zel::IDevice* getDevice(const std::string&) override { return nullptr; }
    zel::IDvcDriver* getDvcdriver(const std::string&) override { return nullptr; }
    zel::IDevice* enableDevice(const std::string&, bool) override { return nullptr; }
    ~RecDvc() override { Recorder::rec("dvc:delete"); }
    void run() override { Recorder::rec("dvc:run"); }
    void setDevsRefreshFlag() override {}
};

class RecLang : public zel::ILanguageManager {
public:
    explicit RecLang(zel::IRuntime* rt) {
        // Reads the language during construction, so the event holds the value known at that
        // moment, not a later change.
        Recorder::rec("lang:new language=" + rt->getLanguage() + " vars=" + (rt->getIVarMgr() ? "yes" : "no"));
    }
    ~RecLang() override { Recorder::rec("lang:delete"); }
    bool addTag(const std::string&) override { return true; }
    bool addLocale(const std::string&, const std::string&) override { return false; }
    bool setTagLocale(const std::string&, const std::string&, const std::string&, const std::string&) override {
        return true;
    }
    bool hasTag(const std::string&) override { return false; }
    // The prefix shows that a text went through translation: key "OK" comes back as "T:OK", while
    // an untranslated text stays "OK".
    std::string getTag(const std::string& key) override { return "T:" + key; }
    std::string getLocaleTag(const std::string& key, const std::string&) override { return "T:" + key; }
};

class RecDialog : public zel::IDialog {
public:
    explicit RecDialog(std::string t) : text(std::move(t)) {}
    void show() override { Recorder::rec("dialog:show " + text); }
    // Dismissing only records. The dialog lives until its page manager is deleted, so a test can
    // still read its text or show it again.
    void dismiss() override { Recorder::rec("dialog:dismiss " + text); }
    std::string text;
};

class RecPage : public zel::IPageManager {
public:
    explicit RecPage(zel::IApplication* app) {
        Recorder::rec(std::string("page:new app=") + (app ? "yes" : "no"));
    }
    ~RecPage() override {
        Recorder::rec("page:delete");
        // Pointers handed out by the box getters end here and must not be used afterwards.
        // Deleting the dialogs adds no events after "page:delete".
        for (auto* d : dialogs) delete d;
    }
    zel::IPage* open(const std::string& name, int kind, zel::ZELWidget* parent) override {
        // The quotes make an empty name visible: open("", 0, nullptr) records "page:open '' 0
        // null".
        Recorder::rec("page:open '" + name + "' " + std::to_string(kind) + (parent ? " parent" : " null"));
        return nullptr;
    }
    zel::IPage* open2(int, int, zel::ZELWidget*) override { return nullptr; }
    bool close(const std::string& name) override {
        Recorder::rec("page:close '" + name + "'");
        return false;
    }
    zel::IPage* build(const std::string&, int, zel::ZELWidget*) override { return nullptr; }
    zel::ZELWidget* getCurrentPage() override { return nullptr; }
    zel::ZELWidget* getPage(const std::string&) override { return nullptr; }
    zel::IDialog* getMessageBox(const std::string& text, int) override { return keep(text); }
    zel::IDialog* getConfirmBox(const std::string& text) override { return keep(text); }
    zel::IDialog* getInputBox(const std::string& prompt, const std::string&) override { return keep(prompt); }
    zel::IDialog* getProgressBox(const std::string& text, int, const std::string&) override { return keep(text); }
    zel::IDialog* getFileBox(const std::string& text) override { return keep(text); }
    zel::IDialog* getLoginBox(const std::string& title) override { return keep(title); }
    zel::IDialog* getLogoutBox(const std::string& title, const std::string&) override { return keep(title); }
    void setScreenSaver(const std::string&, int, int) override {}
    void setBackLightHoldingTime(int, int) override {}
    void notifyEvdevInput(bool flag) override { Recorder::rec(std::string("page:evdev ") + (flag ? "1" : "0")); }
    uint8_t getScreenSaverStatus() override { return 0; }
    uint8_t getScreenSaverType() override { return 0; }
    void mapping(int, const std::string&) override {}
    void bindSwitchPageVar(zel::IVariable*) override {}
    void addResidentPage(const std::string&) override {}
    void removeResidentPage(const std::string&) override {}
    void clearCache() override {}
    // Makes a new dialog on every call, even for a text seen before, and keeps ownership; the
    // caller must not delete it.
    zel::IDialog* keep(const std::string& text) {
        dialogs.push_back(new RecDialog(text));
        return dialogs.back();
    }
    std::vector<RecDialog*> dialogs;
};

class RecOverlay : public zel::base::internal::IOverlay {
public:
    RecOverlay() { Recorder::rec("overlay:new"); }
    ~RecOverlay() override { Recorder::rec("overlay:delete"); }
    void setText(const std::string& text) override { Recorder::rec("overlay:text " + text); }
};

// True only when none of the three shared tickers runs; a single one still going gives false.
inline bool tickersStopped() {
    using T = zel::op::_RTThread_VarOpHelper;
    return !T::ExportSampeAndEventInstance().isRunning() && !T::SampleThreadInstance().isRunning() &&
           !T::VarOpHelperThreadInstance().isRunning();
}

// Installs every recording fake and shutdown hook. `eventsHook` runs inside
// the events manager's hook (the last one before the databases close).
inline void installRecordingFakes(void (*eventsHook)(zel::IRuntime*) = nullptr) {
    using zel::base::internal::Wiring;
    Wiring::installFontManagerFactory([]() -> zel::IFontManager* { return new RecFont(); });
    Wiring::installDeviceManagerFactory([](zel::IRuntime* rt) -> zel::IDeviceManager* { return new RecDvc(rt); });
    Wiring::installLanguageManagerFactory(
        [](zel::IRuntime* rt) -> zel::ILanguageManager* { return new RecLang(rt); });
    Wiring::installPageManagerFactory([](zel::IApplication* app) -> zel::IPageManager* { return new RecPage(app); });
    Wiring::installOverlayFactory([](zel::IRuntime*) -> zel::base::internal::IOverlay* { return new RecOverlay(); });
    static void (*s_events)(zel::IRuntime*) = nullptr;
    // Static, so the hook below reaches it without a capture. Every install overwrites it, and one
    // without an argument clears an earlier test hook.
    s_events = eventsHook;
    zel::base::internal::ShutdownHooks h;
    h.removeTimers = [](zel::IRuntime*) {
        // The tickers are looked at when the hook runs, not at installation, so the event shows
        // whether they had ended before the timers are removed.
        Recorder::rec(std::string("shutdown:timers tickers=") + (tickersStopped() ? "stopped" : "running"));
    };
    h.destroySampling = [](zel::IRuntime*) { Recorder::rec("shutdown:sampling"); };
    h.destroyEvents = [](zel::IRuntime* rt) {
        // Recorded before the test's own hook is called, so whatever that hook records follows
        // "shutdown:events" in the list.
        Recorder::rec("shutdown:events");
        if (s_events) s_events(rt);
    };
    h.flushOperationLog = [](zel::IRuntime*) { Recorder::rec("shutdown:oplog"); };
    Wiring::installShutdownHooks(h);
}

}  // namespace zel_test
