// The binding helpers a widget makes for itself (authority, visibility,
// flicker, animation, enabling): each made once per kind and handed to the
// base with the operations it calls on it. Apart from the widget base so the
// base knows the helpers only through WidgetHelperOps, not their classes.
#include "base/Constants.h"
#include "base/IVarManager.h"
#include "base/internal/Wiring.h"
#include "util/Debug.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "widgets/WidgetAnimleHelper.h"
#include "widgets/WidgetAuthHelper.h"
#include "widgets/WidgetEnableHelper.h"
#include "widgets/WidgetFlickHelper.h"
#include "widgets/WidgetVisibleHelper.h"
#include "widgets/ZELWidget.h"

namespace zel {

using base::internal::Wiring;

void ZELWidget::setAuth(bool on, const std::string& settings) {
    if (!on) return;  // once required, authority stays required
    // A second call changes nothing, so the settings of the first successful call stay in force.
    if (getHelper(HelperKind::Auth)) return;
    setFlagBit(WidgetFlag::AuthRequired, true);
    auto* helper = new WidgetAuthHelper(this, Wiring::varManager()->get(constant::SysVar::UserGrp), true, settings);
    WidgetHelperOps ops;
    // The base passes the helper back as a plain ZelObject, and the cast holds because these
    // operations are stored with the very helper they were written for.
    ops.refresh = [](ZelObject* h) { static_cast<WidgetAuthHelper*>(h)->refresh(); };
    addHelper(HelperKind::Auth, helper, ops);
}

// Returns 1 when the helper is made and -1 when one exists already; in that case the new variable
// and settings are dropped, not merged.
int ZELWidget::opVisibleObj(IVariable* v, const std::string& settings) {
    if (getHelper(HelperKind::Visible)) return -1;
    WidgetHelperOps ops;
    ops.refresh = [](ZelObject* h) { static_cast<WidgetVisibleHelper*>(h)->refresh(); };
    // Lets the base ask whether this helper is keeping the widget hidden, without knowing its
    // class.
    ops.holdsHidden = [](ZelObject* h) { return static_cast<WidgetVisibleHelper*>(h)->shown() == 0; };
    addHelper(HelperKind::Visible, new WidgetVisibleHelper(this, v, settings), ops);
    return 1;
}

// Success is 0 here, but 1 in opVisibleObj and opEnableObj, so callers can't test all three for
// the same value.
int ZELWidget::opFlickObj(IVariable* v, const std::string& settings) {
    if (getHelper(HelperKind::Flick)) return -1;
    auto* helper = new WidgetFlickHelper(this, v, settings);
    WidgetHelperOps ops;
    ops.refresh = [](ZelObject* h) { static_cast<WidgetFlickHelper*>(h)->refresh(); };
    addHelper(HelperKind::Flick, helper, ops);
    // Started only after addHelper, so the helper is already registered under its kind when it
    // begins to run.
    helper->start();
    return 0;
}

// Unlike the other kinds, one helper serves many calls: the first makes it, and later ones hand it
// a further variable and settings, so a widget can animate its text and its size together.
int ZELWidget::opAnimObj(IVariable* v, const std::string& settings) {
    if (!v) {
        ZLOG(2, "ZELWidget::opAnimObj var is nullptr %s", settings.c_str());
        return -1;
    }
    const std::string t = util::Util::getValFromJsonc(settings, "t");
    int kind = -1;
    // Checked before the helper is made, so bad settings leave nothing registered: "7", "-1" or a
    // missing "t" all return -1.
    if (t.empty() || !util::StringUtil::safeStoi(t, kind) || kind < 0 || kind > 6) return -1;
    auto* helper = static_cast<WidgetAnimleHelper*>(getHelper(HelperKind::Anim));
    if (!helper) {
        helper = new WidgetAnimleHelper(this);
        WidgetHelperOps ops;
        ops.refresh = [](ZelObject* h) { static_cast<WidgetAnimleHelper*>(h)->refresh(); };
        addHelper(HelperKind::Anim, helper, ops);
    }
    switch (kind) {
    case 0: helper->controlTextChange(v, settings); break;
    case 1: helper->controlForegroundChange(v, settings); break;
    case 2: helper->controlBackgroundChange(v, settings); break;
    case 3: helper->controlBorderChange(v, settings); break;
    case 4: helper->controlHozChange(v, settings); break;
    case 5: helper->controlVezChange(v, settings); break;
    // Only 6 gets here, since the range check above has turned away everything else.
    default: helper->controlSizeChange(v, settings); break;
    }
    return 0;
}

int ZELWidget::opEnableObj(IVariable* v, const std::string& settings) {
    // Tested before the new helper is constructed, so a refused call allocates nothing.
    if (getHelper(HelperKind::Enable)) return -1;
    WidgetHelperOps ops;
    ops.refresh = [](ZelObject* h) { static_cast<WidgetEnableHelper*>(h)->refresh(); };
    addHelper(HelperKind::Enable, new WidgetEnableHelper(this, v, settings), ops);
    return 1;
}

}  // namespace zel
