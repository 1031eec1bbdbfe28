#pragma once
// The texts the alarm views are made of: their identifier and the date-time
// bounds of their filters.
#include <string>

namespace zel {
namespace op {

// "1" (current) or "0", then "_" text1 "_" text2 "_" a "_" b "_" c "_" d.
std::string createViewId(bool current, int a, int b, int c, const std::string& text1, const std::string& text2,
                         int d);
// "yyyy-mm-dd hh:mm:ss" of the start (or end) of a date of digits (yyyy ..
// yyyymmddhhmmss; missing parts take their first or last value; "" is 2024).
std::string formatDate(const std::string& text, bool start);

}  // namespace op
}  // namespace zel
