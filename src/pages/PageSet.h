#pragma once
// Base of the built-in setting pages and of the table's cell editor: a page
// that sizes itself to the screen, picks three font sizes from the screen
// width, runs its whole life cycle in show() and deletes itself on close().
//
//   class PageFoo : public PageSet {
//   public:
//       using PageSet::PageSet;
//       void createParts() override;  // builds the widgets, sized by
//   };                                // screenWidth/screenHeight, fontSize1..3
//   (new PageFoo(runtime, nullptr, ""))->show();
//
// A page keeps the boxes it opened and showed (through the page kit) and
// dismisses those still open when it goes, so no answer or time-out reaches
// a page that is gone. A page the page manager stacks (every page opened by
// name) is closed through the manager.
//
// User-interface thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "core/LvEvent.h"
#include "widgets/ZELPage.h"

namespace zel {
class IDialog;
namespace pages {
namespace internal {
struct PageSetAccess;
}  // namespace internal
}  // namespace pages
}  // namespace zel

class PageSet : public zel::ZELPage {
public:
    // The page on the parent's object (null: the active screen), `name` as
    // its id. The sizes stay 0 until show().
    PageSet(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name);
    // Dismisses the boxes the page still has open before anything else.
    ~PageSet() override;

    // A page that is not stacked (a sub-page, the cell editor) is closed
    // without the page manager: its boxes close, it is hidden and dead to
    // dispatch at once and freed between two passes of the main loop; a
    // stacked one asks the page manager to close it by its id.
    void close() override;
    // calcSize, then onInit, createParts, onLoad and display.
    virtual void show();
    // Takes the active screen's size and the font-size preset of its width
    // (up to 450, 451-1079, 1080 and more).
    void calcSize();

    // For whoever builds the page for the page manager's stack, before it
    // hands the page over.
    void markStacked() { stacked_ = true; }
    bool isStacked() const { return stacked_; }

    uint16_t screenWidth = 0;
    uint16_t screenHeight = 0;
    uint8_t fontSize1 = 0;
    uint8_t fontSize2 = 0;
    uint8_t fontSize3 = 0;
    std::vector<std::string> fontSizePresets;

private:
    friend struct zel::pages::internal::PageSetAccess;

    // The back button's click: the page manager closes the page by its id.
    void onBackClicked(uint16_t code, zel::LvEvent event);

    // Shown boxes not yet closed, oldest first.
    std::vector<zel::IDialog*> openBoxes_;
    bool stacked_ = false;
};
