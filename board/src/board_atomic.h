/* C11 atomics for the board's internal records, readable from the C++ tests
 * too: GCC lays std::atomic<T> out as _Atomic T for the lock-free types used
 * here (int, unsigned, int64_t, uint64_t, double). */
#ifndef ZEL_BOARD_ATOMIC_H
#define ZEL_BOARD_ATOMIC_H

#ifdef __cplusplus
#include <atomic>
#define ZEL_ATOMIC(T) std::atomic<T>
using std::atomic_exchange;
using std::atomic_fetch_add;
using std::atomic_fetch_and;
using std::atomic_fetch_or;
using std::atomic_load;
using std::atomic_store;
#else
#include <stdatomic.h>
#define ZEL_ATOMIC(T) _Atomic(T)
#endif

#endif
