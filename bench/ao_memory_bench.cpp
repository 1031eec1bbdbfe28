// Memory of the vendor SDK stand-in while the board plays sound: a 2 s WAV
// clip (48 kHz stereo, 192,000 bytes a second) looped through the board's
// sound output (zel_ao_init with a run time) for one minute of a virtual
// clock, which moves on whenever the board sleeps; the stand-in takes the
// sound at its byte rate. The stand-in keeps its newest sound, frame lengths
// and calls (mi_fake.h): what it holds stays under that bound however long
// the sound plays, while the sound handed over grows with the time.
//
// Reported (bytes, in the counters): sound handed over, the heap in use
// after the minute above the heap before it (mallinfo2, after the heap has
// handed its free memory back), the stand-in's bound, and bounded, 1 when
// the heap grew by no more than that bound.
//
// One iteration: the figures are sizes, not times.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "board_seams.h"
#include "mi_fake.h"
#include "zel_board_ao.h"
#include "zel_board_path.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRate = 48000;
constexpr uint16_t kChannels = 2;
constexpr uint32_t kClipSeconds = 2;
constexpr uint32_t kPlaySeconds = 60;

// The virtual clock: far from 0, moved by the board's sleeps.
std::atomic<uint64_t> g_nowUs{1000ull * 1000000ull};
uint64_t nowUs(void*) { return g_nowUs.load(); }
void sleepUs(void*, uint64_t us) { g_nowUs.fetch_add(us); }
uint64_t sdkNowUs() { return g_nowUs.load(); }

double heapInUse() {
    malloc_trim(0);
    const struct mallinfo2 mi = mallinfo2();
    return double(mi.uordblks + mi.hblkhd);
}

void put(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A 16-bit PCM clip of a rising and falling tone.
void writeClip(const std::string& path) {
    const uint32_t samples = kRate * kClipSeconds * kChannels;
    std::string wav = "RIFF";
    put(wav, 36 + samples * 2, 4);
    wav += "WAVEfmt ";
    put(wav, 16, 4);
    put(wav, 1, 2);
    put(wav, kChannels, 2);
    put(wav, kRate, 4);
    put(wav, kRate * kChannels * 2, 4);
    put(wav, kChannels * 2, 2);
    put(wav, 16, 2);
    wav += "data";
    put(wav, samples * 2, 4);
    for (uint32_t k = 0; k < samples; ++k) put(wav, (k * 37) & 0xFFFF, 2);
    std::ofstream(path, std::ios::binary) << wav;
}

// A device tree of plain files for the amplifier's GPIO line.
void makeBoardRoot(const fs::path& root) {
    fs::create_directories(root / "sys/class/gpio/gpio12");
    for (const char* f : {"sys/class/gpio/export", "sys/class/gpio/gpio12/direction", "sys/class/gpio/gpio12/value"})
        std::ofstream(root / f).flush();
}

void BM_StandInMemoryOverAMinuteOfSound(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("zel-ao-memory-" + std::to_string(::getpid()));
    makeBoardRoot(dir / "board");
    zel_board_set_root((dir / "board").c_str());
    const std::string clip = (dir / "clip.wav").string();
    writeClip(clip);
    mi_fake_reset();
    const zel_clock_ops clock{&nowUs, &sleepUs, nullptr};
    const zel_clock_ops* previous = zel_clock_install(&clock);
    mi_fake_set_clock(&sdkNowUs);
    mi_fake_ao_paced(1);

    double grown = 0, handed = 0;
    bool ended = true;
    for (auto _ : state) {
        const double before = heapInUse();
        zel_ao_init(clip.c_str(), kPlaySeconds, 0);
        // The sender ends by itself once the run time has passed on the
        // virtual clock; a bounded real wait.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (zel_ao_getSta() != 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ended = ended && zel_ao_getSta() == 0;
        handed = double(mi_fake_ao_sink_size());
        grown = heapInUse() - before;
        zel_ao_deinit();
    }
    // The newest sound and frame lengths, and the call log's lines (each a
    // short text and its pointer, counted at 96 bytes with the allocator's
    // share).
    const double bound =
        double(MI_FAKE_AO_SINK_KEEP) + MI_FAKE_AO_FRAMES_KEEP * sizeof(MI_U32) + MI_FAKE_LOG_KEEP * 96.0;
    state.counters["sound_bytes"] = handed;
    state.counters["heap_growth"] = grown;
    state.counters["kept_bound"] = bound;
    state.counters["bounded"] = ended && grown <= bound ? 1 : 0;
    if (!ended) state.SkipWithError("the playback did not end");

    mi_fake_reset();  // the stand-in's clock too
    zel_clock_install(previous);
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_StandInMemoryOverAMinuteOfSound)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
