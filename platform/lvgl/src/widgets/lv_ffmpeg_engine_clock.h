// The clock a medium's pictures are held to, in seconds of the medium, and
// what a pause does to it. Not part of the public C API.
//
// Two clocks: the player's own, which runs on the steady clock from a time
// of the medium; and the sound clock, which is the end of the sound handed
// to the output less what the output still holds (known only when the
// output can tell). The sound clock leads while it is known, since the
// sound cannot wait for the pictures; otherwise the own clock does.
//
// The pause rule: sound already handed to the output cannot be called
// back, so while the sound leads a pause lets the clock run on over that
// sound and stand where it ends; without it the clock stands at once. A
// resume carries on from where the clock stands, and the next sound handed
// over begins there: what is heard and what is shown stay in step across a
// pause, and nothing is skipped. (The worker keeps its part: it hands no
// sound over while paused, keeping what it decodes for the resume, and
// decodes pictures as far as the clock will stand.)
//
// Times are passed in (steady seconds) so the rule can be followed without
// waiting. Not locked: its owner guards it.
#pragma once

namespace zel::lv::ffmpeg {

class MediaClock {
public:
    // A start, stop or seek: no time known, no sound handed over, running.
    void reset();

    // The sound clock leads from now on (the output tells what it holds),
    // or no longer: the own clock then goes on from what was heard.
    void setSoundLeads(bool leads, double now);
    bool soundLeads() const { return soundLeads_; }
    // Sound up to `end` was handed over and the output holds `held`
    // seconds of it (negative: it cannot tell).
    void soundHanded(double end, double held, double now);
    // The end of all the sound handed over since the last reset (0: none).
    double soundEnd() const { return soundEnd_; }
    // While the sound leads: whether what was handed over has been heard
    // (or nothing was).
    bool soundHeardOut(double now) const;

    // Starts the own clock at `at` when nothing started it yet; the time.
    double startOwn(double at, double now);
    bool ownStarted() const { return ownSet_; }
    double ownTime(double now) const;

    // The pause rule (above).
    void pause(double now);
    // Paused with the clock standing at `at` (a seek while paused).
    void pauseAt(double at);
    void resume(double now);
    bool paused() const { return paused_; }
    // Paused: where the clock stands once the sound the output holds has
    // been heard (NaN when no time is known); NaN while running.
    double standsAt() const;

    // The time pictures are held to; NaN before any is known.
    double time(double now) const;

private:
    double soundTime(double now) const;
    double runningTime(double now) const;

    bool ownSet_ = false;
    double ownBase_ = 0, ownAt_ = 0;
    bool soundLeads_ = false;
    bool soundSet_ = false;
    double soundStamp_ = 0, soundAt_ = 0, soundEnd_ = 0;
    bool paused_ = false;
    double pausedTime_ = 0;  // where the clock stood when paused
};

}  // namespace zel::lv::ffmpeg
