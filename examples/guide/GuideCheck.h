#pragma once
// What the guide's programs check of themselves: one line per expectation,
// and an exit status that counts the failed ones.
#include <cstdio>
#include <utility>

#include "core/ZelLooper.h"
#include "core/ZelObject.h"
#include "core/ZelTask.h"

namespace guide {

inline int& failures() {
    static int count = 0;
    return count;
}

inline void expect(bool ok, const char* what) {
    std::printf("guide: %-58s %s\n", what, ok ? "ok" : "FAILED");
    if (!ok) ++failures();
}

// Prints the summary line; the program's exit status.
inline int result(const char* subject) {
    const bool ok = failures() == 0;
    std::printf("guide: %s %s\n", subject, ok ? "as expected" : "NOT as expected");
    return ok ? 0 : 1;
}

// Runs `fn` on the calling thread's looper after what is queued there now,
// on behalf of `owner` (dropped if the owner goes first).
template <class Owner, class Fn>
void later(Owner* owner, Fn fn) {
    zel::ZelLooper::currentLooper()->enqueue(zel::makeZelTask(zel::zelOwnerOf(owner), std::move(fn)));
}

}  // namespace guide
