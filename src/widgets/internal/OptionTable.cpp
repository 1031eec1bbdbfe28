#include "widgets/internal/OptionTable.h"

#include <vector>

#include "type/TTable.h"
#include "util/KVUtil.h"
#include "util/Util.h"
#include "widgets/ZELWidget.h"

namespace zel {
namespace widgets {
namespace internal {

data::TTable* newOptionTable() {
    auto* t = new data::TTable("", "", "");
    t->setNotifier(false);
    t->addColumn("id", "", 0);
    t->addColumn("name", "", 0);
    t->setNotifier(true);
    return t;
}

void dropOptionTable(ZELWidget* widget, data::TTable* inner) {
    if (!inner) return;
    if (widget && widget->getVariable() == inner) widget->disBindData();
    delete inner;
}

data::TTable* lvRollerDDListSetupOptions(ZELWidget* widget, data::TTable* old, const std::string& json) {
    const bool wasBound = old && widget && widget->getVariable() == old;
    dropOptionTable(widget, old);
    data::TTable* t = newOptionTable();
    t->setNotifier(false);
    std::vector<std::vector<KV_Str_Str>> objects;
    if (!json.empty() && util::Util::getArrayFromJsonc(json, objects)) {
        for (const auto& object : objects) {
            const std::string id = util::KVUtil::getVal(object, "id");
            const std::string name = util::KVUtil::getVal(object, "name");
            if (!id.empty() && !name.empty()) t->addRow(std::vector<std::string>{id, name});
        }
    }
    t->setNotifier(true);
    if (wasBound) widget->bindData(t);
    if (widget) widget->onDataChanged(nullptr, t);
    return t;
}

}  // namespace internal
}  // namespace widgets
}  // namespace zel
