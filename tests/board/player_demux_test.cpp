// test-labels: threads
// The media player's demultiplexer on real files made by the clip writer:
// opening and stream choice, the options each kind of source opens with,
// reading into the queues until they hold enough, the end of the source,
// loop play, seeks, the network time-out and HLS buffering.
#ifndef ZEL_NO_PLAYER
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "board/support/BoardTest.h"
#include "player/player_internal.h"
#include "zel_av_binder.h"

namespace {

using zel_board_test::BoardTest;
using zel_board_test::VirtualClock;

// Runs the demultiplexer on generated clips and on a silent local server, and checks queues,
// status bits, seeks and printed lines. open_demux starts a thread that keeps reading, so tests
// poll with waitFor and take a lock or use atomics for what that thread changes. Some tests swap
// FFmpeg entry points for functions that note their arguments through g_seen, which points at the
// running test's Seen. The fixture tears its records down before it restores those pointers, as a
// reading thread may still be calling them. A test that ends a record itself must take it out of
// records_.
std::string mediaPlayerDemux(const char* name) { return std::string(ZEL_TEST_BIN_DIR) + "/test-media/" + name; }

// Takes the queue's own mutex because the demultiplexer thread may be adding packets. The number
// can be out of date once it is returned, so tests use it in a wait or after the reading has
// paused.
int queueCount(MmPacketQueue* q) {
    pthread_mutex_lock(&q->mutex);
    int n = q->count;
    pthread_mutex_unlock(&q->mutex);
    return n;
}

bool headIs(MmPacketQueue* q, const AVPacket* marker) {
    pthread_mutex_lock(&q->mutex);
    // An empty queue has no head and answers false. The comparison is made under the mutex, so the
    // node cannot be taken away meanwhile.
    bool is = q->head && mm_is_marker(&q->head->pkt, marker);
    pthread_mutex_unlock(&q->mutex);
    return is;
}

// What the recording FFmpeg entry points saw.
struct Seen {
    // Held by the recording functions while they write the maps and the list of seeks, since they
    // can run on a demultiplexer thread. A test that reads the seeks of a running record takes it
    // too.
    std::mutex m;
    std::map<std::string, std::string> openOptions;
    std::string openFormat;
    struct Seek {
        int stream;
        int64_t lower, target, upper;
        int flags;
    };
    std::vector<Seek> seeks;
    int failSeeks = 0;  // non-zero: seeks of all streams fail
    std::atomic<int> readsWhileFull{0};
    // While this is null, checkingRead passes reads through without counting.
    MmPlayer* reader = nullptr;
};
// The replaced entry points have FFmpeg's signatures with no room for a test object, so they find
// it through this global.
Seen* g_seen = nullptr;

// Notes the format and the options that the player asks for, then refuses, so network and camera
// sources can be tested without being there.
int recordingOpen(AVFormatContext** ps, const char* url, const AVInputFormat* fmt, AVDictionary** options) {
    {
        std::lock_guard<std::mutex> lock(g_seen->m);
        // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and handing back the
        // previous entry moves on to the next. The loop therefore copies the whole dictionary.
        const AVDictionaryEntry* e = nullptr;
        while ((e = av_dict_get(*options, "", e, AV_DICT_IGNORE_SUFFIX))) g_seen->openOptions[e->key] = e->value;
        // A null format means that FFmpeg is to find it out by itself. It is recorded as an empty
        // name.
        g_seen->openFormat = fmt ? fmt->name : "";
    }
    (void)url;
    // Refused like an unreachable source, after FFmpeg's own clean-up.
    avformat_free_context(*ps);
    *ps = nullptr;
    return AVERROR(ECONNREFUSED);
}

int recordingSeek(AVFormatContext* s, int stream, int64_t lower, int64_t target, int64_t upper, int flags) {
    {
        std::lock_guard<std::mutex> lock(g_seen->m);
        g_seen->seeks.push_back({stream, lower, target, upper, flags});
        // A seek made to fail is in the list already, so the attempt can still be counted. Seeks
        // on one particular stream are let through.
        if (stream == -1 && g_seen->failSeeks) return AVERROR(EIO);
    }
    // The lock is dropped before the real seek, so a test looking at the list does not wait for
    // file access.
    return avformat_seek_file(s, stream, lower, target, upper, flags);
}

// A read while both queues hold enough (and not 3 MiB) breaks the pause.
int checkingRead(AVFormatContext* s, AVPacket* pkt) {
    MmPlayer* r = g_seen->reader;
    if (r) {
        // Asks the player's own test about both queues just before a read. The thread that reads
        // is also the one that fills the queues, so they cannot have become full between its
        // decision and this check.
        const bool audioEnough = stream_has_enough_packets(nullptr, r->audio_index, &r->audio_pkts, r);
        const bool videoEnough = stream_has_enough_packets(nullptr, r->video_index, &r->video_pkts, r);
        if (audioEnough && videoEnough) g_seen->readsWhileFull++;
    }
    return av_read_frame(s, pkt);
}

class Demux : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        zel_av_bind();
        // The option tables are global and outlive a record. Saving them for the channels keeps
        // one test's settings from reaching the next.
        for (int i = 0; i < MM_PLAYER_CHANNELS; i++) {
            savedPlay_[i] = g_opts_arr[i];
            savedStream_[i] = g_rtsp_opts_arr[i];
            savedCamera_[i] = g_camera_opts_arr[i];
        }
        savedOpen_ = dl_avformat_open_input;
        savedSeek_ = dl_avformat_seek_file;
        savedRead_ = dl_av_read_frame;
        g_seen = &seen_;
    }
    void TearDown() override {
        // Records go first, because player_deinit ends the threads that still call through the
        // replaced pointers and write to seen_.
        for (MmPlayer* r : records_) {
            zel_test::StdoutCapture quiet;
            player_deinit(r);
        }
        dl_avformat_open_input = savedOpen_;
        dl_avformat_seek_file = savedSeek_;
        dl_av_read_frame = savedRead_;
        g_seen = nullptr;
        for (int i = 0; i < MM_PLAYER_CHANNELS; i++) {
            g_opts_arr[i] = savedPlay_[i];
            g_rtsp_opts_arr[i] = savedStream_[i];
            g_camera_opts_arr[i] = savedCamera_[i];
        }
        BoardTest::TearDown();
    }
    MmPlayer* make(const std::string& path, int channel = 0) {
        zel_test::StdoutCapture quiet;
        MmPlayer* r = player_init(path.c_str());
        EXPECT_NE(r, nullptr);
        if (!r) return nullptr;
        // Must be set before open_demux, which picks its options by channel.
        r->channel = channel;
        mm_player_callback(r);
        // From here on the fixture owns the record, also when opening it fails later.
        records_.push_back(r);
        return r;
    }
    // Opens `path` on a new record; the printed lines go to `out`.
    MmPlayer* open(const std::string& path, int* rc, std::string* out = nullptr, int channel = 0) {
        // Returns the record even after a failed open, so that a test can look at the status bits
        // and at what was closed.
        MmPlayer* r = make(path, channel);
        zel_test::StdoutCapture cap;
        *rc = open_demux(r);
        std::string text = cap.take();
        if (out) *out = text;
        return r;
    }
    Seen seen_;
    std::vector<MmPlayer*> records_;
    MmPlayOptions savedPlay_[MM_PLAYER_CHANNELS];
    MmStreamOptions savedStream_[MM_PLAYER_CHANNELS];
    MmCameraOptions savedCamera_[MM_PLAYER_CHANNELS];
    decltype(dl_avformat_open_input) savedOpen_;
    decltype(dl_avformat_seek_file) savedSeek_;
    decltype(dl_av_read_frame) savedRead_;
};

// Follows a good open from the chosen streams to the printed times and the state left on the
// record.
TEST_F(Demux, AFileOpensRewoundWithItsStreams) {
    int rc = -1;
    std::string out;
    MmPlayer* r = open(mediaPlayerDemux("av.nut"), &rc, &out);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(atomic_load(&r->demux_open), 1);
    EXPECT_EQ(r->live_source, 0);
    EXPECT_EQ(r->video_index, 0);
    EXPECT_EQ(r->audio_index, 1);
    EXPECT_NE(out.find("audio idx: 1, video idx: 0"), std::string::npos) << out;
    EXPECT_NE(out.find("avformat_seek_file success!"), std::string::npos);
    // Starts at -1 so that a line that could not be parsed does not look like a start time of 0.
    double start = -1, total = -1;
    const size_t at = out.find("start time : ");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(sscanf(out.c_str() + at, "start time : %lf, total time of input file : %lf", &start, &total), 2);
    EXPECT_EQ(start, 0.0);
    EXPECT_NEAR(total, 2.0, 0.05);
    EXPECT_EQ(atomic_load(&r->sync_mode), 0) << "audio is the master";
    // A new record has both flags at 1, so a sum of 0 means that the open cleared them both.
    EXPECT_EQ(atomic_load(&r->audio_over) + atomic_load(&r->video_over), 0);
    // This bit marks an open in progress and has to be gone once open_demux returns.
    EXPECT_EQ(mm_status_get(r) & MM_STATUS_OPENING, 0u);
    EXPECT_NE(r->head_info, nullptr) << "the player's own zeroed record";
    EXPECT_EQ(r->demuxer->opaque, nullptr);
}

// Two ways to fail. The subtitle file opens but has no stream to play, which leaves the failure
// bits clear; the missing file sets MM_STATUS_OPEN_FAILED. In both cases the record is left with
// nothing open.
TEST_F(Demux, SourcesThatDoNotOpen) {
    struct Case {
        std::string path;
        const char* line;
        unsigned status;
    } cases[] = {
        {mediaPlayerDemux("subtitle.srt"), "Cann't find any audio/video stream", 0},
        {mediaPlayerDemux("missing.nut"), "avformat_open_input(", MM_STATUS_OPEN_FAILED},
    };
    for (const Case& c : cases) {
        int rc = 0;
        std::string out;
        MmPlayer* r = open(c.path, &rc, &out);
        EXPECT_EQ(rc, -1) << c.path;
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_NE(out.find("demux_init() failed"), std::string::npos);
        // Masks out the other status bits, so the row states exactly which of the two failure bits
        // is expected.
        EXPECT_EQ(mm_status_get(r) & (MM_STATUS_OPEN_FAILED | MM_STATUS_NET_TIMEOUT), c.status) << c.path;
        EXPECT_EQ(atomic_load(&r->demux_open), 0);
        EXPECT_EQ(r->demuxer, nullptr) << "closed on failure";
        EXPECT_EQ(r->head_info, nullptr);
    }
    int rc = 0;
    std::string out;
    open(mediaPlayerDemux("missing.nut"), &rc, &out);
    // The number in the message is FFmpeg's error code: -2 stands for ENOENT, no such file.
    EXPECT_NE(out.find("avformat_open_input(" + mediaPlayerDemux("missing.nut") + ") failed -2"), std::string::npos) << out;
}

// With video alone asked for and no video in the file, the open still succeeds but uses no stream.
// Mode 1, video as master, is set although there is no video track.
TEST_F(Demux, VideoOnlyOnAnAudioOnlySourceUsesNeitherStream) {
    g_opts_arr[0].video_only = 1;
    int rc = -1;
    MmPlayer* r = open(mediaPlayerDemux("audio.nut"), &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(r->audio_index, -1);
    EXPECT_EQ(r->video_index, -1);
    EXPECT_EQ(r->audio_track, nullptr);
    EXPECT_EQ(atomic_load(&r->sync_mode), 1);
    // Only the markers the record started with: no packet of the file is kept.
    EXPECT_EQ(queueCount(&r->audio_pkts), 1);
    EXPECT_EQ(queueCount(&r->video_pkts), 1);
}

// The dictionary passed to FFmpeg depends on the kind of path. Plain files get two options, an
// rtsp address adds the low delay ones and whatever the channel has set, and a device path adds
// the camera's size and rate with an input format.
TEST_F(Demux, OptionsBySourceKind) {
    dl_avformat_open_input = recordingOpen;
    // The map is the complete set expected, so an option too many fails as well as a missing one.
    // An empty transport or listen text means that the option is left unset.
    struct Case {
        const char* path;
        const char* transport;
        const char* listen;
        std::map<std::string, std::string> options;
        const char* format;
        std::vector<const char*> lines;
    } cases[] = {
        {"/media/clip.nut", "", "", {{"scan_all_pmts", "1"}, {"max_resolution", "2088960"}}, "", {}},
        {"rtsp://10.0.0.5/live",
         "",
         "",
         {{"scan_all_pmts", "1"},
          {"max_resolution", "2088960"},
          {"fflags", "nobuffer"},
          {"flags", "low_delay"},
          {"max_delay", "100000"}},
         "",
         {}},
        {"rtsp://10.0.0.5/live",
         "tcp",
         "15",
         {{"scan_all_pmts", "1"},
          {"max_resolution", "2088960"},
          {"fflags", "nobuffer"},
          {"flags", "low_delay"},
          {"max_delay", "100000"},
          {"rtsp_transport", "tcp"},
          {"listen_timeout", "15"}},
         "",
         {"[zel_ffmpeg] rtsp_transport = tcp ok.", "[zel_ffmpeg] listen_timeout = 15 ok."}},
        {"/dev/video0",
         "",
         "",
         {{"scan_all_pmts", "1"}, {"max_resolution", "2088960"}, {"video_size", "1280x720"}, {"framerate", "30"}},
         "video4linux2,v4l2",
         {"[zel_ffmpeg] camera resolution is 1280x720.", "[zel_ffmpeg] camera frame rate is 30.",
          "[zel_ffmpeg] AV_FIND_INPUT_FORMAT ok."}},
    };
    // Set once for all rows. The file and rtsp rows do not expect them, which shows that camera
    // options go to a camera source alone.
    ASSERT_EQ(mm_player_set_opts("camera_resolution", "1280x720", 0, 0), 0);
    ASSERT_EQ(mm_player_set_opts("camera_framerate", "30", 0, 0), 0);
    for (const Case& c : cases) {
        // Options stay in the global table, so the values of the rtsp row before would otherwise
        // show up in the rows after it.
        memset(g_rtsp_opts_arr[0].rtsp_transport, 0, sizeof g_rtsp_opts_arr[0].rtsp_transport);
        memset(g_rtsp_opts_arr[0].listen_timeout, 0, sizeof g_rtsp_opts_arr[0].listen_timeout);
        if (*c.transport) {
            ASSERT_EQ(mm_player_set_opts("rtsp_transport", c.transport, 0, 0), 0);
        }
        if (*c.listen) {
            ASSERT_EQ(mm_player_set_opts("listen_timeout", c.listen, 0, 0), 0);
        }
        // Keys are added one by one by recordingOpen, so leftovers of the previous row would spoil
        // the comparison.
        seen_.openOptions.clear();
        int rc = 0;
        std::string out;
        MmPlayer* r = open(c.path, &rc, &out);
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(seen_.openOptions, c.options) << c.path;
        EXPECT_EQ(seen_.openFormat, c.format) << c.path;
        for (const char* line : c.lines) EXPECT_NE(out.find(line), std::string::npos) << out;
        EXPECT_EQ(r->live_source, 0) << "a failed open is not live";
    }
}

// Drains both packet queues until the end of the source: the packets each
// queue gave, and its null packets.
struct Drained {
    // The null counters are kept apart, as those packets mark the end of a stream and carry no
    // media.
    int audio = 0, video = 0, audioNull = 0, videoNull = 0;
};

// Acts as the decoders would, emptying both queues so that a paused reader goes on to the end of
// the file.
Drained drainToEnd(MmPlayer* r) {
    Drained d;
    AVPacket* pkt = av_packet_alloc();
    auto takeAll = [&](MmPacketQueue* q, int* n, int* nulls) {
        while (packet_queue_get(q, pkt, 0) == 1) {
            // Flush markers are part of the queue's control flow and count as neither media nor
            // end.
            if (!mm_is_marker(pkt, a_flush_pkt) && !mm_is_marker(pkt, v_flush_pkt)) {
                // Size 0 together with a null pointer is what packet_queue_put_nullpacket queues.
                // Testing both keeps apart an ordinary packet that just happens to be empty.
                if (pkt->size == 0 && !pkt->data)
                    ++*nulls;
                else
                    ++*n;
                av_packet_unref(pkt);
            }
        }
    };
    // The draining is done inside the condition, so each poll makes room and the reader can carry
    // on. A condition that merely looked at at_end would wait on a reader resting with full
    // queues.
    zel_test::waitFor([&] {
        takeAll(&r->audio_pkts, &d.audio, &d.audioNull);
        takeAll(&r->video_pkts, &d.video, &d.videoNull);
        // Needs a null packet on the video queue, so the source must have a video stream or the
        // wait runs to its time limit.
        return atomic_load(&r->at_end) == 1 && d.videoNull > 0;
    });
    // Picks up what was queued between the last poll's drain and the moment the end was seen.
    takeAll(&r->audio_pkts, &d.audio, &d.audioNull);
    takeAll(&r->video_pkts, &d.video, &d.videoNull);
    av_packet_free(&pkt);
    return d;
}

// With nobody taking packets out, the reader has to rest once both queues hold enough. The first
// row has no frame times and uses 30 packets for both; the second matches the audio to the time
// that 30 pictures last.
TEST_F(Demux, ReadingStopsOnceEachQueueHoldsEnough) {
    dl_av_read_frame = checkingRead;
    struct Case {
        double audioFrame, videoFrame;
        int audioMinimum;
    } cases[] = {
        {0, 0, 30},
        // 30 pictures of 40 ms span 51 audio packets of 1024 samples.
        {1024.0 / 44100, 0.04, 51},
    };
    for (const Case& c : cases) {
        MmPlayer* r = make(mediaPlayerDemux("av.nut"));
        // Stored before the open, because the reading thread that it starts works with these
        // durations.
        atomic_store(&r->audio_frame_duration, c.audioFrame);
        atomic_store(&r->video_frame_duration, c.videoFrame);
        seen_.readsWhileFull = 0;
        {
            zel_test::StdoutCapture quiet;
            // The record is the checker's before its thread starts.
            seen_.reader = r;
            ASSERT_EQ(open_demux(r), 0);
        }
        ASSERT_TRUE(zel_test::waitFor([&] {
            return queueCount(&r->audio_pkts) > c.audioMinimum && queueCount(&r->video_pkts) > 30;
        }));
        EXPECT_TRUE(stream_has_enough_packets(r->audio_track, r->audio_index, &r->audio_pkts, r));
        // Packets of both kinds arrive mixed, so one queue runs past its minimum while the other
        // is still filling. The last to fill must stop at one more: 31 pictures, or 52 audio
        // packets in the second row.
        EXPECT_TRUE(queueCount(&r->audio_pkts) == c.audioMinimum + 1 || queueCount(&r->video_pkts) == 31)
            << "the stream that had enough last stopped one past its minimum: " << queueCount(&r->audio_pkts)
            << " " << queueCount(&r->video_pkts);
        // Shows that the count stopped the reading and not the limit on queued bytes.
        EXPECT_LT(r->audio_pkts.bytes + r->video_pkts.bytes, g_packet_queue_max_size);
        EXPECT_EQ(atomic_load(&r->at_end), 0) << "the file was not read to its end";
        {
            zel_test::StdoutCapture quiet;
            // Ends the reading thread, so the counter checked below can no longer change.
            player_deinit(r);
        }
        // The record is gone, and leaving it in the list would have TearDown destroy it a second
        // time.
        records_.pop_back();
        seen_.reader = nullptr;
        EXPECT_EQ(seen_.readsWhileFull.load(), 0) << "no read while both queues hold enough";
    }
}

// Two seconds of sound and pictures are drained to the end, then the counts and the lines printed
// are compared.
TEST_F(Demux, TheEndOfTheSourceIsMarkedOnce) {
    int rc = -1;
    MmPlayer* r = make(mediaPlayerDemux("av.nut"));
    // Stays open across the teardown, since the thread prints its exit line when player_deinit
    // stops it.
    zel_test::StdoutCapture cap;
    ASSERT_EQ(open_demux(r), 0);
    Drained d = drainToEnd(r);
    ASSERT_TRUE(zel_test::waitFor([&] { return atomic_load(&r->at_end) == 1; }));
    player_deinit(r);
    records_.clear();
    std::string out = cap.take();
    (void)rc;
    EXPECT_EQ(d.video, 50);
    // Two seconds at 44100 Hz in packets of 1024 samples make about 86 packets, and 50 pictures of
    // 40 ms fill the same time.
    EXPECT_GT(d.audio, 85);
    EXPECT_EQ(d.videoNull, 1);
    EXPECT_EQ(d.audioNull, 1);
    EXPECT_EQ(zel_test::occurrences(out, "read packet over!"), 1) << out;
    // Both searches must find the same place, so the first such line carries this code, which is
    // AVERROR_EOF and not a read error.
    EXPECT_EQ(out.find("read packet over! ret : -541478725"), out.find("read packet over!")) << "FFmpeg's end of file";
    EXPECT_NE(out.find("demux thread [0] exit"), std::string::npos);
}

// Draining the clip lets the reader reach the end. Playback is then reported as complete, and the
// reader has to go back to the start.
TEST_F(Demux, LoopPlaySeeksToTheStartAndClearsTheCompletionBits) {
    dl_avformat_seek_file = recordingSeek;
    g_opts_arr[0].play_mode = 1;
    MmPlayer* r = make(mediaPlayerDemux("av.nut"));
    {
        zel_test::StdoutCapture quiet;
        ASSERT_EQ(open_demux(r), 0);
        drainToEnd(r);
        // No audio is played here, so the test sets the completion bit that playing would have
        // set.
        mm_status_set(r, MM_STATUS_AUDIO_DONE);
        ASSERT_TRUE(zel_test::waitFor([&] { return (mm_status_get(r) & 0x3) == 0; }));
    }
    // The record is still reading and may loop again, so the list is used under its lock.
    std::lock_guard<std::mutex> lock(seen_.m);
    ASSERT_GE(seen_.seeks.size(), 2u) << "the rewind at open, then the loop";
    const Seen::Seek& s = seen_.seeks[1];
    EXPECT_EQ(s.stream, -1);
    EXPECT_EQ(s.target, 0);
    // The full range of int64_t puts no limit on where the seek may land.
    EXPECT_EQ(s.lower, INT64_MIN);
    EXPECT_EQ(s.upper, INT64_MAX);
    EXPECT_EQ(s.flags & 1, 1) << "backward";
}

// First a seek within the clip, to see the queues emptied, then two relative ones, to see the
// limits passed to FFmpeg. Those limits keep a seek from landing on the wrong side of where it
// began.
TEST_F(Demux, SeekBoundsAndFlushMarkers) {
    dl_avformat_seek_file = recordingSeek;
    // A step forward of 10 s to 30 s began at 20 s, so the lower limit is 20000000 + 2. A step
    // back of 10 s to 20 s began at 30 s, so the upper limit is 30000000 - 2. The other side is
    // left open.
    struct Case {
        int64_t target, delta, lower, upper;
    } cases[] = {
        {30000000, 10000000, 20000002, INT64_MAX},
        {20000000, -10000000, INT64_MIN, 29999998},
    };
    MmPlayer* r = make(mediaPlayerDemux("av.nut"));
    zel_test::StdoutCapture quiet;
    ASSERT_EQ(open_demux(r), 0);
    // A seek inside the clip empties both queues behind their flush markers.
    ASSERT_TRUE(zel_test::waitFor([&] { return queueCount(&r->video_pkts) > 30; }));
    // Cleared so that the bits checked below must come from this seek.
    atomic_store(&r->seek_mode, 0);
    stream_seek(r, 1000000, 0, 0);
    // The request is carried out by the reading thread, which clears this flag when it is through.
    ASSERT_TRUE(zel_test::waitFor([&] { return atomic_load(&r->seek_pending) == 0; }));
    // Reading goes on after the seek, but nobody takes packets out, so the marker stays at the
    // head with the new packets behind it.
    EXPECT_TRUE(headIs(&r->audio_pkts, a_flush_pkt));
    EXPECT_TRUE(headIs(&r->video_pkts, v_flush_pkt));
    EXPECT_EQ(atomic_load(&r->seek_mode) & 0x61, 0x61);

    // The bounds of relative seeks.
    for (const Case& c : cases) {
        size_t before;
        {
            std::lock_guard<std::mutex> lock(seen_.m);
            before = seen_.seeks.size();
        }
        stream_seek(r, c.target, c.delta, 0);
        ASSERT_TRUE(zel_test::waitFor([&] { return atomic_load(&r->seek_pending) == 0; }));
        std::lock_guard<std::mutex> lock(seen_.m);
        // One request must lead to one seek, with no second try on top.
        ASSERT_EQ(seen_.seeks.size(), before + 1);
        const Seen::Seek& s = seen_.seeks.back();
        EXPECT_EQ(s.stream, -1);
        EXPECT_EQ(s.target, c.target);
        EXPECT_EQ(s.lower, c.lower);
        EXPECT_EQ(s.upper, c.upper);
    }
}

TEST_F(Demux, AFailingSeekAfterCompletionStopsALoopingChannel) {
    dl_avformat_seek_file = recordingSeek;
    g_opts_arr[0].play_mode = 1;
    MmPlayer* r = make(mediaPlayerDemux("video.nut"));
    zel_test::StdoutCapture cap;
    ASSERT_EQ(open_demux(r), 0);
    // Set after the open, because the open itself rewinds with a seek that has to succeed.
    seen_.failSeeks = 1;
    // Stands in for a finished playback on a looping channel, which makes the reader seek to the
    // start and run into the failure.
    mm_status_set(r, MM_STATUS_LOOP_MODE | MM_STATUS_VIDEO_DONE);
    // Waits until all bits of the mask are set, as a test for any one of them could be met too
    // early.
    ASSERT_TRUE(zel_test::waitFor([&] { return (mm_status_get(r) & MM_STATUS_FATAL_MASK) == MM_STATUS_FATAL_MASK; }));
}

// A TCP server on the loopback that accepts and never answers.
class SilentServer {
public:
    // Port 0 in the zeroed address lets the system choose a free one, and getsockname reads back
    // which. The server thus cannot clash with another one on the machine.
    SilentServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 4);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            int c = accept(fd_, nullptr, nullptr);
            // Stored before the flag is raised. The destructor reads it after the join, so it
            // needs no atomic.
            if (c >= 0) client_ = c;
            accepted_ = true;
        });
    }
    ~SilentServer() {
        // Wakes an accept that no client has reached, or the join would wait for ever. The sockets
        // are closed after the join, when the thread no longer uses them.
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        if (client_ >= 0) close(client_);
        close(fd_);
    }
    int port() const { return port_; }
    bool accepted() const { return accepted_; }

private:
    int fd_ = -1, client_ = -1, port_ = 0;
    std::atomic<bool> accepted_{false};
    std::thread thread_;
};

// One channel hangs in an open while another rests with full queues. The time-out must strike the
// first and leave the second alone, which needs a start time for each record.
TEST_F(Demux, AStalledOpenTimesOutOnItsOwnClock) {
    // The player's time is moved by the test, while sleeps still take real time, so the running
    // threads do not spin.
    VirtualClock& vc = useVirtualClock(VirtualClock::Sleeps::Real);
    // Channel 0 reads a file meanwhile, resting with full queues.
    MmPlayer* file = make(mediaPlayerDemux("video.nut"), 0);
    {
        zel_test::StdoutCapture quiet;
        ASSERT_EQ(open_demux(file), 0);
    }
    ASSERT_TRUE(zel_test::waitFor([&] { return queueCount(&file->video_pkts) > 30; }));

    SilentServer server;
    MmPlayer* net = make("tcp://127.0.0.1:" + std::to_string(server.port()), 1);
    int rc = 0;
    zel_test::StdoutCapture cap;
    std::thread opener([&] { rc = open_demux(net); });
    // Waits until the connection stands, so the clock is moved while the open is waiting for data.
    ASSERT_TRUE(zel_test::waitFor([&] { return server.accepted(); }));
    vc.advanceMs(5000);
    // 5000 ms alone do not exceed the limit of five whole seconds. With 1001 more the wait is 6001
    // ms, six whole seconds, and the open is broken off.
    vc.advanceMs(1001);
    opener.join();
    std::string out = cap.take();
    EXPECT_EQ(rc, -1);
    EXPECT_NE(out.find("avformat_open_input time out!"), std::string::npos) << out;
    EXPECT_NE(mm_status_get(net) & MM_STATUS_NET_TIMEOUT, 0u);
    EXPECT_EQ(atomic_load(&net->net_timeout), 0) << "cleared once reported";

    // The file's channel measured nothing from the other channel's open.
    {
        zel_test::StdoutCapture quiet;
        // The file's reader resumes after the clock has jumped six seconds. It must still deliver
        // its 50 pictures, without taking the jump for a stalled read.
        Drained d = drainToEnd(file);
        EXPECT_EQ(d.video, 50);
    }
    EXPECT_EQ(atomic_load(&file->at_end), 1);
    EXPECT_EQ(mm_status_get(file) & MM_STATUS_NET_TIMEOUT, 0u);
}

TEST_F(Demux, TeardownWhileAnOpenIsStalled) {
    SilentServer server;
    MmPlayer* net = make("tcp://127.0.0.1:" + std::to_string(server.port()), 1);
    int rc = 0;
    zel_test::StdoutCapture quiet;
    std::thread opener([&] { rc = open_demux(net); });
    ASSERT_TRUE(zel_test::waitFor([&] { return server.accepted(); }));
    // Raised while the open is blocked. The interrupt callback then answers 1, and the open gives
    // up without waiting for the time-out.
    atomic_store(&net->stopping, 1);
    opener.join();
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(mm_status_get(net) & MM_STATUS_NET_TIMEOUT, 0u) << "stopping is no time-out";
}

// Calls the check directly on a record that was not opened, so the queues hold exactly what the
// test put there and no thread changes them.
TEST_F(Demux, HlsBufferingStartsOnThinQueuesAndEndsFourSecondsLater) {
    VirtualClock& vc = useVirtualClock();
    MmPlayer* r = make(mediaPlayerDemux("none.nut"));
    // 50000 bytes queued in all, the markers included.
    AVPacket* pkt = av_packet_alloc();
    // The total counts a node for this packet and one for each of the two markers. At 80 bytes a
    // node the payload is 50000 - 240 = 49760.
    ASSERT_EQ(av_new_packet(pkt, 50000 - 2 * MM_PACKET_NODE_COST - MM_PACKET_NODE_COST), 0);
    packet_queue_put(&r->video_pkts, pkt);
    av_packet_free(&pkt);
    ASSERT_EQ(r->audio_pkts.bytes + r->video_pkts.bytes, 50000);

    struct Case {
        const char* demuxer;
        int buffering;
    } cases[] = {{"mov,mp4,m4a,3gp,3g2,mj2", 0}, {"hls", 1}};
    // Queues and time are the same for both rows. The name of the demultiplexer alone decides
    // whether buffering starts.
    for (const Case& c : cases) {
        atomic_store(&r->buffering, 0);
        atomic_store(&r->read_start_us, vc.nowUs());
        zel_test::StdoutCapture cap;
        demux_buffer_check(r, c.demuxer);
        EXPECT_EQ(atomic_load(&r->buffering), c.buffering) << c.demuxer;
        EXPECT_EQ(cap.take().find("no packets wait for buffer!") != std::string::npos, c.buffering == 1);
    }
    vc.advanceMs(4000);
    atomic_store(&r->read_start_us, vc.nowUs());
    demux_buffer_check(r, "hls");
    EXPECT_EQ(atomic_load(&r->buffering), 1) << "4 s are not yet past";
    // The limit is strict: exactly 4000 ms keep the buffering on, and 4001 ms end it.
    vc.advanceMs(1);
    atomic_store(&r->read_start_us, vc.nowUs());
    demux_buffer_check(r, "hls");
    EXPECT_EQ(atomic_load(&r->buffering), 0) << "cleared although the queues stayed small";
}

TEST_F(Demux, TheInterruptAnswersTimeOutAndStopping) {
    VirtualClock& vc = useVirtualClock();
    MmPlayer* r = make(mediaPlayerDemux("none.nut"));
    // The limit is counted in whole seconds, so the start is put on one to make the steps below
    // exact. From 1.25 s this adds 0.75 s.
    vc.advanceUs(1000000 - vc.nowUs() % 1000000);  // on a whole second
    atomic_store(&r->read_start_us, vc.nowUs());
    zel_test::StdoutCapture cap;
    // 5999 ms are five whole seconds, which is still allowed. The next step brings the wait to
    // 7000 ms and past the limit.
    vc.advanceMs(5999);
    EXPECT_EQ(decode_interrupt_cb(r), 0) << "not more than 5 whole seconds";
    vc.advanceMs(1001);
    EXPECT_EQ(decode_interrupt_cb(r), 1);
    EXPECT_NE(cap.take().find("timeout of reading packet from network!"), std::string::npos);
    // Clears the flag and renews the start time, so the 0 that follows shows a fresh read. The 1
    // after it is then due to `stopping` alone.
    atomic_store(&r->net_timeout, 0);
    atomic_store(&r->read_start_us, vc.nowUs());
    EXPECT_EQ(decode_interrupt_cb(r), 0);
    atomic_store(&r->stopping, 1);
    EXPECT_EQ(decode_interrupt_cb(r), 1);
}

}  // namespace
#endif
