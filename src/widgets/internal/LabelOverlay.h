#pragma once
// The runtime's full-screen message overlay: a page on the active screen with
// one centred label. Deleted with the runtime, after getRuntime() already
// answers null: it and its widgets use only the pointers they keep.
#include <string>

#include "base/internal/Wiring.h"

namespace zel {

class IRuntime;
class ZELLabel;
class ZELPage;

namespace widgets {
namespace internal {

class LabelOverlay : public base::internal::IOverlay {
public:
    // Needs the graphics layer's default display.
    explicit LabelOverlay(IRuntime* runtime);
    // The label, then the page.
    ~LabelOverlay() override;
    void setText(const std::string& text) override;

    ZELPage* page() const { return page_; }
    ZELLabel* label() const { return label_; }

private:
    ZELPage* page_ = nullptr;
    ZELLabel* label_ = nullptr;
};

}  // namespace internal
}  // namespace widgets
}  // namespace zel
