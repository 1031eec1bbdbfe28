// The canvas's data, shared with the QR-code object and the renderer. A
// canvas is an image whose source is its own descriptor, so it is drawn
// (zoomed, turned, recoloured) as any image is.
#pragma once

#include "lv_internal.h"
#include "widgets/lv_img_internal.h"

#include <algorithm>

namespace zel::lv {

struct CanvasExt : ImgExt {
    lv_img_dsc_t dsc{};  // header zeroed: no buffer yet
};

// The canvas data of obj (a canvas or a class derived from it), else nullptr.
CanvasExt* canvasExt(lv_obj_t* obj);
// Bytes a buffer of w x h pixels takes in format cf (4, 5 or 7).
uint32_t canvasBufSize(lv_coord_t w, lv_coord_t h, lv_img_cf_t cf);

}  // namespace zel::lv
