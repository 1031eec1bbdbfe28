/*
 * Keeps the process-wide, replaceable pointers through which the rest of the program reaches its
 * variable manager, object factories, shutdown hooks and callbacks. One side installs a pointer,
 * the other asks for the object or fires the callback, and neither has to link against the other.
 * Single function pointers sit in atomics, published with release and read with acquire, while the
 * built-in pages share a map under a mutex. With nothing installed, a request ends in a shared
 * null object, a newly allocated one, a null pointer, a zero or no action, depending on the
 * function. A factory must therefore be installed before the matching make call, because objects
 * already made are not replaced later.
 */
#include "base/internal/Wiring.h"

#include <cstdint>
#include <map>
#include <mutex>

#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/NullObjects.h"
#include "core/ZelDispatch.h"
#include "lvgl.h"
#include "util/Debug.h"
#include "widgets/internal/LabelOverlay.h"

namespace zel {
namespace base {
namespace internal {

namespace {

// Answers every request as if no variable existed.
class NullVarManager final : public IVarManager {
public:
    IVariable* add(const std::string&, uint8_t, const std::string&) override { return nullptr; }
    int reg(IVariable*) override { return 0; }
    // A plain null pointer, where VarMgrBase answers an unknown name with "$null". Code that can
    // run before a manager is installed has to test the result.
    IVariable* get(const std::string&) override { return nullptr; }
    int remove(const std::string&) override { return 0; }
    int clearAll() override { return 0; }
    int saveAll() override { return 0; }
    // The typed reads leave the caller's output argument untouched and report 0, so a default
    // placed there beforehand survives.
    int getFloat(const std::string&, float&, bool) override { return 0; }
    int getInt(const std::string&, int&, bool) override { return 0; }
    int getLong(const std::string&, long long&, bool) override { return 0; }
    int getChar(const std::string&, std::string&, bool) override { return 0; }
    int getTrcp(const std::string&, int, int, std::string&) override { return 0; }
    int setFloat(const std::string&, float, bool) override { return 0; }
    int setInt(const std::string&, int, bool) override { return 0; }
    int setLong(const std::string&, long long, bool) override { return 0; }
    int setChar(const std::string&, const std::string&, bool) override { return 0; }
    int setTrcp(const std::string&, int, int, const std::string&) override { return 0; }
    int connectVar(const std::string&, const std::string&, bool) override { return 0; }
    IVariable* get2(const std::string&) override { return nullptr; }
    IVariable* operator[](const std::string&) override { return nullptr; }
    IVariable* offset(IVariable&, int) override { return nullptr; }
    void onTriHandler(IVariable* variable, uint16_t kind, ZelObject*, LvEventHandler) override {
        // A handler silently never called would be hard to track down.
        ZLOG(2, "no variable manager: trigger %u on [%s] not registered", static_cast<unsigned>(kind),
             variable ? variable->getName().c_str() : "");
    }
    int offTriHandler(IVariable*, ZelObject*, LvEventHandler) override { return 0; }
};

// Constant-initialised, so they are usable before any dynamic initialiser runs.
WiringSlot<IVarManager> g_varManager;
WiringSlot<IRecipeFactory> g_recipeFactory;
WiringSlot<IPagedViewFactory> g_pagedViewFactory;

// The function-local static is built on the first call, which may come from another static
// initialiser, and concurrent first calls still build only one object.
IVarManager* nullVarManager() {
    // Never freed: threads may still look the manager up while the process exits.
    static IVarManager* const stand_in = new NullVarManager();
    return stand_in;
}

}  // namespace

namespace {
// Width in the low 32 bits, height in the high 32: one atomic word, so a
// reader never sees the width of one size with the height of another.
std::atomic<uint64_t> g_screenSize{(uint64_t(480) << 32) | 800u};
}  // namespace

// Both halves come from a single load; loading once for each half could mix two sizes. Until a
// size is stored, the word is 480 * 2^32 + 800, which gives width 800 and height 480.
void Wiring::screenSize(int& width, int& height) {
    uint64_t v = g_screenSize.load(std::memory_order_acquire);
    width = static_cast<int>(static_cast<uint32_t>(v));
    height = static_cast<int>(static_cast<uint32_t>(v >> 32));
}

// For 1024 x 600 the word is (600 << 32) | 1024. The casts to uint32_t come before the widening: a
// negative width widened directly would sign-extend and overwrite the height half with ones.
void Wiring::setScreenSize(int width, int height) {
    g_screenSize.store((uint64_t(static_cast<uint32_t>(height)) << 32) | static_cast<uint32_t>(width),
                       std::memory_order_release);
}

// Copies the default display's resolution once. Without LVGL or a display the stored size stays as
// it was, and a later change of resolution shows up only after another call. LVGL is not
// thread-safe, so call this where LVGL calls are allowed; screenSize() reads only the atomic and
// suits any thread.
void Wiring::followDisplaySize() {
    if (!lv_is_initialized()) return;
    lv_disp_t* disp = lv_disp_get_default();
    if (disp) setScreenSize(lv_disp_get_hor_res(disp), lv_disp_get_ver_res(disp));
}

IVarManager* Wiring::varManager() { return g_varManager.get(nullVarManager()); }

IVarManager* Wiring::installVarManager(IVarManager* manager) { return g_varManager.install(manager); }

bool Wiring::uninstallVarManager(IVarManager* manager) { return g_varManager.uninstall(manager); }

IRecipeFactory* Wiring::recipeFactory() { return g_recipeFactory.get(nullptr); }

IRecipeFactory* Wiring::installRecipeFactory(IRecipeFactory* factory) { return g_recipeFactory.install(factory); }

IPagedViewFactory* Wiring::pagedViewFactory() { return g_pagedViewFactory.get(nullptr); }

IPagedViewFactory* Wiring::installPagedViewFactory(IPagedViewFactory* factory) {
    return g_pagedViewFactory.install(factory);
}

namespace {
std::atomic<Wiring::EvdevInputHandler> g_evdevInput{nullptr};
}  // namespace

void Wiring::notifyEvdevInput(bool flag) {
    // The pointer is copied once, so the test and the call use the same handler even if another
    // thread swaps it in between. The replaced handler can then still run briefly after the
    // install has returned, so its code and data must stay usable. The same holds for the other
    // hooks below.
    EvdevInputHandler h = g_evdevInput.load(std::memory_order_acquire);
    if (h) h(flag);
}

// The exchange hands back the previous handler in the same atomic step, so a caller can restore it
// later without losing a concurrent install. Passing null removes the handler.
Wiring::EvdevInputHandler Wiring::installEvdevInputHandler(EvdevInputHandler handler) {
    return g_evdevInput.exchange(handler, std::memory_order_acq_rel);
}

// ---------------------------------------------------------------- factories

namespace {
// Initialised at compile time, so a factory installed from another library's static initialiser is
// not reset to null afterwards.
std::atomic<Wiring::FontManagerFactory> g_fontFactory{nullptr};
std::atomic<Wiring::DeviceManagerFactory> g_deviceFactory{nullptr};
std::atomic<Wiring::LanguageManagerFactory> g_languageFactory{nullptr};
std::atomic<Wiring::PageManagerFactory> g_pageFactory{nullptr};
std::atomic<Wiring::OverlayFactory> g_overlayFactory{nullptr};
std::atomic<Wiring::ExportHelperFactory> g_exportHelperFactory{nullptr};
std::atomic<Wiring::TablePageSize> g_tablePageSize{nullptr};

std::atomic<void (*)(IRuntime*)> g_removeTimers{nullptr};
std::atomic<void (*)(IRuntime*)> g_destroySampling{nullptr};
std::atomic<void (*)(IRuntime*)> g_destroyEvents{nullptr};
std::atomic<void (*)(IRuntime*)> g_flushOperationLog{nullptr};

std::atomic<Wiring::GraphicsPump> g_pump{nullptr};
std::atomic<Wiring::UserBoxFactory> g_loginFactory{nullptr};
std::atomic<Wiring::UserBoxFactory> g_logoutFactory{nullptr};
std::atomic<Wiring::MediaCloseAll> g_mediaCloseAll{nullptr};

// A map cannot be swapped in one atomic step like the pointers around it, so lookups and changes
// both take the mutex.
struct BuiltinPages {
    std::mutex mtx;
    std::map<std::string, Wiring::BuiltinPageFactory> byName;
};
BuiltinPages& builtinPages() {
    // Never freed: registrations happen from static initialisers of other
    // libraries, in any order.
    static auto* p = new BuiltinPages();
    return *p;
}
std::atomic<Wiring::SndMsgConsumer> g_sndMsgConsumer{nullptr};
}  // namespace

// Without a factory every call allocates a new null object that nothing here keeps, so the caller
// has to own the result. This applies to the make functions with a null class.
IFontManager* Wiring::makeFontManager() {
    FontManagerFactory f = g_fontFactory.load(std::memory_order_acquire);
    return f ? f() : new NullFontManager();
}

IDeviceManager* Wiring::makeDeviceManager(IRuntime* runtime) {
    DeviceManagerFactory f = g_deviceFactory.load(std::memory_order_acquire);
    return f ? f(runtime) : new NullDeviceManager();
}

ILanguageManager* Wiring::makeLanguageManager(IRuntime* runtime) {
    LanguageManagerFactory f = g_languageFactory.load(std::memory_order_acquire);
    return f ? f(runtime) : new NullLanguageManager();
}

IPageManager* Wiring::makePageManager(IApplication* app) {
    PageManagerFactory f = g_pageFactory.load(std::memory_order_acquire);
    return f ? f(app) : new NullPageManager();
}

IOverlay* Wiring::makeOverlay(IRuntime* runtime) {
    // An installed factory wins even without a display. The choice is made once per call: a
    // NullOverlay made before the display exists stays one.
    OverlayFactory f = g_overlayFactory.load(std::memory_order_acquire);
    if (f) return f(runtime);
    // The real overlay needs a display; headless runtimes log the messages.
    if (lv_disp_get_default()) return new widgets::internal::LabelOverlay(runtime);
    return new NullOverlay();
}

Wiring::FontManagerFactory Wiring::installFontManagerFactory(FontManagerFactory factory) {
    return g_fontFactory.exchange(factory, std::memory_order_acq_rel);
}

Wiring::DeviceManagerFactory Wiring::installDeviceManagerFactory(DeviceManagerFactory factory) {
    return g_deviceFactory.exchange(factory, std::memory_order_acq_rel);
}

Wiring::LanguageManagerFactory Wiring::installLanguageManagerFactory(LanguageManagerFactory factory) {
    return g_languageFactory.exchange(factory, std::memory_order_acq_rel);
}

Wiring::PageManagerFactory Wiring::installPageManagerFactory(PageManagerFactory factory) {
    return g_pageFactory.exchange(factory, std::memory_order_acq_rel);
}

Wiring::OverlayFactory Wiring::installOverlayFactory(OverlayFactory factory) {
    return g_overlayFactory.exchange(factory, std::memory_order_acq_rel);
}

// There is no null object for this type, so null means that no helper is available and the caller
// must cope with it.
ZelObject* Wiring::makeExportHelper(IRuntime* runtime, int periodMs) {
    ExportHelperFactory f = g_exportHelperFactory.load(std::memory_order_acquire);
    return f ? f(runtime, periodMs) : nullptr;
}

Wiring::ExportHelperFactory Wiring::installExportHelperFactory(ExportHelperFactory factory) {
    return g_exportHelperFactory.exchange(factory, std::memory_order_acq_rel);
}

IDialog* Wiring::makeLoginBox(IRuntime* runtime, ZELWidget* parent, const std::string& title) {
    UserBoxFactory f = g_loginFactory.load(std::memory_order_acquire);
    return f ? f(runtime, parent, title) : nullptr;
}

IDialog* Wiring::makeLogoutBox(IRuntime* runtime, ZELWidget* parent, const std::string& title) {
    UserBoxFactory f = g_logoutFactory.load(std::memory_order_acquire);
    return f ? f(runtime, parent, title) : nullptr;
}

Wiring::UserBoxFactory Wiring::installLoginBoxFactory(UserBoxFactory factory) {
    return g_loginFactory.exchange(factory, std::memory_order_acq_rel);
}

Wiring::UserBoxFactory Wiring::installLogoutBoxFactory(UserBoxFactory factory) {
    return g_logoutFactory.exchange(factory, std::memory_order_acq_rel);
}

Wiring::BuiltinPageFactory Wiring::builtinPage(const std::string& name) {
    BuiltinPages& b = builtinPages();
    // The lock ends on return, before the caller runs the factory. A factory may therefore look up
    // or install pages itself, which would deadlock on this non-recursive mutex if it were still
    // held.
    std::lock_guard<std::mutex> lk(b.mtx);
    auto it = b.byName.find(name);
    return it == b.byName.end() ? nullptr : it->second;
}

Wiring::BuiltinPageFactory Wiring::installBuiltinPage(const std::string& name, BuiltinPageFactory factory) {
    BuiltinPages& b = builtinPages();
    std::lock_guard<std::mutex> lk(b.mtx);
    auto it = b.byName.find(name);
    // Copied before the map changes, because the assignment below overwrites the same entry and
    // the erase invalidates the iterator. Installing f1 under a new name returns null, then f2
    // returns f1, then null returns f2 and removes the name.
    BuiltinPageFactory old = it == b.byName.end() ? nullptr : it->second;
    // Null is never stored, so a null from builtinPage() always means that the name is not
    // registered.
    if (factory) {
        b.byName[name] = factory;
    } else if (it != b.byName.end()) {
        b.byName.erase(it);
    }
    return old;
}

void Wiring::mediaCloseAll(int waitMs) {
    MediaCloseAll f = g_mediaCloseAll.load(std::memory_order_acquire);
    if (f) f(waitMs);
}

Wiring::MediaCloseAll Wiring::installMediaCloseAll(MediaCloseAll hook) {
    return g_mediaCloseAll.exchange(hook, std::memory_order_acq_rel);
}

int Wiring::tablePageSize(ZELWidget* widget) {
    TablePageSize f = g_tablePageSize.load(std::memory_order_acquire);
    // 0 also stands for "no function installed"; the caller cannot tell it from a 0 the function
    // itself returned.
    return f ? f(widget) : 0;
}

Wiring::TablePageSize Wiring::installTablePageSize(TablePageSize fn) {
    return g_tablePageSize.exchange(fn, std::memory_order_acq_rel);
}

// Returns a copy in which hooks never installed are null, so test each one before calling it.
ShutdownHooks Wiring::shutdownHooks() {
    ShutdownHooks h;
    h.removeTimers = g_removeTimers.load(std::memory_order_acquire);
    h.destroySampling = g_destroySampling.load(std::memory_order_acquire);
    h.destroyEvents = g_destroyEvents.load(std::memory_order_acquire);
    h.flushOperationLog = g_flushOperationLog.load(std::memory_order_acquire);
    return h;
}

// The four hooks are stored one after another, so a shutdownHooks() running meanwhile can see old
// and new ones mixed; install them before shutdown can begin. The previous set is not returned:
// read it first if it must be restored.
void Wiring::installShutdownHooks(const ShutdownHooks& hooks) {
    g_removeTimers.store(hooks.removeTimers, std::memory_order_release);
    g_destroySampling.store(hooks.destroySampling, std::memory_order_release);
    g_destroyEvents.store(hooks.destroyEvents, std::memory_order_release);
    g_flushOperationLog.store(hooks.flushOperationLog, std::memory_order_release);
}

void Wiring::pump() {
    GraphicsPump p = g_pump.load(std::memory_order_acquire);
    // What the layer calls back (input, timers, animations) is dispatched
    // code, also where it reaches widgets by callbacks of their own.
    const ZelDispatch::Frame frame(nullptr);
    // The frame is a named local, so it lasts until the function returns and covers the whole
    // call. An unnamed temporary would be gone before p() ran.
    if (p) p();
}

Wiring::GraphicsPump Wiring::installGraphicsPump(GraphicsPump pump) {
    return g_pump.exchange(pump, std::memory_order_acq_rel);
}

namespace {
WiringSlot<IOpLog> g_opLog;
WiringSlot<IAlarmViews> g_alarmViews;
WiringSlot<ICellEditor> g_cellEditor;

// Never freed: widgets may still reach them while the process exits.
template <class Null, class I>
I* standIn() {
    // One object for each pair of template arguments, shared by all callers, unlike the null
    // objects of the make functions.
    static I* const p = new Null();
    return p;
}
}  // namespace

IOpLog* Wiring::opLog() { return g_opLog.get(standIn<NullOpLog, IOpLog>()); }
IOpLog* Wiring::installOpLog(IOpLog* log) { return g_opLog.install(log); }
IAlarmViews* Wiring::alarmViews() { return g_alarmViews.get(standIn<NullAlarmViews, IAlarmViews>()); }
IAlarmViews* Wiring::installAlarmViews(IAlarmViews* views) { return g_alarmViews.install(views); }
ICellEditor* Wiring::cellEditor() { return g_cellEditor.get(standIn<NullCellEditor, ICellEditor>()); }
ICellEditor* Wiring::installCellEditor(ICellEditor* editor) { return g_cellEditor.install(editor); }

// Runs the consumer on the calling thread, before returning. With none installed the notification
// is dropped, not kept for a consumer that arrives later.
void Wiring::notifySndMsg() {
    SndMsgConsumer c = g_sndMsgConsumer.load(std::memory_order_acquire);
    if (c) c();
}

Wiring::SndMsgConsumer Wiring::installSndMsgConsumer(SndMsgConsumer consumer) {
    return g_sndMsgConsumer.exchange(consumer, std::memory_order_acq_rel);
}

}  // namespace internal
}  // namespace base
}  // namespace zel
