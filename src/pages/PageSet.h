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
// User-interface thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "widgets/ZELPage.h"

class PageSet : public zel::ZELPage {
public:
    // The page on the parent's object (null: the active screen), `name` as
    // its id. The sizes stay 0 until show().
    PageSet(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name);
    ~PageSet() override;

    // Deletes the page at once, without telling the page manager: for pages
    // that are not on its stack (sub-pages, the cell editor).
    void close() override;
    // calcSize, then onInit, createParts, onLoad and display.
    virtual void show();
    // Takes the active screen's size and the font-size preset of its width
    // (up to 450, 451-1079, 1080 and more).
    void calcSize();

    uint16_t screenWidth = 0;
    uint16_t screenHeight = 0;
    uint8_t fontSize1 = 0;
    uint8_t fontSize2 = 0;
    uint8_t fontSize3 = 0;
    std::vector<std::string> fontSizePresets;
};
