/*
 * Builds the id/name table behind a widget's options, looks up values and rows in it, and carries
 * a pick back to the data. The kind of bound variable decides the route: a table variable supplies
 * the options and takes the selection itself, while beside a plain variable the options come from
 * the inner table and the variable receives the picked value. Rebuilding deletes the old table, so
 * the caller has to keep the returned pointer in its place.
 */
#include "widgets/internal/OptionTable.h"

#include <memory>
#include <vector>

#include "base/IVariable.h"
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
    // Must be noted before the drop, which unbinds the widget and deletes `old`; after it the
    // comparison would no longer match.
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

bool isOptionTableVariable(const IVariable* v) {
    const uint8_t t = v ? v->type() : 0;
    return t == 4 || t == 5 || t == 6;
}

data::TTable* optionSource(const ZELWidget* widget, data::TTable* inner) {
    IVariable* v = widget ? widget->getVariable() : nullptr;
    // A variable that reports a table type but is no TTable gives null here, without falling back
    // to `inner`.
    if (isOptionTableVariable(v)) return dynamic_cast<data::TTable*>(v);
    return inner;
}

std::string optionValueAt(data::TTable* t, int row) {
    if (!t || row < 0 || row >= t->size()) return std::string();
    return t->getValue(row, 0);
}

int findOptionRow(data::TTable* t, const std::string& id) {
    if (!t) return -1;
    for (int r = 0; r < t->size(); ++r)
        if (t->getValue(r, 0) == id) return r;
    return -1;
}

bool optionLabels(data::TTable* t, std::vector<std::string>& out) {
    // Both start at -1, so a label index left unset reads as no label column.
    int key = -1, label = -1;
    t->getKeyLabelIndex(key, label);
    if (label < 0 || !t->getColumnValues(t->getColumnName(label), out)) return false;
    // One row is one option: a line break inside a text would make it
    // several rows of a roller and shift every row after it.
    for (std::string& text : out)
        for (char& c : text)
            if (c == '\n' || c == '\r') c = ' ';
    return true;
}

bool writeOptionSelection(ZELWidget* widget, data::TTable* inner, int index, const std::string& value) {
    // The shared flag is held from before the change, so it can still be read at the end when the
    // widget itself is gone.
    const std::shared_ptr<bool> alive = widget->aliveToken();
    IVariable* v = widget->getVariable();
    if (isOptionTableVariable(v)) {
        if (auto* t = dynamic_cast<data::TTable*>(v)) t->setSelectedIndex(index, widget);
    } else if (v) {
        v->setWith(widget, value);
    } else if (inner) {
        inner->setSelectedIndex(index, widget);
    }
    return *alive;
}

}  // namespace internal
}  // namespace widgets
}  // namespace zel
