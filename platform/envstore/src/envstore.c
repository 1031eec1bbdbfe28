/* The environment store: one JSON object of text values in a file. */
#define _GNU_SOURCE
#include "zel_envstore.h"

#include <errno.h>
#include <json-c/json.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Keeps key and value pairs by parsing the complete JSON file on each read or write; no parsed
   copy stays in memory between calls. Reads go through lookup() and load() and copy the value out
   before the parsed object is released. Writes end in zel_env_write_all(), which loads the store,
   changes the object, serialises it and hands the text to replace_file(). The public read, write
   and path functions hold g_mtx, which is not recursive, so the static helpers that use the path
   or the file expect it to be held already. */
#define API __attribute__((visibility("default")))

static const char kDefaultPath[] = "./data/envvar.json";

/* Serialises every read and write within the process; the rename makes each
 * write atomic for readers in other processes too. */
static pthread_mutex_t g_mtx = PTHREAD_MUTEX_INITIALIZER;
static char* g_path; /* under g_mtx; null: the default */
/* Accessed with atomics rather than under g_mtx, because logf_() runs both with and without the
   lock held. */
static void (*g_log)(int, const char*);

/* The result may be g_path itself, which zel_env_set_path() frees, so it may be used only while
   g_mtx is held. */
static const char* current_path(void) { return g_path ? g_path : kDefaultPath; }

static void logf_(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
/* Text beyond 1023 bytes is cut. The logger can run with g_mtx held, so it must not call a store
   function that takes the lock: the thread would block on itself. */
static void logf_(int level, const char* fmt, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    void (*log)(int, const char*) = __atomic_load_n(&g_log, __ATOMIC_ACQUIRE);
    if (log)
        log(level, text);
    else
        fprintf(stderr, "%s %s\n", level >= 3 ? "ERR:" : "WARN:", text);
}

API void zel_env_set_logger(void (*log)(int level, const char* text))
{
    __atomic_store_n(&g_log, log, __ATOMIC_RELEASE);
}

/* The state decides what a write may do: MISSING starts a new store, OK is extended, CORRUPT is
   moved aside first, and UNREADABLE stops the write so that contents nobody could look at are not
   replaced. */
typedef enum { LOAD_MISSING, LOAD_OK, LOAD_UNREADABLE, LOAD_CORRUPT } Load;

/* Reads the store into *obj (a new object the caller puts). A missing file
 * is an empty store. */
static Load load(const char* path, json_object** obj)
{
    *obj = NULL;
    FILE* f = fopen(path, "rb");
    if (!f) {
        if (errno == ENOENT)
            return LOAD_MISSING;
        logf_(2, "envvar: cannot read %s: %s", path, strerror(errno));
        return LOAD_UNREADABLE;
    }
    char* text = NULL;
    size_t len = 0, cap = 0;
    char buf[4096];
    size_t n;
    int oom = 0;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        /* Doubling keeps the number of reallocations low. The first full 4096-byte block allocates
           8192; the second needs 4096 + 4096 + 1 = 8193, so the buffer grows to 16384. */
        if (len + n + 1 > cap) {
            size_t want = cap ? cap * 2 : 8192;
            while (want < len + n + 1)
                want *= 2;
            char* grown = realloc(text, want);
            if (!grown) {
                oom = 1;
                break;
            }
            text = grown;
            cap = want;
        }
        memcpy(text + len, buf, n);
        len += n;
    }
    /* Running out of memory counts as unreadable, not corrupt; otherwise the next write would move
       an intact store aside. */
    const int read_error = ferror(f) != 0 || oom;
    fclose(f);
    if (read_error) {
        free(text);
        logf_(2, "envvar: cannot read %s", path);
        return LOAD_UNREADABLE;
    }
    json_tokener* tok = json_tokener_new();
    if (!tok) {
        free(text);
        return LOAD_UNREADABLE;
    }
    /* The parse must succeed and also end at the file's length, so a cut-off file, an empty one or
       one with other text after the object counts as corrupt. The newline that zel_env_write_all()
       appends is whitespace and is consumed. */
    json_object* o = json_tokener_parse_ex(tok, text ? text : "", (int)len);
    const int complete =
        json_tokener_get_error(tok) == json_tokener_success && json_tokener_get_parse_end(tok) == len;
    json_tokener_free(tok);
    free(text);
    if (!o || !complete || !json_object_is_type(o, json_type_object)) {
        json_object_put(o);
        logf_(2, "envvar: %s is not a JSON object", path);
        return LOAD_CORRUPT;
    }
    *obj = o;
    return LOAD_OK;
}

/* Writes `text` to a temporary file beside `path` and renames it over
 * `path`, so a reader (or a crash) sees the old store or the new one, never
 * part of a file. */
static int replace_file(const char* path, const char* text, size_t len)
{
    char* dir = strdup(path);
    if (!dir)
        return -1;
    /* Cuts the path down to its directory: "./data/envvar.json" gives "./data", "/x.json" gives
       "/" and a bare "x.json" gives ".". */
    char* slash = strrchr(dir, '/');
    if (!slash)
        strcpy(dir, ".");
    else if (slash == dir)
        dir[1] = '\0';
    else
        *slash = '\0';
    /* Creates the last directory level only; its parent must exist. EEXIST is the normal case
       after the first write. */
    if (mkdir(dir, 0755) != 0 && errno != EEXIST) {
        logf_(3, "envvar: cannot create %s: %s", dir, strerror(errno));
        free(dir);
        return -1;
    }
    free(dir);
    char* tmp = NULL;
    /* The temporary file sits in the same directory because rename() cannot replace a file across
       file systems. */
    if (asprintf(&tmp, "%s.XXXXXX", path) < 0)
        return -1;
    const int fd = mkstemp(tmp);
    if (fd < 0) {
        logf_(3, "envvar: cannot create a file beside %s: %s", path, strerror(errno));
        free(tmp);
        return -1;
    }
    size_t done = 0;
    int ok = 1;
    /* write() may take fewer bytes than asked, so the loop continues from `done`; a call
       interrupted by a signal is repeated. */
    while (done < len) {
        const ssize_t w = write(fd, text + done, len - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            ok = 0;
            break;
        }
        done += (size_t)w;
    }
    /* The data must reach the disk before the rename, or a power loss could leave the new name on
       incomplete contents. */
    if (ok && fsync(fd) != 0)
        ok = 0;
    if (close(fd) != 0)
        ok = 0;
    if (ok && rename(tmp, path) != 0)
        ok = 0;
    if (!ok) {
        logf_(3, "envvar: cannot write %s: %s", path, strerror(errno));
        unlink(tmp);
    }
    free(tmp);
    return ok ? 0 : -1;
}

/* Looks `key` up under the lock: 0 found (value and length set, the value
 * valid until *obj is put), 1 missing. */
static int lookup(const char* key, json_object** obj, const char** value, size_t* len)
{
    /* A read does not tell a missing, corrupt or unreadable store from a missing key: each gives
       1. The caller puts *obj in every case, which does nothing when it is NULL. */
    if (load(current_path(), obj) != LOAD_OK)
        return 1;
    json_object* v = NULL;
    if (!key || !json_object_object_get_ex(*obj, key, &v))
        return 1;
    const char* s = json_object_get_string(v);
    *value = s ? s : "";
    *len = s ? (size_t)json_object_get_string_len(v) : 0;
    return 0;
}

API int zel_env_read_len(const char* key, char** value, size_t* len)
{
    pthread_mutex_lock(&g_mtx);
    json_object* obj = NULL;
    const char* s = NULL;
    size_t n = 0;
    int rc = lookup(key, &obj, &s, &n);
    if (rc == 0) {
        char* copy = malloc(n + 1);
        if (!copy) {
            rc = -1;
        } else {
            /* The value belongs to obj, which is released below, so the caller gets a copy of its
               own. */
            memcpy(copy, s, n);
            copy[n] = '\0';
            *value = copy;
            *len = n;
        }
    }
    json_object_put(obj);
    pthread_mutex_unlock(&g_mtx);
    return rc;
}

API int zel_env_read(const char* key, char* buf, size_t size)
{
    if (!buf || size == 0)
        return -1;
    pthread_mutex_lock(&g_mtx);
    json_object* obj = NULL;
    const char* s = NULL;
    size_t n = 0;
    int rc = lookup(key, &obj, &s, &n);
    if (rc == 0) {
        /* The terminator counts: a value of 5 bytes needs a size of 6. A value with a zero byte
           inside is refused because the caller, who gets no length, would see it cut short. */
        if (n + 1 > size || memchr(s, '\0', n)) {
            buf[0] = '\0';
            rc = -1;
        } else {
            memcpy(buf, s, n + 1);
        }
    }
    json_object_put(obj);
    pthread_mutex_unlock(&g_mtx);
    return rc;
}

API int zel_env_write_all(size_t n, const char* const* keys, const char* const* values, const size_t* lens)
{
    if (n == 0 || !keys || !values || !lens)
        return -1;
    /* All pairs are checked before the file is touched, so one bad key leaves the store unchanged.
       A null value is accepted with length 0 and stored as empty text. */
    for (size_t i = 0; i < n; ++i) {
        if (!keys[i] || !*keys[i]) {
            logf_(2, "%s", "envvar: write with an empty key refused");
            return -1;
        }
        if (!values[i] && lens[i])
            return -1;
    }
    pthread_mutex_lock(&g_mtx);
    const char* path = current_path();
    json_object* obj = NULL;
    const Load state = load(path, &obj);
    int rc = 0;
    if (state == LOAD_UNREADABLE) {
        logf_(3, "envvar: %s not written", keys[0]);
        rc = -1;
    }
    if (rc == 0 && state == LOAD_CORRUPT) {
        /* The old contents cannot be read back; keep them aside rather than
         * overwrite them, and start a new store. */
        char* aside = NULL;
        /* An earlier ".bad" file is replaced by the rename. ENOENT means the store vanished after
           load(), so there is nothing to keep and the write goes on. */
        if (asprintf(&aside, "%s.bad", path) < 0) {
            rc = -1;
        } else if (rename(path, aside) == 0) {
            logf_(2, "envvar: unreadable store moved to %s", aside);
        } else if (errno != ENOENT) {
            logf_(3, "envvar: unreadable store %s left in place, %s not written", path, keys[0]);
            rc = -1;
        }
        free(aside);
    }
    if (rc == 0 && !obj)
        obj = json_object_new_object();
    if (rc == 0 && !obj)
        rc = -1;
    if (rc == 0) {
        /* The object takes ownership of each new string. An existing key is replaced, so when a
           key occurs twice in one call the later pair wins. */
        for (size_t i = 0; i < n; ++i)
            json_object_object_add(obj, keys[i], json_object_new_string_len(values[i] ? values[i] : "", (int)lens[i]));
        const char* text =
            json_object_to_json_string_ext(obj, JSON_C_TO_STRING_PRETTY | JSON_C_TO_STRING_NOSLASHESCAPE);
        size_t tlen = strlen(text);
        char* withnl = malloc(tlen + 2);
        if (!withnl) {
            rc = -1;
        } else {
            memcpy(withnl, text, tlen);
            withnl[tlen] = '\n';
            withnl[tlen + 1] = '\0';
            rc = replace_file(path, withnl, tlen + 1);
            free(withnl);
        }
    }
    json_object_put(obj);
    pthread_mutex_unlock(&g_mtx);
    return rc;
}

API int zel_env_write_len(const char* key, const char* value, size_t len)
{
    if (!key || !*key) {
        logf_(2, "%s", "envvar: write with an empty key refused");
        return -1;
    }
    /* A single pair is passed as arrays of length one by taking the parameters' addresses. */
    return zel_env_write_all(1, &key, &value, &len);
}

API int setEnvVar(const char* key, const char* value)
{
    /* A null value is stored as empty text; it does not remove the key. */
    return zel_env_write_len(key, value ? value : "", value ? strlen(value) : 0);
}

API size_t zel_env_get_path(char* buf, size_t size)
{
    pthread_mutex_lock(&g_mtx);
    /* With a null `buf` the size passed is 0, so a caller can ask for the length first and
       allocate that plus one. */
    int n = snprintf(buf, buf ? size : 0, "%s", current_path());
    pthread_mutex_unlock(&g_mtx);
    return n < 0 ? 0 : (size_t)n;
}

API void zel_env_set_path(const char* path)
{
    /* Copied before the lock is taken, so the caller may free its own text afterwards and the lock
       covers just the swap. */
    char* copy = path ? strdup(path) : NULL;
    pthread_mutex_lock(&g_mtx);
    free(g_path);
    g_path = copy;
    pthread_mutex_unlock(&g_mtx);
}
