#pragma once
// A horizontal or vertical bar showing a value (display only). The value
// follows the bound variable (animated); the ends of the range can follow
// two further variables.
//
// User-interface thread only.
#include <memory>
#include <string>

#include "widgets/ZELWidget.h"

namespace zel {

class IRuntime;
class IVariable;
namespace widgets {
namespace internal {
template <class W>
class RangeLimits;
}  // namespace internal
}  // namespace widgets

class ZELBar : public ZELWidget {
public:
    ZELBar(IRuntime* runtime, ZELWidget* parent, const std::string& id);
    // Leaves both limit variables (their queued changes for the bar go).
    ~ZELBar() override;

    // The range is applied before the value.
    void setMainArg(int x, int y, int w, int h, int value, int min, int max);
    ZELBar* setValue(int value, bool anim);
    ZELBar* setStartValue(int value, bool anim);
    ZELBar* setRange(int min, int max);
    // 0 normal, 1 symmetrical, 2 range (low 8 bits).
    ZELBar* setMode(int mode);
    int getValue() const;
    int getStartValue() const;
    int getMinValue() const;
    int getMaxValue() const;
    int getMode() const;

    // A non-empty image path makes the part's background and border
    // transparent; the image shows when the file exists (the bar keeps its
    // own copy of the path).
    ZELBar* setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth, int borderColour,
                         int shadowWidth, int shadowColour, const std::string& image);
    ZELBar* setIndicStyle(int radius, int colour, int gradColour, int gradDir, int borderWidth, int borderColour,
                          const std::string& image);

    // Range ends from variables; an empty name leaves that end as it is.
    ZELBar* setVariableLimit(const std::string& minName, const std::string& maxName);
    // One that is not registered or holds no integer changes nothing; the
    // bar's own writes are ignored.
    void onDataChanged(ZelObject* sender, IVariable* variable) override;
    void onMinDataChanged(ZelObject* sender, IVariable* variable);
    void onMaxDataChanged(ZelObject* sender, IVariable* variable);

private:
    std::string mainImg_, indicImg_;
    std::unique_ptr<widgets::internal::RangeLimits<ZELBar>> limits_;
};

}  // namespace zel
