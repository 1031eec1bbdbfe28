#pragma once
// Test setting: the files tried when the HTTP client loads its transfer
// library. Refused (false) once the library is loaded.
#include <string>
#include <vector>

namespace zel {
namespace widgets {
namespace internal {

bool setCurlLibraryFiles(std::vector<std::string> files);

}  // namespace internal
}  // namespace widgets
}  // namespace zel
