// The widget base and its variable: binding, refreshing, writing with the
// widget as sender, its binding helpers and its operation-log rows.
#include "widgets/ZELWidget.h"

#include "base/IVariable.h"
#include "base/internal/Wiring.h"

namespace zel {

using base::internal::Wiring;

namespace {

// While it lives the widget's refresh runs (changeAnim()); the widget may
// go meanwhile.
class Refreshing {
public:
    explicit Refreshing(ZELWidgetPrivate* d) : d_(d), alive_(d->alive), before_(d->refreshing) {
        d->refreshing = true;
    }
    ~Refreshing() {
        if (*alive_) d_->refreshing = before_;
    }
    Refreshing(const Refreshing&) = delete;
    Refreshing& operator=(const Refreshing&) = delete;

private:
    ZELWidgetPrivate* d_;
    std::shared_ptr<bool> alive_;
    bool before_;
};

}  // namespace

void ZELWidget::refresh() {
    Refreshing mark(d_);
    if (d_->variable) onDataChanged(nullptr, d_->variable);
    refreshHelpers();
}

lv_anim_enable_t ZELWidget::changeAnim() const { return d_->refreshing ? LV_ANIM_OFF : LV_ANIM_ON; }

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
        {
            // Also for the kinds whose refresh() is their own.
            Refreshing mark(w->d_);
            w->refresh();
        }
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

bool ZELWidget::writeVariable(const std::string& text) {
    const std::shared_ptr<bool> alive = d_->alive;
    if (IVariable* v = d_->variable) v->setWith(this, text);
    return *alive;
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

void ZELWidget::addOpLog(const std::string& action, const std::string& info) {
    ZELWidget* root = getRootWidget();
    Wiring::opLog()->add(root ? root->getId() : std::string(), getId(), action,
                         d_->variable ? d_->variable->getName() : std::string(), info);
}

}  // namespace zel
