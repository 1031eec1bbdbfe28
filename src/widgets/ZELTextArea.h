#pragma once
// The text area: the field through which the user types a value for the
// bound variable. While idle it shows the variable's value; while editing
// (the input method or an input page is open for it) every keystroke is
// checked against the field's number format, the variable's type range and
// the limits before it goes in, and the completed text is written to the
// variable (optionally logged, optionally converted by a linear unit
// conversion).
//
// User-interface thread only.
#include <cstdint>
#include <string>

#include "core/LvEvent.h"
#include "widgets/ZELWidget.h"

namespace zel {

class IPage;
class IRuntime;
class IVariable;
class ZELStyle;

class ZELTextArea : public ZELWidget {
public:
    // Opening the input method selects the whole text (else the cursor goes
    // to the end).
    static bool isSelectAllOnFocus;
    // The number keyboard shows the MIN/MAX panel.
    static bool isShowMinMaxInNumberKB;
    // What a refused entry tells the operator (a translation tag): that it
    // is no number, or that it lies outside what the field takes. The cell
    // editor says the same. The field's box names the range under it.
    static std::string refusalTag(bool isNumber);
    // In a confirm text (setConfirm), stands for the value to be written,
    // as the field shows it once written (95 for "95." on a field without
    // fraction digits); the text is translated first.
    static constexpr const char* kConfirmValue = "{value}";

    ZELTextArea(IRuntime* runtime, ZELWidget* parent, const std::string& id);
    // Deletes the shared input method and leaves both limit variables; a
    // field that is the current input-page field clears that state.
    ~ZELTextArea() override;

    // Shows the variable's value unless the change is the field's own, the
    // field is editing, or the variable cannot be shown.
    void onDataChanged(ZelObject* sender, IVariable* variable) override;

    // ---- content (each change is mirrored to $currentinput while this is
    // the current input-page field) ----
    void setText(const std::string& text);
    // While the field is being edited: `text` becomes the entry to type over,
    // as when the input method opened (all of it selected, so that the next
    // key replaces it, or the cursor at its end when isSelectAllOnFocus is
    // off). The cell editor offers the cell's value so after a refusal.
    // False, changing nothing, when the field is not being edited.
    bool restartEdit(const std::string& text);
    // Writes the label directly: no event, no check; the text becomes the
    // value text.
    void setTextValue(const std::string& text);
    std::string getText() const;
    void addText(const std::string& text);
    void delChar();
    void delCharForward();
    void clearSelection();
    // Translated through the language manager.
    void setPlaceholderText(const std::string& text);
    std::string getPlaceholderText() const;
    // "" accepts every character.
    void setAcceptedChars(const std::string& chars);
    std::string getAcceptedChars() const;

    // ---- settings ----
    void setMainArg(int x, int y, int w, int h, bool password, bool oneLine, uint8_t align, int intDigits,
                    int fracDigits, float low, float up, bool beep);
    void setMainStyle(int radius, int bgColor, int gradColor, int gradDir, int borderWidth, int borderColor,
                      int padTop, int padBottom, int padLeft, int padRight, int opa);
    // The font only when `family` is not "".
    void setFont(int color, int size, const std::string& family, int style);
    void setOneLine(bool on);
    bool getOneLine() const;
    void setPasswordMode(bool on);
    bool getPasswordMode() const;
    void setCursorPos(int pos);
    int getCursorPos() const;
    void setCursorClickPos(bool on);
    bool getCursorClickPos() const;
    void setMaxLength(int length);
    int getMaxLength() const;
    void setTextSelection(bool on);
    bool getTextSelection() const;
    bool textIsSelected() const;
    void cursorLeft();
    void cursorRight();
    void cursorUp();
    void cursorDown();
    // Text alignment of the main part.
    ZELTextArea* setAlign(int align);
    // Alignment of the text area's label.
    void setLabelAlign(uint8_t align);
    void setTextSelStart(uint32_t index);
    void setTextSelEnd(uint32_t index);
    uint32_t getTextSelStart() const;
    uint32_t getTextSelEnd() const;
    void setTextSelBgColor(uint32_t color);
    uint32_t getTextSelBgColor() const;
    // Integer digits of the input format (read as a signed byte: below 1
    // means 10); fraction digits (negative: up to 16, unfixed display).
    void setIntLen(uint8_t digits);
    uint8_t getIntLen() const;
    void setFracLen(int8_t digits);
    int8_t getFracLen() const;
    // -1 is no limit.
    void setLimit(double low, double up);
    double getLowLimit() const;
    double getUpLimit() const;
    // For each non-empty name: follows that variable as the limit (queued)
    // and takes its current value.
    void setVariableLimit(const std::string& lowName, const std::string& upName);
    void onLowLimitChanged(ZelObject* sender, IVariable* variable);
    void onUpLimitChanged(ZelObject* sender, IVariable* variable);
    // 0-5 the input method's modes, 6 no keyboard and no cursor, 7 a
    // project input page.
    void setImeMode(uint8_t mode);
    uint8_t getImeMode() const;
    void HideCursor(bool hide);
    // Linear unit conversion from {"no","nv","mo","mv"}: shown = (mo - no) x
    // (v - nv) / (mv - nv); typed: v = shown x (mv - nv) / (mo - no) + nv.
    void setExchRate(const std::string& json);
    std::string getExchRate() const;
    // Placement code 0-9 and relative bit of the input page (mode 7; these
    // two and the page's flow are in ZELTextAreaInputPage.cpp).
    void setCustomImePosition(int code, bool relative);
    void setprivCustInputPageId(const std::string& id);

    // ---- the input method, for every field ----
    static void setCustomKey(const char** map);
    static void setCustomKeyCtrl(uint16_t* ctrl);
    static void setCustomKeyHandler(bool (*handler)(const char* key));
    static void setCustomSpecialKey(const std::string& label, const std::string& text, int n);
    // Does nothing.
    static void setCustomKeyFont(void* font);
    // The style facade of the input method's key area (which 1) or of the
    // input method itself.
    static ZELStyle* getImeStyle(int which);

    // ---- the checks and the commit (ZELTextAreaCheck.cpp) ----
    // Whether `inserted` may go in (partial: typed at the cursor) or the
    // whole text is acceptable (not partial).
    static bool textAreaPreInputCheck(ZELTextArea* field, const std::string& inserted, bool partial);
    // The graphics layer's pre-input hook, for typed text. A refused key is
    // silent while it may belong to a number (a digit past the limits or
    // the format never goes in); a character no number holds, typed into a
    // field of a number variable, ends the edit as a refused entry does.
    static bool lvTaPreInputCheckHandler(lv_obj_t* obj, const char* inserted);
    // Writes the text to the variable (with the operation-log row). False
    // when the variable refused it (a device register that cannot hold the
    // value: nothing is logged and the field shows the variable's value
    // again), or when the write deleted the field (a receiver of the
    // variable did).
    static bool lvTaValueChangedEventHandlerCb(ZELTextArea* field);

    // ---- events ----
    static void lvTaEventHandler(lv_event_t* e);
    // The confirm box's answer: key 0 restores, any other commits.
    void onConfirm(uint16_t key, LvEvent event);

private:
    struct Input;
    // The format, range and limit tests of the variable's type.
    static bool textAreaTypeCheck(ZELTextArea* field, const std::string& candidate, bool partial);
    // The text the commit gives a numeric variable of `type` for the field's
    // `text` (converted when the field converts units); false when the text
    // is no number.
    static bool writtenText(const Input& in, uint8_t type, const std::string& text, std::string& out);
    // The number `text` writes to a numeric variable of `type`, as the field
    // shows that variable's value (its fraction digits, converted when it
    // converts units); false when no shown text writes that same number.
    static bool shownOfWritten(const Input& in, uint8_t type, const std::string& text, std::string& out);
    // The numbers the field takes, as it shows them: its limits within what
    // the variable holds. False for a variable that is no number.
    bool rangeText(std::string& out) const;
    bool editing() const;
    // The handlers of the event's code (or of `asCode` when given); those of
    // 28 also for 16.
    bool eventCallback(lv_event_t* e, uint16_t asCode = 0);
    // $currentinput follows the text while this is the current input field.
    void mirror();
    bool applyExchKeys(const std::string& json);
    // The branches of lvTaEventHandler.
    void onPressed(lv_event_t* e, lv_indev_type_t device);
    void onLeave(lv_event_t* e);
    void onCancel(lv_event_t* e, lv_indev_type_t device);
    void onInputPageEvent(lv_event_t* e);
    // A keypad keystroke changed the text.
    void onKeyTyped(lv_event_t* e);
    // Enter or leaving after keypad typing: the check, then the confirm or
    // the commit, or the refusal.
    void settleTyped();
    // An entry about to be confirmed or written shows the number it writes
    // (95 for "95." without fraction digits).
    void showAsWritten();
    // The confirm box with the confirm text (none to be had: a cancel).
    void askToConfirm();
    // Writes the text, then the value-changed handlers.
    void commitAndReport();
    // The variable's current value (the text before editing when it cannot
    // be shown).
    void showValue();
    // A typed text that fails the check: never written, the value shown
    // again, one WARN, and a message box telling the operator why (a
    // number outside the range, with the range, or no number).
    void refuse(bool isNumber);
    void refuse();
    // A key no number holds: once the key's processing is over, the edit
    // ends as a refused entry that is no number.
    void refuseTypedLater();
    // A box of the field is up (its refusal's, also while that is on its
    // way, or its confirm box): the field takes no key until it closes.
    bool boxTakesTheKeys() const;
    // Editing ends: the input method leaves, the cursor stops, the page
    // takes its full height back.
    void endEditing();
    // After a passing check: the confirm box on leave when asked for, else
    // the commit and the handlers.
    void confirmOrCommit(lv_event_t* e);
    void selectAll();
    void rootToFullHeight();
    void stopCursor();
    void releaseIme();
    // Focuses the field in its input group, so that the keypad reaches it.
    void takeKeyboard();
    void closeInputPage();
    void placeInputPage(IPage* page);
    void bindLimit(IVariable*& held, const std::string& name, bool low);
    // Takes a limit variable's value as the low or up limit: when it is
    // bound (`change` false), or when it changed.
    void takeLimit(bool low, IVariable* variable, ZelObject* sender, bool change);

    IRuntime* runtime_;
    Input* in_;
};

}  // namespace zel
