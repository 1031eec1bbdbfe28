/*
 * Turns an alarm view into one line of text and styles the label to match. onDataChanged passes
 * the view through newestActive and hands the result, empty or not, to showAlarm.
 */
#include "PlantBanner.h"

#include "PlantText.h"

#include "base/AppRuntime.h"
#include "base/IVariable.h"
#include "type/TTable.h"

namespace {

// Columns of the alarm manager's views: the time raised, the message, and
// the time the alarm went (empty while it is active).
constexpr int kTimeColumn = 4;
constexpr int kMessageColumn = 6;
constexpr int kGoneColumn = 7;
constexpr int kViewType = 6;

}  // namespace

PlantBanner::PlantBanner(zel::ZELWidget* parent, const std::string& id)
    : zel::ZELLabel(zel::getRuntime(), parent, id) {}

std::string PlantBanner::newestActive(zel::IVariable* view) {
    auto* rows = dynamic_cast<zel::data::TTable*>(view);
    // The first row without a gone time wins, so it is the newest alarm only if the view lists
    // newest first. A null or non-table view skips the loop.
    for (int r = 0; rows && r < rows->size(); ++r) {
        if (!rows->getValue(r, kGoneColumn).empty()) continue;
        const std::string time = rows->getValue(r, kTimeColumn);
        const std::string message = rows->getValue(r, kMessageColumn);
        // With one part missing, the other stands without the spaces.
        return time.empty() || message.empty() ? time + message : time + "  " + message;
    }
    return std::string();
}

void PlantBanner::onDataChanged(zel::ZelObject* sender, zel::IVariable* variable) {
    if (sender == this || !variable || variable->type() != kViewType) {
        zel::ZELLabel::onDataChanged(sender, variable);
        return;
    }
    showAlarm(newestActive(variable));
}

void PlantBanner::showAlarm(const std::string& alarm) {
    const bool shown = !alarm.empty();
    // Looks are set only when the state flips; the text is set on every call, so one alarm can
    // replace another while red.
    if (shown != alarmShown_) {
        alarmShown_ = shown;
        if (shown) {
            setMainStyle(6, 0xFBE3E3, 0xFBE3E3, 0, 2, 0xC03030, 255);
            setFonts(0xA01010, 18, "", 0);
        } else {
            setMainStyle(6, 0xE4E9EF, 0xE4E9EF, 0, 1, 0xC8D0DA, 255);
            setFonts(0x6A7584, 18, "", 0);
        }
    }
    setText(shown ? alarm : PlantText::tag("No active alarm"));
}
