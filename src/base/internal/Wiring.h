#pragma once
// Where the core finds its process-wide managers. Each manager has one slot;
// until the component that builds the real manager installs it, the slot
// answers a stand-in that does nothing and returns null, 0 or an empty text.
// This keeps the low layers (variables, strings) free of a dependency on the
// runtime while letting tests install fakes.
//
// Adding a manager: declare a WiringSlot<IThatManager> in Wiring.cpp with a
// stand-in, and a getter/installer pair here.
#include <atomic>
#include <string>

namespace zel {

class IApplication;
class IDeviceManager;
class IDialog;
class IPage;
class IFontManager;
class ILanguageManager;
class IPageManager;
class IRuntime;
class IVarManager;
class IVariable;
class ZELWidget;
class ZelObject;

namespace base {
namespace internal {

// One installed object, read and swapped atomically, so installing while
// other threads look the manager up is safe. The slot owns nothing.
template <class I>
class WiringSlot {
public:
    constexpr WiringSlot() = default;
    WiringSlot(const WiringSlot&) = delete;
    WiringSlot& operator=(const WiringSlot&) = delete;

    I* get(I* fallback) const {
        I* p = installed_.load(std::memory_order_acquire);
        return p ? p : fallback;
    }
    // Returns the object installed before (null when there was none).
    I* install(I* object) { return installed_.exchange(object, std::memory_order_acq_rel); }
    // Empties the slot only while `object` is the one installed, so an owner
    // going away never removes a successor; true when it did.
    bool uninstall(I* object) { return installed_.compare_exchange_strong(object, nullptr); }

private:
    std::atomic<I*> installed_{nullptr};
};

// Makes the recipe table variable of a name (null when there is no such
// recipe). Installed by the recipe manager; it may look variables up through
// the variable manager, so the manager calls it without holding its registry.
class IRecipeFactory {
public:
    virtual ~IRecipeFactory() = default;
    // A new variable the caller then owns, or the variable already registered
    // under that name, or null.
    virtual IVariable* get(const std::string& name) = 0;
};

// Makes a paged view over a database table or view, without a database yet.
// Installed by the paged-view component.
class IPagedViewFactory {
public:
    virtual ~IPagedViewFactory() = default;
    // A new variable the caller then owns, or null.
    virtual IVariable* make(const std::string& name, const std::string& tblName, const std::string& key,
                            const std::string& label, const std::string& fields) = 0;
};

// The full-screen text overlay of network and update messages. Made on
// the user-interface thread by the first message that needs it and deleted
// with the runtime; the real one is a page with one label.
class IOverlay {
public:
    virtual ~IOverlay() = default;
    virtual void setText(const std::string& text) = 0;
};

// The operation log that input widgets write a row to after acting on user
// input. Installed by the operations subsystem; the stand-in drops the row.
class IOpLog {
public:
    virtual ~IOpLog() = default;
    // window: the page's id; control: the widget's id; tag: the variable's
    // name. User-interface thread.
    virtual void add(const std::string& window, const std::string& control, const std::string& action,
                     const std::string& tag, const std::string& info) = 0;
};

// The alarm views a label or a table widget shows. Installed by the
// operations subsystem; the stand-in binds nothing and answers false.
class IAlarmViews {
public:
    virtual ~IAlarmViews() = default;
    // The view of one class and level on one day (empty: today).
    virtual bool bind(ZELWidget* widget, bool current, int cls, int level, const std::string& date, int count,
                      bool a, bool b) = 0;
    // The view of a class range and level set over a date range.
    virtual bool bind2(ZELWidget* widget, bool current, int a, int b, int c, const std::string& from,
                       const std::string& to, int count, bool x, bool y) = 0;
};

// The table widget's cell editor, which edits a cell through a text area.
// Installed by the table widget; the stand-in is never editing.
class ICellEditor {
public:
    virtual ~ICellEditor() = default;
    // True while a cell is being edited.
    virtual bool isCellEdit() = 0;
    // Writes `text` into the edited cell and closes the editor.
    virtual void onConfirm(const std::string& text) = 0;
    // Closes the editor without writing.
    virtual void onCancel() = 0;
    // A key changed the text being edited (a new try begins).
    virtual void onTyped() {}
};

// The managers the runtime stops before the databases are committed and
// closed, called in this order with the runtime being destroyed. A null
// member is skipped. Installed by the operations subsystem.
struct ShutdownHooks {
    void (*removeTimers)(IRuntime*) = nullptr;       // every project timer
    void (*destroySampling)(IRuntime*) = nullptr;    // saves and joins its threads
    void (*destroyEvents)(IRuntime*) = nullptr;      // saves and joins its threads
    void (*flushOperationLog)(IRuntime*) = nullptr;  // writes what it still holds
};

class Wiring {
public:
    // ---- manager factories -------------------------------------------
    // Each make* call builds a new manager through the installed factory,
    // or the do-nothing stand-in while none is installed; the caller owns
    // the result. Installing returns the factory installed before (null
    // restores the stand-in). Install before the first getRuntime().
    using FontManagerFactory = IFontManager* (*)();
    using DeviceManagerFactory = IDeviceManager* (*)(IRuntime*);
    using LanguageManagerFactory = ILanguageManager* (*)(IRuntime*);
    using PageManagerFactory = IPageManager* (*)(IApplication*);
    using OverlayFactory = IOverlay* (*)(IRuntime*);
    static IFontManager* makeFontManager();
    static IDeviceManager* makeDeviceManager(IRuntime* runtime);
    static ILanguageManager* makeLanguageManager(IRuntime* runtime);
    static IPageManager* makePageManager(IApplication* app);
    // Without a factory: the page-and-label overlay when the graphics layer
    // has a default display, else the stand-in that logs each text.
    static IOverlay* makeOverlay(IRuntime* runtime);
    static FontManagerFactory installFontManagerFactory(FontManagerFactory factory);
    static DeviceManagerFactory installDeviceManagerFactory(DeviceManagerFactory factory);
    static LanguageManagerFactory installLanguageManagerFactory(LanguageManagerFactory factory);
    static PageManagerFactory installPageManagerFactory(PageManagerFactory factory);
    static OverlayFactory installOverlayFactory(OverlayFactory factory);

    // The object that sweeps expired sample and event files, built by the
    // page manager with its period (ms) and deleted by it. Null while the
    // operations subsystem has installed no factory. Installing returns the
    // factory installed before (null: none).
    using ExportHelperFactory = ZelObject* (*)(IRuntime*, int periodMs);
    static ZelObject* makeExportHelper(IRuntime* runtime, int periodMs);
    static ExportHelperFactory installExportHelperFactory(ExportHelperFactory factory);

    // ---- shutdown ------------------------------------------------------
    static ShutdownHooks shutdownHooks();
    static void installShutdownHooks(const ShutdownHooks& hooks);

    // ---- graphics pump -------------------------------------------------
    // One pass of the graphics library's timers, run by the user-interface
    // loop after each round of queued tasks. Does nothing until the graphics
    // layer installs its handler. Installing returns the previous one.
    using GraphicsPump = void (*)();
    static void pump();
    static GraphicsPump installGraphicsPump(GraphicsPump pump);

    // ---- what the page manager reaches beyond itself ----------------------
    // Each slot is empty until the component that provides it installs
    // itself; installing returns the value installed before (null empties
    // the slot). Any thread.
    //
    // The login and logout boxes: new, unshown dialogs that delete
    // themselves when they close. Empty: null (the caller falls back).
    using UserBoxFactory = IDialog* (*)(IRuntime* runtime, ZELWidget* parent, const std::string& title);
    static IDialog* makeLoginBox(IRuntime* runtime, ZELWidget* parent, const std::string& title);
    static IDialog* makeLogoutBox(IRuntime* runtime, ZELWidget* parent, const std::string& title);
    static UserBoxFactory installLoginBoxFactory(UserBoxFactory factory);
    static UserBoxFactory installLogoutBoxFactory(UserBoxFactory factory);
    // The system setting pages, by name: the constructor builds the page,
    // shows it and returns it; null when nothing is registered for `name`.
    using BuiltinPageFactory = IPage* (*)(IRuntime* runtime, ZELWidget* parent, const std::string& id);
    static BuiltinPageFactory builtinPage(const std::string& name);
    static BuiltinPageFactory installBuiltinPage(const std::string& name, BuiltinPageFactory factory);
    // Asks every media player to close within `waitMs` before pages go.
    // Empty: nothing to close.
    using MediaCloseAll = void (*)(int waitMs);
    static void mediaCloseAll(int waitMs);
    static MediaCloseAll installMediaCloseAll(MediaCloseAll hook);

    // ---- outgoing messages ---------------------------------------------
    // Called after each text appended to the outgoing message queue
    // (SndMsgQueue::global()), on the thread that wrote it to "$sndmsg"
    // (normally the user-interface thread); the consumer takes the texts
    // from there, on any thread. None until the system-service
    // client installs itself. Installing returns the previous one.
    using SndMsgConsumer = void (*)();
    static void notifySndMsg();
    static SndMsgConsumer installSndMsgConsumer(SndMsgConsumer consumer);

    // Never null: the installed variable manager or the stand-in.
    static IVarManager* varManager();
    // Installs `manager` (null restores the stand-in) and returns the one
    // installed before, null when none was. The caller keeps ownership and
    // uninstalls before deleting it.
    static IVarManager* installVarManager(IVarManager* manager);
    // Uninstalls `manager` only if it is the one installed; true when it was.
    static bool uninstallVarManager(IVarManager* manager);

    // Null until the component that makes these variables installs itself;
    // until then variables of those kinds cannot be created. Installing
    // returns the factory installed before; the caller keeps ownership.
    static IRecipeFactory* recipeFactory();
    static IRecipeFactory* installRecipeFactory(IRecipeFactory* factory);
    static IPagedViewFactory* pagedViewFactory();
    static IPagedViewFactory* installPagedViewFactory(IPagedViewFactory* factory);

    // The active screen's size in pixels, 800 x 480 until the display is set
    // up. Readable from any thread.
    static void screenSize(int& width, int& height);
    static void setScreenSize(int width, int height);
    // User-interface thread: the default display's size, in its current
    // rotation, becomes the screen size; nothing while the graphics layer
    // has no display.
    static void followDisplaySize();

    // Input activity (touch events of the widgets, a hardware keyboard or
    // scanner), reported to the page manager (which restarts its
    // screen-saver count). Does nothing until the runtime installs the
    // handler that forwards to its live page manager; tests install a
    // counter. Installing returns the handler installed before (null
    // restores the do-nothing default). Any thread.
    using EvdevInputHandler = void (*)(bool);
    static void notifyEvdevInput(bool flag);
    static EvdevInputHandler installEvdevInputHandler(EvdevInputHandler handler);

    // ---- neighbours of the widgets ---------------------------------------
    // Never null: the installed object or its stand-in. Installing returns
    // the one installed before (null when none was; null restores the
    // stand-in); the caller keeps ownership and uninstalls before deleting.
    static IOpLog* opLog();
    static IOpLog* installOpLog(IOpLog* log);
    static IAlarmViews* alarmViews();
    static IAlarmViews* installAlarmViews(IAlarmViews* views);
    static ICellEditor* cellEditor();
    static ICellEditor* installCellEditor(ICellEditor* editor);
    // The page size a table widget shows, which the managers binding a paged
    // view to it give that view; 0 or less keeps the view's own. The
    // stand-in answers 0 until the table widget installs its own.
    using TablePageSize = int (*)(ZELWidget*);
    static int tablePageSize(ZELWidget* widget);
    static TablePageSize installTablePageSize(TablePageSize fn);
};

}  // namespace internal
}  // namespace base
}  // namespace zel
