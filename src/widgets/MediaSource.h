#pragma once
// What kind of media a source text names, the reachability probe for RTSP
// servers, and the per-channel record the media widget keeps.
#include <cstddef>
#include <string>
#include <vector>

namespace zel {

class IVariable;

// Source kinds, decided from the text alone (no file is opened). Scheme
// prefixes match in any letter case; "/dev/video" and the file suffixes match
// exactly, so "x.MP4" is of no kind. An empty text is of no kind.
bool isrtsp(const std::string& src);
bool ishttp(const std::string& src);  // "https://" does not count
bool iscamera(const std::string& src);
bool isvideo(const std::string& src);
bool isaudio(const std::string& src);
bool ismediafile(const std::string& src);

// Limits of the parts parse_rtsp_url accepts, in bytes.
constexpr std::size_t kRtspHostMax = 255;
constexpr std::size_t kRtspPathMax = 1023;

// Splits "rtsp://[user[:password]@]host[:port]/path". The first 7 characters
// are taken as the scheme without being examined (callers pass texts isrtsp
// accepted). The path runs from the first "/" after the scheme to the end,
// query included; a bracketed IPv6 host comes without its brackets; the port
// is 554 when none is given. False, with the outputs unspecified, when no "/"
// follows the scheme, the port is not within 1-65535 or a part is longer than
// its limit above.
bool parse_rtsp_url(const std::string& url, std::string& host, int& port, std::string& path);

// Whether an RTSP server answers at `url`: it accepts a TCP connection and the
// OPTIONS request, then replies or closes the connection in order. Blocks the
// caller for at most the connect time-out per resolved address plus the
// receive time-out (3 s each). Reports on standard output (an invalid URL on
// standard error); never prints the URL.
bool check_rtsp_availability(const std::string& url);

// One media channel: where its player sits, what it was last told and its
// play list.
struct video_para_t {
    video_para_t() = default;
    explicit video_para_t(int channel) : index(channel) {}

    int index = 0;  // channel number 0 to 3
    int originX = 0, originY = 0;
    int x = 0, y = 0;
    int width = 0, height = 0;
    int areaX = 0, areaY = 0, areaWidth = 0, areaHeight = 0;  // set by resetArea
    int cmd = 1;  // last command: 0 playing, 1 stopped, 2 paused
    IVariable* cmdVar = nullptr;  // receives the end-of-media state
    bool random = false;
    bool loop = false;
    std::vector<std::string> playList;
    int rotation = 0;  // quarter turns 0 to 3

    bool open() { return true; }
    bool set_window() { return true; }
    int getRtspStatus() const { return 0; }
    int getCmd() const { return cmd; }
    // The display area for a screen turned by `rotation` quarter turns, with
    // `a` and `b` the screen's two extents; any other rotation keeps the
    // position and size as they are.
    void resetArea(int rotation, int a, int b);
    // Writes the end-of-medium state to the command variable: with its
    // notification off the opposite value, then with it on `state`, so
    // subscribers always see a change.
    void setDstStat(int state);
};

constexpr int kMediaChannels = 4;

// The process-wide channel records, indices 0 to 3.
extern video_para_t video_para[kMediaChannels];

}  // namespace zel
