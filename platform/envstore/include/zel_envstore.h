/* The persistent environment store of the device firmware, as one JSON
 * object of text values in a file ("./data/envvar.json" unless set). Shared
 * by the core and the board library: one file, one lock, one format.
 *
 * Writes are atomic (temporary file, fsync, rename). A store that is not a
 * JSON object is moved aside to "<path>.bad" by the next write; one that
 * cannot be read is left alone and not written. Thread-safe. */
#ifndef ZEL_ENVSTORE_H
#define ZEL_ENVSTORE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Stores `value` (a zero-terminated text) under `key`. 0 when stored on
 * disk, -1 otherwise (an empty or null key is refused). */
int setEnvVar(const char* key, const char* value);

/* Reads `key` into `buf` (zero-terminated). 0 found; 1 missing (or the store
 * cannot be read); -1 the value (with its terminator) does not fit in
 * `size` bytes (or holds a zero byte), `buf` then holds "". */
int zel_env_read(const char* key, char* buf, size_t size);

/* Values of any bytes, a zero byte included. The read gives a new buffer of
 * *len bytes plus a terminating zero (free() it): 0 found, 1 missing or
 * unreadable, -1 out of memory. The write returns 0 when stored, -1 not. */
int zel_env_read_len(const char* key, char** value, size_t* len);
int zel_env_write_len(const char* key, const char* value, size_t len);

/* Stores `n` pairs as one unit: all of them in one write of the file, or
 * none. `lens` gives each value's length (values of any bytes). 0 when
 * stored, -1 otherwise (an empty or null key refuses them all). */
int zel_env_write_all(size_t n, const char* const* keys, const char* const* values, const size_t* lens);

/* The store's file. The getter writes the path into `buf` and returns its
 * full length (as snprintf does). The setter takes effect for the next read
 * or write; null restores the default. */
size_t zel_env_get_path(char* buf, size_t size);
void zel_env_set_path(const char* path);

/* Where the store's messages go: level 2 warnings, 3 errors. Null: standard
 * error. */
void zel_env_set_logger(void (*log)(int level, const char* text));

#ifdef __cplusplus
}
#endif

#endif
