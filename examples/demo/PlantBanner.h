#pragma once
// The alarm banner of Home: the newest active alarm as its time and message,
// "2026-12-16 00:05:17  outlet pump fault". The label's own alarm text
// brackets every alarm ("<time, message>"), a form meant for a list of
// several; the banner shows one, as a sentence.
#include <string>

#include "widgets/ZELLabel.h"

class PlantBanner : public zel::ZELLabel {
public:
    PlantBanner(zel::ZELWidget* parent, const std::string& id);
    void onDataChanged(zel::ZelObject* sender, zel::IVariable* variable) override;
    // Shows `alarm` in red, or, when it is "", a quiet grey line saying
    // that no alarm stands.
    void showAlarm(const std::string& alarm);
    // Whether the banner shows an alarm (red), not the quiet line.
    bool alarmShown() const { return alarmShown_; }

    // The banner's text for an alarm view: the first row still active, its
    // time and message two spaces apart; "" when none is active.
    static std::string newestActive(zel::IVariable* view);

private:
    bool alarmShown_ = true;  // so that the first showAlarm sets the looks
};
