#pragma once
// The base of every dialog: a page covering the whole screen, sized from a
// table of box sizes chosen by the screen's size and orientation and by the
// dialog's box-size setting; key handlers and the OK, Cancel, open and
// dispose callbacks; close() and dismiss(). A shown dialog owns itself and
// deletes itself when it closes. User-interface thread only.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/IDialog.h"
#include "core/LvEvent.h"
#include "core/ZelHandlers.h"
#include "widgets/ZELPage.h"

namespace zel {

namespace base {
namespace internal {
class BoxOpener;
}
}  // namespace base

class IRuntime;
class ZELButton;
class ZELLabel;
class ZELPanel;

// One row of the size table.
class GT {
public:
    GT(int width, int height, const std::string& fonts)
        : width(static_cast<uint16_t>(width)), height(static_cast<uint16_t>(height)), fonts(fonts) {}
    virtual ~GT() = default;
    uint16_t width;
    uint16_t height;
    std::string fonts;  // "title,message,buttons"
};

class DialogBoxBase : public ZELPage, public IDialog {
public:
    // On the active screen without a parent; the id stays empty.
    DialogBoxBase(IRuntime* runtime, ZELWidget* parent);
    ~DialogBoxBase() override;

    // Runs the dispose callback, then retires the dialog: hidden and dead to
    // dispatch at once, freed by the main loop between two passes.
    void close() override;
    using ZELPage::display;

    // Sizes the dialog, builds its parts, runs the open callback and shows
    // it. Once: a second call logs a WARN and does nothing.
    void show() override;
    IDialog* onEventHandler(uint16_t key, ZelObject* receiver, LvEventHandler handler) override;
    IDialog* onOK(std::function<void()> fn) override;
    IDialog* onCancel(std::function<void()> fn) override;
    IDialog* onOpen(std::function<void()> fn) override;
    IDialog* onDispose(std::function<void()> fn) override;
    using IPage::onDispose;
    // The low 8 bits; used at the next show.
    IDialog* setBoxSize(int size) override;
    IDialog* setFontSize(int size) override;
    ZELWidget* getRootWidget() override;
    // Runs the open callback.
    void onLoad() override;
    // close() from outside: the dispose callback, no key handler, no OK or
    // Cancel callback. Does nothing while the dialog answers or closes itself.
    void dismiss() override;

    // Calls the handlers of `key` in registration order with (key, event);
    // handlers added meanwhile wait for the next call. `id` is not used.
    // Like every callback of the box, they run as code of the page that
    // opened it, and not at all once that page is closed or gone.
    void doEventHandler(int key, uint16_t id, LvEvent event);
    // Picks the size table's row for the screen and the settings.
    void calcDialogSize();

protected:
    // Derived dialogs name themselves.
    DialogBoxBase(IRuntime* runtime, ZELWidget* parent, const std::string& id);

    // The font family of every dialog text.
    static const char* kDialogFontFamily();
    // The encoder group holds `parts` alone, in order, and `focused` has the
    // focus (null: nothing focused).
    static void focusParts(std::initializer_list<ZELWidget*> parts, ZELWidget* focused);
    // `fontSizes[entry]`: 0 title or main text, 1 message, 2 buttons.
    int fontSize(size_t entry) const;

    // True the first time; afterwards a WARN and false (a dialog is shown
    // once). False too for a box whose page may no longer run (opened from
    // the page's last code): it closes instead of showing. For derived
    // dialogs with a show() of their own.
    bool startShow();
    // From here on the dialog answers and closes itself: a dismiss() that
    // arrives meanwhile (from a handler or callback it runs) does nothing.
    void beginAnswer() { closing_ = true; }
    // The OK and Cancel actions: the key's handlers, the callback, close().
    void answerOK(LvEvent event);
    void answerCancel(LvEvent event);
    // Runs the OK, Cancel or open callback `fn` (empty: nothing) as code of
    // the page that opened the box: not once that page is closed or gone.
    void runCallback(const std::function<void()>& fn);

    // The standard frame: the page covers the screen with a dark backdrop;
    // returns the white root panel of the box.
    ZELPanel* makeFrame();
    // A centred, wrapping label in the dialog font on a transparent
    // background; `text` shows at the next refresh.
    ZELLabel* makeLabel(ZELWidget* parent, int x, int y, int w, int h, const std::string& text, int fontSize,
                        int borderColour);
    // Code 240 (OK, Close) or 241 (Cancel); the click (7) goes to `handler`.
    ZELButton* makeButton(ZELWidget* parent, const std::string& id, int x, int y, int w, int h,
                          const std::string& text, int borderColour, uint8_t code, LvEventHandler handler);

    std::string resultText;
    uint8_t boxSize = 1;
    uint8_t fontLevel = 1;
    // Entries of a receiver that is destroyed while the dialog is up are
    // dropped, so its answer never reaches a page that went meanwhile.
    ZelHandlers handlers{this};
    uint16_t screenWidth = 0, screenHeight = 0;
    uint16_t boxX = 0, boxY = 0;
    uint16_t boxWidth = 0, boxHeight = 0;
    std::vector<uint8_t> fontSizes;
    std::vector<GT*> sizeTable;
    std::function<void()> okCallback, cancelCallback, openCallback, disposeCallback;

private:
    void buildTable();
    // The page whose code made the box.
    std::unique_ptr<base::internal::BoxOpener> opener_;
    bool shown_ = false;
    // Set while the dialog answers or closes itself: a dismiss() then
    // would delete it under its own handler.
    bool closing_ = false;
    // Set by close(): its dispose callback ran and it waits to be freed.
    bool retired_ = false;
};

}  // namespace zel
