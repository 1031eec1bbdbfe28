/* The stand-in's call log, error injection and memory blocks. */
#define _GNU_SOURCE
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "mi_fake_internal.h"

/* Keeps the call log, the planned errors, the clock and the simulated memory behind one mutex.
   fake_begin locks it, logs and counts the call and returns the injected code or 0; the lock stays
   held until fake_end, so a fake call runs as one critical section. Code in between must not call
   fake_lock or a control function, since the mutex is not recursive. The fake_mem helpers and the
   clock do no locking of their own. */
static pthread_mutex_t g_mtx = PTHREAD_MUTEX_INITIALIZER;

/* ------------------------------------------------------------ log */

/* The newest MI_FAKE_LOG_KEEP lines, oldest first from g_first; every call
 * is counted by name, so counts stay exact past the window. */
static char* g_lines[MI_FAKE_LOG_KEEP];
/* g_kept counts the lines still held, g_logged also those that have been dropped or could not be
   stored. */
static size_t g_first, g_kept, g_logged;

typedef struct {
    char name[64];
    size_t calls;
} CallCount;

/* More than the SDK has functions. */
#define MAX_CALL_NAMES 512
static CallCount g_counts[MAX_CALL_NAMES];
static size_t g_nnames;

/* Once the table is full, further new names go uncounted while known ones still count. */
static void count_call(const char* name)
{
    for (size_t i = 0; i < g_nnames; i++)
        if (strcmp(g_counts[i].name, name) == 0) {
            g_counts[i].calls++;
            return;
        }
    if (g_nnames < MAX_CALL_NAMES) {
        CallCount* c = &g_counts[g_nnames++];
        snprintf(c->name, sizeof c->name, "%s", name);
        c->calls = 1;
    }
}

/* Takes ownership of line, which must come from malloc. In a full ring, at equals g_first, so the
   oldest line is freed before its slot is reused. */
static void log_append(char* line)
{
    size_t at = (g_first + g_kept) % MI_FAKE_LOG_KEEP;
    if (g_kept == MI_FAKE_LOG_KEEP) {
        free(g_lines[g_first]);
        g_first = (g_first + 1) % MI_FAKE_LOG_KEEP;
    } else {
        g_kept++;
    }
    g_lines[at] = line;
}

static void log_clear_locked(void)
{
    for (size_t i = 0; i < g_kept; i++)
        free(g_lines[(g_first + i) % MI_FAKE_LOG_KEEP]);
    g_first = g_kept = g_logged = 0;
    g_nnames = 0;
}

/* ------------------------------------------------------------ injection */

typedef struct {
    char name[64];
    int remaining; /* < 0: for ever */
    MI_S32 code;
} Injection;

#define MAX_INJECTIONS 32
static Injection g_inj[MAX_INJECTIONS];

/* Returns the code of the first live entry for the name. A positive count goes down with each hit,
   a negative one never does, and an entry at 0 is spent and its slot free. */
static MI_S32 injected(const char* name)
{
    for (int i = 0; i < MAX_INJECTIONS; i++) {
        Injection* in = &g_inj[i];
        if (in->remaining == 0 || strcmp(in->name, name) != 0)
            continue;
        if (in->remaining > 0)
            in->remaining--;
        return in->code;
    }
    return 0;
}

MI_S32 fake_begin(const char* name, const char* fmt, ...)
{
    pthread_mutex_lock(&g_mtx);
    char args[512] = "";
    if (fmt) {
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(args, sizeof args, fmt, ap);
        va_end(ap);
    }
    char* line = NULL;
    /* If there is no memory for the line, the call is still counted below. */
    if (asprintf(&line, "%s(%s)", name, args) >= 0)
        log_append(line);
    g_logged++;
    count_call(name);
    return injected(name);
}

void fake_end(void) { pthread_mutex_unlock(&g_mtx); }

void fake_lock(void) { pthread_mutex_lock(&g_mtx); }

FAKE_API char* mi_fake_log_text(void)
{
    fake_lock();
    /* Starts at 1 for the closing zero; each line adds one for its newline. The caller frees the
       text. */
    size_t total = 1;
    for (size_t i = 0; i < g_kept; i++)
        total += strlen(g_lines[(g_first + i) % MI_FAKE_LOG_KEEP]) + 1;
    char* text = malloc(total);
    if (text) {
        char* p = text;
        for (size_t i = 0; i < g_kept; i++) {
            const char* line = g_lines[(g_first + i) % MI_FAKE_LOG_KEEP];
            size_t n = strlen(line);
            memcpy(p, line, n);
            p += n;
            *p++ = '\n';
        }
        *p = '\0';
    }
    fake_end();
    return text;
}

FAKE_API size_t mi_fake_log_count(void)
{
    fake_lock();
    size_t n = g_logged;
    fake_end();
    return n;
}

FAKE_API void mi_fake_log_clear(void)
{
    fake_lock();
    log_clear_locked();
    fake_end();
}

FAKE_API size_t mi_fake_calls(const char* name)
{
    size_t n = 0;
    fake_lock();
    for (size_t i = 0; i < g_nnames; i++)
        if (strcmp(g_counts[i].name, name) == 0)
            n = g_counts[i].calls;
    fake_end();
    return n;
}

/* Plans an error for the next calls of name; 0 times cancels it. With every slot taken by other
   live names the request is dropped. */
FAKE_API void mi_fake_fail(const char* name, int times, MI_S32 code)
{
    fake_lock();
    Injection* slot = NULL;
    /* Looks for the same name first, even a spent entry, so a name does not get a second slot and
       a new plan replaces the old one. */
    for (int i = 0; i < MAX_INJECTIONS && !slot; i++)
        if (strcmp(g_inj[i].name, name) == 0)
            slot = &g_inj[i];
    for (int i = 0; i < MAX_INJECTIONS && !slot; i++)
        if (g_inj[i].remaining == 0)
            slot = &g_inj[i];
    if (slot) {
        snprintf(slot->name, sizeof slot->name, "%s", name);
        slot->remaining = times;
        slot->code = code;
    }
    fake_end();
}

/* ------------------------------------------------------------ clock */

static uint64_t (*g_clock)(void);

uint64_t fake_now_us(void)
{
    if (g_clock)
        return g_clock();
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u;
}

/* A null pointer goes back to the monotonic system clock. The function runs with the lock held, so
   it must not call back into the control functions. */
FAKE_API void mi_fake_set_clock(uint64_t (*now_us)(void))
{
    fake_lock();
    g_clock = now_us;
    fake_end();
}

/* ------------------------------------------------------------ memory */

typedef struct Block {
    MI_PHY phys;
    size_t size;
    unsigned char* mem;
    /* Non-zero for blocks that count in the totals and as leaks at reset. */
    int user;
    struct Block* next;
} Block;

static Block* g_blocks;
static MI_PHY g_next_phys = 0x20000000u;

/* Returns 0 on failure or for size 0. Addresses only move up until a reset: a block of 5000 bytes
   is rounded to 8192 and, with the gap, moves the next one on by 12288. */
MI_PHY fake_mem_alloc(size_t size, int user)
{
    if (size == 0)
        return 0;
    Block* b = calloc(1, sizeof *b);
    unsigned char* mem = calloc(1, size);
    if (!b || !mem) {
        free(b);
        free(mem);
        return 0;
    }
    b->phys = g_next_phys;
    b->size = size;
    b->mem = mem;
    b->user = user;
    b->next = g_blocks;
    g_blocks = b;
    /* A gap between blocks, so an access past one never lands in the next. */
    g_next_phys += ((size + 4095) & ~(MI_PHY)4095) + 4096;
    return b->phys;
}

/* Needs the start address of a block; one inside it is not found and gives -1. */
int fake_mem_free(MI_PHY phys)
{
    for (Block** p = &g_blocks; *p; p = &(*p)->next) {
        if ((*p)->phys == phys) {
            Block* b = *p;
            *p = b->next;
            free(b->mem);
            free(b);
            return 0;
        }
    }
    return -1;
}

unsigned char* fake_mem_virt(MI_PHY phys, size_t size)
{
    /* Compares against the room left instead of adding, so large values can't overflow. In a block
       of 4096 bytes, offset 4000 allows 96 bytes but not 97. */
    for (Block* b = g_blocks; b; b = b->next)
        if (phys >= b->phys && phys - b->phys <= b->size && size <= b->size - (phys - b->phys))
            return b->mem + (phys - b->phys);
    return NULL;
}

/* Reverse of fake_mem_virt. 0 can stand for "not found" because addresses start at 0x20000000. */
MI_PHY fake_mem_phys(const void* virt)
{
    const unsigned char* v = virt;
    for (Block* b = g_blocks; b; b = b->next)
        if (v >= b->mem && v < b->mem + b->size)
            return b->phys + (MI_PHY)(v - b->mem);
    return 0;
}

FAKE_API size_t mi_fake_mma_blocks(void)
{
    size_t n = 0;
    fake_lock();
    for (Block* b = g_blocks; b; b = b->next)
        n += b->user != 0;
    fake_end();
    return n;
}

FAKE_API size_t mi_fake_mma_bytes(void)
{
    size_t n = 0;
    fake_lock();
    for (Block* b = g_blocks; b; b = b->next)
        if (b->user)
            n += b->size;
    fake_end();
    return n;
}

/* Returns how many user blocks were still allocated, then puts everything back to its starting
   state. The three reset helpers run under the lock taken here. */
FAKE_API int mi_fake_reset(void)
{
    fake_lock();
    int leaked = 0;
    while (g_blocks) {
        Block* b = g_blocks;
        g_blocks = b->next;
        leaked += b->user != 0;
        free(b->mem);
        free(b);
    }
    g_next_phys = 0x20000000u;
    log_clear_locked();
    memset(g_inj, 0, sizeof g_inj);
    g_clock = NULL;
    fake_ports_reset();
    fake_ao_reset();
    fake_disp_reset();
    fake_end();
    return leaked;
}
