#pragma once
// Shows the text of a bound variable (or a fixed text) as a QR code, encoded
// again whenever the text or the size changes. The code's object exists
// from the first setMainArg on, because its size is fixed when it is made;
// before that, texts are kept and sizes stored, and nothing is encoded.
// User-interface thread only.
#include <string>

#include "widgets/ZELWidget.h"

namespace zel {

class ZELQRCode : public ZELWidget {
public:
    ZELQRCode(IRuntime* runtime, ZELWidget* parent, const std::string& id);
    ~ZELQRCode() override;

    void onDataChanged(ZelObject* sender, IVariable* variable) override;
    // Resizes the code's one-bit buffer and encodes the kept text again.
    ZELQRCode* setSize(int w, int h) override;
    // The size is set as a whole: these change nothing.
    ZELQRCode* setWidth(int w) override;
    ZELQRCode* setHeight(int h) override;

    using ZELWidget::setMainArg;
    // The first call makes the code, max(w, h) pixels square (100 when that
    // is not positive), with opaque colours, and encodes `text`; later
    // calls only resize.
    void setMainArg(int x, int y, int w, int h, int lightColor, int darkColor, const char* text);
    // Keeps at most `length` bytes of `data`, up to the first zero, and
    // encodes all `length` bytes. LV_RES_INV when the data fit no code (the
    // code then shows blank, all light) or the code does not exist yet.
    lv_res_t update(const void* data, int length);
    lv_res_t update(const std::string& text);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace zel
