// Test controls of the graphics layer's media player: what each player
// stored, the call log, failures to inject, the played time and the end of a
// medium. While one exists the players decode nothing (the recording
// stand-in); tests of real playback go without it. Needs the layer's src
// folder on the include path.
//
//   zel::lvkit::FfmpegStandIn standIn;  // fresh controls for this test
//   standIn.refuse("bad.mp4");
//   ... drive a player ...
//   EXPECT_EQ(standIn.calls("lv_ffmpeg_player_set_cmd"), (std::vector<std::string>{"0", "2"}));
#pragma once

#include <string>
#include <vector>

#include "widgets/lv_ffmpeg_internal.h"

namespace zel::lvkit {

namespace ffmpeg = ::zel::lv::ffmpeg;

// Resets the controls and the call log on construction and destruction, and
// turns decoding off for its life.
class FfmpegStandIn {
public:
    FfmpegStandIn() {
        ffmpeg::resetControls();
        ffmpeg::setDecoding(false);
    }
    ~FfmpegStandIn() {
        ffmpeg::resetControls();
        ffmpeg::setDecoding(true);
    }
    FfmpegStandIn(const FfmpegStandIn&) = delete;
    FfmpegStandIn& operator=(const FfmpegStandIn&) = delete;

    void failInit(bool fail) { ffmpeg::setInitFails(fail); }
    void refuse(const std::string& src) { ffmpeg::addRefusedSource(src); }
    void pathInfo(const std::string& path, int frames, int w, int h, int fps) {
        ffmpeg::setPathInfo(path, frames, w, h, fps);
    }
    // What `player` stored (a default record for anything else).
    static ffmpeg::PlayerState state(const lv_obj_t* player) {
        ffmpeg::PlayerState s;
        ffmpeg::playerState(player, &s);
        return s;
    }
    // The whole log, or the argument texts of the calls of `function` only.
    std::vector<std::string> calls() const { return ffmpeg::calls(); }
    std::vector<std::string> calls(const std::string& function) const {
        std::vector<std::string> out;
        for (const std::string& c : ffmpeg::calls()) {
            if (c == function) out.emplace_back();
            else if (c.compare(0, function.size() + 1, function + " ") == 0) out.push_back(c.substr(function.size() + 1));
        }
        return out;
    }
    void clearCalls() { ffmpeg::clearCalls(); }
};

}  // namespace zel::lvkit
