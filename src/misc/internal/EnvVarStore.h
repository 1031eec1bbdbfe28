#pragma once
// Where the environment store keeps its file: one JSON object of text
// values, "./data/envvar.json" (the application's data folder) unless set.
#include <string>
#include <utility>
#include <vector>

namespace zel {
namespace misc {
namespace internal {

std::string envVarPath();
// Stores the pairs as one unit, in one write of the store: all of them or
// none (values stored as a group, such as an address with its netmask and
// gateway). True once they are safely on disk; false for none or an empty
// key.
bool writeEnvVars(const std::vector<std::pair<std::string, std::string>>& pairs);
// Returns the previous path. Takes effect for the next read or write.
std::string setEnvVarPath(const std::string& path);

}  // namespace internal
}  // namespace misc
}  // namespace zel
