#pragma once
// A pair of doubles (a factor and an offset, a point of a curve).

namespace zel {

struct POINTF {
    double x = 0.0;
    double y = 0.0;
};

}  // namespace zel
