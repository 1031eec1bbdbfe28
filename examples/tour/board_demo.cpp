// The board library on the desktop: its device calls go to the vendor SDK's
// stand-in, which shows pictures and sound in memory or in files.
#include "board_demo.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "mi_fake.h"
#include "zel_board_ao.h"
#include "zel_board_path.h"

namespace {

// Appends the value low byte first, as WAV headers need, whatever the host's byte order: 16000 is
// 0x3E80 and becomes 80 3E 00 00.
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; i++) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

// A short 8 kHz mono tone; returns its data bytes.
std::string writeTone(const char* path, uint32_t frames) {
    std::string data;
    // The sign flips every 8 frames, so one cycle takes 16 frames, which at 8000 frames a second
    // is a 500 Hz square wave. The cast keeps the two's complement bits: -6000 becomes 0xE890,
    // stored as 90 E8.
    for (uint32_t i = 0; i < frames; i++) put16(data, static_cast<uint16_t>((i / 8) % 2 ? 6000 : -6000));
    std::string f = "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data chunk's header make 36. With 10000 frames the data is 20000 bytes and the
    // field holds 20036.
    put32(f, 36 + static_cast<uint32_t>(data.size()));
    f += "WAVEfmt ";
    put32(f, 16);
    // PCM, one channel, 8000 frames a second, 16000 bytes a second, 2 bytes a frame, 16 bits a
    // sample. These depend on each other: 8000 frames times 2 bytes gives the 16000.
    put16(f, 1);
    put16(f, 1);
    put32(f, 8000);
    put32(f, 16000);
    put16(f, 2);
    put16(f, 16);
    f += "data";
    put32(f, static_cast<uint32_t>(data.size()));
    f += data;
    if (FILE* out = std::fopen(path, "wb")) {
        std::fwrite(f.data(), 1, f.size(), out);
        std::fclose(out);
    }
    return data;
}

// Creates the file, or empties one that is already there; a failure to open it is ignored.
void touch(const std::string& path) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) std::fclose(f);
}

}  // namespace

bool showWavePlayback() {
    // The board's device folders under a folder of the demo's own: the
    // amplifier's GPIO line is a plain file here.
    char oldRoot[4096];
    // The root is a setting shared with the rest of the program, so it is saved here and put back
    // before returning.
    zel_board_get_root(oldRoot, sizeof oldRoot);
    // Parents come before children because mkdir makes one level at a time. A folder left by an
    // earlier run only makes the call fail, which is ignored.
    for (const char* d : {"board", "board/sys", "board/sys/class", "board/sys/class/gpio", "board/sys/class/gpio/gpio12"})
        mkdir(d, 0755);
    touch("board/sys/class/gpio/export");
    touch("board/sys/class/gpio/gpio12/direction");
    touch("board/sys/class/gpio/gpio12/value");
    zel_board_set_root("board");

    const std::string data = writeTone("tone.wav", 10000);  // 1.25 s
    mi_fake_ao_sink_path("played.wav");
    mi_fake_ao_paced(1);  // the stand-in drains at the sound's own rate
    std::fflush(stdout);
    const int rc = zel_ao_init("tone.wav", 0, -10);
    const unsigned duration = zel_ao_getDuration();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls until the status is 0, for 10 s at most, so playback that never ends cannot hang the
    // demo.
    while (zel_ao_getSta() != 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    zel_ao_deinit();
    const size_t delivered = mi_fake_ao_sink_size();
    mi_fake_ao_sink_path(nullptr);
    mi_fake_ao_paced(0);
    zel_board_set_root(oldRoot);

    // Success needs a clean start and the exact byte count, 20000 for this tone; a timeout shows
    // up as a shorter count.
    const bool ok = rc == 0 && delivered == data.size();
    std::printf("tour: WAV playback: zel_ao_init %d, duration %u s, %zu of %zu data bytes delivered to the audio "
                "out (played.wav)%s\n",
                rc, duration, delivered, data.size(), ok ? "" : " INCOMPLETE");
    return ok;
}

#ifdef ZEL_TOUR_PLAYER
#include <cmath>

#include "zel_av_binder.h"
#include "zel_mediagen.h"
#include "zel_mm_player.h"

bool showMediaPlayer() {
    char oldRoot[4096];
    zel_board_get_root(oldRoot, sizeof oldRoot);
    for (const char* d : {"board", "board/sys", "board/sys/class", "board/sys/class/gpio", "board/sys/class/gpio/gpio12"})
        mkdir(d, 0755);
    touch("board/sys/class/gpio/export");
    touch("board/sys/class/gpio/gpio12/direction");
    touch("board/sys/class/gpio/gpio12/value");
    zel_board_set_root("board");

    // A 2-second clip (25 pictures a second, each carrying its number, and
    // a tone), played on channel 0 into the stand-in display and sound.
    const bool made = zel_media_write("clip.nut", ZEL_MEDIA_AV, 2.0) == 0;
    zel_av_bind();
    mi_fake_ao_sink_clear();
    mi_fake_ao_paced(1);
    std::fflush(stdout);
    // A clip that could not be made gives -1 here, which skips the wait and the close and ends in
    // the INCOMPLETE message.
    const int rc = made ? mm_player_open("clip.nut", 0, 0, 800, 480, 0) : -1;
    int status = rc == 0 ? mm_player_get_status(0) : -1;
    std::printf("tour: player opened the clip: %d, status 0x%X\n", rc, static_cast<unsigned>(status));
    double duration = NAN, position = NAN;
    if (rc == 0) {
        mm_player_getduration(&duration, 0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            const int now = mm_player_get_status(0);
            if (now != status) {
                std::printf("tour: player status 0x%X\n", static_cast<unsigned>(now));
                status = now;
            }
            // Both low bits must be set to end the wait. A status of -1 has them set too, so it
            // also stops the loop, but then fails the test for exactly 3 below.
            if ((status & 0x3) == 0x3) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        mm_player_getposition(&position, 0);
    }
    // The counts are taken before the player is closed, so they describe the state at the end of
    // the wait.
    const unsigned pictures = mi_fake_port_puts(E_MI_MODULE_ID_DIVP, 0, 0, 0);
    const size_t sound = mi_fake_ao_sink_size();
    if (rc == 0) mm_player_close(0);
    mi_fake_ao_paced(0);
    zel_board_set_root(oldRoot);
    const bool ok = rc == 0 && status == 3;
    std::printf("tour: player played %.2f of %.2f s: %u pictures shown, %zu bytes of sound, status %d%s\n", position,
                duration, pictures, sound, status, ok ? "" : " INCOMPLETE");
    return ok;
}
#else
// Without ZEL_TOUR_PLAYER there is no player to exercise, so the step prints nothing and reports
// success.
bool showMediaPlayer() { return true; }
#endif
