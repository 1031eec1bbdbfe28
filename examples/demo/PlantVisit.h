#pragma once
// The scripted visit of the panel without a display: a finger (a pointer
// input device) taps and drags through every page, and each page and each
// open dialog is written as a numbered PNG. Each step waits for what it
// expects, with a bound; the first step that does not get it ends the visit
// with its name.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lvgl.h"

class PlantController;

class PlantVisit {
public:
    // `done(ok)` runs on the user-interface thread when the visit ends.
    PlantVisit(PlantController* controller, std::string picturesDir, std::function<void(bool)> done);
    ~PlantVisit();
    PlantVisit(const PlantVisit&) = delete;
    PlantVisit& operator=(const PlantVisit&) = delete;

    void start();

private:
    struct Step {
        std::string name;
        std::function<void()> act;    // once, when the step begins
        std::function<bool()> until;  // polled; the step ends when true
        std::string picture;          // written when it ends ("" none)
    };
    struct Finger;

    void add(std::string name, std::function<void()> act, std::function<bool()> until, std::string picture = "");
    void tapNav(const char* page, const char* picture);
    void poll();
    bool writePicture(const std::string& name);
    void finish(bool ok);

    PlantController* controller_;
    std::string dir_;
    std::function<void(bool)> done_;
    std::vector<Step> steps_;
    size_t current_ = 0;
    bool begun_ = false;
    int polls_ = 0;
    int pictures_ = 0;
    lv_timer_t* timer_ = nullptr;
    std::unique_ptr<Finger> finger_;
    int setpointBefore_ = -1;
    int setpointWanted_ = -1;
};
