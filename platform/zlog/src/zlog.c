/* A small rule-based logger with the calls and configuration shape the
 * board library expects of the firmware's zlog. */
#define _GNU_SOURCE
#include "zlog.h"

#include <ctype.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#define API __attribute__((visibility("default")))

/* One rule, and also the handle callers get: level is the lowest that is written, and path is used
   when to_stdout is 0. */
struct zlog_category_s {
    char name[64];
    int level;
    int to_stdout;
    char path[512];
    struct zlog_category_s* next;
};

/* Rules change only in zlog_init and zlog_fini; a handle is valid between
 * the two, as with the firmware's library. */
static pthread_mutex_t g_mtx = PTHREAD_MUTEX_INITIALIZER;
/* Newest rule first; g_mtx guards the list and g_ready. */
static zlog_category_t* g_cats;
static int g_ready;

static const struct {
    const char* name;
    int level;
} kLevels[] = {{"DEBUG", 20}, {"INFO", 40}, {"NOTICE", 60}, {"WARN", 80}, {"ERROR", 100}, {"FATAL", 120}};

static int level_of(const char* name)
{
    for (size_t i = 0; i < sizeof kLevels / sizeof kLevels[0]; i++)
        if (strcasecmp(name, kLevels[i].name) == 0)
            return kLevels[i].level;
    return -1;
}

/* Rounds down to a named level, so 50 prints as INFO and anything under 20 as DEBUG; this needs
   kLevels in ascending order. */
static const char* level_name(int level)
{
    const char* best = "DEBUG";
    for (size_t i = 0; i < sizeof kLevels / sizeof kLevels[0]; i++)
        if (level >= kLevels[i].level)
            best = kLevels[i].name;
    return best;
}

static void free_rules(void)
{
    while (g_cats) {
        zlog_category_t* c = g_cats;
        g_cats = c->next;
        free(c);
    }
    g_ready = 0;
}

/* Cuts trailing blanks in place and returns a pointer into the same buffer, not a copy. */
static char* trim(char* s)
{
    while (isspace((unsigned char)*s))
        s++;
    char* e = s + strlen(s);
    while (e > s && isspace((unsigned char)e[-1]))
        *--e = '\0';
    return s;
}

/* "category.LEVEL output": false when the line is not a rule. */
static int parse_rule(char* line, zlog_category_t* c)
{
    char* sel = line;
    char* out = sel;
    while (*out && !isspace((unsigned char)*out))
        out++;
    if (*out)
        *out++ = '\0';
    out = trim(out);
    /* Split at the first dot, so a category name holds none: "a.b.INFO" leaves "b.INFO" as the
       level and is refused. */
    char* dot = strchr(sel, '.');
    if (!dot || dot == sel)
        return 0;
    *dot = '\0';
    int level = level_of(dot + 1);
    if (level < 0 || strlen(sel) >= sizeof c->name)
        return 0;
    memset(c, 0, sizeof *c);
    snprintf(c->name, sizeof c->name, "%s", sel);
    c->level = level;
    /* A trailing ";format" is allowed and ignored. */
    char* semi = strchr(out, ';');
    if (semi)
        *semi = '\0';
    out = trim(out);
    if (strcmp(out, ">stdout") == 0) {
        c->to_stdout = 1;
        return 1;
    }
    size_t n = strlen(out);
    /* The bound leaves room for the terminator, so a path has at most 511 characters; a bare pair
       of quotes passes here, but its empty path is refused below. */
    if (n >= 2 && out[0] == '"' && out[n - 1] == '"' && n - 2 < sizeof c->path) {
        memcpy(c->path, out + 1, n - 2);
        c->path[n - 2] = '\0';
        return c->path[0] != '\0';
    }
    return 0;
}

API int zlog_init(const char* config)
{
    FILE* f = config ? fopen(config, "r") : NULL;
    if (!f)
        return -1;
    pthread_mutex_lock(&g_mtx);
    free_rules();
    char buf[1024];
    int in_rules = 0;
    while (fgets(buf, sizeof buf, f)) {
        char* line = trim(buf);
        if (*line == '\0' || *line == '#')
            continue;
        if (*line == '[') {
            /* Any other section header switches rule reading off until the next "[rules]". */
            in_rules = strncasecmp(line, "[rules]", 7) == 0;
            continue;
        }
        zlog_category_t rule;
        if (!in_rules || !parse_rule(line, &rule))
            continue;
        zlog_category_t* c = malloc(sizeof *c);
        if (!c)
            continue;
        *c = rule;
        /* Put at the front, so when two rules name one category, zlog_get_category finds the later
           line of the file. */
        c->next = g_cats;
        g_cats = c;
    }
    g_ready = 1;
    pthread_mutex_unlock(&g_mtx);
    fclose(f);
    return 0;
}

API zlog_category_t* zlog_get_category(const char* name)
{
    zlog_category_t* found = NULL;
    pthread_mutex_lock(&g_mtx);
    for (zlog_category_t* c = g_ready && name ? g_cats : NULL; c && !found; c = c->next)
        if (strcmp(c->name, name) == 0)
            found = c;
    pthread_mutex_unlock(&g_mtx);
    return found;
}

API void zlog(zlog_category_t* c, const char* file, size_t filelen, const char* func, size_t funclen, long line,
              int level, const char* format, ...)
{
    (void)func;
    (void)funclen;
    /* The handle is read without g_mtx, so no zlog_init or zlog_fini may run during the call. */
    if (!c || level < c->level || !format)
        return;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    localtime_r(&ts.tv_sec, &tm);
    char text[2048];
    int n = snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03ld %-6s %.*s:%ld ", tm.tm_year + 1900,
                     tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ts.tv_nsec / 1000000,
                     level_name(level), (int)(file ? filelen : 0), file ? file : "", line);
    if (n < 0)
        return;
    /* snprintf returns the length it wanted, not what fitted; capping n at 2046 keeps the size
       passed to vsnprintf at 1 or more. */
    if ((size_t)n >= sizeof text - 1)
        n = (int)sizeof text - 2;
    va_list ap;
    va_start(ap, format);
    int m = vsnprintf(text + n, sizeof text - (size_t)n - 1, format, ap);
    va_end(ap);
    size_t len = (size_t)n + (m < 0 ? 0 : (size_t)m);
    /* m is a wanted length too: with n at 60 and m at 3000, 3060 is cut to 2046, the newline takes
       index 2046 and 2047 bytes go out. */
    if (len > sizeof text - 2)
        len = sizeof text - 2;
    text[len++] = '\n';
    if (c->to_stdout) {
        /* write() bypasses the stdio buffer, so text printed earlier is flushed first to keep the
           order. */
        fflush(stdout);
        ssize_t w = write(1, text, len);
        (void)w;
        return;
    }
    /* Opened anew for each message: O_APPEND puts the line at the file's current end, and a file
       moved away is created again by the next message. */
    int fd = open(c->path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    ssize_t w = write(fd, text, len);
    (void)w;
    close(fd);
}

API void zlog_fini(void)
{
    pthread_mutex_lock(&g_mtx);
    free_rules();
    pthread_mutex_unlock(&g_mtx);
}
