// The demo project application: exercises what the core offers so far and
// prints what happened.
#include <cstdio>

#include "util/Debug.h"
#include "util/LibBinding.h"
#include "util/LibNames.h"
#include "util/TransPY.h"

using namespace zel::util;

int main() {
    DEBUG::set(3, true, false);
    ZLOG(1, "demo: log line at level %d", 1);
    ZLOG(2, "demo: warning line at level %d", 2);
    ZLOG(3, "demo: error line at level %d", 3);

    const char* (*sqliteVersion)() = nullptr;
    LibBinding sqlite("sqlite", libnames::kSqlite, {LibBinding::sym("sqlite3_libversion", sqliteVersion)});
    if (sqlite.load())
        std::printf("demo: SQLite client library %s loaded at run time\n", sqliteVersion());
    else
        std::printf("demo: SQLite client library missing\n");

    const char* chinese = "中文名称 Tank1";
    for (int letterCase = 1; letterCase <= 4; ++letterCase)
        std::printf("demo: pinyin of \"%s\" in letter case %d: %s\n", chinese, letterCase,
                    TransPY::getPinyin(chinese, letterCase).c_str());
    return 0;
}
