#pragma once
// Texts of the trends' axes.
#include <string>

namespace zel {
namespace widgets {
namespace internal {

// Y-axis label text: `count` values from `first` to `last` evenly spaced,
// fixed-point with `decimals`, one a line; "" for a count of 0 or less.
std::string calYLabel(double first, double last, int count, int decimals);

// A "date time" label as two lines, the shorter part padded with blanks to
// the other's length; the year's first two digits dropped when `withYear`.
// Any other text comes back unchanged.
std::string twoLineLabel(const std::string& label, bool withYear);

}  // namespace internal
}  // namespace widgets
}  // namespace zel
