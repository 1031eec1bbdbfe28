#pragma once
// Maps numeric variables onto a widget (helper kind 0, made by
// ZELWidget::opAnimObj); one helper carries up to seven bindings, one of
// each kind "t":
//
//   w->opAnimObj(level, R"({"t":"0","p":[{"k":"0","v":"Low"},{"k":"10","v":"High"}]})");
//   w->opAnimObj(level, R"({"t":"4","p":{"ml":0,"mu":100,"vl":0,"vu":10}})");
//
// t 0 text, 1 foreground (a bar's indicator, else the text colour),
// 2 background and 3 border colour: "p" an array of {"k": threshold,
// "v": text or hex colour}; the last entry whose threshold is not above the
// value applies, and below the first threshold the look of binding time
// comes back. t 4 x, 5 y, 6 size: "p" {"ml","mu","vl","vu"}; the value
// scaled by (mu - ml) / (vu - vl) is added to the position or size the
// widget had at binding time, kept inside the screen.
//
// Changes arrive queued. A child of the widget, which owns it.
// User-interface thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "core/ZelObject.h"

namespace zel {

class IVariable;
class ZELWidget;

class WidgetAnimleHelper : public ZelObject {
public:
    struct TextEntry {
        float threshold;
        std::string text;
    };
    struct ColourEntry {
        float threshold;
        uint32_t colour;
    };
    // A move or size binding.
    struct Range {
        IVariable* variable = nullptr;
        int32_t ml = 0;
        double vl = 0;
        int32_t mu = 0;
        double vu = 0;
    };

    explicit WidgetAnimleHelper(ZELWidget* widget);
    ~WidgetAnimleHelper() override;

    // Each binds once: while its kind has a variable, a call does nothing.
    void controlTextChange(IVariable* variable, std::string settings);
    void controlForegroundChange(IVariable* variable, std::string settings);
    void controlBackgroundChange(IVariable* variable, std::string settings);
    void controlBorderChange(IVariable* variable, std::string settings);
    void controlHozChange(IVariable* variable, std::string settings);
    void controlVezChange(IVariable* variable, std::string settings);
    void controlSizeChange(IVariable* variable, std::string settings);

    void onTextDataChanged(ZelObject* sender, IVariable* variable);
    void onForegroundDataChanged(ZelObject* sender, IVariable* variable);
    void onBackgroundDataChanged(ZelObject* sender, IVariable* variable);
    void onBorderDataChanged(ZelObject* sender, IVariable* variable);
    void onHozDataChanged(ZelObject* sender, IVariable* variable);
    void onVerDataChanged(ZelObject* sender, IVariable* variable);
    void onSizeDataChanged(ZelObject* sender, IVariable* variable);

    // Every bound handler with its variable: text, foreground, background,
    // border, horizontal, vertical, size.
    void refresh();

    const std::vector<TextEntry>& textEntries() const { return texts_; }
    const Range& horizontal() const { return hoz_; }

private:
    // One colour binding (t 1 to 3).
    struct Colours {
        IVariable* variable = nullptr;
        std::vector<ColourEntry> entries;
        int32_t last = -1;
        int original = 0;  // the colour at binding time
    };
    enum ColourKind { Foreground, Background, Border };

    static std::vector<TextEntry> readTexts(const std::string& settings);
    static std::vector<ColourEntry> readColours(const std::string& settings);
    static Range readRange(const std::string& settings);
    void bindColours(Colours& c, ColourKind kind, IVariable* variable, const std::string& settings,
                     void (WidgetAnimleHelper::*handler)(ZelObject*, IVariable*));
    void colourChanged(Colours& c, ColourKind kind);
    int getColour(ColourKind kind) const;
    void setColour(ColourKind kind, int colour);
    std::string currentText() const;
    void showText(const std::string& text);
    void moveChanged(const Range& r, bool horizontal);

    ZELWidget* widget_;
    IVariable* textVar_ = nullptr;
    std::vector<TextEntry> texts_;
    Colours fg_, bg_, border_;
    Range hoz_, ver_, size_;
    int32_t lastText_ = -1;
    std::string originalText_;  // the text at binding time
    int32_t homeX_ = -1, homeY_ = -1, homeW_ = -1, homeH_ = -1;
};

}  // namespace zel
