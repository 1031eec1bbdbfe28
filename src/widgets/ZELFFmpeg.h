#pragma once
// The media widget: plays files, RTSP and HTTP streams and cameras in the
// graphics layer's media player. Beyond the player it keeps a command state
// and a play list per channel record (every widget uses channel 0, so all
// media widgets share one command state, one play list and one command
// variable), a delayed start, a delayed stop, an asynchronous set-up for
// slow sources, the remembered system volume and the played time reported
// to the bound variable.
//
// User-interface thread only. Work that waits (the delayed start, the
// delayed stop, the asynchronous set-ups) comes back to that thread before
// it touches the widget, and is dropped when the widget is gone by then.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "widgets/MediaSource.h"
#include "widgets/ZELWidget.h"

namespace zel {

class IVariable;

// The media lock: held by construction, destruction, play() and the
// completion of the asynchronous set-up. Plain, not recursive.
extern std::mutex mtx_ffmpeg;
// The volume last given to setVolume, unclamped.
extern int g_volume;
// The delay in ms of the latest delayed stop.
extern std::atomic<int> TMP_VALUE;

// Sets the system output volume: v clamped to 0..100, scaled to 0..65535.
void SetSystemVolume(int v);
// The play lists' draw and end-of-medium callback (ZELFFmpegPlayList.cpp).
// A random index from 0 to max that differs from `exclude` (seeded with the
// time in seconds). With a single entry (max 0) that entry.
int getRand(int max, int exclude);
// The end-of-medium callback the widget registers with the player: 1 when
// the next entry was started, 0 when not (also for a player no widget owns).
int playNextCb(lv_obj_t* player);

class ZELFFmpeg : public ZELWidget {
public:
    // The result of the one initialisation of the layer's player; the
    // guarded operations do nothing while it is false.
    static bool IsInited;
    // Handed to the player before each source when not empty ("tcp").
    static std::string rtsp_transport;

    ZELFFmpeg(IRuntime* runtime, ZELWidget* parent, const std::string& name);
    ~ZELFFmpeg() override;

    // Initialises the layer's player once; a failure is tried again by the
    // next construction.
    static void init();

    // ---- virtual operations ----
    // Changes of the bound variable do nothing to the widget.
    void onDataChanged(ZelObject* sender, IVariable* variable) override;
    // The player and its companion object.
    ZELFFmpeg* setHidden(bool hidden) override;
    // The shown size.
    ZELFFmpeg* setSize(int w, int h) override;
    // Sets the source; false when the player refused it (or is missing).
    virtual bool setSrc(const char* src);

    // ---- commands (0 start, 1 stop, 2 pause, 3 resume) ----
    // Records the command in the channel (a resume as 0); it reaches the
    // player only while initialised and with a source.
    ZELFFmpeg* setCmd(int cmd);
    int getCmd();
    // Resumes a paused channel, else starts again.
    ZELFFmpeg* play();
    // play() after `ms` on a thread of the widget's own.
    ZELFFmpeg* play(int ms);
    // Stops now (0), or pauses now and stops after `ms`.
    ZELFFmpeg* stop(int ms);
    ZELFFmpeg* pause();
    ZELFFmpeg* resume();
    ZELFFmpeg* gotoSec(int s);
    double getDuration();
    double getPlayedSecond();
    ZELFFmpeg* setAutoRestart(bool on);
    ZELFFmpeg* enLoop(bool on);
    bool isLoop();

    // ---- play lists (the channel's; ZELFFmpegPlayList.cpp) ----
    ZELFFmpeg* setRandPlay(bool on);
    bool isRandPlay();
    // The list replaces the channel's; a non-empty one makes its first entry
    // current, and with `apply` sets it as the source.
    ZELFFmpeg* setPlayList(std::vector<std::string> list, bool apply);
    ZELFFmpeg* setPlayList(std::string src);
    ZELFFmpeg* addPlayList(std::string src, bool allowDuplicates);
    ZELFFmpeg* addPlayList(std::vector<std::string> list, bool allowDuplicates);
    // A text: its entries other than the current one (only the first with
    // `firstOnly`). Empty: a stopped channel's list is emptied, another's
    // keeps only the current entry.
    ZELFFmpeg* removePlayList(std::string src, bool firstOnly);
    std::vector<std::string>& getPlayList();
    ZELFFmpeg* playNext();
    ZELFFmpeg* playPrev();
    // The variable that receives the end-of-medium state ("1" at the end,
    // "0" when the next entry has started).
    void setVarOfCmd(std::string name);
    IVariable* getVarOfCmd();

    ZELFFmpeg* setVolume(int v);

    // ---- set-up ----
    // Position, size rounded toward zero to multiples of 8, camera values,
    // then the source as the play list.
    ZELFFmpeg* setMainArg(int x, int y, int w, int h, int camW, int camH, int fps, const char* src);
    // The same with camera values from the medium (or the size at 16 fps);
    // an RTSP source whose server does not answer is dropped.
    ZELFFmpeg* setMainArg(int x, int y, int w, int h, const std::string& src);
    ZELFFmpeg* setMainArg(const std::string& src);
    // The set-up from a source 200 ms later on this thread, then (delay 0
    // or more) the delayed start.
    ZELFFmpeg* setMainArgAsync(int x, int y, int w, int h, const std::string& src, int delayMs);
    // The set-up of several widgets 200 ms later, each with its source and
    // start delay (lists of equal length).
    static void delayLoadRtsp(std::vector<ZELFFmpeg*> widgets, std::vector<int> delays,
                              std::vector<std::string> sources);

    // ---- geometry and picture ----
    ZELFFmpeg* setPos(int x, int y);
    ZELFFmpeg* setImgSize(int w, int h);
    // A scale (1 = unscaled), sent as z x 256; 0 or less: unscaled. One the
    // player cannot take (256 or more, NaN) is refused with a WARN.
    ZELFFmpeg* setImgZoom(float z);
    ZELFFmpeg* setVideoProp(int w, int h, int fps);
    // A still picture in the player.
    void setImage(std::string path);
    // 0-3, or 90, 180, 270; anything else is 0.
    ZELFFmpeg* setRotate(int r);
    ZELFFmpeg* setRotateContent(int r);
    bool isAv();
    static bool checkRtspSource(const std::string& src);
    static int getFrameNum(const char* path);
    static int getFrameNum(std::string path, int& w, int& h, int& fps);
    int getFrameNum();

    // ---- audio ----
    ZELFFmpeg* setAudioInitCb(void (*cb)(int, bool));
    ZELFFmpeg* setAudioDeInitCb(void (*cb)());
    ZELFFmpeg* setAudioPlayCb(int (*cb)(unsigned char*, int));
    ZELFFmpeg* setAudioVolumeCb(void (*cb)(int));
    void ignoreAudio(bool on);
    void ignoreAudioHard(bool on, uint8_t channel);
    static void intercutWav(std::string path, uint8_t channel);

    int getRtspStatus();
    // The widget's picture as a JPEG at `path`; nothing without a player.
    void saveJpg(std::string path);
    void setVideoChannels(int n);
    void flushBuffer();
    // The page manager's hook before pages close: nothing to do here.
    static void prepareCloseAll(int waitMs);

    // VALUE_CHANGED of the player: the played time into the bound variable.
    static void lvFfmpegValueChangedEventHandler(lv_event_t* e);

protected:
    // The channel record the widget uses.
    video_para_t& channel() { return video_para[mChannel]; }
    // True when initialised; else prints the not-initialised line.
    static bool guard();
    // The set-up from a source without a redraw of its own.
    void setUpFromSource(int x, int y, int w, int h, const std::string& src);
    // The full set-up's steps 1 to 4.
    void applyGeometry(int x, int y, int w, int h, int camW, int camH, int fps);
    // The player's answer to a source: remembered, and a refusal logged
    // (one warning naming the source, without its credentials).
    bool noteSrc(bool ok);

    lv_obj_t* mPlayer = nullptr;
    std::string mSource;
    int mCurIndex = -1;
    uint8_t mChannel = 0;
    bool mIsMedia = false;
    bool mFlip = false;
    int mPendingDelay = -1;
    bool mSrcOk = false;  // the player accepted the last source

private:
    friend int playNextCb(lv_obj_t* player);
    static void initLocked();
    struct Delays;
    std::shared_ptr<Delays> delays_;
};

// The same player driven directly, without the channel's command state.
class ZELFFmpegSoft : public ZELFFmpeg {
public:
    ZELFFmpegSoft(IRuntime* runtime, ZELWidget* parent, std::string name);

    bool setSrc(const char* src) override;
    ZELFFmpegSoft* setCmd(int cmd);
    ZELFFmpegSoft* play();
    ZELFFmpegSoft* stop();
    ZELFFmpegSoft* pause();
    ZELFFmpegSoft* resume();
    ZELFFmpegSoft* gotoSec(int s);
    double getDuration();
    double getPlayedSecond();
    ZELFFmpegSoft* setAutoRestart(bool on);
    ZELFFmpegSoft* setVolume(int v);
    ZELFFmpegSoft* setRotate(int r);
    using ZELFFmpeg::setMainArg;
    ZELFFmpegSoft* setMainArg(int x, int y, int w, int h, int camW, int camH, int fps, const char* src);
};

}  // namespace zel
