#pragma once
// Recipes kept in the project database: S_RECIPES names each recipe and its
// table, S_RECIPEVARS binds the table's columns to project variables.
#include <string>

namespace zel {
namespace data {
class TRecipe;
}

namespace op {

class RcpMgr {
public:
    // The recipe variable of `name`: the one the variable manager holds
    // already, else a new one over the recipe's table in the default
    // database with its columns bound (the caller registers it). Null for an
    // empty or unknown name, without a default database, or when a bound
    // variable does not exist (WARN "var[<name>] not exists.").
    static data::TRecipe* get(const std::string& name);
};

}  // namespace op
}  // namespace zel
