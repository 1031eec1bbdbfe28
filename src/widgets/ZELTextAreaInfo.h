#pragma once
// Class-wide settings of the text areas.
#include <string>

namespace zel {

class IPage;
class ZELTextArea;

class ZELTextAreaInfo {
public:
    // The field editing through an input page, and that page; null while
    // none. A field destroyed while it edits clears both.
    static ZELTextArea* currentInputTa;
    static IPage* currentInputPage;
    // The id of the page text areas open as their number pad; empty: none
    // chosen. User-interface thread only.
    static std::string currentInputPageId;
};

}  // namespace zel
