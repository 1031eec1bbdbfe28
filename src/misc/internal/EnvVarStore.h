#pragma once
// Where the environment store keeps its file: one JSON object of text
// values, "./data/envvar.json" (the application's data folder) unless set.
#include <string>

namespace zel {
namespace misc {
namespace internal {

std::string envVarPath();
// Returns the previous path. Takes effect for the next read or write.
std::string setEnvVarPath(const std::string& path);

}  // namespace internal
}  // namespace misc
}  // namespace zel
