// Data of the image object and of the GIF object built on it, read by the
// renderer. Not part of the public C API.
#pragma once

#include <string>
#include <vector>

#include "lv_internal.h"

namespace zel::lv {

struct ImgExt : ObjExt {
    // The source as set: the stored text (path or symbol) or the caller's
    // descriptor; nullptr for none.
    const void* src = nullptr;
    std::string src_text;
    uint8_t src_kind = 0;  // img::SrcKind
    lv_coord_t w = 0;      // the image's own size (files, descriptors)
    lv_coord_t h = 0;
    lv_coord_t offset_x = 0;
    lv_coord_t offset_y = 0;
    uint16_t angle = 0;
    uint16_t zoom = LV_IMG_ZOOM_NONE;
    lv_point_t pivot{0, 0};
    bool antialias = true;
};

struct GifPlayer;  // the open file and its composition state

struct GifExt : ImgExt {
    ~GifExt() override;
    GifPlayer* player = nullptr;
    std::vector<uint32_t> frame;  // the composed picture, 0xAARRGGBB
    lv_img_dsc_t dsc{};           // shows `frame`
    lv_timer_t* timer = nullptr;
    uint32_t frame_index = 0;     // of the frame shown
};

ImgExt* imgExt(const lv_obj_t* obj);
// The index of the GIF frame shown, or UINT32_MAX for none / not a GIF.
uint32_t gifFrameIndex(const lv_obj_t* obj);
// Sets the image source without the class check of lv_img_set_src (the GIF
// class shows its own descriptor).
void imgSetSrc(lv_obj_t* obj, ImgExt* ext, const void* src);
// The image class's DRAW_MAIN (after the base rectangle) and how far a
// zoomed or turned picture reaches past the object.
void imgDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx);
lv_coord_t imgExtDrawSize(const lv_obj_t* obj);

}  // namespace zel::lv
