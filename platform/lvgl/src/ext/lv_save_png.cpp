// Writing ARGB pixels as a PNG (libpng) or a JPEG (libjpeg-turbo). The file
// is written under a temporary name in the same folder and renamed into
// place, so a reader polling for it never sees a partial file.
#include "lv_internal.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace {

constexpr uint32_t kMaxSide = 65500;  // JPEG's limit; PNG's is larger
constexpr int kJpegQuality = 90;

// Atomic so that calls on different threads draw different numbers; the process id in the name
// keeps other processes apart.
std::atomic<unsigned> g_tmpCounter{0};

// Writes through libpng; false on any libpng error. Kept free of objects
// with destructors: libpng reports errors with longjmp.
struct PngJump {
    jmp_buf jb;
};

// libpng does not expect its error handler to return, so this jumps back into writePng, whose
// PngJump was registered as the error pointer.
void pngError(png_structp png, png_const_charp msg) {
    zel::lv::logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, "save_png", "PNG writer: %s", msg);
    longjmp(static_cast<PngJump*>(png_get_error_ptr(png))->jb, 1);
}
void pngWarning(png_structp, png_const_charp) {}

bool writePng(FILE* fp, const uint32_t* argb, uint32_t w, uint32_t h, uint8_t* row) {
    PngJump jump;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &jump, pngError, pngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp gives 0 on the direct call and 1 when pngError jumps back, so a failed info
    // allocation and any later libpng error share this cleanup. It has to come before the first
    // write call.
    if (info == nullptr || setjmp(jump.jb) != 0) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, fp);
    // PNG stores straight alpha and the rows are not converted, so the pixels must not be
    // premultiplied.
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t* src = argb + static_cast<size_t>(y) * w;
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t p = src[x];
            // Shifts make the byte order independent of the machine: 0x80FF4010 is stored as FF 40
            // 10 80, alpha moving from the top byte to the last.
            row[x * 4 + 0] = static_cast<uint8_t>(p >> 16);
            row[x * 4 + 1] = static_cast<uint8_t>(p >> 8);
            row[x * 4 + 2] = static_cast<uint8_t>(p);
            row[x * 4 + 3] = static_cast<uint8_t>(p >> 24);
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// mgr must stay the first member: libjpeg keeps only a pointer to it, and jpegError casts that
// pointer back to the whole struct.
struct JpegErr {
    jpeg_error_mgr mgr;
    jmp_buf jb;
};

void jpegError(j_common_ptr cinfo) {
    char msg[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, msg);
    zel::lv::logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, "save_png", "JPEG writer: %s", msg);
    longjmp(reinterpret_cast<JpegErr*>(cinfo->err)->jb, 1);
}

bool writeJpeg(FILE* fp, const uint32_t* argb, uint32_t w, uint32_t h, uint8_t* row) {
    jpeg_compress_struct cinfo;
    JpegErr err;
    cinfo.err = jpeg_std_error(&err.mgr);
    // Replaces the standard handler, which would exit the process.
    err.mgr.error_exit = jpegError;
    if (setjmp(err.jb) != 0) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, fp);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so it is set first; the quality comes after, since
    // the defaults would overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, kJpegQuality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is why the loop has no counter of its
    // own.
    while (cinfo.next_scanline < h) {
        const uint32_t* src = argb + static_cast<size_t>(cinfo.next_scanline) * w;
        for (uint32_t x = 0; x < w; ++x) {
            // Alpha is dropped without blending, so a transparent pixel shows whatever colour it
            // holds.
            row[x * 3 + 0] = static_cast<uint8_t>(src[x] >> 16);
            row[x * 3 + 1] = static_cast<uint8_t>(src[x] >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(src[x]);
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Opens a new file next to `path` (mode 0666 less the umask, like any
// other file the process writes).
int openTemp(const std::string& path, std::string* tmp) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        *tmp = path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(g_tmpCounter++);
        // O_EXCL refuses an existing name, such as one left by an earlier process with the same
        // id. Only that case tries the next number; other errors return at once.
        int fd = open(tmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

extern "C" {

// `flag` alone picks the format, true for JPEG; the extension of `path` is not looked at. `data`
// must hold w * h 32-bit pixels with no padding between rows.
bool save_png(const char* path, const void* data, uint32_t w, uint32_t h, bool flag) {
    if (path == nullptr || *path == '\0' || data == nullptr || w == 0 || h == 0) {
        ZEL_LV_LOG_WARN("%s", "save_png: no path, no pixels or an empty size");
        return false;
    }
    if (w > kMaxSide || h > kMaxSide) {
        ZEL_LV_LOG_WARN("save_png: %u x %u is too large to write", static_cast<unsigned>(w), static_cast<unsigned>(h));
        return false;
    }
    const std::string target(path);
    std::string tmp;
    const int fd = openTemp(target, &tmp);
    if (fd < 0) {
        ZEL_LV_LOG_WARN("save_png: cannot create a file next to %s", path);
        return false;
    }
    FILE* fp = fdopen(fd, "wb");
    if (fp == nullptr) {
        // A failed fdopen leaves the descriptor with the caller; after success fclose closes it.
        close(fd);
        unlink(tmp.c_str());
        ZEL_LV_LOG_WARN("save_png: cannot write %s", tmp.c_str());
        return false;
    }
    // Allocated here so that no destructor is skipped by the writers' longjmp. Four bytes a pixel
    // fit PNG; JPEG uses three of them.
    std::vector<uint8_t> row(static_cast<size_t>(w) * 4);
    const auto* argb = static_cast<const uint32_t*>(data);
    bool ok = flag ? writeJpeg(fp, argb, w, h, row.data()) : writePng(fp, argb, w, h, row.data());
    // fflush hands stdio's buffer to the kernel before fsync puts it on disk, so the rename never
    // exposes data still waiting to be written.
    ok = ok && std::fflush(fp) == 0 && fsync(fileno(fp)) == 0;
    // fclose stands first so that it runs even after a failure; its own error also counts.
    ok = (std::fclose(fp) == 0) && ok;
    // Replaces an existing target in one step; on any failure before this the old file is
    // untouched.
    if (ok && std::rename(tmp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) {
        unlink(tmp.c_str());
        ZEL_LV_LOG_WARN("save_png: writing %s failed", path);
    }
    return ok;
}

}  // extern "C"
