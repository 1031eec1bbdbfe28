// The hand-over of a medium's pictures from its worker to the user-interface
// thread: decoded pictures converted to the player's image words, a short
// queue of them, and the choice of the picture due. Not part of the public
// C API.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <new>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace zel::lv::ffmpeg {

// Storage FFmpeg's scaler may write into: its vector code stores whole
// blocks at aligned addresses (on ARM a NEON store with an alignment hint
// faults on an address that is not 16-byte aligned, where malloc gives 8),
// so pictures are kept at the alignment av_malloc uses.
template <class T>
struct ScalerAllocator {
    using value_type = T;
    static constexpr std::size_t kAlign = 64;
    ScalerAllocator() = default;
    template <class U>
    ScalerAllocator(const ScalerAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(kAlign))); }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, std::align_val_t(kAlign)); }
    template <class U>
    bool operator==(const ScalerAllocator<U>&) const noexcept { return true; }
    template <class U>
    bool operator!=(const ScalerAllocator<U>&) const noexcept { return false; }
};

// A picture's 0xAARRGGBB words, row after row.
using Pixels = std::vector<uint32_t, ScalerAllocator<uint32_t>>;

// Pictures converted to 0xAARRGGBB words at a size, mirrored on request.
class PictureConverter {
public:
    ~PictureConverter();
    // w or h 0: the picture's own size. False when the conversion failed.
    bool convert(const AVFrame* f, int w, int h, bool flip, Pixels* out, int* ow, int* oh);

private:
    SwsContext* sws_ = nullptr;
};

struct Picture {
    Pixels px;
    int w = 0, h = 0;
    double pts = 0;    // its time in the medium
    double at = NAN;   // the place it stands for when not its own (the last
                       // picture shown for a place past it)
    bool now = false;  // shown at once (the picture after opening or a seek)
};

// The pictures decoded ahead of the one shown. Not locked: its owner guards
// it.
class PictureQueue {
public:
    // How many pictures the worker decodes ahead.
    static constexpr size_t kDepth = 3;

    // A start, stop or seek: the pictures waiting go.
    void clear();
    bool full() const { return queue_.size() >= kDepth; }
    bool empty() const { return queue_.empty(); }
    double frontPts() const { return queue_.front().pts; }
    void push(Picture p) { queue_.push_back(std::move(p)); }

    // The picture to show now into *out: one to be shown at once, else the
    // latest that is due by `clock` (NaN: none is); false when none.
    bool take(double clock, Picture* out);
    // Whether a picture was taken since the last clear.
    bool shownSinceClear() const { return shownSinceClear_; }
    // The time of the last picture taken, and the place in the medium it
    // showed (NaN before any).
    double shownPts() const { return shownPts_; }
    double shownPlace() const { return shownPlace_; }
    // A place shown without a picture (a medium of sound alone).
    void setShownPlace(double at) { shownPlace_ = at; }

private:
    std::deque<Picture> queue_;
    bool shownSinceClear_ = false;
    double shownPts_ = NAN;
    double shownPlace_ = NAN;
};

}  // namespace zel::lv::ffmpeg
