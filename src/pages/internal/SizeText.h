#pragma once
// Sizes of files and storage as the pages show them: short enough for a
// label, whatever the size.
#include <string>

namespace zel {
namespace pages {
namespace internal {

// `bytes` in the largest unit (B, KB, MB, GB, TB; 1024 each) that keeps
// the number at 1 or more, with one decimal ("1.5KB", "251.9GB"), rounded
// to the nearest tenth (a size that rounds to 1024.0 of a unit is 1.0 of
// the next); less than 1 KB as whole bytes ("512B"). The decimal point is
// "." in every locale. "-" for a negative size or no number.
std::string sizeText(double bytes);

}  // namespace internal
}  // namespace pages
}  // namespace zel
