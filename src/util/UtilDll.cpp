/*
 * Wraps the dynamic loader: loadDll opens a library or passes an existing handle through
 * untouched, and loadFunc looks a symbol up in it. Both log a failure and return null.
 */
#include <dlfcn.h>

#include "util/Debug.h"
#include "util/Util.h"

namespace zel {
namespace util {

void* Util::loadDll(void* handle, const char* file) {
    if (handle) return handle;
    void* h = dllopen(file, RTLD_NOW);
    if (!h) {
        const char* e = dllerror();
        ZLOG(2, "dlopen error:%s", e ? e : "");
    }
    return h;
}

void* Util::loadFunc(void* handle, const char* symbol) {
    if (!handle) {
        ZLOG(2, "please load the dll first");
        return nullptr;
    }
    // Clears any older pending error, so the text read after a failed lookup belongs to this
    // symbol.
    dlerror();
    void* f = dllsym(handle, symbol);
    if (!f) {
        const char* e = dllerror();
        ZLOG(2, "dlsym error: %s", e ? e : "");
    }
    return f;
}

void* Util::dllopen(const char* file, int mode) { return ::dlopen(file, mode); }
void* Util::dllsym(void* handle, const char* symbol) { return ::dlsym(handle, symbol); }
int Util::dllclose(void* handle) { return ::dlclose(handle); }
const char* Util::dllerror() { return ::dlerror(); }

}  // namespace util
}  // namespace zel
