/* The device-path root, shared by the core and the board library. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zel_board_path.h"

/* Prefixes paths in a fixed set of device folders with a configurable root and passes other paths
   through unchanged. The root is a private heap copy that setters replace and free, so readers
   format it while holding the lock. Both readers return the full length as snprintf does, which
   lets callers detect truncation. */
static pthread_mutex_t g_root_mtx = PTHREAD_MUTEX_INITIALIZER;
static char* g_root; /* null: no root; read and replaced under the lock */

static int under_device_folder(const char* path)
{
    static const char* const kFolders[] = {"/vendor", "/customer", "/misc", "/sys", "/dev", "/etc"};
    for (size_t i = 0; i < sizeof kFolders / sizeof kFolders[0]; i++) {
        size_t n = strlen(kFolders[i]);
        /* Matches whole components: "/dev" and "/dev/fb0" count, "/device" does not. */
        if (strncmp(path, kFolders[i], n) == 0 && (path[n] == '\0' || path[n] == '/'))
            return 1;
    }
    return 0;
}

void zel_board_set_root(const char* root)
{
    char* copy = NULL;
    if (root && *root && strcmp(root, "/") != 0) {
        copy = strdup(root);
        /* Out of memory leaves the previous root in force. */
        if (!copy)
            return;
        size_t n = strlen(copy);
        /* Drops one trailing slash, as device paths bring their own: "/tmp/r/" and "/dev/x" give
           "/tmp/r/dev/x". */
        if (n > 1 && copy[n - 1] == '/')
            copy[n - 1] = '\0';
    }
    pthread_mutex_lock(&g_root_mtx);
    char* old = g_root;
    g_root = copy;
    pthread_mutex_unlock(&g_root_mtx);
    free(old);
}

size_t zel_board_get_root(char* buf, size_t size)
{
    pthread_mutex_lock(&g_root_mtx);
    int n = snprintf(buf, buf ? size : 0, "%s", g_root ? g_root : "");
    pthread_mutex_unlock(&g_root_mtx);
    return n < 0 ? 0 : (size_t)n;
}

size_t zel_board_path(const char* path, char* out, size_t size)
{
    /* With size 0 snprintf writes nothing and only measures. */
    if (!out)
        size = 0;
    if (!path) {
        if (size)
            out[0] = '\0';
        return 0;
    }
    if (!under_device_folder(path)) {
        int n = snprintf(out, size, "%s", path);
        return n < 0 ? 0 : (size_t)n;
    }
    pthread_mutex_lock(&g_root_mtx);
    int n = snprintf(out, size, "%s%s", g_root ? g_root : "", path);
    pthread_mutex_unlock(&g_root_mtx);
    return n < 0 ? 0 : (size_t)n;
}
