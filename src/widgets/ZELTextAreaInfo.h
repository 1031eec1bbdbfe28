#pragma once
// Class-wide settings of the text areas.
#include <string>

namespace zel {

class ZELTextAreaInfo {
public:
    // The id of the page text areas open as their number pad; empty: none
    // chosen. User-interface thread only.
    static std::string currentInputPageId;
};

}  // namespace zel
