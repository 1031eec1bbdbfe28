// The demo project application: a headless application that brings the
// system up, exercises what the core offers so far, runs a background job
// and quits, printing every step with the thread it ran on. It exits 0 only
// when the steps came in the right order on the right threads.
#include <cstdio>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/AppRuntime.h"
#include "base/AsynWorker.h"
#include "base/HmiAppBase.h"
#include "base/IPageManager.h"
#include "base/internal/NullObjects.h"
#include "db/DBMgr.h"
#include "type/TTable.h"
#include "util/Debug.h"
#include "util/FileUtil.h"
#include "util/LibBinding.h"
#include "util/LibNames.h"
#include "util/TransPY.h"
#include "util/Util.h"
#include "widgets/ZELPage.h"

using namespace zel::util;

namespace {

std::thread::id g_uiThread;
std::mutex g_stepsMtx;
std::vector<std::string> g_steps;

// Prints and records one step with the thread it ran on.
void step(const std::string& name) {
    const bool ui = std::this_thread::get_id() == g_uiThread;
    std::printf("demo: step %-22s on the %s thread\n", name.c_str(), ui ? "user-interface" : "worker");
    std::fflush(stdout);
    std::lock_guard<std::mutex> lk(g_stepsMtx);
    g_steps.push_back(name + (ui ? "@ui" : "@worker"));
}

void showLogLines() {
    ZLOG(1, "demo: log line at level %d", 1);
    ZLOG(2, "demo: warning line at level %d", 2);
    ZLOG(3, "demo: error line at level %d", 3);
}

void showSqliteVersion() {
    const char* (*sqliteVersion)() = nullptr;
    LibBinding sqlite("sqlite", libnames::kSqlite, {LibBinding::sym("sqlite3_libversion", sqliteVersion)});
    if (sqlite.load())
        std::printf("demo: SQLite client library %s loaded at run time\n", sqliteVersion());
    else
        std::printf("demo: SQLite client library missing\n");
}

void showPinyin() {
    const char* chinese = "中文名称 Tank1";
    for (int letterCase = 1; letterCase <= 4; ++letterCase)
        std::printf("demo: pinyin of \"%s\" in letter case %d: %s\n", chinese, letterCase,
                    TransPY::getPinyin(chinese, letterCase).c_str());
}

// A few bytes through a loopback socket pair and a pseudo-terminal.
void showSocketAndPty() {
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

// The default database the application opened: its system tables, one
// counter and a small table for the background export.
void showDatabase() {
    zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    if (!db) {
        std::printf("demo: no default database\n");
        return;
    }
    zel::data::TTable tables("", "", "");
    db->query("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'S\\_%' ESCAPE '\\' ORDER BY rowid",
              &tables);
    std::printf("demo: system tables of %s:", db->host.c_str());
    for (int r = 0; r < tables.size(); ++r) std::printf(" %s", tables.getValue(r, 0).c_str());
    std::printf("\ndemo: counter DEMO_RUNS is now %s\n", zel::db::DBMgr::getSeed("DEMO_RUNS").c_str());
    db->execute("DROP TABLE IF EXISTS DEMO_ITEMS");
    db->execute("CREATE TABLE DEMO_ITEMS(ID INTEGER, NAME TEXT)");
    db->execute("INSERT INTO DEMO_ITEMS VALUES(1, 'pump'), (2, 'valve, left'), (3, 'tank')");
}

class DemoWindow : public zel::ZELPage {
public:
    DemoWindow() : zel::ZELPage(zel::getRuntime(), 0, "demo_cmd", "Demo") {}
    void onInit() override { step("window onInit"); }
    void createParts() override { step("window createParts"); }
    void onLoad() override { step("window onLoad"); }
    void display() override { step("window display"); }
};

class DemoApp : public zel::HmiAppBase {
public:
    DemoApp() {
        step("application built");
        regCmdWindow(cmdWin_, new DemoWindow());
    }
    ~DemoApp() override { step("application destroyed"); }

    zel::IPage* buildPage(const std::string&, int, zel::ZELWidget*) override { return nullptr; }

    void construct() override { step("construct"); }
    void onInit() override { step("onInit"); }
    void onQuit() override { step("onQuit"); }

    void onReady() override {
        step("onReady");
        showDatabase();
        std::string error;
        zel::util::FileUtil::exportDB2CSV("./data/default.db", "DEMO_ITEMS", "", "./data/demo_items.csv", error,
                                          true, "DEMO_ITEMS exported", "DEMO_ITEMS export failed");
        // The headless page manager records what its message boxes showed.
        auto* pages = dynamic_cast<zel::base::internal::NullPageManager*>(getRuntime()->getIPageMgr());
        auto* worker = new zel::AsynWorker(this);
        worker
            ->invoke([pages] {
                step("job");
                // The job: wait (bounded) for the background export to be
                // reported on the user-interface thread.
                auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (pages && pages->shownTexts().empty() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            })
            ->onFinished([this, pages] {
                step("hook");
                std::vector<std::string> shown = pages ? pages->shownTexts() : std::vector<std::string>();
                std::printf("demo: the background export showed \"%s\"\n", shown.empty() ? "" : shown[0].c_str());
                std::printf("demo: %s", readFileText("./data/demo_items.csv").c_str());
                exportText_ = shown.empty() ? "" : shown[0];
                quit();
            })
            ->start();
    }

    static std::string exportText_;

private:
    static std::string readFileText(const std::string& path) {
        std::string text;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char buf[256];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
            std::fclose(f);
        }
        if (!text.empty() && text.back() == '\n') text.pop_back();
        std::string out;  // continuation lines indented
        for (char c : text) out += c == '\n' ? std::string("\n      ") : std::string(1, c);
        return out + "\n";
    }

    zel::ZELPage* cmdWin_ = nullptr;
};

std::string DemoApp::exportText_;

}  // namespace

int main() {
    DEBUG::set(3, true, false);
    g_uiThread = std::this_thread::get_id();
    showLogLines();
    showSqliteVersion();
    showPinyin();
    showSocketAndPty();

    auto* app = new DemoApp();  // deleted by the end of init()
    app->init();
    step("init returned");

    const std::vector<std::string> expected = {
        "application built@ui", "construct@ui", "onInit@ui", "onReady@ui", "window onInit@ui",
        "window createParts@ui", "window onLoad@ui", "window display@ui", "hook@ui", "onQuit@ui",
        "application destroyed@ui", "init returned@ui"};
    std::vector<std::string> steps;
    {
        std::lock_guard<std::mutex> lk(g_stepsMtx);
        steps = g_steps;
    }
    // The job runs beside the user-interface thread: after onReady, before its hook.
    auto at = [&](const std::string& s) { return std::find(steps.begin(), steps.end(), s) - steps.begin(); };
    const bool jobOk = at("job@worker") > at("onReady@ui") && at("job@worker") < at("hook@ui");
    steps.erase(std::remove(steps.begin(), steps.end(), "job@worker"), steps.end());
    const bool ok = steps == expected && jobOk && DemoApp::exportText_ == "DEMO_ITEMS exported";
    std::printf("demo: %s\n", ok ? "all steps in order" : "steps OUT OF ORDER");
    return ok ? 0 : 1;
}
