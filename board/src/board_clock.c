/* The clock and sleep seam, and condition variables on the monotonic clock. */
#include <errno.h>
#include <stdatomic.h>
#include <time.h>

#include "board_seams.h"

/* Supplies monotonic time and sleeps through a replaceable function table, and condition-variable
   waits that bypass it. The millisecond calls convert and pass through the microsecond ones, which
   load the table pointer once, so function and ctx come from the same table. A timed wait needs a
   condition variable set up by zel_cond_init_monotonic, because its deadline is on that clock. */
static uint64_t mono_now_us(void* ctx)
{
    (void)ctx;
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u;
}

static void real_sleep_us(void* ctx, uint64_t us)
{
    (void)ctx;
    struct timespec ts = {.tv_sec = (time_t)(us / 1000000u), .tv_nsec = (long)(us % 1000000u) * 1000};
    /* An interrupted nanosleep writes the time left back into ts, so the retry sleeps only the
       remainder. */
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

static const zel_clock_ops kReal = {.now_us = mono_now_us, .sleep_us = real_sleep_us, .ctx = NULL};

static _Atomic(const zel_clock_ops*) g_clock = &kReal;

const zel_clock_ops* zel_clock_install(const zel_clock_ops* ops)
{
    /* Null selects kReal, so g_clock is never null and its readers need no check. */
    return atomic_exchange(&g_clock, ops ? ops : &kReal);
}

uint64_t zel_board_now_us(void)
{
    const zel_clock_ops* c = atomic_load(&g_clock);
    return c->now_us(c->ctx);
}

uint64_t zel_board_now_ms(void) { return zel_board_now_us() / 1000u; }

void zel_board_sleep_us(uint64_t us)
{
    const zel_clock_ops* c = atomic_load(&g_clock);
    c->sleep_us(c->ctx, us);
}

void zel_board_sleep_ms(uint64_t ms) { zel_board_sleep_us(ms * 1000u); }

int zel_cond_init_monotonic(pthread_cond_t* cond)
{
    pthread_condattr_t attr;
    int rc = pthread_condattr_init(&attr);
    if (rc != 0)
        return rc;
    rc = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    if (rc == 0)
        rc = pthread_cond_init(cond, &attr);
    pthread_condattr_destroy(&attr);
    return rc;
}

int zel_cond_wait_ms(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t ms)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += (time_t)(ms / 1000u);
    ts.tv_nsec += (long)(ms % 1000u) * 1000000L;
    /* tv_nsec must stay below one second or the wait fails with EINVAL: 700 ms past a second plus
       1500 ms gives 1200000000 ns, carried to 200000000 ns and one more second. */
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec++;
        ts.tv_nsec -= 1000000000L;
    }
    return pthread_cond_timedwait(cond, mutex, &ts);
}
