#include "op/RcpMgr.h"

#include <vector>

#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "type/TRecipe.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"

namespace zel {
namespace op {

using base::internal::Wiring;
using util::StringUtil;

namespace {

constexpr uint8_t kRecipeType = 4;

// How the variable manager makes variables of type 4.
class RecipeFactory final : public base::internal::IRecipeFactory {
public:
    IVariable* get(const std::string& name) override { return RcpMgr::get(name); }
};

// Installed while the library loads; never freed, since a lookup may come
// while the process exits. The pointer stays reachable from here even while a
// test has swapped another factory in.
RecipeFactory* const g_factory = new RecipeFactory();
const bool g_installed = [] {
    Wiring::installRecipeFactory(g_factory);
    return true;
}();

}  // namespace

data::TRecipe* RcpMgr::get(const std::string& name) {
    (void)g_installed;
    if (name.empty()) return nullptr;
    IVarManager* vm = Wiring::varManager();
    IVariable* existing = vm->get(name);
    if (existing && existing->type() == kRecipeType) return dynamic_cast<data::TRecipe*>(existing);

    db::IDatabase* db = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    if (!db) {
        ZLOG(2, "recipe [%s]: no default database", name.c_str());
        return nullptr;
    }
    data::TTable recipe = db->query("SELECT RID, RTBL FROM S_RECIPES WHERE RNAME='" + StringUtil::sqlEsc(name) + "'");
    if (recipe.size() == 0) {
        ZLOG(2, "recipe [%s] not found", name.c_str());
        return nullptr;
    }
    const std::string rid = recipe.getValue(0, "RID");
    const std::string table = recipe.getValue(0, "RTBL");
    data::TTable vars =
        db->query("SELECT RID, COLID, VNAME FROM S_RECIPEVARS WHERE RID='" + StringUtil::sqlEsc(rid) + "'");
    std::vector<KV_Str_Str> bindings;
    for (int r = 0; r < vars.size(); ++r) {
        const std::string vname = vars.getValue(r, "VNAME");
        IVariable* v = vm->get(vname);
        if (!v || v->type() == IVariable::kUntyped) {
            ZLOG(2, "var[%s] not exists.", vname.c_str());
            return nullptr;
        }
        bindings.push_back(KV_Str_Str{vars.getValue(r, "COLID"), vname});
    }
    auto* rcp = new data::TRecipe(vm, name, table, "", "", nullptr);
    if (!bindings.empty()) rcp->setColumnVariants(bindings);
    return rcp;
}

}  // namespace op
}  // namespace zel
