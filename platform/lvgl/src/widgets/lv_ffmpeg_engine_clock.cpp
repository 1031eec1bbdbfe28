// The clock a medium's pictures are held to, and the pause rule.
#include "widgets/lv_ffmpeg_engine_clock.h"

#include <algorithm>
#include <cmath>

namespace zel::lv::ffmpeg {

void MediaClock::reset() {
    const bool leads = soundLeads_;
    *this = MediaClock();
    // Whether the output can tell what it holds does not change with the
    // place in the medium.
    soundLeads_ = leads;
}

void MediaClock::setSoundLeads(bool leads, double now) {
    if (soundLeads_ && !leads && soundSet_) {
        // The pictures go on from what was heard, without a jump.
        ownSet_ = true;
        ownBase_ = soundTime(now);
        ownAt_ = now;
    }
    if (!leads) soundSet_ = false;
    soundLeads_ = leads;
}

void MediaClock::soundHanded(double end, double held, double now) {
    soundEnd_ = std::max(soundEnd_, end);
    if (!soundLeads_ || held < 0) return;
    soundSet_ = true;
    soundStamp_ = end - held;
    soundAt_ = now;
}

bool MediaClock::soundHeardOut(double now) const { return !soundSet_ || soundTime(now) >= soundEnd_; }

double MediaClock::startOwn(double at, double now) {
    if (!ownSet_) {
        ownSet_ = true;
        ownBase_ = at;
        ownAt_ = now;
    }
    return ownTime(now);
}

double MediaClock::ownTime(double now) const { return ownSet_ ? ownBase_ + (now - ownAt_) : NAN; }

double MediaClock::soundTime(double now) const { return soundSet_ ? soundStamp_ + (now - soundAt_) : NAN; }

double MediaClock::runningTime(double now) const { return soundLeads_ ? soundTime(now) : ownTime(now); }

void MediaClock::pause(double now) {
    if (paused_) return;
    paused_ = true;
    pausedTime_ = runningTime(now);
}

void MediaClock::pauseAt(double at) {
    paused_ = true;
    pausedTime_ = at;
}

void MediaClock::resume(double now) {
    if (!paused_) return;
    const double at = time(now);
    paused_ = false;
    if (std::isnan(at)) return;
    // Both clocks go on from where the clock stands.
    if (ownSet_) {
        ownBase_ = at;
        ownAt_ = now;
    }
    if (soundSet_) {
        soundStamp_ = at;
        soundAt_ = now;
    }
}

double MediaClock::time(double now) const {
    if (!paused_) return runningTime(now);
    if (!soundLeads_ || !soundSet_) return pausedTime_;
    // What the output still holds is heard all the same (also what was
    // handed to it while the pause came): the clock follows it to its end.
    return std::max(pausedTime_, std::min(soundTime(now), soundEnd_));
}

double MediaClock::standsAt() const {
    if (!paused_) return NAN;
    if (!soundLeads_ || !soundSet_) return pausedTime_;
    return std::max(pausedTime_, soundEnd_);
}

}  // namespace zel::lv::ffmpeg
