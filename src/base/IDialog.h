#pragma once
// A dialog made by the page manager; nothing is on screen until show().
namespace zel {

class IDialog {
public:
    virtual ~IDialog() = default;
    // Sizes the dialog, builds its parts and shows it. User-interface thread only.
    virtual void show() = 0;
};

}  // namespace zel
