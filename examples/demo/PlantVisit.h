#pragma once
// The scripted visit of the panel: it plays a replay file (the window's
// --replay format, examples/demo/visit.txt) and writes each `shot NAME` as a
// numbered PNG. Without a display its input goes to a finger (a pointer
// input device), a keypad and the board's encoder of its own and a picture
// is the display's frame; in the desktop window the window's own devices
// take the input and a picture is what the window shows. Either way it
// paces the steps alike. A click on the navigation bar waits until
// its page is shown, one on a box's button until the box has closed, one on
// a page of the system's own (the settings menu, a cell's editor) until that
// page has closed; a shot waits until what the demo expects for that picture
// holds (see the table in PlantVisit.cpp). Every wait has a bound; the first
// step that does not get what it expects ends the visit with its line and
// text.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lvgl.h"
#include "zel_sim.h"

class PlantController;
namespace zel {
class IDialog;
}

class PlantVisit {
public:
    // `done(ok)` runs on the user-interface thread when the visit ends.
    // With a window (`host`), the window plays the input and gives the
    // pictures.
    PlantVisit(PlantController* controller, std::string picturesDir, std::function<void(bool)> done,
               zel::sim::Host* host = nullptr);
    ~PlantVisit();
    PlantVisit(const PlantVisit&) = delete;
    PlantVisit& operator=(const PlantVisit&) = delete;

    // Reads the visit file; false (and the reason printed) when it cannot
    // be read or has a bad line: nothing is played then.
    bool load(const std::string& script);
    void start();
    // True once the visit has ended (well or not).
    bool ended() const { return ended_; }
    // The step being played, as "FILE:LINE \"text\"" (the text's start only;
    // empty before the first).
    std::string where() const;

private:
    // What the demo expects before a picture, by the shot's name.
    struct Expectation {
        const char* shot;
        const char* what;              // said when it does not come
        std::function<void()> before;  // once, when the shot's step begins
        std::function<bool()> holds;   // polled until true
        // Asked once, as soon as the input before it has been read (what a
        // page's first frame shows): not holding then ends the visit.
        bool atOnce = false;
    };
    struct Input;

    bool begin(const zel::sim::ReplayStep& step);
    bool settled(const zel::sim::ReplayStep& step);
    void poll();
    bool writePicture(const std::string& name);
    void finish(bool ok);
    std::vector<Expectation> expectations();

    PlantController* controller_;
    std::string dir_;
    std::string script_;
    std::function<void(bool)> done_;
    std::vector<zel::sim::ReplayStep> steps_;
    std::vector<Expectation> table_;
    const Expectation* expected_ = nullptr;  // the current shot's, if any
    bool missed_ = false;                     // an atOnce expectation did not hold
    const char* refusal_ = "";               // why begin() could not play a step
    std::string pageWanted_;                 // after a navigation click
    const zel::IDialog* boxAnswered_ = nullptr;  // closes after the click
    std::string pageLeft_;                       // a system page clicked
    size_t current_ = 0;
    bool begun_ = false;
    int polls_ = 0;
    int pictures_ = 0;
    lv_timer_t* timer_ = nullptr;
    std::unique_ptr<Input> input_;
    zel::sim::Host* host_ = nullptr;
    bool ended_ = false;
    int setpointAtStart_ = -1;
    int setpointApplied_ = -1;  // by the recipe applied first
    std::string setpointRetyped_;  // the recipe's set-point typed after a refusal
    int inletApplied_ = -1;
    int outletApplied_ = -1;
    int recordedFrom_ = -1;  // the poll the recorded trend's samples were saved at
};
