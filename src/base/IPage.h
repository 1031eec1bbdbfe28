#pragma once
// The page contract: the construction hooks that generated page code
// overrides, closing, and the refresh of all the page's widgets. Every
// operation has a body that does nothing (onClosing agrees to close), so a
// page overrides only the hooks it needs.
//
// The order of the virtual operations is part of the exported interface:
// append, never reorder.
namespace zel {

class IPage {
public:
    virtual ~IPage() = default;
    virtual void onInit() {}
    virtual void createParts() {}
    virtual void onLoad() {}
    virtual void close() {}
    // False keeps the page open.
    virtual bool onClosing() { return true; }
    virtual void onDispose() {}
    // Refreshes every widget of the page.
    virtual void display() {}
};

}  // namespace zel
