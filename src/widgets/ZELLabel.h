#pragma once
// The text widget: a static text (translated when written _L("...")), a bound
// variable's value in one of the display formats, or the current alarms of an
// alarm view. Every display re-centres the text vertically in the label.
//
//   auto* l = new ZELLabel(runtime, page, "speed");
//   l->setMainArg(10, 10, 120, 30, "", 0, 0, 0);
//   l->setFormatNumerical(1, false, 1, 0.1, -40, 0, false, "", " °C");
//   l->bindData(vars->get("Temp"));     // 650 shows "25.0 °C"
//
// Display kinds: 0 text, 1 number, 2 currency, 3 date and time, 4 percent,
// 5 scientific, 6 symbol (7 as 0). Numbers never depend on the process
// locale. User-interface thread only.
#include <cstdint>
#include <string>

#include "widgets/ZELWidget.h"

namespace zel {

class IVariable;

// A variable's stored value by its type code: integers (0, 3, 10, 11, 15,
// 16, 17, 18, 19), floats (1, 12; truncated toward zero for long long) and a
// bit variable (14, its bit). False, `out` unchanged, for any other type.
template <class T>
bool varToValue(IVariable* variable, T& out);
template <>
bool varToValue<double>(IVariable* variable, double& out);
template <>
bool varToValue<long long>(IVariable* variable, long long& out);

// The label's format settings.
struct ZELLabelFormat {
    // Bit 0 digit grouping, bit 3 zero fill (number kinds); for dates bits
    // 1-7 year, month, day, hour, minute, second, weekday.
    uint8_t flags = 0;
    uint8_t kindDecimals = 0;  // bits 0-2 display kind, 3-7 decimals
    uint8_t count = 1;         // zero-fill width; maximum alarm rows
    uint16_t textHeight = 12;  // of the last vertical centring
    uint32_t columnMask = 0xFFFF;
    double scale = 1.0;
    double offset = 0.0;
    std::string prefix;  // dates: the date style
    std::string suffix;  // dates: the time style
    std::string source;  // the last text given to setText or setMainArg
};

class ZELLabel : public ZELWidget {
public:
    // On the parent widget's object (the active screen in widget-pool mode
    // or without a parent). Follows "$language" (at once on this thread,
    // queued from others).
    ZELLabel(IRuntime* runtime, ZELWidget* parent, const std::string& id);
    ~ZELLabel() override;

    // With a bound variable the variable is shown, else the source text;
    // then the binding helpers.
    void refresh() override;
    // Not for the widget's own writes. An alarm view (type 6) shows its
    // current alarms; any other variable its value.
    void onDataChanged(ZelObject* sender, IVariable* variable) override;
    // Shows the source text again in the new language.
    virtual void onLanguageChanged(ZelObject* sender, IVariable* variable);

    // Stores the source text and shows it through the display format (the
    // symbol kind ignores it).
    ZELLabel* setText(const std::string& text);
    ZELLabel* setValue(IVariable* variable);
    std::string getText() const;
    // The source text.
    std::string getTag() const;

    // ---- format settings: applied by the next display ----
    ZELLabel* setFormatText(int align, int longMode, int speed);
    // Kind 4 with an empty suffix gets "%".
    ZELLabel* setFormatNumerical(int decimals, bool grouping, int kind, double scale, double offset, int width,
                                 bool zeroFill, const std::string& prefix, const std::string& suffix);
    ZELLabel* setFormatCurrency(int decimals, bool grouping, const std::string& symbol);
    ZELLabel* setFormatDate(const std::string& dateStyle, const std::string& timeStyle, bool year, bool month,
                            bool day, bool hour, bool minute, bool second, bool weekday);
    // A built-in glyph in the font manager's symbol font of `size`; an
    // unknown glyph number changes nothing.
    ZELLabel* setSymbol(uint8_t symbol, int size);
    // The same with the glyph as its UTF-8 text: any glyph of the built-in
    // fonts' symbol face, also one the numbered table lacks; null changes
    // nothing.
    ZELLabel* setSymbolGlyph(const char* glyph, int size);
    ZELLabel* setWarningArg(int rows);
    ZELLabel* setEventFlags(int mask);
    // Binds today's alarms of a class and level (or a class range) through
    // the alarm manager.
    ZELLabel* setDataSourceOfEvent(int cls, int level);
    ZELLabel* setDataSourceOfEvent(int a, int b, int c);

    // ---- geometry and look ----
    // In widget-pool mode also the absolute position, and a console line.
    ZELLabel* setPos(int x, int y);
    // The text is stored, shown by the next refresh; the last two integers
    // are not used.
    ZELLabel* setMainArg(int x, int y, int w, int h, const std::string& text, int align, int, int);
    ZELLabel* setFonts(int colour, int size, const std::string& family, int style);
    ZELLabel* setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth, int borderColour,
                           int opa);
    ZELLabel* setRecolor(bool on);
    ZELLabel* setLongMode(int mode);
    int getLongMode() const;
    // Top padding centres the laid-out text in the stored height.
    void middle();
    // The current text on one line (up to 9999 pixels); 0 without text.
    int getTextOneLineWidth() const;
    int getTextHeight() const;

protected:
    // Kind, decimals and the rest of the format.
    const ZELLabelFormat& format() const { return *fd_; }
    int kind() const;

private:
    // Formats `text` (variable null) or the variable's value and shows it.
    void display(const std::string& text, IVariable* variable);
    std::string alarmText(IVariable* view) const;
    std::string translate(const std::string& text) const;

    IRuntime* runtime_;
    IVariable* language_ = nullptr;  // "$language", kept for the destructor
    ZELLabelFormat* fd_;
};

}  // namespace zel
