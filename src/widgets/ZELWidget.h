#pragma once
// Base of every widget, page and dialog: a ZelObject that owns exactly one
// graphics object, whose user data points back at the widget so that every
// graphics callback finds it. The base binds a variable (its changes reach
// onDataChanged queued on the widget's thread), forwards geometry, flags and
// states to the object, runs the two event callbacks shared by all widgets
// (beep, touch coordinates, input notification, click dispatch to the page
// handlers) and keeps the registry of (object, widget) pairs.
//
// A widget class constructor calls the base constructor, creates its object
// inside the parent widget's object, sets the object's user data to the
// widget, adds lvWidgetBaseEventHandler for LV_EVENT_ALL and
// lvWidgetBaseClickEventHandler for LV_EVENT_CLICKED (pages: for all
// events) and stores its type code; its destructor removes the callbacks it
// added. Deleting a widget deletes its ZelObject children (child widgets,
// timers), its helpers and its object.
//
// User-interface thread only.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/LvEvent.h"
#include "core/ZelHandlers.h"
#include "core/ZelObject.h"
#include "lvgl.h"
#include "widgets/LvTypes.h"
#include "widgets/ZELWidgetTypes.h"

namespace zel {

class IDialog;
class IRuntime;
class ZELPage;
class ZELStyle;
class IVariable;
class ZELWidget;
namespace widgets {
namespace internal {
class LayerHooks;
}
}  // namespace widgets
// Widget classes of the data widgets and media the base knows by name only.
class LVTable;
class ZELTable;
class ZELChart;
class ZELRealTrend;
class ZELHistoryTrend;
class ZELFFmpeg;

// What the base calls on a binding helper without knowing its class.
struct WidgetHelperOps {
    // Shows the helper's variable again (refresh()).
    void (*refresh)(ZelObject* helper) = nullptr;
    // True while the helper holds the widget hidden (visibility helpers).
    bool (*holdsHidden)(ZelObject* helper) = nullptr;
};

// Everything the base knows of a widget besides its object.
struct ZELWidgetPrivate {
    explicit ZELWidgetPrivate(ZelObject* widget) : handlers(widget) {}

    uint8_t flags = 0;         // WidgetFlag bits
    uint8_t type = 0;          // WidgetType code
    uint8_t buttonerCode = 0;  // hardware button that activates the widget
    IVariable* variable = nullptr;  // bound, not owned
    std::string id;
    std::string confirmText;
    ZELWidget* parent = nullptr;  // not owned
    // A receiver that is destroyed first loses its entries.
    ZelHandlers handlers;
    std::map<uint8_t, ZelObject*> helpers;  // by HelperKind, owned

    // The base's own bookkeeping.
    std::map<uint8_t, WidgetHelperOps> helperOps;
    IDialog* openBox = nullptr;  // a shown box this widget opened
    // Objects the widget's class keeps for itself (an animated background,
    // the tiles of a tile view): clean() leaves them to their holder.
    std::vector<lv_obj_t*> heldObjects;
    // Cleared first thing in the destructor: whoever holds a copy learns
    // that the widget is gone without touching it.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // Set while refresh() runs (changeAnim()).
    bool refreshing = false;
};

// addEventCB on a raw object: the callback is the layer's callback itself and
// receives the layer's event record typed as LvEvent*.
void zel_obj_add_event_cb(lv_obj_t* obj, void (*cb)(LvEvent*), lv_event_code_t code, void* userData);
void zel_obj_remove_event_cb(lv_obj_t* obj, void (*cb)(LvEvent*));

class ZELWidget : public ZelObject {
public:
    // In widget-pool mode labels and buttons create their object on the
    // active screen and setParentWidget does not move objects. Nothing in the
    // system sets it; a project application may, before building widgets.
    static bool enWidgetPool;

    // The runtime is not used by the base.
    ZELWidget(IRuntime* runtime, ZELWidget* parent, const std::string& id);
    ~ZELWidget() override;

    // ---- virtual operations (order is part of the exported interface) ----
    // With a bound variable onDataChanged(null, variable); then each helper's
    // refresh, in kind order.
    virtual void refresh();
    // refresh() then refreshAll() of every child widget, in child order; not
    // the widget itself.
    virtual void refreshAll();
    // Replaces the bound variable (null: nothing). Its changes reach
    // onDataChanged queued; binding delivers nothing by itself.
    virtual void bindData(IVariable* variable);
    virtual void disBindData();
    // The shared pointer is not kept.
    virtual void bindData(std::shared_ptr<IVariable> variable);
    // Nothing here; widgets show the variable's current value.
    virtual void onDataChanged(ZelObject* sender, IVariable* variable);
    virtual ZELWidget* setHidden(bool hidden);
    // Through addState/clearState of LV_STATE_DISABLED.
    virtual ZELWidget* setEnable(bool enable);
    virtual ZELWidget* setClickable(bool on);
    virtual ZELWidget* setScrollable(bool on);
    virtual ZELWidget* addState(int state);
    virtual ZELWidget* clearState(int state);
    // Registers the widget, sizes the object and caches the size.
    virtual ZELWidget* setSize(int w, int h);
    virtual ZELWidget* setWidth(int w);
    virtual ZELWidget* setHeight(int h);
    // The widget follows the pointer while pressed.
    virtual void enableDrag(bool on);

    // ---- flags ----
    ZELWidget* setBeep(bool on);
    ZELWidget* setConfirm(bool on, const std::string& text);
    ZELWidget* setOpLog(bool on);
    // true: authority is required from now on for the groups in
    // `settings` ("1,3"; empty: every user), through an authority helper
    // on "$ugrp" (false changes nothing, a second true adds nothing).
    void setAuth(bool on, const std::string& settings);
    // Binding helpers shown, hidden or enabled by a condition on `v`
    // (settings {"c": polarity, "p": condition}); 1, or -1 when the widget
    // has one of that kind already (the first stays in charge).
    int opVisibleObj(IVariable* v, const std::string& settings);
    int opEnableObj(IVariable* v, const std::string& settings);
    // A flicker helper (kind 2, WidgetFlickHelper), started: 0, or -1 when
    // the widget has one already.
    int opFlickObj(IVariable* v, const std::string& settings);
    // One animation binding of kind "t" (0-6, WidgetAnimleHelper) on the
    // widget's one animation helper (kind 0, made on first use): 0; -1
    // without a variable (WARN line) or a valid "t".
    int opAnimObj(IVariable* v, const std::string& settings);
    ZELWidget* authorize(bool on);
    bool isAuthorized() const;
    ZELWidget* setButtonerCode(uint8_t code);
    uint8_t getButtonerCode() const;
    uint8_t widgetType() const;
    std::string getId() const;
    IVariable* getVariable() const;

    // ---- geometry, state and object ----
    // setPos, setSize and setMainArg register the widget in InternalUtil.
    ZELWidget* setPos(int x, int y);
    ZELWidget* setX(int x);
    ZELWidget* setY(int y);
    void setMainArg(int x, int y, int w, int h);
    ZELWidget* setContentWidth(int w);
    ZELWidget* setContentHeight(int h);
    ZELWidget* setLayout(uint32_t layout);
    ZELWidget* markLayoutAsDirty();
    ZELWidget* updateLayout();
    ZELWidget* setAlign(int align);
    ZELWidget* align(int align, int x, int y);
    ZELWidget* alignTo(ZELWidget* base, int align, int x, int y);
    ZELWidget* center();
    // Moves the object without touching the cached position.
    ZELWidget* moveTo(int x, int y);
    ZELWidget* moveToIndex(int index);
    ZELWidget* invalidate();
    ZELWidget* setExtClickArea(int size);
    ZELWidget* addFlag(uint32_t flag);
    ZELWidget* clearFlag(uint32_t flag);
    bool hasFlag(uint32_t flag) const;
    uint16_t getState() const;
    bool hasState(int state) const;
    bool isValid() const;
    bool isVisible() const;
    // The geometry last given to the setters (not read back from the object).
    int storedX() const { return mX; }
    int storedY() const { return mY; }
    int storedWidth() const { return mW; }
    int storedHeight() const { return mH; }
    // Current values of the object, not the cache.
    int getX() const;
    int getY() const;
    int getWidth() const;
    int getHeight() const;
    int getContentWidth() const;
    int getContentHeight() const;
    void getCoords(LvArea* out) const;
    lv_group_t* getGroup() const;
    lv_obj_t* getScreen() const;
    lv_disp_t* getDisp() const;
    lv_obj_t* getParent() const;
    // Moves the object under a raw object; the parent widget stays.
    void setParent(void* obj);
    lv_obj_t* getChildObject(int i) const;
    // Null for a child without a widget and for no child i.
    ZELWidget* getChildWidget(int i) const;
    uint32_t getChildCnt() const;
    uint32_t getIndex() const;
    // What the last setUserData gave (the widget itself until then).
    void* getUserData() const;
    // Replacing the user data cuts the object off from its widget: the event
    // path no longer finds the widget and its presses do nothing.
    ZELWidget* setUserData(void* data);
    // The widget whose object `obj` is, while the object's user data still
    // names it; null for an object without a widget or one cut off. The
    // user data is never followed on its own.
    static ZELWidget* widgetOfObj(const lv_obj_t* obj);
    // Deletes the object now; the widget may then only be destroyed.
    void del();
    ZELWidget* getParentWidget() const;
    // Moves the object under the parent's object unless in widget-pool mode;
    // the ZelObject parent stays.
    void setParentWidget(ZELWidget* parent);
    // The first object up from this one whose parent is the active screen,
    // else the topmost.
    lv_obj_t* getRootObject() const;
    // The first widget up the parent-widget chain (from this one) whose
    // object sits on the active screen; null when the chain ends first (a
    // widget on the top layer).
    ZELWidget* getRootWidget();
    lv_res_t sendEvent(uint16_t code, void* param);
    // The callback receives the layer's own event record typed as LvEvent*
    // (its targets are graphics objects, not widgets).
    void addEventCB(void (*cb)(LvEvent*), int code, void* userData);
    void removeEventCB(void (*cb)(LvEvent*));
    lv_obj_t* getObj() const { return obj_; }
    // A copy outlives the widget and reads false once it is gone.
    std::shared_ptr<bool> aliveToken() const { return d_->alive; }
    // True while the visibility helper holds the widget hidden: whatever
    // else shows the widget (a new state, a flash) must leave it hidden.
    bool helperHoldsHidden() const;

    // x, y: the object's own position plus each ancestor's position minus
    // its scroll offset.
    static void getAbsPosition(int& x, int& y, void* obj);
    // The object's coordinates.
    LvArea getAbsPosition();
    // (x + parent's cached x, y + parent's cached y, 0, 0).
    LvArea getAbsPosition(int x, int y);

    // Empties the object. A panel first lets every resident page embedded in
    // it go to the page cache (an entry already there stays); every other
    // page embedded in it, at any depth, is retired (hidden, dead to
    // dispatch, freed between two passes of the main loop: its code may be
    // what called clean). Child widgets are deleted through their widgets;
    // only when none of the children has a widget are the others deleted,
    // each after the widgets inside it.
    // Objects a widget holds (a panel's animated background, a tile view's
    // tiles) stay; an object held by another widget goes with that widget.
    ZELWidget* clean();

    // ---- fonts and styles ----
    // The font manager's font, else the application's default font.
    void* getFont(int size, const std::string& name, int style);
    // Text colour for `selector`; with a name, the font manager's font for
    // it (none found: unchanged); without one, the application's default
    // font for selector 0.
    ZELWidget* setFontStyle(int colour, int size, const char* name, int selector, int style);
    // The shared style facade aimed at this widget.
    ZELStyle* getStyle();
    // Radius, background (colour, gradient colour and direction, opacity),
    // border and shadow (width, colour, opacity `opa`), all for `selector`.
    ZELWidget* setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int opa, int borderWidth,
                            int borderColour, int shadowWidth, int shadowColour, int selector);
    // The image shows, the background colour does not.
    ZELWidget* setBgImg(const char* src, int selector);

    // The user-data member of a graphics-layer font (null font: nothing,
    // null).
    static void setFontUserData(void* font, void* data);
    static void* getFontUserData(void* font);

    // ---- snapshots and screen ----
    // The object as a PNG (`flag`: JPEG) at `path`; false, nothing written,
    // when no snapshot can be taken; otherwise whether the file was written.
    bool snapshotToPng(const std::string& path, bool flag);
    // Multiples of 90 only: the active screen's transform angle (tenths of a
    // degree) and pivot.
    static void rotateScreen(int angle, int pivotX, int pivotY);
    // Multiples of 90 only: the default display's rotation (the angle taken
    // modulo 360); the screen size follows.
    static void rotateDisp(int angle);

    // ---- page handlers ----
    // Appends a handler (twice: runs twice). A receiver that is destroyed
    // first loses its entries, so nothing calls into it afterwards.
    void onEventHandler(uint16_t code, ZelObject* receiver, LvEventHandler handler);

    // ---- the two callbacks every widget object carries, and the drag ----
    static void lvWidgetBaseEventHandler(lv_event_t* e);
    static void lvWidgetBaseClickEventHandler(lv_event_t* e);
    static void lvDragHandler(lv_event_t* e);

protected:
    // Calls the handlers registered for the event's code with an LvEvent
    // built from it (target: this widget). The count is taken before the
    // first call and entries are re-read by index, so handlers added now
    // wait for the next event. False when a handler deleted the widget: the
    // caller must not touch it any more.
    bool dispatchEvent(lv_event_t* e);
    // The same with the code and record given (events of the system).
    bool dispatchEvent(uint16_t code, const LvEvent& ev);
    // Calls one registered handler (a copy of its entry) as dispatched
    // code (ZelDispatch). False when the handler deleted this widget: the
    // caller must not touch it any more.
    bool runHandler(const EHandlerEntry& entry, uint16_t code, const LvEvent& ev);
    // Writes `text` to the bound variable (none: nothing), with this widget
    // as the sender. False when a receiver of the variable deleted this
    // widget: the caller must not touch it any more.
    bool writeVariable(const std::string& text);

    // The object the derived constructor made; the base deletes it.
    void setObj(lv_obj_t* obj);
    // The widget that owns `obj`, whatever the object's user data says (for
    // a class's own callbacks on its own objects); null for none.
    static ZELWidget* ownerOf(const lv_obj_t* obj);
    friend class widgets::internal::LayerHooks;
    // The object a child widget's object is made in: the parent's, else the
    // active screen.
    static lv_obj_t* parentObjOf(const ZELWidget* parent);
    // A callback of the class's own with the code it listens to.
    struct ObjCallback {
        lv_event_cb_t cb;
        lv_event_code_t code;
    };
    // setObj(obj), then (for a non-null obj) the widget as the object's user
    // data, the base callback for every code and `own`, each with the widget
    // as its user data.
    void adoptObj(lv_obj_t* obj, std::initializer_list<ObjCallback> own);
    // For the destructor: while the object is valid, removes the base
    // callback and one registration of each of `own` (name one added twice
    // twice).
    void dropObjCallbacks(std::initializer_list<lv_event_cb_t> own);
    // The record a class's own callback hands on: this widget as target, the
    // widget of the current target, code, user data and parameter of `e`.
    LvEvent eventFrom(lv_event_t* e);
    // A record of `code` naming this widget as target and current target
    // (for events whose own record is gone, as after a confirmation).
    LvEvent selfEvent(uint16_t code);
    // How a widget that can move to a new value (a bar filling, a wheel
    // turning, a needle swinging) shows it: off while refresh() runs, so that
    // a page shows its variables' values in its first frame instead of
    // moving there from the values it was built with; on for a change.
    lv_anim_enable_t changeAnim() const;
    ZELWidgetPrivate* priv() const { return d_; }
    void setType(uint8_t type);
    bool hasFlagBit(uint8_t bit) const;
    void setFlagBit(uint8_t bit, bool on);

    // ---- binding helpers ----
    // Stores `helper` (owned from now on) as `kind`; false, storing nothing,
    // when one of that kind exists.
    bool addHelper(uint8_t kind, ZelObject* helper, WidgetHelperOps ops);
    ZelObject* getHelper(uint8_t kind) const;
    // Each helper's refresh, in kind order (what refresh() does after the
    // variable).
    void refreshHelpers();

    // ---- objects of the class's own ----
    // clean() leaves `obj` in place (cleaning another widget that holds it
    // in its object deletes this widget instead); the class deletes it
    // itself.
    void holdObject(lv_obj_t* obj);
    void releaseObject(lv_obj_t* obj);

    // ---- boxes this widget opens (confirm, login) ----
    // Remembers `box`, shown by this widget: until it closes, deleting the
    // widget dismisses it first. Sets the box's dispose callback. One box at
    // a time.
    void holdBox(IDialog* box);
    // Called first in a key handler the box calls: the box is answering and
    // closes itself.
    void forgetBox();
    IDialog* heldBox() const { return d_->openBox; }
    // Asks the page manager's confirm box with `text`: held, the awaiting
    // flag set and both keys wired to `onAnswer` before it shows (a box may
    // answer at once). False when there is no box to ask.
    bool askConfirm(const std::string& text, LvEventHandler onAnswer);
    // First in an answer handler of askConfirm: the box is answering (it
    // closes itself) and the widget no longer waits.
    void confirmAnswered();

    // One operation-log row: the page's id, this widget's id, `action`, the
    // bound variable's name (empty without one) and `info`.
    void addOpLog(const std::string& action, const std::string& info);

private:
    // The widget holding `obj` for itself, or null.
    static ZELWidget* holderOf(const lv_obj_t* obj);
    // On the deletion of a widget's object, and of an object a widget holds.
    static void lvObjDeleted(lv_event_t* e);
    static void lvHeldObjectDeleted(lv_event_t* e);
    // A panel lets every resident page embedded in it go: hidden, moved to
    // the screen, no longer its child, filed in the page cache (replacing an
    // entry under its id, or keeping it).
    void keepResidentPages(bool replaceCached);
    // The rule of clean() for one object under this widget: an object this
    // widget holds is kept (null, `kept` set); an object another widget
    // holds goes with that widget; an object a widget owns goes with its
    // widget; null for a plain object.
    ZELWidget* goesWith(const lv_obj_t* obj, bool& kept) const;
    // Deletes, through their widgets, the widgets whose objects lie under
    // `obj`, then `obj` itself unless something in it is held by this widget.
    void deletePlainChild(lv_obj_t* obj);
    // The object went under the widget (a parent object deleted without
    // it): the widget forgets it; a page also leaves the page cache.
    void objectGone();

    ZELWidgetPrivate* d_;
    lv_obj_t* obj_ = nullptr;

protected:
    // The last geometry given to the setters; never read back from the
    // object.
    int16_t mW = 0;
    int16_t mH = 0;
    int16_t mX = 0;
    int16_t mY = 0;
};

}  // namespace zel
