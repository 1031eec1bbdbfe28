#pragma once
// Test seam of the directory listings: a function that runs between reading
// an entry's name from the directory and examining the entry, so a test can
// change the folder exactly there. Null (the default) runs nothing; not for
// use while listings run on other threads.
#include <string>

namespace zel {
namespace util {
namespace internal {

void setListingProbe(void (*probe)(const std::string& path));

}  // namespace internal
}  // namespace util
}  // namespace zel
