#pragma once
// The push button: a clickable label showing a title (kind 0) or, in the
// multi-state kinds, an image and a title per state. A press writes the bound
// variable through a variable operation (opDataObj), opens or closes a page,
// or runs the page handlers; with the confirm or authority flag the action
// first waits for the confirm or login box.
//
//   auto* b = new ZELButton(runtime, page, "start", 0);
//   b->setMainArg(10, 10, 120, 40, true);
//   b->setReleasedArg("Start", 0xFFFFFF, "", 16, 0);
//   b->setPressedArg("Start", 0xFFFF00, "", 16, 0);
//   b->bindData(vars->get("Run"));
//   b->opDataObj(LV_EVENT_CLICKED, vars->get("Run"), "{\"op\":\"2\"}");  // toggle
//
// State tables iterate in insertion order: the first matching key wins and
// switchNextState follows the order the states were given in.
// User-interface thread only (the operations tick on the "varop" ticker).
#include <cstdint>
#include <string>

#include "widgets/ZELButtonInfo.h"
#include "widgets/ZELWidget.h"

namespace zel {

class IVariable;
class ZELLabel;

class ZELButton : public ZELWidget {
public:
    // `kind`: its low byte is the button kind (0 to 3).
    ZELButton(IRuntime* runtime, ZELWidget* parent, const std::string& id, uint16_t kind);
    // The state label; the operation is taken off the "varop" ticker before
    // it is deleted.
    ~ZELButton() override;

    // The bound variable (or the current state) again, then the transform
    // and the binding helpers.
    void refresh() override;
    // Titles again (a language change); kinds 2 and 3 show the state of an
    // integer value. Not for the button's own writes.
    void onDataChanged(ZelObject* sender, IVariable* variable) override;

    // ---- geometry and style ----
    // State "0"; kinds other than 0 get transparent pressed and released
    // styles.
    ZELButton* setMainArg(int x, int y, int w, int h, bool beep);
    // In widget-pool mode also the absolute position and a console line.
    ZELButton* setPos(int x, int y);
    // Kind 0 shrinks by (size / divisor) on each side while pressed; a
    // divisor of 0 does not shrink.
    ZELButton* setTransform(int w, int h);
    // The image is used only when the file exists.
    ZELButton* setReleasedStyle(int radius, int bgOpa, int bgColour, int gradColour, int gradDir, int borderWidth,
                                int borderColour, int shadowWidth, int shadowColour, const std::string& image);
    ZELButton* setPressedStyle(int radius, int bgOpa, int bgColour, int gradColour, int gradDir, int borderWidth,
                               int borderColour, int shadowWidth, int shadowColour, const std::string& image);
    // The title of state "0" ("1"), its colour and font.
    ZELButton* setReleasedArg(const std::string& title, int textColour, const std::string& font, int fontSize,
                              int fontStyle);
    ZELButton* setPressedArg(const std::string& title, int textColour, const std::string& font, int fontSize,
                             int fontStyle);

    // ---- state table ----
    // Also makes `key` the current state.
    ZELButton* setTitle(const std::string& key, const std::string& title);
    // An empty image changes nothing.
    ZELButton* setImg(const std::string& key, const std::string& image, const std::string& title);
    // Of the state that the value finds; "" when none.
    std::string getTitle(const std::string& value) const;
    std::string getImg(const std::string& value) const;
    // Makes `value` the current state; false in kind 0, else whether a
    // state matches it.
    bool hasStateString(const std::string& value);
    std::string getState() const;
    int getStateCount() const;
    ZELLabel* getStateLabel() const;
    // A label inside the button for the titles of the image kinds.
    ZELButton* enStateLabel();
    const StateTable& states() const { return bi_->states; }
    uint8_t kind() const { return bi_->kind; }

    // ---- showing ----
    // Kind 0: the title of `value`. Other kinds: the image and title of the
    // state it finds, hidden when there is none or it has no image.
    void setState(const std::string& value);
    // The entry after the current state's, wrapping.
    void switchNextState();
    // The image (default and pressed backgrounds, when the file exists) and
    // the state label's title of the table entry at `index`, without making
    // it the current state (a flashing button steps through its entries).
    void showEntry(size_t index);
    // Translated; kinds 1-3 show it in the state label.
    ZELButton* setText(const std::string& text);

    // ---- actions ----
    // The first binding of a code wins; the page manager is the one of
    // bind time.
    void bindOpenFormHandler(int code, const std::string& page, uint8_t kind, ZELWidget* parent);
    void bindCloseFormHandler(int code, const std::string& page);
    // Settings JSON: "op" (mode 0-23) and "initvalue", "setvalue", "step",
    // "lowerlimit", "uplimit", "period" as the mode needs them. Without a
    // variable `settings` is a built-in page index (0-16): a whole decimal
    // number, spaces around it allowed (anything else: WARN line, -1). 0 on
    // success, -1 on failure.
    int opDataObj(uint8_t code, IVariable* variable, const std::string& settings);
    IVarOperate* getOperation() const { return bi_->operation.get(); }

    // ---- boxes ----
    void onConfirm(uint16_t key, LvEvent event);
    void onAuth(uint16_t key, LvEvent event);

    // The button's own event callback (pressed, released, long pressed,
    // clicked), after the base's.
    static void lvBtnEventHandler(lv_event_t* e);

protected:
    // The action of one event: operation, operation log, open or close
    // handler, else page handlers. False when the button was deleted.
    bool lvBtnEventHandlerCb(LvEvent event);

private:
    // Whether the event waits for a box; without the right (`needsRights`)
    // every event the operation acts on does.
    bool isGuarded(uint16_t code, bool needsRights) const;
    void holdForBox(const LvEvent& event);
    // Dispatches the held events in order; stops when the button goes.
    // After a login a held operation (momentary, repeat) is left out.
    void replay(bool afterLogin);
    // lvBtnEventHandlerCb, with or without feeding the operation.
    bool dispatchAction(LvEvent event, bool withOperation);
    // Vertical centring of the own text (kind 0).
    void centreText();
    void showImageAndTitle(const KV_Str_Str& entry);
    void applyStyle(int selector, int radius, int bgOpa, int bgColour, int gradColour, int gradDir,
                    int borderWidth, int borderColour, int shadowWidth, int shadowColour, const std::string& image);
    void applyArg(int selector, const std::string& title, int textColour, const std::string& font, int fontSize,
                  int fontStyle);

    IRuntime* runtime_;
    IVariable* language_ = nullptr;  // "$language", kept for the destructor
    ZELButtonInfo* bi_;
    // Image paths the styles point into (selector 0 and 0x20).
    std::string releasedImage_;
    std::string pressedImage_;
    std::string shownImage_;  // of setState, both selectors
};

}  // namespace zel
