/* Stand-in for the device firmware's zlog logging library: the four calls
 * the board library makes, in their usual shapes. Rules come from a "[rules]"
 * section of lines "category.LEVEL output", the output being ">stdout" or a
 * quoted file path. Levels: DEBUG 20, INFO 40, NOTICE 60, WARN 80,
 * ERROR 100, FATAL 120. */
#ifndef ZEL_ZLOG_H
#define ZEL_ZLOG_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zlog_category_s zlog_category_t;

/* 0 when the file was read; -1 when it cannot be read (no rules then). */
int zlog_init(const char* config);
/* The category's handle, only after a good zlog_init and only when a rule
 * names it; otherwise null. */
zlog_category_t* zlog_get_category(const char* name);
/* One line "time LEVEL file:line text" when `level` is at or above the
 * category's rule, written with a single write call. A null category writes
 * nothing. */
void zlog(zlog_category_t* category, const char* file, size_t filelen, const char* func, size_t funclen, long line,
          int level, const char* format, ...) __attribute__((format(printf, 8, 9)));
/* Forgets every rule and category; handles given out become invalid. */
void zlog_fini(void);

#ifdef __cplusplus
}
#endif

#endif
