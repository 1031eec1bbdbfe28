// The demo project application: exercises what the core offers so far and
// prints what happened.
#include <cstdio>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "db/DBMgr.h"
#include "type/TTable.h"
#include "util/Debug.h"
#include "util/LibBinding.h"
#include "util/LibNames.h"
#include "util/Util.h"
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
    {  // sockets and serial ports: a few bytes through a loopback pair and a pseudo-terminal
        int server = Util::socketCreate(0, true);
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len);
        int client = Util::socketConnect("127.0.0.1", ntohs(addr.sin_port));
        int peer = Util::socketAccept(server);
        char buf[16] = {};
        Util::socketWrite(client, "ping", 4, 0);
        int n = Util::socketReadAll(peer, buf, 4, 1000, false);
        std::printf("demo: socket pair carried %d bytes: \"%.*s\"\n", n, n > 0 ? n : 0, buf);
        Util::socketClose(peer);
        Util::socketClose(client);
        Util::socketClose(server);

        int master = -1, slave = -1;
        char name[64] = {};
        long long port = -1;
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0 &&
            (port = Util::openComPort(name, 115200, 8, 0, 1)) >= 0) {
            const unsigned char msg[] = "pty!";
            Util::uartWrite(port, msg, 0, 4);
            char got[16] = {};
            ssize_t r = read(master, got, sizeof got);
            std::printf("demo: pseudo-terminal %s carried %zd bytes: \"%.*s\"\n", name, r,
                        r > 0 ? static_cast<int>(r) : 0, got);
        }
        if (port >= 0) Util::uartClose(port);
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    {  // databases: the default database, its system tables and one counter
        ::mkdir("data", 0755);  // the application base creates it in a real project
        zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
        if (!db) {
            std::printf("demo: no default database\n");
        } else {
            zel::db::DBMgr::restore(false);
            zel::data::TTable tables("", "", "");
            db->query("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'S\\_%' ESCAPE '\\' ORDER BY rowid",
                      &tables);
            std::printf("demo: system tables of %s:", db->host.c_str());
            for (int r = 0; r < tables.size(); ++r) std::printf(" %s", tables.getValue(r, 0).c_str());
            std::printf("\ndemo: counter DEMO_RUNS is now %s\n", zel::db::DBMgr::getSeed("DEMO_RUNS").c_str());
        }
    }
    return 0;
}
