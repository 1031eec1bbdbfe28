#include "widgets/ZELWidget.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>

#include "base/AppRuntime.h"
#include "base/Constants.h"
#include "base/IDialog.h"
#include "base/IPageManager.h"
#include "base/IFontManager.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/PageInUse.h"
#include "base/internal/PageStack.h"
#include "base/internal/Wiring.h"
#include "misc/Buzzer.h"
#include "util/Debug.h"
#include "util/Util.h"
#include "zel_lvgl_ext.h"
#include "widgets/InternalUtil.h"
#include "widgets/ZELChart.h"
#include "widgets/ZELStyle.h"

namespace zel {

using base::internal::PageInUse;
using base::internal::PageStack;
using base::internal::Wiring;
using util::InternalUtil;

// Handlers registered with addEventCB receive the layer's own record read
// as an LvEvent: the two must agree field for field.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "LvEvent reads the low half of the layer's event code and the low byte of its flag bits");
static_assert(offsetof(LvEvent, target) == offsetof(lv_event_t, target), "LvEvent::target");
static_assert(offsetof(LvEvent, currentTarget) == offsetof(lv_event_t, current_target), "LvEvent::currentTarget");
static_assert(offsetof(LvEvent, code) == offsetof(lv_event_t, code), "LvEvent::code");
static_assert(sizeof(lv_event_code_t) >= sizeof(uint16_t), "LvEvent::code");
static_assert(offsetof(LvEvent, userData) == offsetof(lv_event_t, user_data), "LvEvent::userData");
static_assert(offsetof(LvEvent, param) == offsetof(lv_event_t, param), "LvEvent::param");
// The flag bits follow the parameter in the layer's record.
static_assert(offsetof(LvEvent, flags) == offsetof(lv_event_t, param) + sizeof(void*), "LvEvent::flags");
static_assert(sizeof(LvEvent) <= sizeof(lv_event_t), "LvEvent");
static_assert(sizeof(LvArea) == sizeof(lv_area_t) && offsetof(LvArea, x1) == offsetof(lv_area_t, x1) &&
                  offsetof(LvArea, y1) == offsetof(lv_area_t, y1) && offsetof(LvArea, x2) == offsetof(lv_area_t, x2) &&
                  offsetof(LvArea, y2) == offsetof(lv_area_t, y2),
              "LvArea");
static_assert(sizeof(LvPoint) == sizeof(lv_point_t) && offsetof(LvPoint, x) == offsetof(lv_point_t, x) &&
                  offsetof(LvPoint, y) == offsetof(lv_point_t, y),
              "LvPoint");

bool ZELWidget::enWidgetPool = false;

namespace {

// The user-interface loop runs the layer's timers once the layer is up.
void graphicsPump() {
    if (lv_is_initialized()) lv_timer_handler();
}
[[maybe_unused]] const bool kPumpInstalled = (Wiring::installGraphicsPump(&graphicsPump), true);

// Every object a widget owns, and every object a widget holds for itself,
// with that widget. The user data alone is no proof: a caller may have
// replaced it with anything.
std::unordered_map<const lv_obj_t*, ZELWidget*>& objectOwners() {
    static auto* m = new std::unordered_map<const lv_obj_t*, ZELWidget*>();
    return *m;
}
std::unordered_map<const lv_obj_t*, ZELWidget*>& objectHolders() {
    static auto* m = new std::unordered_map<const lv_obj_t*, ZELWidget*>();
    return *m;
}

ZELWidget* widgetOf(const lv_obj_t* obj) { return ZELWidget::widgetOfObj(obj); }

uint8_t flagBitsOf(const lv_event_t* e) {
    return static_cast<uint8_t>((e->deleted ? 1u : 0u) | (e->stop_processing ? 2u : 0u) |
                                (e->stop_bubbling ? 4u : 0u));
}

}  // namespace

ZELWidget::ZELWidget(IRuntime* /*runtime*/, ZELWidget* parent, const std::string& id)
    : ZelObject(parent), d_(new ZELWidgetPrivate()) {
    d_->id = id;
    d_->parent = parent;
}

ZELWidget::~ZELWidget() {
    // A box still open would call back into this widget: close it first.
    IDialog* box = d_->openBox;
    d_->openBox = nullptr;
    *d_->alive = false;
    if (box) box->dismiss();
    // An animation still running on this widget would call into it.
    lv_anim_del(this, nullptr);

    if (obj_) InternalUtil::erase(static_cast<void*>(obj_));
    disBindData();
    for (auto& h : d_->helpers) delete h.second;
    d_->helpers.clear();
    d_->helperOps.clear();
    d_->handlers.clear();
    dropReceiverWatch();

    // Resident pages embedded in this panel outlive it.
    keepResidentPages(true);

    clearChildren();

    while (!d_->heldObjects.empty()) releaseObject(d_->heldObjects.back());
    if (obj_) {
        // Callbacks still on the object must not find a widget being
        // destroyed, nor the object's own deletion this widget.
        objectOwners().erase(obj_);
        if (lv_obj_is_valid(obj_)) {
            lv_obj_set_user_data(obj_, nullptr);
            lv_obj_del(obj_);
        }
        obj_ = nullptr;
    }
    delete d_;
    d_ = nullptr;
}

// ------------------------------------------------------------ virtual operations

void ZELWidget::refresh() {
    if (d_->variable) onDataChanged(nullptr, d_->variable);
    refreshHelpers();
}

void ZELWidget::refreshHelpers() {
    for (auto& h : d_->helpers) {
        auto it = d_->helperOps.find(h.first);
        if (it != d_->helperOps.end() && it->second.refresh) it->second.refresh(h.second);
    }
}

void ZELWidget::refreshAll() {
    // By index: a refresh may change the list.
    for (size_t i = 0; i < children().size(); ++i) {
        auto* w = dynamic_cast<ZELWidget*>(children()[i]);
        if (!w) continue;
        w->refresh();
        w->refreshAll();
    }
}

void ZELWidget::bindData(IVariable* variable) {
    if (!variable) return;
    // Disconnecting also drops deliveries of the old variable still queued.
    if (d_->variable) d_->variable->changed.disconnect(this, &ZELWidget::onDataChanged);
    variable->changed.connect(this, &ZELWidget::onDataChanged, CONNECT_QUEUED);
    d_->variable = variable;
}

void ZELWidget::disBindData() {
    if (!d_->variable) return;
    d_->variable->changed.disconnect(this, &ZELWidget::onDataChanged);
    d_->variable = nullptr;
}

void ZELWidget::bindData(std::shared_ptr<IVariable> variable) { bindData(variable.get()); }

void ZELWidget::onDataChanged(ZelObject*, IVariable*) {}

ZELWidget* ZELWidget::setHidden(bool hidden) {
    if (hidden)
        lv_obj_add_flag(obj_, LV_OBJ_FLAG_HIDDEN);
    else
        lv_obj_clear_flag(obj_, LV_OBJ_FLAG_HIDDEN);
    return this;
}

ZELWidget* ZELWidget::setEnable(bool enable) {
    if (enable)
        clearState(LV_STATE_DISABLED);
    else
        addState(LV_STATE_DISABLED);
    return this;
}

ZELWidget* ZELWidget::setClickable(bool on) {
    if (on)
        lv_obj_add_flag(obj_, LV_OBJ_FLAG_CLICKABLE);
    else
        lv_obj_clear_flag(obj_, LV_OBJ_FLAG_CLICKABLE);
    return this;
}

ZELWidget* ZELWidget::setScrollable(bool on) {
    if (on)
        lv_obj_add_flag(obj_, LV_OBJ_FLAG_SCROLLABLE);
    else
        lv_obj_clear_flag(obj_, LV_OBJ_FLAG_SCROLLABLE);
    return this;
}

ZELWidget* ZELWidget::addState(int state) {
    lv_obj_add_state(obj_, static_cast<lv_state_t>(state));
    return this;
}

ZELWidget* ZELWidget::clearState(int state) {
    lv_obj_clear_state(obj_, static_cast<lv_state_t>(state));
    return this;
}

ZELWidget* ZELWidget::setSize(int w, int h) {
    InternalUtil::add(obj_, this);
    lv_obj_set_size(obj_, w, h);
    mW = static_cast<int16_t>(w);
    mH = static_cast<int16_t>(h);
    return this;
}

ZELWidget* ZELWidget::setWidth(int w) {
    lv_obj_set_width(obj_, w);
    mW = static_cast<int16_t>(w);
    return this;
}

ZELWidget* ZELWidget::setHeight(int h) {
    lv_obj_set_height(obj_, h);
    mH = static_cast<int16_t>(h);
    return this;
}

void ZELWidget::enableDrag(bool on) {
    // One registration however often it is switched on.
    lv_obj_remove_event_cb(obj_, &ZELWidget::lvDragHandler);
    setFlagBit(WidgetFlag::Drag, on);
    if (on) lv_obj_add_event_cb(obj_, &ZELWidget::lvDragHandler, LV_EVENT_PRESSING, this);
}

// ------------------------------------------------------------ flags

ZELWidget* ZELWidget::setBeep(bool on) {
    setFlagBit(WidgetFlag::Beep, on);
    return this;
}

ZELWidget* ZELWidget::setConfirm(bool on, const std::string& text) {
    setFlagBit(WidgetFlag::Confirm, on);
    d_->confirmText = text;
    return this;
}

ZELWidget* ZELWidget::setOpLog(bool on) {
    setFlagBit(WidgetFlag::OpLog, on);
    return this;
}

ZELWidget* ZELWidget::authorize(bool on) {
    setFlagBit(WidgetFlag::Authorized, on);
    return this;
}

bool ZELWidget::isAuthorized() const { return hasFlagBit(WidgetFlag::Authorized); }

ZELWidget* ZELWidget::setButtonerCode(uint8_t code) {
    d_->buttonerCode = code;
    return this;
}

uint8_t ZELWidget::getButtonerCode() const { return d_->buttonerCode; }

uint8_t ZELWidget::widgetType() const { return d_->type; }

std::string ZELWidget::getId() const { return d_->id; }

IVariable* ZELWidget::getVariable() const { return d_->variable; }

void ZELWidget::setType(uint8_t type) { d_->type = type; }

bool ZELWidget::hasFlagBit(uint8_t bit) const { return (d_->flags & bit) != 0; }

void ZELWidget::setFlagBit(uint8_t bit, bool on) {
    if (on)
        d_->flags = static_cast<uint8_t>(d_->flags | bit);
    else
        d_->flags = static_cast<uint8_t>(d_->flags & ~bit);
}

// ------------------------------------------------------------ geometry, state, object

ZELWidget* ZELWidget::setPos(int x, int y) {
    InternalUtil::add(obj_, this);
    lv_obj_set_pos(obj_, x, y);
    mX = static_cast<int16_t>(x);
    mY = static_cast<int16_t>(y);
    return this;
}

ZELWidget* ZELWidget::setX(int x) {
    lv_obj_set_x(obj_, x);
    mX = static_cast<int16_t>(x);
    return this;
}

ZELWidget* ZELWidget::setY(int y) {
    lv_obj_set_y(obj_, y);
    mY = static_cast<int16_t>(y);
    return this;
}

void ZELWidget::setMainArg(int x, int y, int w, int h) {
    InternalUtil::add(obj_, this);
    lv_obj_set_pos(obj_, x, y);
    mX = static_cast<int16_t>(x);
    mY = static_cast<int16_t>(y);
    setSize(w, h);
}

ZELWidget* ZELWidget::setContentWidth(int w) {
    lv_obj_set_content_width(obj_, w);
    return this;
}

ZELWidget* ZELWidget::setContentHeight(int h) {
    lv_obj_set_content_height(obj_, h);
    return this;
}

ZELWidget* ZELWidget::setLayout(uint32_t layout) {
    lv_obj_set_layout(obj_, layout);
    return this;
}

ZELWidget* ZELWidget::markLayoutAsDirty() {
    lv_obj_mark_layout_as_dirty(obj_);
    return this;
}

ZELWidget* ZELWidget::updateLayout() {
    lv_obj_update_layout(obj_);
    return this;
}

ZELWidget* ZELWidget::setAlign(int align) {
    lv_obj_set_align(obj_, static_cast<lv_align_t>(align & 0xFF));
    return this;
}

ZELWidget* ZELWidget::align(int align, int x, int y) {
    lv_obj_align(obj_, static_cast<lv_align_t>(align & 0xFF), x, y);
    return this;
}

ZELWidget* ZELWidget::alignTo(ZELWidget* base, int align, int x, int y) {
    lv_obj_align_to(obj_, base ? base->obj_ : nullptr, static_cast<lv_align_t>(align & 0xFF), x, y);
    return this;
}

ZELWidget* ZELWidget::center() {
    lv_obj_align(obj_, LV_ALIGN_CENTER, 0, 0);
    return this;
}

ZELWidget* ZELWidget::moveTo(int x, int y) {
    lv_obj_move_to(obj_, x, y);
    return this;
}

ZELWidget* ZELWidget::moveToIndex(int index) {
    lv_obj_move_to_index(obj_, index);
    return this;
}

ZELWidget* ZELWidget::invalidate() {
    lv_obj_invalidate(obj_);
    return this;
}

ZELWidget* ZELWidget::setExtClickArea(int size) {
    lv_obj_set_ext_click_area(obj_, size);
    return this;
}

ZELWidget* ZELWidget::addFlag(uint32_t flag) {
    lv_obj_add_flag(obj_, flag);
    return this;
}

ZELWidget* ZELWidget::clearFlag(uint32_t flag) {
    lv_obj_clear_flag(obj_, flag);
    return this;
}

bool ZELWidget::hasFlag(uint32_t flag) const { return lv_obj_has_flag(obj_, flag); }

uint16_t ZELWidget::getState() const { return lv_obj_get_state(obj_); }

bool ZELWidget::hasState(int state) const { return lv_obj_has_state(obj_, static_cast<lv_state_t>(state)); }

bool ZELWidget::isValid() const { return obj_ && lv_obj_is_valid(obj_); }

bool ZELWidget::isVisible() const { return lv_obj_is_visible(obj_); }

int ZELWidget::getX() const { return lv_obj_get_x(obj_); }

int ZELWidget::getY() const { return lv_obj_get_y(obj_); }

int ZELWidget::getWidth() const { return lv_obj_get_width(obj_); }

int ZELWidget::getHeight() const { return lv_obj_get_height(obj_); }

int ZELWidget::getContentWidth() const { return lv_obj_get_content_width(obj_); }

int ZELWidget::getContentHeight() const { return lv_obj_get_content_height(obj_); }

void ZELWidget::getCoords(LvArea* out) const {
    if (!out) return;
    lv_area_t a{};
    lv_obj_get_coords(obj_, &a);
    *out = LvArea{a.x1, a.y1, a.x2, a.y2};
}

lv_group_t* ZELWidget::getGroup() const { return lv_obj_get_group(obj_); }

lv_obj_t* ZELWidget::getScreen() const { return lv_obj_get_screen(obj_); }

lv_disp_t* ZELWidget::getDisp() const { return lv_obj_get_disp(obj_); }

lv_obj_t* ZELWidget::getParent() const { return lv_obj_get_parent(obj_); }

void ZELWidget::setParent(void* obj) { lv_obj_set_parent(obj_, static_cast<lv_obj_t*>(obj)); }

lv_obj_t* ZELWidget::getChildObject(int i) const { return lv_obj_get_child(obj_, i); }

ZELWidget* ZELWidget::getChildWidget(int i) const { return widgetOf(lv_obj_get_child(obj_, i)); }

ZELWidget* ZELWidget::widgetOfObj(const lv_obj_t* obj) {
    ZELWidget* w = ownerOf(obj);
    return w && lv_obj_get_user_data(const_cast<lv_obj_t*>(obj)) == static_cast<void*>(w) ? w : nullptr;
}

ZELWidget* ZELWidget::ownerOf(const lv_obj_t* obj) {
    if (!obj) return nullptr;
    auto it = objectOwners().find(obj);
    return it == objectOwners().end() ? nullptr : it->second;
}

ZELWidget* ZELWidget::holderOf(const lv_obj_t* obj) {
    if (!obj) return nullptr;
    auto it = objectHolders().find(obj);
    return it == objectHolders().end() ? nullptr : it->second;
}

void ZELWidget::setObj(lv_obj_t* obj) {
    if (obj_) {
        auto it = objectOwners().find(obj_);
        if (it != objectOwners().end() && it->second == this) objectOwners().erase(it);
        if (lv_obj_is_valid(obj_)) lv_obj_remove_event_cb(obj_, &ZELWidget::lvObjDeleted);
    }
    obj_ = obj;
    if (!obj_) return;
    objectOwners()[obj_] = this;
    // Told when the object goes with an ancestor while the widget lives on.
    lv_obj_add_event_cb(obj_, &ZELWidget::lvObjDeleted, LV_EVENT_DELETE, nullptr);
}

void ZELWidget::lvObjDeleted(lv_event_t* e) {
    lv_obj_t* target = lv_event_get_target(e);
    ZELWidget* owner = ownerOf(target);
    if (owner && owner->obj_ == target) owner->objectGone();
}

void ZELWidget::lvHeldObjectDeleted(lv_event_t* e) {
    lv_obj_t* target = lv_event_get_target(e);
    if (ZELWidget* holder = holderOf(target)) holder->releaseObject(target);
}

void ZELWidget::objectGone() {
    if (!obj_) return;
    InternalUtil::erase(static_cast<void*>(obj_));
    objectOwners().erase(obj_);
    obj_ = nullptr;
    // A cached page must always have its object: the next opening builds
    // the page anew.
    if (d_->type == WidgetType::Page) PageStack::forget(this, d_->id);
}

uint32_t ZELWidget::getChildCnt() const { return lv_obj_get_child_cnt(obj_); }

uint32_t ZELWidget::getIndex() const { return lv_obj_get_index(obj_); }

void* ZELWidget::getUserData() const { return lv_obj_get_user_data(obj_); }

ZELWidget* ZELWidget::setUserData(void* data) {
    lv_obj_set_user_data(obj_, data);
    return this;
}

void ZELWidget::del() {
    if (!obj_) return;
    // The destructor looks the entry up by object, which is gone after this.
    InternalUtil::erase(static_cast<void*>(obj_));
    objectOwners().erase(obj_);
    lv_obj_del(obj_);
    obj_ = nullptr;
}

ZELWidget* ZELWidget::getParentWidget() const { return d_->parent; }

void ZELWidget::setParentWidget(ZELWidget* parent) {
    d_->parent = parent;
    if (!enWidgetPool && parent && parent->obj_ && obj_) lv_obj_set_parent(obj_, parent->obj_);
}

lv_obj_t* ZELWidget::getRootObject() const {
    if (!obj_) return nullptr;
    lv_obj_t* screen = lv_scr_act();
    lv_obj_t* o = obj_;
    for (;;) {
        lv_obj_t* p = lv_obj_get_parent(o);
        if (p == nullptr || p == screen) return o;
        o = p;
    }
}

ZELWidget* ZELWidget::getRootWidget() {
    lv_obj_t* screen = lv_scr_act();
    for (ZELWidget* w = this; w; w = w->d_->parent)
        if (w->obj_ && lv_obj_get_parent(w->obj_) == screen) return w;
    return nullptr;
}

lv_res_t ZELWidget::sendEvent(uint16_t code, void* param) {
    return lv_event_send(obj_, static_cast<lv_event_code_t>(code), param);
}

void zel_obj_add_event_cb(lv_obj_t* obj, void (*cb)(LvEvent*), lv_event_code_t code, void* userData) {
    // The layer's record is read as an LvEvent (see the checks above).
    lv_obj_add_event_cb(obj, reinterpret_cast<lv_event_cb_t>(cb), code, userData);
}

void zel_obj_remove_event_cb(lv_obj_t* obj, void (*cb)(LvEvent*)) {
    lv_obj_remove_event_cb(obj, reinterpret_cast<lv_event_cb_t>(cb));
}

void ZELWidget::addEventCB(void (*cb)(LvEvent*), int code, void* userData) {
    zel_obj_add_event_cb(obj_, cb, static_cast<lv_event_code_t>(code), userData);
}

void ZELWidget::removeEventCB(void (*cb)(LvEvent*)) { zel_obj_remove_event_cb(obj_, cb); }

void ZELWidget::getAbsPosition(int& x, int& y, void* obj) {
    auto* o = static_cast<lv_obj_t*>(obj);
    x = lv_obj_get_x(o);
    y = lv_obj_get_y(o);
    for (lv_obj_t* p = lv_obj_get_parent(o); p; p = lv_obj_get_parent(p)) {
        x += lv_obj_get_x(p) - lv_obj_get_scroll_x(p);
        y += lv_obj_get_y(p) - lv_obj_get_scroll_y(p);
    }
}

LvArea ZELWidget::getAbsPosition() {
    LvArea a;
    getCoords(&a);
    return a;
}

LvArea ZELWidget::getAbsPosition(int x, int y) {
    LvArea a;
    a.x1 = x + (d_->parent ? d_->parent->mX : 0);
    a.y1 = y + (d_->parent ? d_->parent->mY : 0);
    return a;
}

// ------------------------------------------------------------ page handlers and events

// Drops the handler entries of a receiver that is destroyed. The entries are
// emptied in place, not removed, so that a dispatch under way keeps its
// indexes.
class ZELWidget::ReceiverWatch final : public ZelObjectWatcher {
public:
    explicit ReceiverWatch(ZELWidget* widget) : widget_(widget) {}
    ~ReceiverWatch() = default;

    void watch(ZelObject* receiver) {
        if (std::find(watched_.begin(), watched_.end(), receiver) != watched_.end()) return;
        watched_.push_back(receiver);
        receiver->addWatcher(this);
    }
    void unwatchAll() {
        for (ZelObject* r : watched_) r->removeWatcher(this);
        watched_.clear();
    }
    void watchedDestroyed(ZelObject* object) override {
        watched_.erase(std::remove(watched_.begin(), watched_.end(), object), watched_.end());
        for (EHandlerEntry& e : widget_->d_->handlers)
            if (e.receiver == object) {
                e.receiver = nullptr;
                e.handler = nullptr;
            }
    }

private:
    ZELWidget* widget_;
    std::vector<ZelObject*> watched_;
};

void ZELWidget::onEventHandler(uint16_t code, ZelObject* receiver, LvEventHandler handler) {
    d_->handlers.push_back(EHandlerEntry{code, receiver, handler});
    if (!receiver) return;
    // The widget itself and the objects it belongs to (its page) are
    // destroyed after it: they need no watch.
    for (const ZelObject* o = this; o; o = o->parent())
        if (o == receiver) return;
    if (!d_->receiverWatch) d_->receiverWatch = new ReceiverWatch(this);
    static_cast<ReceiverWatch*>(d_->receiverWatch)->watch(receiver);
}

void ZELWidget::dropReceiverWatch() {
    auto* watch = static_cast<ReceiverWatch*>(d_->receiverWatch);
    d_->receiverWatch = nullptr;
    if (!watch) return;
    watch->unwatchAll();
    delete watch;
}

LvEvent ZELWidget::eventFrom(lv_event_t* e) {
    LvEvent ev;
    ev.target = this;
    ev.currentTarget = widgetOf(lv_event_get_current_target(e));
    ev.code = static_cast<uint16_t>(lv_event_get_code(e));
    ev.userData = lv_event_get_user_data(e);
    ev.param = lv_event_get_param(e);
    return ev;
}

LvEvent ZELWidget::selfEvent(uint16_t code) {
    LvEvent ev;
    ev.target = this;
    ev.currentTarget = this;
    ev.code = code;
    return ev;
}

bool ZELWidget::dispatchEvent(lv_event_t* e) {
    LvEvent ev = eventFrom(e);
    ev.flags = flagBitsOf(e);
    return dispatchEvent(ev.code, ev);
}

lv_obj_t* ZELWidget::parentObjOf(const ZELWidget* parent) {
    return parent && parent->getObj() ? parent->getObj() : lv_scr_act();
}

void ZELWidget::adoptObj(lv_obj_t* obj, std::initializer_list<ObjCallback> own) {
    setObj(obj);
    if (!obj) return;
    lv_obj_set_user_data(obj, this);
    lv_obj_add_event_cb(obj, &ZELWidget::lvWidgetBaseEventHandler, LV_EVENT_ALL, nullptr);
    for (const ObjCallback& c : own) lv_obj_add_event_cb(obj, c.cb, c.code, this);
}

void ZELWidget::dropObjCallbacks(std::initializer_list<lv_event_cb_t> own) {
    lv_obj_t* o = getObj();
    if (!o || !lv_obj_is_valid(o)) return;
    lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler);
    for (lv_event_cb_t cb : own) lv_obj_remove_event_cb(o, cb);
}

bool ZELWidget::dispatchEvent(uint16_t code, const LvEvent& ev) {
    const size_t n = d_->handlers.size();
    for (size_t i = 0; i < n; ++i) {
        const EHandlerEntry entry = d_->handlers[i];
        if (entry.code != code || !entry.receiver || !entry.handler) continue;
        if (!runHandler(entry, code, ev)) return false;
    }
    return true;
}

bool ZELWidget::runHandler(const EHandlerEntry& entry, uint16_t code, const LvEvent& ev) {
    // A handler may delete this widget (a dialog closing itself): the token
    // tells without touching it.
    const std::shared_ptr<bool> alive = d_->alive;
    PageInUse::call(this, entry.receiver, entry.handler, code, ev);
    return *alive;
}

bool ZELWidget::writeVariable(const std::string& text) {
    const std::shared_ptr<bool> alive = d_->alive;
    if (IVariable* v = d_->variable) v->setWith(this, text);
    return *alive;
}

void ZELWidget::lvWidgetBaseEventHandler(lv_event_t* e) {
    ZELWidget* w = widgetOf(lv_event_get_target(e));
    if (!w) return;
    const lv_event_code_t code = lv_event_get_code(e);
    if (code == LV_EVENT_PRESSED) {
        if (w->hasFlagBit(WidgetFlag::Beep)) misc::Buzzer::beep(100);
        return;
    }
    if (code < LV_EVENT_PRESSING || code > LV_EVENT_RELEASED) return;
    Wiring::notifyEvdevInput(false);
    lv_point_t p{0, 0};
    lv_indev_get_point(lv_indev_get_act(), &p);
    IVarManager* vars = Wiring::varManager();
    vars->setInt("$coord_x", p.x, false);
    vars->setInt("$coord_y", p.y, false);
}

void ZELWidget::lvWidgetBaseClickEventHandler(lv_event_t* e) {
    switch (lv_event_get_code(e)) {
    case LV_EVENT_PRESSED:
    case LV_EVENT_LONG_PRESSED:
    case LV_EVENT_LONG_PRESSED_REPEAT:
    case LV_EVENT_CLICKED:
    case LV_EVENT_RELEASED:
        break;
    default:
        return;
    }
    ZELWidget* w = widgetOf(lv_event_get_target(e));
    if (!w) return;
    Wiring::notifyEvdevInput(false);
    w->dispatchEvent(e);
}

void ZELWidget::lvDragHandler(lv_event_t* e) {
    lv_point_t v{0, 0};
    lv_indev_get_vect(lv_indev_get_act(), &v);
    lv_obj_t* target = lv_event_get_target(e);
    ZELWidget* w = InternalUtil::findWidget(static_cast<void*>(target));
    lv_obj_t* moved = target;
    if (!w) {
        // A part of a composite widget (a table's grids) is no widget of its
        // own: the widget that registered the handler moves, from its place.
        w = static_cast<ZELWidget*>(lv_event_get_user_data(e));
        if (!w || !w->getObj()) return;
        moved = w->getObj();
    }
    const int x = lv_obj_get_x(moved) + v.x;
    const int y = lv_obj_get_y(moved) + v.y;
    // A chart's own setPos moves its container; the base's would move the
    // chart inside it.
    if (w->widgetType() == WidgetType::Chart)
        static_cast<ZELChart*>(w)->setPos(x, y);
    else
        w->setPos(x, y);
}

// ------------------------------------------------------------ clean, fonts, styles, screen

void ZELWidget::keepResidentPages(bool replaceCached) {
    if (d_->type != WidgetType::Panel || !obj_ || !lv_obj_is_valid(obj_)) return;
    // Collected first: each one leaves the panel's children.
    std::vector<std::pair<ZELWidget*, ZELPage*>> pages;
    const uint32_t n = lv_obj_get_child_cnt(obj_);
    for (uint32_t i = 0; i < n; ++i) {
        ZELWidget* w = ownerOf(lv_obj_get_child(obj_, static_cast<int32_t>(i)));
        if (ZELPage* page = PageStack::residentPage(w)) pages.emplace_back(w, page);
    }
    for (const auto& [w, page] : pages) {
        w->setHidden(true);
        lv_obj_set_parent(w->getObj(), lv_obj_get_screen(obj_));
        removeAchild(w);
        // The page no longer lives in this panel: nothing may reach the
        // panel through it once the panel is gone.
        if (w->d_->parent == this) w->d_->parent = nullptr;
        PageStack::cache(page, replaceCached);
    }
}

namespace {

// The objects under `obj` (not `obj` itself), parents before children.
void collectDescendants(lv_obj_t* obj, std::vector<lv_obj_t*>& out) {
    const uint32_t n = lv_obj_get_child_cnt(obj);
    for (uint32_t i = 0; i < n; ++i) {
        lv_obj_t* c = lv_obj_get_child(obj, static_cast<int32_t>(i));
        out.push_back(c);
        collectDescendants(c, out);
    }
}

using WidgetList = std::vector<std::pair<ZELWidget*, std::shared_ptr<bool>>>;

void addOnce(WidgetList& list, ZELWidget* w) {
    for (const auto& e : list)
        if (e.first == w) return;
    list.emplace_back(w, w->aliveToken());
}

// Each widget still alive, in order: deleting one may delete others.
void deleteAll(const WidgetList& list) {
    for (const auto& e : list)
        if (*e.second) delete e.first;
}

}  // namespace

ZELWidget* ZELWidget::goesWith(const lv_obj_t* obj, bool& kept) const {
    ZELWidget* holder = holderOf(obj);
    kept = holder == this;
    if (kept) return nullptr;
    return holder ? holder : ownerOf(obj);
}

void ZELWidget::deletePlainChild(lv_obj_t* obj) {
    std::vector<lv_obj_t*> under;
    collectDescendants(obj, under);
    WidgetList widgets;
    for (lv_obj_t* o : under) {
        bool kept = false;
        ZELWidget* w = goesWith(o, kept);
        if (kept) return;  // something of ours is in it: it stays
        if (w) addOnce(widgets, w);
    }
    deleteAll(widgets);
    if (!lv_obj_is_valid(obj)) return;
    // No registry entry may outlive its object.
    under.clear();
    collectDescendants(obj, under);
    for (lv_obj_t* o : under) InternalUtil::erase(static_cast<void*>(o));
    InternalUtil::erase(static_cast<void*>(obj));
    lv_obj_del(obj);
}

ZELWidget* ZELWidget::clean() {
    if (!obj_) return this;
    // What goes, in this order: resident pages leave first (kept in the page
    // cache, the older entry staying); then every child goes with its widget
    // (goesWith: the objects this widget holds stay); plain children without
    // a widget go only when no widget child went, each with the widgets
    // inside it unless it holds something of ours.
    keepResidentPages(false);
    // Collected first: deleting one widget may delete others.
    WidgetList widgets;
    std::vector<lv_obj_t*> plain;
    const uint32_t n = lv_obj_get_child_cnt(obj_);
    for (uint32_t i = 0; i < n; ++i) {
        lv_obj_t* child = lv_obj_get_child(obj_, static_cast<int32_t>(i));
        bool kept = false;
        ZELWidget* w = goesWith(child, kept);
        if (kept) continue;
        if (w)
            addOnce(widgets, w);
        else
            plain.push_back(child);
    }
    deleteAll(widgets);
    if (!widgets.empty()) return this;  // children without a widget stay
    for (lv_obj_t* o : plain)
        if (lv_obj_is_valid(o) && lv_obj_get_parent(o) == obj_) deletePlainChild(o);
    return this;
}

void* ZELWidget::getFont(int size, const std::string& name, int style) {
    IRuntime* rt = zel::getRuntime();
    if (!rt) return nullptr;
    IFontManager* fonts = rt->getIFntMgr();
    void* font = fonts ? fonts->getFont(name, static_cast<uint16_t>(size), static_cast<uint16_t>(style)) : nullptr;
    return font ? font : rt->getAppDefaultFnt();
}

ZELWidget* ZELWidget::setFontStyle(int colour, int size, const char* name, int selector, int style) {
    ZELStyle* st = getStyle();
    st->text->setColor(colour, selector);
    IRuntime* rt = zel::getRuntime();
    if (!rt) return this;
    if (name) {
        IFontManager* fonts = rt->getIFntMgr();
        if (fonts) st->text->setFont(fonts->getFont(name, static_cast<uint16_t>(size), static_cast<uint16_t>(style)),
                                     selector);
    } else {
        st->text->setFont(rt->getAppDefaultFnt(), 0);
    }
    return this;
}

ZELStyle* ZELWidget::getStyle() { return ZELStyleHelper::attach(this, 0); }

ZELWidget* ZELWidget::setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int opa, int borderWidth,
                                   int borderColour, int shadowWidth, int shadowColour, int selector) {
    ZELStyle* st = getStyle();
    st->setRadius(radius, selector);
    st->bg->setColor(bgColour, selector)->setGradColor(gradColour, selector)->setGradDir(gradDir, selector)->setOpa(
        opa, selector);
    st->border->setWidth(borderWidth, selector)->setColor(borderColour, selector)->setOpa(opa, selector);
    st->shadow->setWidth(shadowWidth, selector)->setColor(shadowColour, selector)->setOpa(opa, selector);
    return this;
}

ZELWidget* ZELWidget::setBgImg(const char* src, int selector) {
    getStyle()->bg->setImgSrc(src, selector)->setOpa(0, selector);
    return this;
}

bool ZELWidget::snapshotToPng(const std::string& path, bool flag) {
    if (!obj_) return false;
    lv_img_dsc_t* snap = lv_snapshot_take(obj_, LV_IMG_CF_TRUE_COLOR_ALPHA);
    if (!snap) return false;
    const bool ok = save_png(path.c_str(), snap->data, snap->header.w, snap->header.h, flag);
    lv_snapshot_free(snap);
    return ok;
}

void ZELWidget::setFontUserData(void* font, void* data) {
    if (font) static_cast<lv_font_t*>(font)->user_data = data;
}

void* ZELWidget::getFontUserData(void* font) { return font ? static_cast<lv_font_t*>(font)->user_data : nullptr; }

void ZELWidget::rotateScreen(int angle, int pivotX, int pivotY) {
    if (angle % 90 != 0) return;
    lv_obj_t* screen = lv_scr_act();
    if (!screen) return;
    lv_obj_set_style_transform_pivot_x(screen, pivotX, 0);
    lv_obj_set_style_transform_pivot_y(screen, pivotY, 0);
    lv_obj_set_style_transform_angle(screen, angle * 10, 0);
}

void ZELWidget::rotateDisp(int angle) {
    if (angle % 90 != 0) return;
    lv_disp_t* disp = lv_disp_get_default();
    if (!disp) return;
    // The display knows four rotations: 360 is 0, -90 is 270.
    const int normal = ((angle % 360) + 360) % 360;
    lv_disp_set_rotation(disp, static_cast<uint8_t>(normal / 90));
    Wiring::followDisplaySize();
}

// ------------------------------------------------------------ helpers, boxes, op log

void ZELWidget::holdObject(lv_obj_t* obj) {
    if (!obj || std::find(d_->heldObjects.begin(), d_->heldObjects.end(), obj) != d_->heldObjects.end()) return;
    d_->heldObjects.push_back(obj);
    objectHolders()[obj] = this;
    // An object deleted by someone else is held no more.
    lv_obj_add_event_cb(obj, &ZELWidget::lvHeldObjectDeleted, LV_EVENT_DELETE, nullptr);
}

void ZELWidget::releaseObject(lv_obj_t* obj) {
    auto held = std::find(d_->heldObjects.begin(), d_->heldObjects.end(), obj);
    if (held == d_->heldObjects.end()) return;
    d_->heldObjects.erase(held);
    auto it = objectHolders().find(obj);
    if (it != objectHolders().end() && it->second == this) objectHolders().erase(it);
    if (lv_obj_is_valid(obj)) lv_obj_remove_event_cb(obj, &ZELWidget::lvHeldObjectDeleted);
}

bool ZELWidget::addHelper(uint8_t kind, ZelObject* helper, WidgetHelperOps ops) {
    if (!helper || d_->helpers.count(kind)) return false;
    d_->helpers[kind] = helper;
    d_->helperOps[kind] = ops;
    return true;
}

ZelObject* ZELWidget::getHelper(uint8_t kind) const {
    auto it = d_->helpers.find(kind);
    return it == d_->helpers.end() ? nullptr : it->second;
}

bool ZELWidget::helperHoldsHidden() const {
    auto h = d_->helpers.find(HelperKind::Visible);
    auto ops = d_->helperOps.find(HelperKind::Visible);
    if (h == d_->helpers.end() || ops == d_->helperOps.end() || !ops->second.holdsHidden) return false;
    return ops->second.holdsHidden(h->second);
}

bool ZELWidget::askConfirm(const std::string& text, LvEventHandler onAnswer) {
    IRuntime* rt = getRuntime();
    IPageManager* pages = rt ? rt->getIPageMgr() : nullptr;
    IDialog* box = pages ? pages->getConfirmBox(text) : nullptr;
    if (!box) return false;
    setFlagBit(WidgetFlag::AwaitConfirm, true);
    holdBox(box);
    box->onEventHandler(0, this, onAnswer);
    box->onEventHandler(1, this, onAnswer);
    box->show();
    return true;
}

void ZELWidget::holdBox(IDialog* box) {
    if (!box) return;
    d_->openBox = box;
    // Whatever closes the box, the widget forgets it; a widget already gone
    // is not touched.
    std::shared_ptr<bool> alive = d_->alive;
    box->onDispose([alive, this, box] {
        if (*alive && d_->openBox == box) d_->openBox = nullptr;
    });
}

void ZELWidget::forgetBox() { d_->openBox = nullptr; }

void ZELWidget::confirmAnswered() {
    forgetBox();
    setFlagBit(WidgetFlag::AwaitConfirm, false);
}

void ZELWidget::addOpLog(const std::string& action, const std::string& info) {
    ZELWidget* root = getRootWidget();
    Wiring::opLog()->add(root ? root->getId() : std::string(), getId(), action,
                         d_->variable ? d_->variable->getName() : std::string(), info);
}

}  // namespace zel
