// The GIF object: an image showing the frames of an animated GIF, composed
// by the frames' disposal rules and advanced by a timer at each frame's
// delay, looping forever.
#include <gif_lib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "img/lv_img_cache_internal.h"
#include "widgets/lv_img_internal.h"

namespace zel::lv {

namespace {

// Files beyond this are refused before reading: far above any panel
// animation, yet no hostile file makes us hold gigabytes.
constexpr uint64_t kGifMaxFileBytes = uint64_t(32) << 20;
// The frames' colour indices held at once.
constexpr uint64_t kGifMaxFrameBytes = uint64_t(64) << 20;
// A frame without a delay is shown this long, as browsers do.
constexpr uint32_t kGifDefaultDelayMs = 100;

// A read position in bytes owned by the caller, which must stay in place until the decoder is
// closed. `pos` never passes `size`.
struct GifMemReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int gifReadMem(GifFileType* gif, GifByteType* buf, int n) {
    auto* r = static_cast<GifMemReader*>(gif->UserData);
    if (n <= 0) return 0;
    // At the end of the data this gives 0, and giflib takes a short count as a failed read.
    size_t k = std::min(static_cast<size_t>(n), r->size - r->pos);
    std::memcpy(buf, r->data + r->pos, k);
    r->pos += k;
    return static_cast<int>(k);
}

bool gifReadFile(const char* path, std::vector<uint8_t>* out) {
    struct stat st {};
    // Checked before opening because fopen on a named pipe could block waiting for a writer.
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
        ZEL_LV_LOG_WARN("cannot use GIF \"%s\": missing, unreadable or not a regular file", path);
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > kGifMaxFileBytes) {
        ZEL_LV_LOG_WARN("cannot use GIF \"%s\": larger than %llu bytes", path,
                        static_cast<unsigned long long>(kGifMaxFileBytes));
        return false;
    }
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        ZEL_LV_LOG_WARN("cannot use GIF \"%s\": cannot open it", path);
        return false;
    }
    out->resize(static_cast<size_t>(st.st_size));
    const size_t got = out->empty() ? 0 : std::fread(out->data(), 1, out->size(), f);
    std::fclose(f);
    // A short read keeps only the bytes that arrived; gifLoad then decides how many frames they
    // hold. An empty file also gets that far and is refused there.
    out->resize(got);
    return true;
}

}  // namespace

// One image record with its place on the canvas and the control values that came before it. The
// palette is a copy, whether the colours were the frame's own or the file's, so it outlives the
// giflib handle.
struct GifFrame {
    uint16_t x = 0, y = 0, w = 0, h = 0;
    uint32_t delay_ms = kGifDefaultDelayMs;
    int disposal = DISPOSAL_UNSPECIFIED;
    int transparent = NO_TRANSPARENT_COLOR;
    std::vector<uint32_t> palette;  // ARGB
    std::vector<uint8_t> idx;       // w x h colour indices
};

// The decoded animation, owned by the object's GifExt and freed by gifStop. `w` and `h` are the
// canvas; a frame may be smaller or reach past it.
struct GifPlayer {
    uint32_t w = 0, h = 0;
    std::vector<GifFrame> frames;
    std::vector<uint32_t> saved;  // the picture before a "restore previous" frame
};

namespace {

// Reads one image record's indices, de-interlacing when needed.
bool gifReadRaster(GifFileType* gif, GifFrame& fr, bool interlaced) {
    fr.idx.assign(static_cast<size_t>(fr.w) * fr.h, 0);
    if (interlaced) {
        // Interlaced rows arrive in four passes. For 10 rows the order is 0 8, then 4, then 2 6,
        // then 1 3 5 7 9; each line is written straight to its final row.
        static const int start[4] = {0, 4, 2, 1};
        static const int step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int row = start[pass]; row < fr.h; row += step[pass])
                if (DGifGetLine(gif, fr.idx.data() + static_cast<size_t>(row) * fr.w, fr.w) != GIF_OK) return false;
        return true;
    }
    for (int row = 0; row < fr.h; ++row)
        if (DGifGetLine(gif, fr.idx.data() + static_cast<size_t>(row) * fr.w, fr.w) != GIF_OK) return false;
    return true;
}

// Loads every frame of a GIF held in memory. Null, with one warning, when
// not even one frame can be read; a file cut short plays the frames before
// the cut.
GifPlayer* gifLoad(const uint8_t* data, size_t size, const char* what) {
    // Lives on this stack frame, which is enough because the handle is closed before returning.
    GifMemReader r{data, size, 0};
    int err = 0;
    GifFileType* gif = DGifOpen(&r, gifReadMem, &err);
    if (gif == nullptr) {
        ZEL_LV_LOG_WARN("cannot use GIF %s: %s", what, GifErrorString(err));
        return nullptr;
    }
    auto* p = new GifPlayer;
    // The first problem ends the loop, but the frames already stored are kept.
    const char* problem = nullptr;
    if (gif->SWidth <= 0 || gif->SHeight <= 0 || gif->SWidth > static_cast<int>(img::kMaxSide) ||
        gif->SHeight > static_cast<int>(img::kMaxSide)) {
        problem = "its size is 0 or larger than 2047 pixels a side";
    } else {
        p->w = static_cast<uint32_t>(gif->SWidth);
        p->h = static_cast<uint32_t>(gif->SHeight);
        // A graphics control extension comes ahead of the image it describes, so its values wait
        // here for the next image record.
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        uint64_t held = 0;
        bool done = false;
        while (!done && problem == nullptr) {
            GifRecordType type;
            if (DGifGetRecordType(gif, &type) != GIF_OK) {
                problem = "damaged or truncated data";
                break;
            }
            switch (type) {
            case IMAGE_DESC_RECORD_TYPE: {
                if (DGifGetImageDesc(gif) != GIF_OK) {
                    problem = "damaged or truncated data";
                    break;
                }
                const GifImageDesc& d = gif->Image;
                const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
                const uint64_t bytes = uint64_t(d.Width) * uint64_t(d.Height);
                if (d.Width <= 0 || d.Height <= 0 || d.Width > 0xFFFF || d.Height > 0xFFFF || map == nullptr) {
                    problem = "a frame without size or colours";
                    break;
                }
                // Indices take one byte a pixel, and the sum is checked before the frame is
                // allocated. With frames of 1000 x 1000, 67 fit and the 68th stops the loading.
                if (held + bytes > kGifMaxFrameBytes) {
                    problem = "too many frame pixels";
                    break;
                }
                held += bytes;
                GifFrame fr;
                fr.x = static_cast<uint16_t>(std::max(0, d.Left));
                fr.y = static_cast<uint16_t>(std::max(0, d.Top));
                fr.w = static_cast<uint16_t>(d.Width);
                fr.h = static_cast<uint16_t>(d.Height);
                // The file counts in hundredths of a second: 7 becomes 70 ms, while 0 leaves the
                // default.
                if (gcb.DelayTime > 0) fr.delay_ms = static_cast<uint32_t>(gcb.DelayTime) * 10;
                fr.disposal = gcb.DisposalMode;
                fr.transparent = gcb.TransparentColor;
                for (int i = 0; i < map->ColorCount; ++i) {
                    const GifColorType& c = map->Colors[i];
                    // Every palette entry is opaque; the transparent index is left out when
                    // drawing. Red 255, green 128, blue 0 gives 0xFFFF8000.
                    fr.palette.push_back(0xFF000000u | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue);
                }
                // A frame whose rows break off is dropped whole, since it is stored only after
                // this check.
                if (!gifReadRaster(gif, fr, d.Interlace)) {
                    problem = "damaged or truncated data";
                    break;
                }
                p->frames.push_back(std::move(fr));
                // The control values hold for one image only; without this reset a later frame
                // lacking its own would inherit the delay and transparency.
                gcb = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
                break;
            }
            case EXTENSION_RECORD_TYPE: {
                int code = 0;
                GifByteType* ext = nullptr;
                if (DGifGetExtension(gif, &code, &ext) != GIF_OK) {
                    problem = "damaged or truncated data";
                    break;
                }
                // The first byte of a block is its length, so the four control bytes start at ext
                // + 1.
                if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4)
                    DGifExtensionToGCB(ext[0], ext + 1, &gcb);
                // The remaining sub-blocks must be read up to the null that ends them, or the next
                // record type would be read from the middle of this extension.
                while (ext != nullptr && problem == nullptr)
                    if (DGifGetExtensionNext(gif, &ext) != GIF_OK) problem = "damaged or truncated data";
                break;
            }
            case TERMINATE_RECORD_TYPE: done = true; break;
            default: break;
            }
        }
    }
    DGifCloseFile(gif, &err);
    // A problem is fatal only when no frame came before it; otherwise the player is returned with
    // the frames read so far.
    if (p->frames.empty()) {
        ZEL_LV_LOG_WARN("cannot use GIF %s: %s", what, problem ? problem : "no frames");
        delete p;
        return nullptr;
    }
    if (problem != nullptr)
        ZEL_LV_LOG_WARN("GIF %s: %s; playing the first %zu frames", what, problem, p->frames.size());
    return p;
}

// Sets the frame's area to 0, fully transparent, rather than to the file's background colour. The
// area is cut at the canvas edges.
void gifClearRect(GifExt* g, const GifFrame& fr) {
    const uint32_t w = g->player->w, h = g->player->h;
    for (uint32_t y = fr.y; y < std::min<uint32_t>(h, uint32_t(fr.y) + fr.h); ++y)
        for (uint32_t x = fr.x; x < std::min<uint32_t>(w, uint32_t(fr.x) + fr.w); ++x) g->frame[size_t(y) * w + x] = 0;
}

// Shows frame `i`: undoes the previous frame as it asked, then draws.
void gifCompose(GifExt* g, uint32_t i) {
    // Works on the picture the previous call left in g->frame, so frames must be composed in order
    // from 0. Frame 0 wipes the canvas, which also makes the loop start clean.
    GifPlayer* p = g->player;
    if (i == 0) {
        std::fill(g->frame.begin(), g->frame.end(), 0u);
    } else {
        const GifFrame& prev = p->frames[i - 1];
        if (prev.disposal == DISPOSE_BACKGROUND) gifClearRect(g, prev);
        else if (prev.disposal == DISPOSE_PREVIOUS && p->saved.size() == g->frame.size())
            std::copy(p->saved.begin(), p->saved.end(), g->frame.begin());  // the descriptor points at it
    }
    const GifFrame& fr = p->frames[i];
    // Taken after the previous frame was undone and before this one is drawn, so it is exactly the
    // picture to go back to.
    if (fr.disposal == DISPOSE_PREVIOUS) p->saved = g->frame;
    for (uint32_t y = 0; y < fr.h && uint32_t(fr.y) + y < p->h; ++y) {
        for (uint32_t x = 0; x < fr.w && uint32_t(fr.x) + x < p->w; ++x) {
            const uint8_t c = fr.idx[size_t(y) * fr.w + x];
            // Skipped pixels keep what lies beneath. An index past the palette's end is treated
            // the same way, which keeps the lookup within bounds.
            if (c == fr.transparent || c >= fr.palette.size()) continue;
            g->frame[size_t(fr.y + y) * p->w + fr.x + x] = fr.palette[c];
        }
    }
    g->frame_index = i;
}

// Brings the object back to having no animation. The timer goes first because its callback uses
// the player, and the descriptor is reset because it pointed into the cleared frame. Also fine on
// an object that never had a source.
void gifStop(GifExt* g) {
    if (g->timer != nullptr) lv_timer_del(g->timer);
    g->timer = nullptr;
    delete g->player;
    g->player = nullptr;
    g->frame.clear();
    g->dsc = lv_img_dsc_t{};
    g->frame_index = 0;
}

// The class check is what makes the cast valid: objects of lv_gif_class get their extension from
// makeGifExt.
GifExt* gifExt(const lv_obj_t* obj) {
    if (obj == nullptr || !lv_obj_has_class(obj, &lv_gif_class)) return nullptr;
    return static_cast<GifExt*>(obj->ext.get());
}

void gifNextFrame(lv_timer_t* t) {
    auto* obj = static_cast<lv_obj_t*>(t->user_data);
    GifExt* g = gifExt(obj);
    if (g == nullptr || g->player == nullptr) return;
    const uint32_t n = static_cast<uint32_t>(g->player->frames.size());
    // The remainder makes it loop: with 3 frames, index 2 is followed by 0.
    gifCompose(g, (g->frame_index + 1) % n);
    // gifCompose has already moved frame_index on, so this is the delay of the frame now on show.
    lv_timer_set_period(t, g->player->frames[g->frame_index].delay_ms);
    lv_obj_invalidate(obj);
}

ObjExt* makeGifExt() { return new GifExt; }

// Stops the timer while the object still exists, since the timer holds a bare pointer to it.
void gifDestructor(const lv_obj_class_t*, lv_obj_t* obj) {
    if (GifExt* g = gifExt(obj)) gifStop(g);
}

}  // namespace

GifExt::~GifExt() {
    // The object's destructor stopped the timer; this frees what remains.
    delete player;
}

// UINT32_MAX means that the object is not a GIF or that no animation is loaded.
uint32_t gifFrameIndex(const lv_obj_t* obj) {
    const GifExt* g = gifExt(obj);
    return g && g->player ? g->frame_index : UINT32_MAX;
}

}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

const lv_obj_class_t lv_gif_class = {
    &lv_img_class, nullptr, gifDestructor, nullptr, 0, 0, ZEL_LV_CLASS_ATTR_INHERIT, ZEL_LV_CLASS_ATTR_INHERIT,
    "lv_gif", makeGifExt,
};

lv_obj_t* lv_gif_create(lv_obj_t* parent) { return objCreate(&lv_gif_class, parent); }

void lv_gif_set_src(lv_obj_t* obj, const void* src) {
    GifExt* g = gifExt(obj);
    if (g == nullptr) {
        ZEL_LV_LOG_WARN("%s", "not a GIF object");
        return;
    }
    // The old animation goes before the new source is examined, so a source that fails leaves the
    // object empty instead of showing the old one.
    gifStop(g);
    GifPlayer* player = nullptr;
    switch (img::srcKind(src)) {
    case img::SrcKind::File: {
        const char* path = img::stripDrive(static_cast<const char*>(src));
        std::vector<uint8_t> bytes;
        // The file's bytes are needed only during the load; the frames hold their own copies of
        // indices and colours.
        if (gifReadFile(path, &bytes)) {
            std::string what = std::string("\"") + path + "\"";
            player = gifLoad(bytes.data(), bytes.size(), what.c_str());
        }
        break;
    }
    case img::SrcKind::Variable: {
        const auto* dsc = static_cast<const lv_img_dsc_t*>(src);
        if (dsc->data == nullptr || dsc->data_size == 0)
            ZEL_LV_LOG_WARN("%s", "cannot use GIF descriptor: no data");
        else
            player = gifLoad(dsc->data, dsc->data_size, "descriptor");
        break;
    }
    default: ZEL_LV_LOG_WARN("%s", "a GIF source is a path or a descriptor"); break;
    }
    if (player == nullptr) {
        imgSetSrc(obj, g, nullptr);
        return;
    }
    g->player = player;
    // Sized once for each source. The descriptor below keeps a pointer to these words, so later
    // frames must be drawn in place without reallocating.
    g->frame.assign(size_t(player->w) * player->h, 0);
    gifCompose(g, 0);
    g->dsc.header.cf = LV_IMG_CF_TRUE_COLOR_ALPHA;
    g->dsc.header.w = player->w;
    g->dsc.header.h = player->h;
    // Four bytes a pixel: a 100 x 50 canvas gives 20000.
    g->dsc.data_size = static_cast<uint32_t>(g->frame.size() * 4);
    g->dsc.data = reinterpret_cast<const uint8_t*>(g->frame.data());
    imgSetSrc(obj, g, &g->dsc);
    // A single frame is a still picture and needs no timer. The first period is frame 0's delay;
    // gifNextFrame sets each one after that.
    if (player->frames.size() > 1) g->timer = lv_timer_create(gifNextFrame, player->frames[0].delay_ms, obj);
}

}  // extern "C"
