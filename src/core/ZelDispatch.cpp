#include "core/ZelDispatch.h"

#include "core/ZelObject.h"

namespace zel {

namespace {
// This thread's innermost open frame (each links to the one outside it) and
// their number. Plain values: objects destroyed during the thread's exit
// still find them.
thread_local ZelDispatch::Frame* t_innermost = nullptr;
thread_local size_t t_depth = 0;
}  // namespace

ZelDispatch::Frame::Frame(ZelObject* object) : object_(object), outer_(t_innermost) {
    t_innermost = this;
    ++t_depth;
}

ZelDispatch::Frame::~Frame() {
    t_innermost = outer_;
    --t_depth;
}

size_t ZelDispatch::depth() { return t_depth; }

ZelObject* ZelDispatch::innermost() { return t_innermost ? t_innermost->object_ : nullptr; }

bool ZelDispatch::call(ZelObject* source, ZelObject* receiver, LvEventHandler handler, uint16_t code,
                       const LvEvent& event) {
    if (!receiver || !handler) return false;
    if (!ZelObject::mayRun(receiver) || (source && !ZelObject::mayRun(source))) return false;
    const Frame frame(receiver);
    (receiver->*handler)(code, event);
    return true;
}

bool ZelDispatch::run(ZelObject* object, const std::function<void()>& fn) {
    if (!fn || (object && !ZelObject::mayRun(object))) return false;
    const Frame frame(object);
    fn();
    return true;
}

void ZelDispatch::forget(const ZelObject* object) {
    for (Frame* f = t_innermost; f; f = f->outer_)
        if (f->object_ == object) f->object_ = nullptr;
}

}  // namespace zel
