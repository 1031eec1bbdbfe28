#pragma once
// Thread-local variables of this library that are read on every queued call
// use the initial-exec model: one load relative to the thread pointer,
// instead of a call into the dynamic linker per read. The library is linked
// by its programs, not opened at run time, so the few bytes these need fit
// in the static block the loader reserves.
#if defined(__GNUC__) || defined(__clang__)
#define ZEL_FAST_TLS __attribute__((tls_model("initial-exec")))
#else
#define ZEL_FAST_TLS
#endif
