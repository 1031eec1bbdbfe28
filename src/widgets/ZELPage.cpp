#include "widgets/ZELPage.h"

namespace zel {

ZELPage::ZELPage(IRuntime* runtime, int kind, const std::string& name, const std::string& title)
    : ZelObject(nullptr), runtime_(runtime), kind_(kind), name_(name), title_(title) {}

ZELPage::~ZELPage() = default;

ZELPage* ZELPage::setPos(int x, int y) {
    x_ = x;
    y_ = y;
    return this;
}

ZELPage* ZELPage::setSize(int width, int height) {
    width_ = width;
    height_ = height;
    return this;
}

void ZELPage::setMainStyle(int, int, int, int, int, int, int, const std::string&) {}

}  // namespace zel
