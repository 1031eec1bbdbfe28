#pragma once
// A list of sample ids as callers pass it: integers and single-quoted texts
// separated by commas ("5,7", "'5','7'"). The list ends up inside
// "SID IN (...)", so it is rebuilt from its parsed items rather than used as
// given.
#include <string>
#include <vector>

namespace zel {
namespace op {
namespace internal {

// True when `ids` is empty or such a list; `sqlList` then holds it rebuilt
// (integers as written, texts quoted again with sqlEsc) and `items` the ids
// themselves. False for anything else, both left empty.
bool parseSampleIds(const std::string& ids, std::string& sqlList, std::vector<std::string>* items = nullptr);

}  // namespace internal
}  // namespace op
}  // namespace zel
