// The widget base: a widget and the one graphics object it owns (adoption,
// the registry of owned and held objects, the parent links) and the order in
// which a widget is taken apart.
#include "widgets/ZELWidget.h"

#include <algorithm>
#include <unordered_map>

#include "base/IDialog.h"
#include "base/IVariable.h"
#include "base/internal/PageStack.h"
#include "base/internal/Wiring.h"
#include "widgets/InternalUtil.h"
#include "widgets/internal/LayerHooks.h"

namespace zel {

using base::internal::PageStack;
using base::internal::Wiring;
using util::InternalUtil;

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

}  // namespace

ZELWidget::ZELWidget(IRuntime* /*runtime*/, ZELWidget* parent, const std::string& id)
    : ZelObject(parent), d_(new ZELWidgetPrivate(this)) {
    d_->id = id;
    d_->parent = parent;
}

ZELWidget::~ZELWidget() {
    // A box still open would call back into this widget: close it first.
    IDialog* box = d_->openBox;
    d_->openBox = nullptr;
    *d_->alive = false;
    if (box) box->dismiss();
    // An animation still running on this widget would call into it, and what
    // its code handed the layer (animations of anything, raw callbacks)
    // calls code that goes with it.
    lv_anim_del(this, nullptr);
    widgets::internal::LayerHooks::endFor(this);

    // Every entry of this widget, also one of an object it had before.
    InternalUtil::erase(this);
    disBindData();
    for (auto& h : d_->helpers) delete h.second;
    d_->helpers.clear();
    d_->helperOps.clear();
    d_->handlers.clear();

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
    if (obj_ && obj_ != obj && InternalUtil::findWidget(static_cast<void*>(obj_)) == this)
        InternalUtil::erase(static_cast<void*>(obj_));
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

}  // namespace zel
