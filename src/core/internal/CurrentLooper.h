#pragma once
// The calling thread's looper once it has one (null before). Read on every
// dispatched call, so the library's own code reads it directly
// (initial-exec: one load relative to the thread pointer); it is no part of
// the installed interface.
#include "util/internal/FastTls.h"

namespace zel {

class ZelLooper;

extern thread_local ZelLooper* g_currentLooper ZEL_FAST_TLS;

}  // namespace zel
