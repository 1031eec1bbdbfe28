// The feature tour: a headless application that brings the
// system up, exercises what the core offers so far, runs a background job
// and quits, printing every step with the thread it ran on. It exits 0 only
// when the steps came in the right order on the right threads.
//
// Its field device is a simulated Modbus TCP controller on 127.0.0.1, served
// by a libmodbus thread; the device is bound to the Modbus driver plug-in
// that is built next to this program.
#include "board_demo.h"
#include "browse_demo.h"
#include "chart_demo.h"
#include "dialog_demo.h"
#include "focus_demo.h"
#include "media_demo.h"
#include "render_demo.h"
#include "mobile_cloud_demo.h"
#include "sysservice_demo.h"
#include "trend_demo.h"
#include "textarea_demo.h"
#include "visible_demo.h"
#include "SimulatedModbusServer.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <dirent.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/AppRuntime.h"
#include "base/AsynWorker.h"
#include "base/FntMgrBase.h"
#include "base/HmiAppBase.h"
#include "base/IDevice.h"
#include "base/IDeviceManager.h"
#include "base/ILanguageManager.h"
#include "base/IPageManager.h"
#include "base/IVarManager.h"
#include "base/Constants.h"
#include "base/PageMgrBase.h"
#include "base/ScreenSaverMask.h"
#include "base/internal/PageMgrAccess.h"
#include "base/internal/NullObjects.h"
#include "base/internal/Wiring.h"
#include "core/ZelLooper.h"
#include "core/ZelTask.h"
#include "db/DBMgr.h"
#include "op/AuthMgr.h"
#include "op/RcpMgr.h"
#include "op/DSTaskTimerHandler.h"
#include "op/SampleMgr.h"
#include "alarm_demo.h"
#include "cell_edit_demo.h"
#include "file_demo.h"
#include "settings_demo.h"
#include "user_pages_demo.h"
#include "network_pages_demo.h"
#include "ota_demo.h"
#include "wifi_list_demo.h"
#include "wifi_pages_demo.h"
#include "op/VarOpHelper.h"
#include "type/DFloat.h"
#include "type/DInt.h"
#include "type/TRecipe.h"
#include "widgets/ZELTable.h"
#include "type/TTable.h"
#include "type/TTableView.h"
#include "util/DateUtil.h"
#include "type/TInt.h"
#include "type/TVchar.h"
#include "util/Debug.h"
#include "util/FileUtil.h"
#include "util/LibBinding.h"
#include "util/LibNames.h"
#include "util/StringUtil.h"
#include "util/TransPY.h"
#include "util/KVUtil.h"
#include "util/Util.h"
#include "widgets/MediaSource.h"
#include "widgets/ZELAsyncWorker.h"
#include "widgets/ZELHttp.h"
#include "widgets/ZELImage.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELLed.h"
#include "widgets/ZELLine.h"
#include "widgets/ZELMeter.h"
#include "widgets/ZELMultiLabel.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELSlider.h"
#include "widgets/ZELSwitch.h"
#include "widgets/ZELQRCode.h"
#include "widgets/ZELSpinner.h"
#include "zel_lvgl_ext.h"
#include "widgets/ZELTimer.h"
#include "zel_board_input.h"

using namespace zel::util;

namespace {

std::thread::id g_uiThread;
std::mutex g_stepsMtx;
std::vector<std::string> g_steps;

// Prints and records one step with the thread it ran on.
void step(const std::string& name) {
    const bool ui = std::this_thread::get_id() == g_uiThread;
    std::printf("tour: step %-22s on the %s thread\n", name.c_str(), ui ? "user-interface" : "worker");
    std::fflush(stdout);
    std::lock_guard<std::mutex> lk(g_stepsMtx);
    g_steps.push_back(name + (ui ? "@ui" : "@worker"));
}

void showLogLines() {
    ZLOG(1, "tour: log line at level %d", 1);
    ZLOG(2, "tour: warning line at level %d", 2);
    ZLOG(3, "tour: error line at level %d", 3);
}

void showSqliteVersion() {
    const char* (*sqliteVersion)() = nullptr;
    LibBinding sqlite("sqlite", libnames::kSqlite, {LibBinding::sym("sqlite3_libversion", sqliteVersion)});
    if (sqlite.load())
        std::printf("tour: SQLite client library %s loaded at run time\n", sqliteVersion());
    else
        std::printf("tour: SQLite client library missing\n");
}

void showPinyin() {
    const char* chinese = "中文名称 Tank1";
    for (int letterCase = 1; letterCase <= 4; ++letterCase)
        std::printf("tour: pinyin of \"%s\" in letter case %d: %s\n", chinese, letterCase,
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
    std::printf("tour: socket pair carried %d bytes: \"%.*s\"\n", n, n > 0 ? n : 0, buf);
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
        std::printf("tour: pseudo-terminal %s carried %zd bytes: \"%.*s\"\n", name, r,
                    r > 0 ? static_cast<int>(r) : 0, got);
    }
    if (port >= 0) Util::uartClose(port);
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
}

// Hostile input meets a clear refusal: a 62-byte picture that claims half a
// billion pixels, a pattern over a long text, dates far from today.
void showHostileInput() {
    unsigned char bmp[62] = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, 40, 0, 0, 0,
                             0, 0, 0, 1, 31, 0, 0, 0, 1, 0, 1, 0};
    zel_lv_img_t img{};
    const zel_lv_img_res_t res = zel_lv_img_decode_mem(bmp, sizeof bmp, uint64_t(1) << 26, &img);
    std::printf("tour: a 62-byte BMP of 16777216 x 31 pixels: %s\n", zel_lv_img_strerror(res));
    const std::string text(200000, 'a');
    std::printf("tour: \"(a|aa)+$\" over 200000 characters gave back %zu characters\n",
                StringUtil::rreplace(text, "(a|aa)+$", "x").size());
    std::printf("tour: 1600-01-01 to 2024-01-01 is %lld seconds\n",
                static_cast<long long>(DateUtil::diffInSeconds("2024-01-01 00:00:00", "1600-01-01 00:00:00")));
}

// What the display shows once the window page is up: drawn at once, its
// colours counted and the frame written as a PNG.
void showScreen() {
    lv_refr_now(nullptr);
    lv_coord_t w = 0, h = 0;
    const lv_color_t* px = zel_lv_headless_display_frame(lv_disp_get_default(), &w, &h);
    if (px == nullptr) return;
    std::set<uint32_t> colours;
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) colours.insert(px[i].full);
    const bool saved = save_png("./data/screen.png", px, static_cast<uint32_t>(w), static_cast<uint32_t>(h), false);
    std::printf("tour: the screen drew %d x %d pixels in %zu colours%s\n", static_cast<int>(w), static_cast<int>(h),
                colours.size(), saved ? ", written to ./data/screen.png" : "");
}

// A few display widgets: a lamp, a QR code, a poly-line and a spinner whose
// speed follows a value.
void showDisplayWidgets() {
    auto* led = new zel::ZELLed(zel::getRuntime(), nullptr, "demo_led");
    led->setMainArg(10, 10, 24, 24, false, 0x00C000, 12);
    led->on();
    auto* qr = new zel::ZELQRCode(zel::getRuntime(), nullptr, "demo_qr");
    qr->setMainArg(40, 10, 0, 0, 0xFFFFFF, 0x000000, "zel demo");
    auto* line = new zel::ZELLine(zel::getRuntime(), nullptr, "demo_line");
    line->setPoints(std::string("0,0,50,20,100,0"));
    auto* spinner = new zel::ZELSpinner(zel::getRuntime(), nullptr, "demo_spinner");
    spinner->setMainArg(150, 10, 40, 40, 1000, 60, true);
    std::printf("tour: LED brightness %d, QR code %d px for \"%s\", line of %d points, spinner turn %d ms\n",
                led->getBrightness(), static_cast<int>(lv_obj_get_width(qr->getObj())), qr->text().c_str(),
                line->pointCount(), spinner->GetAnim() ? static_cast<int>(spinner->GetAnim()->time) : 0);
    // A lamp picture chosen by a condition on the value, and a meter.
    std::vector<uint32_t> lamp(32 * 32, 0xFF20C040u);
    save_png("./data/lamp.png", lamp.data(), 32, 32, false);
    auto* image = new zel::ZELImage(zel::getRuntime(), nullptr, "demo_image");
    image->setMainArg(210, 10, 32, 32, "");
    image->addStateImg("0", "")->addStateImg("?>0", "./data/lamp.png");
    image->setState("5");
    auto* meter = new zel::ZELMeter(zel::getRuntime(), nullptr, "demo_meter");
    meter->setGaugeMainArg(260, 10, 120, 120, 80, 0, 100, 270, true, true, 0, 0, 10);
    meter->setValue(50);
    std::printf("tour: image for value 5 shows %s; meter value 50 stands at %d degrees\n",
                image->getSrc() ? static_cast<const char*>(image->getSrc()) : "nothing", meter->getValueAngle());
    lv_refr_now(nullptr);
    lv_coord_t w = 0, h = 0;
    if (const lv_color_t* px = zel_lv_headless_display_frame(lv_disp_get_default(), &w, &h)) {
        save_png("./data/widgets.png", px, static_cast<uint32_t>(w), static_cast<uint32_t>(h), false);
        // What the screen shows of the code, not what its buffer holds.
        lv_area_t a;
        lv_obj_get_coords(qr->getObj(), &a);
        int dark = 0;
        for (lv_coord_t y = std::max<lv_coord_t>(a.y1, 0); y <= std::min<lv_coord_t>(a.y2, h - 1); ++y)
            for (lv_coord_t x = std::max<lv_coord_t>(a.x1, 0); x <= std::min<lv_coord_t>(a.x2, w - 1); ++x)
                dark += (px[static_cast<size_t>(y) * w + x].full & 0xFFFFFFu) == 0 ? 1 : 0;
        std::printf("tour: the screen shows the QR code with %d black pixels, written to ./data/widgets.png\n", dark);
    }
    delete meter;
    delete image;
    delete spinner;
    delete line;
    delete qr;
    delete led;
}

// What kind of media a few sources are, and whether a camera stand-in on a
// loopback port answers the RTSP probe.
void showMediaSources() {
    for (const char* src : {"/dev/video0", "clip.mp4", "alarm.wav", "http://cam/a.mp4"})
        std::printf("tour: media source %-18s video %d audio %d file %d\n", src, zel::isvideo(src),
                    zel::isaudio(src), zel::ismediafile(src));
    int server = Util::socketCreate(0, true);
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len);
    std::thread camera([server] {
        int peer = Util::socketAccept(server);
        char request[256] = {};
        Util::socketReadAll(peer, request, 0, 3000, false);
        const char reply[] = "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n";
        Util::socketWrite(peer, reply, static_cast<int>(sizeof reply - 1), 0);
        Util::socketClose(peer);
    });
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/live";
    const bool up = zel::check_rtsp_availability(url);
    camera.join();
    Util::socketClose(server);
    std::printf("tour: RTSP camera at %s %s\n", url.c_str(), up ? "answers" : "does not answer");
}

// The default database the application opened: its system tables, one
// counter and a small table for the background export.
void showDatabase() {
    zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    if (!db) {
        std::printf("tour: no default database\n");
        return;
    }
    zel::data::TTable tables("", "", "");
    db->query("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'S\\_%' ESCAPE '\\' ORDER BY rowid",
              &tables);
    std::printf("tour: system tables of %s:", db->host.c_str());
    for (int r = 0; r < tables.size(); ++r) std::printf(" %s", tables.getValue(r, 0).c_str());
    std::printf("\ntour: counter DEMO_RUNS is now %s\n", zel::db::DBMgr::getSeed("DEMO_RUNS").c_str());
    zel::util::KVUtil::setVal("demo_setting", "it's stored");
    std::printf("tour: setting demo_setting reads back \"%s\"\n",
                zel::util::KVUtil::getVal("demo_setting", "<none>").c_str());
    std::printf("tour: simpleCalc(\"1+2*3\") = %s; a table read is refused: \"%s\"\n",
                zel::util::Util::simpleCalc("1+2*3").c_str(),
                zel::util::Util::simpleCalc("(SELECT count(*) FROM S_CFG)").c_str());
    db->execute("DROP TABLE IF EXISTS DEMO_ITEMS");
    db->execute("CREATE TABLE DEMO_ITEMS(ID INTEGER, NAME TEXT)");
    db->execute("INSERT INTO DEMO_ITEMS VALUES(1, 'pump'), (2, 'valve, left'), (3, 'tank')");
}

// The user store: a user with a password (stored as a salted hash), a login
// that fills the user variables, and the logout.
void showUsers(zel::IVarManager* vars) {
    for (const zel::op::User& u : zel::op::AuthMgr::getUserLists())
        if (u.uname == "op1") zel::op::AuthMgr::delUser(u.uid);  // from an earlier run
    const std::string uid = zel::op::AuthMgr::addUser("", "op1", "op1-Pass", "");
    std::string stored;
    for (const zel::op::User& u : zel::op::AuthMgr::getUserLists())
        if (u.uid == uid) stored = u.pwd;
    std::printf("tour: user op1 is %s, stored password begins \"%s\"\n", uid.c_str(), stored.substr(0, 3).c_str());
    zel::op::User user;
    const bool in = zel::op::AuthMgr::userAuth(uid, "op1-Pass", user);
    std::string id, name, groups;
    vars->getChar("$uid", id, false);
    vars->getChar("$uname", name, false);
    vars->getChar("$ugrp", groups, false);
    std::printf("tour: login %s: $uid \"%s\", $uname \"%s\", $ugrp \"%s\"\n", in ? "ok" : "refused", id.c_str(),
                name.c_str(), groups.c_str());
    zel::op::AuthMgr::userLogout();
    vars->getChar("$uid", id, false);
    std::printf("tour: after logout $uid is \"%s\"\n", id.c_str());
}

// A recipe whose columns feed the controller's set-point and a local
// variable: one record added, saved and confirmed. The recipe variable is
// returned; the caller waits for the set-point to come back from the device.
zel::data::TRecipe* showRecipe(zel::IVarManager* vars) {
    zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    // The project database brings these two.
    db->execute("CREATE TABLE IF NOT EXISTS S_RECIPES (RID TEXT, RNAME TEXT, RTBL TEXT)");
    db->execute("CREATE TABLE IF NOT EXISTS S_RECIPEVARS (RID TEXT, COLID TEXT, VNAME TEXT)");
    zel::op::RcpMgr::remove("Mix");  // from an earlier run
    vars->add("demo_speed", 0, "{}");
    const int added = zel::op::RcpMgr::add("Mix", "Setpoint,Speed", "Setpoint:plc1_setpoint,Speed:demo_speed");
    auto* recipe = dynamic_cast<zel::data::TRecipe*>(vars->add("Mix", 4, "{}"));
    if (added != 0 || !recipe) {
        std::printf("tour: recipe Mix not made (%d)\n", added);
        return nullptr;
    }
    recipe->addRow(std::vector<zel::KV_Str_Str>{{"LID", "1"}, {"LNAME", "fast"}, {"Setpoint", "1300"}, {"Speed", "40"}});
    const bool saved = recipe->save();
    recipe->setSelectedIndex(0, nullptr);
    const bool confirmed = recipe->confirm();
    std::string speed;
    vars->getChar("demo_speed", speed, false);
    std::printf("tour: recipe Mix record \"fast\" saved %s, confirmed %s: demo_speed %s\n", saved ? "yes" : "no",
                confirmed ? "yes" : "no", speed.c_str());
    // The recipe's editor is a table widget: a copy of the selected record
    // (named "1", numbered by its row), left unsaved.
    auto* table = new zel::ZELTable(zel::getRuntime(), nullptr, "demo_recipe_table");
    table->setMainArg(0, 0, 300, 120, "LID,No,40;LNAME,Name,100;Setpoint,Set,80;Speed,Speed,80", 3, true, 4);
    if (table->rcpBind("Mix") == 1) {
        table->setSelected(0);
        const int copied = table->rcpCopy();
        std::printf("tour: recipe table copy %d: %d records, the copy %s|%s|%s\n", copied, recipe->size(),
                    recipe->getValue(1, 0).c_str(), recipe->getValue(1, 1).c_str(), recipe->getValue(1, 2).c_str());
    }
    delete table;
    return recipe;
}

// The simulated field controller: holding register 0 counts up every 100 ms,
// registers 2-3 hold a temperature (float, high word first) and 10-11 a
// set-point (32-bit, high word first) that the HMI writes.
class SimulatedController {
public:
    static constexpr int kCounter = 0, kTemperature = 2, kSetpoint = 10;

    SimulatedController()
        : server_(0, 16, std::chrono::milliseconds(100), [](modbus_mapping_t& t) { ++t.tab_registers[kCounter]; }) {
        float temperature = 21.5f;
        uint32_t bits;
        std::memcpy(&bits, &temperature, 4);
        server_.withTable([bits](modbus_mapping_t& t) {
            t.tab_registers[kTemperature] = static_cast<uint16_t>(bits >> 16);
            t.tab_registers[kTemperature + 1] = static_cast<uint16_t>(bits);
        });
    }

    bool start() { return server_.start(); }
    void stop() { server_.stop(); }
    int port() const { return server_.port(); }
    int setpoint() {
        return server_.withTable([](modbus_mapping_t& t) {
            return static_cast<int>(uint32_t(t.tab_registers[kSetpoint]) << 16 | t.tab_registers[kSetpoint + 1]);
        });
    }

private:
    SimulatedModbusServer server_;
};

SimulatedController g_controller;

// The device path from the job's side: values read from the controller, a
// set-point written and read back. True when all of it happened.
bool showFieldDevice(zel::IDevice* plc, zel::data::DInt* counter, zel::data::DFloat* temperature,
                     zel::data::DInt* setpoint) {
    using namespace std::chrono;
    auto waitUntil = [](auto cond) {
        const auto until = steady_clock::now() + seconds(10);
        while (!cond() && steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(5));
        return cond();
    };
    if (!plc || !counter || !temperature || !setpoint) {
        std::printf("tour: field device missing\n");
        return false;
    }
    // The user-interface thread enables the device once the manager ran.
    if (!waitUntil([&] { return plc->getDevState() == 1; })) {
        std::printf("tour: field device never enabled\n");
        return false;
    }
    std::printf("tour: field device plc1 at 127.0.0.1:%d is enabled (state %d)\n", g_controller.port(),
                plc->getDevState());
    int last = -1, seen = 0;
    while (seen < 3 && waitUntil([&] { return counter->get() != last && counter->get() != 0; })) {
        last = counter->get();
        std::printf("tour: field counter reads %s\n", counter->toStr(0).c_str());
        ++seen;
    }
    waitUntil([&] { return temperature->get() != 0.0f; });
    std::printf("tour: field temperature reads %s\n", temperature->toStr(0).c_str());

    setpoint->set(1250);
    const bool reached = waitUntil([] { return g_controller.setpoint() == 1250; });
    std::printf("tour: set-point 1250 written, the controller holds %d\n", g_controller.setpoint());
    const bool readBack = waitUntil([&] { return setpoint->get() == 1250; });
    std::printf("tour: set-point read back from the controller: %d\n", setpoint->get());
    return seen == 3 && reached && readBack;
}

// A loopback server answering one HTTP request, for the HTTP client.
class OneShotHttpServer {
public:
    OneShotHttpServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 1) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string req;
            char buf[1024];
            ssize_t n;
            while (req.find("\r\n\r\n") == std::string::npos && (n = ::recv(c, buf, sizeof buf, 0)) > 0)
                req.append(buf, static_cast<size_t>(n));
            const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 15\r\nConnection: close\r\n\r\nhello from zel!";
            ::send(c, reply, sizeof reply - 1, MSG_NOSIGNAL);
            ::close(c);
        });
    }
    ~OneShotHttpServer() {
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// A synchronous GET against the server above (libcurl is loaded at run time).
void showHttp() {
    OneShotHttpServer server;
    zel::ZELHttp http(zel::getRuntime(), nullptr, "demo_http");
    const int id = http.get("http://127.0.0.1:" + std::to_string(server.port()) + "/hello");
    std::printf("tour: HTTP GET request %d: status %ld, transfer code %d, body \"%s\"\n", id, http.responseCode,
                http.curlCode, http.response.c_str());
}

// A pointer device that plays a script, one reading per step, as a finger
// on the panel would.
class ScriptedPointer {
public:
    struct Step {
        lv_coord_t x, y;
        bool pressed;
    };
    void start(std::vector<Step> steps, std::function<void()> done) {
        steps_ = std::move(steps);
        done_ = std::move(done);
        lv_indev_drv_init(&drv_);
        drv_.type = LV_INDEV_TYPE_POINTER;
        drv_.read_cb = &ScriptedPointer::read;
        drv_.user_data = this;
        indev_ = lv_indev_drv_register(&drv_);
    }
    ~ScriptedPointer() {
        if (indev_) lv_indev_delete(indev_);
    }
    bool finished() const { return next_ >= steps_.size(); }
    // Touch, hold for three readings, let go.
    static void tap(std::vector<Step>& s, lv_coord_t x, lv_coord_t y) {
        for (int i = 0; i < 3; ++i) s.push_back({x, y, true});
        for (int i = 0; i < 2; ++i) s.push_back({x, y, false});
    }
    static void drag(std::vector<Step>& s, lv_point_t from, lv_point_t to, int n) {
        for (int i = 0; i <= n; ++i)
            s.push_back({static_cast<lv_coord_t>(from.x + (to.x - from.x) * i / n),
                         static_cast<lv_coord_t>(from.y + (to.y - from.y) * i / n), true});
        for (int i = 0; i < 2; ++i) s.push_back({to.x, to.y, false});
    }

private:
    static void read(lv_indev_drv_t* drv, lv_indev_data_t* data) {
        auto* self = static_cast<ScriptedPointer*>(drv->user_data);
        if (self->steps_.empty()) return;
        const Step& st = self->steps_[std::min(self->next_, self->steps_.size() - 1)];
        data->point.x = st.x;
        data->point.y = st.y;
        data->state = st.pressed ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
        if (self->next_ < self->steps_.size() && ++self->next_ == self->steps_.size() && self->done_)
            zel::ZelLooper::currentLooper()->enqueue(zel::makeZelTask(nullptr, self->done_));
    }
    std::vector<Step> steps_;
    size_t next_ = 0;
    std::function<void()> done_;
    lv_indev_drv_t drv_{};
    lv_indev_t* indev_ = nullptr;
};

// Prints each write the input widgets make to their variables.
struct WriteWatcher : zel::ZelObject {
    void changed(zel::ZelObject* sender, zel::IVariable* v) {
        const char* who = sender == sw ? "the switch" : sender == slider ? "the slider" : "someone else";
        std::printf("tour: %s wrote %s = %s\n", who, v->getName().c_str(), v->toStr(0).c_str());
    }
    zel::ZelObject* sw = nullptr;
    zel::ZelObject* slider = nullptr;
};

class DemoWindow : public zel::ZELPage {
public:
    // Hidden from the start: the application's onReady, which draws the
    // demo's pictures, runs before the window's createParts.
    DemoWindow() : zel::ZELPage(zel::getRuntime(), 0, "demo_cmd", "Demo") {
        if (getObj()) lv_obj_add_flag(getObj(), LV_OBJ_FLAG_HIDDEN);
    }
    void onInit() override { step("window onInit"); }
    void createParts() override {
        step("window createParts");
        // A command window has nothing to show: it must not cover the pages.
        lv_obj_add_flag(getObj(), LV_OBJ_FLAG_HIDDEN);
    }
    void onLoad() override { step("window onLoad"); }
    void display() override { step("window display"); }
};

// A project page of the demo: the home page ("") and "second".
class DemoPage : public zel::ZELPage {
public:
    DemoPage(zel::ZELWidget* parent, const std::string& id) : zel::ZELPage(zel::getRuntime(), parent, id, "") {}
    void createParts() override { demo::buildPage(getObj(), getId()); }
};

// A page that sends the user elsewhere from its onLoad, as a login check
// would: "second" opens in its place and the gate is not touched again.
class GatePage : public zel::ZELPage {
public:
    explicit GatePage(zel::ZELWidget* parent) : zel::ZELPage(zel::getRuntime(), parent, "gate", "") {}
    void onLoad() override { zel::getRuntime()->getIPageMgr()->open("second", 0, nullptr); }
};

// The page manager's stack, bottom first.
void printStack(const char* after) {
    zel::IPageManager* pm = zel::getRuntime()->getIPageMgr();
    std::printf("tour: pages after %s:", after);
    for (const char* id : {"home", "second"})
        if (pm->getPage(id)) std::printf(" [%s]", id);
    zel::ZELWidget* current = pm->getCurrentPage();
    std::printf(", current %s\n", current ? current->getId().c_str() : "none");
}

// Runs the sqlite3 tool on `file` with one statement (an argument vector, no
// shell) and returns what it printed.
std::string sqliteTool(const std::string& file, const std::string& sql) {
    int fds[2];
    if (::pipe(fds) != 0) return std::string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execlp("sqlite3", "sqlite3", file.c_str(), sql.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// One sampling definition in the project database, before the application
// opens it: the three Modbus variables every second, started at once, kept
// in one file.
void defineSample() {
    ::mkdir("./data", 0755);
    zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    if (!db) {
        std::printf("tour: no project database for the sampling definition\n");
        return;
    }
    db->execute("CREATE TABLE IF NOT EXISTS S_SAMPLES (SID INTEGER, SNAME TEXT, STBL TEXT, MODE INTEGER, "
                "PERIOD INTEGER, VARS TEXT, TRIVAR TEXT, TRIMODE INTEGER, INVERT INTEGER, PAUSECTRL INTEGER, "
                "PAUSEVAR TEXT, PAUSECON INTEGER, CLEARCTRL INTEGER, CLEARVAR TEXT, CLEARCON INTEGER, "
                "STOREPLACE INTEGER, STOREFOLDER TEXT, STORERULE INTEGER, STORELIMIT INTEGER)");
    db->execute("DELETE FROM S_SAMPLES WHERE SID=1");
    const bool ok = db->execute(
        "INSERT INTO S_SAMPLES (SID, SNAME, STBL, MODE, PERIOD, VARS, STOREPLACE, STOREFOLDER, STORERULE, "
        "STORELIMIT) VALUES (1, 'plc1', 'SAMPLE_1', 2, 1000, 'plc1_counter,plc1_temperature,plc1_setpoint', 0, '', "
        "0, 100000)");
    std::printf("tour: sampling definition 1 (plc1 every 1000 ms) %s\n", ok ? "written" : "NOT written");
}

// The operation log once the application is gone: its last entries were
// written at shutdown.
void showOperationLog() {
    const std::string rows = sqliteTool("./data/operationlog.db",
                                        "SELECT LID, TDATE, UID, WIN, CNAME, ACTION, TAG_NAME, INFORMATION FROM S_OPLOG");
    std::printf("tour: operation log rows:\n%s\n", rows.empty() ? "(none)" : rows.c_str());
}

// What the sampling left behind once the application is gone: its file, and
// every file under ./data.
bool showSampleFile() {
    const std::string file = "./data/SAMPLE_1.db";
    const std::string count = sqliteTool(file, "SELECT COUNT(*) FROM SAMPLE_1");
    const std::string newest = sqliteTool(file, "SELECT * FROM SAMPLE_1_V ORDER BY SID DESC LIMIT 1");
    std::printf("tour: sample file %s: %s rows, newest row %s\n", file.c_str(), count.c_str(), newest.c_str());
    std::vector<std::string> names;
    if (DIR* dir = ::opendir("./data")) {
        while (dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        struct stat st;
        if (::stat(("./data/" + name).c_str(), &st) == 0)
            std::printf("tour: wrote ./data/%s (%lld bytes)\n", name.c_str(), static_cast<long long>(st.st_size));
    }
    return std::atoi(count.c_str()) > 0;
}

class DemoApp : public zel::HmiAppBase {
public:
    DemoApp() {
        step("application built");
        regCmdWindow(cmdWin_, new DemoWindow());
    }
    ~DemoApp() override { step("application destroyed"); }

    zel::IPage* buildPage(const std::string& name, int, zel::ZELWidget* parent) override {
        if (name.empty()) return new DemoPage(parent, "home");
        if (name == "second") return new DemoPage(parent, "second");
        if (name == "gate") return new GatePage(parent);
        return nullptr;
    }

    void construct() override {
        step("construct");
        // The field device and its variables exist before the device
        // manager's run(), which binds the device to its driver plug-in.
        const std::string settings =
            R"({"issim":"true","dll":"tour_modbus","if":"ETHNET","addr":"127.0.0.1","port":")" +
            std::to_string(g_controller.port()) +
            R"(","StationNo":"1","period":"50","seqInt16":"0","seqInt32":"0","seqFloat":"0"})";
        plc_ = mDvcMgr->addDevice("plc1", settings);
        counter_ = dynamic_cast<zel::data::DInt*>(mVarMgr->add("plc1_counter", 17, R"({"dvc":"plc1","c":"4","a":"0"})"));
        temperature_ =
            dynamic_cast<zel::data::DFloat*>(mVarMgr->add("plc1_temperature", 12, R"({"dvc":"plc1","c":"4","a":"2"})"));
        setpoint_ = dynamic_cast<zel::data::DInt*>(mVarMgr->add("plc1_setpoint", 10, R"({"dvc":"plc1","c":"4","a":"10"})"));
    }
    void onInit() override { step("onInit"); }
    void onQuit() override {
        step("onQuit");
        // Savable variables ("$language" among them) reach S_CFG only when
        // the project saves them; the next start loads them.
        std::printf("tour: savable variables saved: %s\n", mVarMgr->saveAll() ? "yes" : "no");
        demo::showStandingAlarms(getRuntime());
        if (!endMediaWidget()) demo::countProblem();
    }

    void onReady() override {
        step("onReady");
        // Writes reach a device only once it is enabled, and the device
        // manager's run() comes later, inside init(): the enabling waits in
        // the user-interface looper until the loop runs.
        zel::ZelLooper::currentLooper()->enqueue(zel::makeZelTask(zel::zelOwnerOf(this), [this] {
            step("device enabled");
            mDvcMgr->enableDevice("plc1", true);
        }));
        showDatabase();
        showLanguages();
        showUsers(mVarMgr);
        showPages();
        showButtonSteps();
        showLabels();
        // What a switch and a slider hand the operation log when the user
        // moves them.
        zel::base::internal::Wiring::opLog()->add("demo_window", "demo_switch", "switch", "demo_level", "开关值0 -> 1");
        zel::base::internal::Wiring::opLog()->add("demo_window", "demo_slider", "index change", "plc1_setpoint",
                                                  "1200 -> 1300");
        showScreen();
        showDisplayWidgets();
        demo::showChart();
        showHttp();
        showMediaWidget(mVarMgr, [this] { quitWhenDone(); });
        showRealTrend(mVarMgr);
        showInputWidgets();
        showFocusNavigation();
        showWidgetHelpers();
        // A request to the system service (the fake one), answered once
        // init() has started the link.
        demo::sendSysRequest(getRuntime(), [this] { quitWhenDone(); });
        // A periodic worker: three actions on its thread, then the user-
        // interface thread stops it and its finish handler reports.
        pulseRx_.app = this;
        pulseRx_.ui = zel::ZelLooper::currentLooper();
        pulse_ = new zel::ZELAsyncWorker(getRuntime(), nullptr, "demo_pulse");
        pulse_->onActionHandler(&pulseRx_, static_cast<zel::LvEventHandler>(&PulseRx::acted));
        pulse_->onFinishHandler(&pulseRx_, static_cast<zel::LvEventHandler>(&PulseRx::finished));
        pulse_->setPeriod(20);
        pulse_->start();
        // Sampling: the definition starts after five seconds; the
        // application stays about eight, so a few rows are taken.
        zel::op::SampleMgr::getInstance(getRuntime());
        demo::loadAlarms(getRuntime());
        std::printf("tour: sampling loaded: %s\n", zel::op::SampleMgr::load(0) ? "yes" : "no");
        sampleWait_ = new zel::ZELTimer(getRuntime(), nullptr, "demo_sampling", false);
        sampleWait_->onEventHandler(31, &sampleRx_, static_cast<zel::LvEventHandler>(&SampleRx::fired));
        sampleRx_.app = this;
        sampleWait_->set(8000, 1, "")->start();
        // A page timer: two firings 100 ms apart; the application quits
        // once they and the background job are done.
        timer_ = new zel::ZELTimer(getRuntime(), nullptr, "demo_timer", false);
        timer_->onEventHandler(31, &timerRx_, static_cast<zel::LvEventHandler>(&TimerRx::fired));
        timerRx_.app = this;
        timer_->set(100, 2, "")->start();
        std::string error;
        zel::util::FileUtil::exportDB2CSV("./data/default.db", "DEMO_ITEMS", "", "./data/demo_items.csv", error,
                                          true, "DEMO_ITEMS exported", "DEMO_ITEMS export failed");
        // What the message boxes showed.
        demo::watchMessages();
        auto* worker = new zel::AsynWorker(this);
        worker
            ->invoke([this] {
                step("job");
                fieldOk_ = showFieldDevice(plc_, counter_, temperature_, setpoint_);
                // The job: wait (bounded) for the background export to be
                // reported on the user-interface thread.
                auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (demo::shownMessages().empty() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            })
            ->onFinished([this] {
                step("hook");
                std::vector<std::string> shown = demo::shownMessages();
                std::printf("tour: the background export showed \"%s\"\n", shown.empty() ? "" : shown[0].c_str());
                std::printf("tour: %s", readFileText("./data/demo_items.csv").c_str());
                exportText_ = shown.empty() ? "" : shown[0];
                // The recipe writes its set-point once the job's own write
                // has come back, then a second job waits for the device.
                zel::data::TRecipe* recipe = showRecipe(mVarMgr);
                if (recipe) demo::showCellEdit(getRuntime(), "Mix");
                auto* readBack = new zel::AsynWorker(this);
                readBack
                    ->invoke([this, recipe] {
                        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                        while (recipe && (g_controller.setpoint() != 1300 || setpoint_->get() != 1300) &&
                               std::chrono::steady_clock::now() < until)
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        std::printf("tour: recipe set-point read back from the controller: %d\n", setpoint_->get());
                    })
                    ->onFinished([this] {
                        hookDone_ = true;
                        quitWhenDone();
                    })
                    ->start();
            })
            ->start();
    }

    static std::string exportText_;
    static std::atomic<bool> fieldOk_;

    void quitWhenDone() {
        if (!hookDone_ || timerRx_.fires < 2 || !sampleRx_.fired_ || !demo::browseDone() || !saverRx_.done ||
            !pulseRx_.finishedOnUi || !inputsDone_ || !demo::sysReplyDone() || !mediaWidgetDone() || stepsDone_)
            return;
        stepsDone_ = true;
        finishInputWidgets();
        delete timer_;
        timer_ = nullptr;
        delete saverPoll_;
        saverPoll_ = nullptr;
        delete sampleWait_;
        sampleWait_ = nullptr;
        delete pulse_;
        pulse_ = nullptr;
        if (!demo::showSettingsPages(getRuntime())) demo::countProblem();
        if (!demo::showTimePage(getRuntime())) demo::countProblem();
        if (!demo::showUserPages(getRuntime())) demo::countProblem();
        if (!demo::showNetworkPages(getRuntime())) demo::countProblem();
        if (!demo::showOtaPage(getRuntime())) demo::countProblem();
        // The 4G and Wi-Fi pages wait for the fake's replies through the
        // loop, and the file manager's copy ends on a thread of the page:
        // the rest follows them. The Wi-Fi page switches the radio on, so
        // it goes before the list page connects.
        demo::showMobileAndCloudPages(getRuntime(), [this] {
          demo::showWifiPages(getRuntime(), [this] {
            if (!demo::showWifiListPage(getRuntime())) demo::countProblem();
            demo::showFilePage(getRuntime(), [this] {
                // With --pages the pages are written now; a window stays up
                // until it is closed.
                if (demo::stepsDone([this] { quit(); })) quit();
            });
          });
        });
    }

private:
    // The page timer's handler.
    struct TimerRx : zel::ZelObject {
        void fired(uint16_t code, zel::LvEvent) {
            std::printf("tour: page timer fired (%d of 2, event %u)\n", ++fires, static_cast<unsigned>(code));
            if (fires == 1) {
                // The home page opened inside init(); a second page on top
                // of it, then closed again.
                zel::IPageManager* pm = app->getRuntime()->getIPageMgr();
                printStack("init");
                pm->open("second", 1, nullptr);
                printStack("open(second, 1)");
                pm->close("second");
                printStack("close(second)");
                app->startScreenSaverStep();
            }
            app->quitWhenDone();
        }
        int fires = 0;
        DemoApp* app = nullptr;
    };

    // The periodic worker's handlers.
    struct PulseRx : zel::ZelObject {
        void acted(uint16_t, zel::LvEvent) {
            if (++actions != 3) return;
            DemoApp* a = app;
            ui->enqueue(zel::makeZelTask(zel::zelOwnerOf(this), [a] { a->pulse_->stop(); }));
        }
        void finished(uint16_t code, zel::LvEvent) {
            finishedOnUi = std::this_thread::get_id() == g_uiThread;
            std::printf("tour: periodic worker acted %d times, finished (event %u) on the %s thread\n", actions.load(),
                        static_cast<unsigned>(code), finishedOnUi ? "user-interface" : "wrong");
            app->quitWhenDone();
        }
        std::atomic<int> actions{0};
        bool finishedOnUi = false;
        DemoApp* app = nullptr;
        zel::ZelLooper* ui = nullptr;
    };

    // The end of the sampling time: the rows taken so far are saved and
    // exported to CSV in the background; a short timer then watches for the
    // export's result box.
    struct SampleRx : zel::ZelObject {
        void fired(uint16_t, zel::LvEvent) {
            if (!exportWatch) {
                for (auto* task : zel::op::SampleMgr::vct_DSTaskTimerHandler) task->saveToDB();
                zel::op::SampleMgr::getInstance(nullptr)->exportCSV("1", 0, 0, "", false);
                exportWatch = new zel::ZELTimer(app->getRuntime(), nullptr, "demo_export", false);
                exportWatch->onEventHandler(31, this, static_cast<zel::LvEventHandler>(&SampleRx::fired));
                exportWatch->set(100, 0, "")->start();
                return;
            }
            const std::vector<std::string> shown = demo::shownMessages();
            bool done = false;
            for (const std::string& text : shown) done = done || text.find("导出") != std::string::npos;
            if (!done || fired_) return;
            fired_ = true;
            const auto result = zel::op::SampleMgr::getInstance(nullptr)->getExportResult();
            for (const auto& entry : result) {
                std::printf("tour: sample export %s: %s\n", entry.first.c_str(), entry.second.c_str());
                if (FILE* f = std::fopen(entry.first.c_str(), "r")) {
                    char line[256];
                    for (int i = 0; i < 3 && std::fgets(line, sizeof line, f); ++i) std::printf("tour:   %s", line);
                    std::fclose(f);
                }
            }
            delete exportWatch;
            exportWatch = nullptr;
            // The sampled rows paged through in browse mode.
            DemoApp* a = app;
            demo::startBrowse(app->getRuntime(), [a] { a->quitWhenDone(); });
            app->quitWhenDone();
        }
        bool fired_ = false;
        zel::ZELTimer* exportWatch = nullptr;
        DemoApp* app = nullptr;
    };
    SampleRx sampleRx_;
    zel::ZELTimer* sampleWait_ = nullptr;

    // A switch and a slider bound to variables, flipped and dragged by a
    // scripted pointer; a guarded switch asks the confirm box first.
    void showInputWidgets() {
        auto* sw = dynamic_cast<zel::data::TInt*>(mVarMgr->add("demo_switch", 0, ""));
        auto* level = dynamic_cast<zel::data::TInt*>(mVarMgr->add("demo_slider", 0, ""));
        auto* guarded = dynamic_cast<zel::data::TInt*>(mVarMgr->add("demo_guarded", 0, ""));
        if (!sw || !level || !guarded) {
            std::printf("tour: input widget variables missing\n");
            inputsDone_ = true;
            return;
        }
        switch_ = new zel::ZELSwitch(getRuntime(), nullptr, "demo_sw");
        switch_->setMainArg(20, 400, 60, 30, false, false);
        switch_->bindData(sw);
        slider_ = new zel::ZELSlider(getRuntime(), nullptr, "demo_slider");
        slider_->setMainArg(120, 405, 200, 20, 10, 0, 100, false);
        slider_->bindData(level);
        guardedSwitch_ = new zel::ZELSwitch(getRuntime(), nullptr, "demo_guarded_sw");
        guardedSwitch_->setMainArg(360, 400, 60, 30, false, false);
        guardedSwitch_->bindData(guarded);
        guardedSwitch_->setConfirm(true, "_L(\"启动泵？\")");
        // Above the pages the application opens, where the finger reaches them.
        for (zel::ZELWidget* w : {static_cast<zel::ZELWidget*>(switch_), static_cast<zel::ZELWidget*>(slider_),
                                  static_cast<zel::ZELWidget*>(guardedSwitch_)})
            w->setParent(lv_layer_top());
        writes_.sw = switch_;
        writes_.slider = slider_;
        for (zel::data::TInt* v : {sw, level, guarded})
            v->changed.connect(&writes_, &WriteWatcher::changed, zel::CONNECT_DIRECT);
        std::vector<ScriptedPointer::Step> script;
        ScriptedPointer::tap(script, 50, 415);
        ScriptedPointer::drag(script, {130, 415}, {270, 415}, 6);
        // The guarded switch's confirm box (centred on the screen): OK, then
        // a second time Cancel.
        ScriptedPointer::tap(script, 390, 415);
        ScriptedPointer::tap(script, 332, 300);
        ScriptedPointer::tap(script, 390, 415);
        ScriptedPointer::tap(script, 472, 300);
        finger_.start(std::move(script), [this] {
            std::printf("tour: guarded switch is %s after its confirm box answered OK, then Cancel; demo_guarded "
                        "reads %s\n",
                        guardedSwitch_->isOn() ? "on" : "off", mVarMgr->get("demo_guarded")->toStr(0).c_str());
            demo::runDialogSteps(this, [this] {
                inputsDone_ = true;
                quitWhenDone();
            });
        });
    }
    void finishInputWidgets() {
        for (const char* name : {"demo_switch", "demo_slider", "demo_guarded"})
            if (zel::IVariable* v = mVarMgr->get(name)) v->changed.disconnect(&writes_, &WriteWatcher::changed);
        delete switch_;
        delete slider_;
        delete guardedSwitch_;
        switch_ = nullptr;
        slider_ = nullptr;
        guardedSwitch_ = nullptr;
    }
    ScriptedPointer finger_;
    WriteWatcher writes_;
    zel::ZELSwitch* switch_ = nullptr;
    zel::ZELSlider* slider_ = nullptr;
    zel::ZELSwitch* guardedSwitch_ = nullptr;
    bool inputsDone_ = false;
    // The screen saver: a one-second timeout, then a click on its mask.
    struct SaverRx : zel::ZelObject {
        void poll(uint16_t, zel::LvEvent) {
            if (done) return;
            auto* pm = dynamic_cast<zel::PageMgrBase*>(app->getRuntime()->getIPageMgr());
            zel::ScreenSaverMask* mask = zel::base::internal::PageMgrAccess::mask(pm);
            if (!mask) {
                if (++polls < 50) return;
                std::printf("tour: the screen saver did not come up\n");
            } else {
                std::printf("tour: screen saver up after 1 s idle: status %u, saver page %s, mask on the top layer\n",
                            static_cast<unsigned>(pm->getScreenSaverStatus()),
                            zel::base::internal::PageMgrAccess::saverPage(pm) ? "shown" : "none");
                lv_event_send(mask->getObj(), LV_EVENT_CLICKED, nullptr);
                std::printf("tour: a click on the mask woke it: status %u, mask %s\n",
                            static_cast<unsigned>(pm->getScreenSaverStatus()),
                            zel::base::internal::PageMgrAccess::mask(pm) ? "still there" : "gone");
            }
            pm->setScreenSaver("", 0, 0);
            done = true;
            app->quitWhenDone();
        }
        int polls = 0;
        bool done = false;
        DemoApp* app = nullptr;
    };
    SaverRx saverRx_;
    zel::ZELTimer* saverPoll_ = nullptr;

public:
    void startScreenSaverStep() {
        zel::IVarManager* vars = getRuntime()->getIVarMgr();
        long long now = 0, hour12 = 0, work = 0;
        vars->getLong(zel::constant::SysVar::Now, now, false);
        vars->getLong(zel::constant::SysVar::Hour12, hour12, false);
        vars->getLong(zel::constant::SysVar::WorkTime, work, false);
        std::printf("tour: $time %lld, $hour12 %lld, $worktime %lld\n", now, hour12, work);
        getRuntime()->getIPageMgr()->setScreenSaver("", 0, 1);
        saverRx_.app = this;
        saverPoll_ = new zel::ZELTimer(getRuntime(), nullptr, "demo_saver", false);
        saverPoll_->onEventHandler(31, &saverRx_, static_cast<zel::LvEventHandler>(&SaverRx::poll));
        saverPoll_->set(100, 60, "")->start();
    }

private:

    // The tour's own readings, one system text in three languages, and where the
    // default font came from.
    void showLanguages() {
        zel::IRuntime* rt = getRuntime();
        // The tour's own questions are written as the system's texts are, in
        // Chinese, with English readings as a project's translation table
        // gives them: a box asks in the language its buttons speak.
        rt->getILanguageMgr()->setTagLocale("保存配方？", "en_US", "Save the recipe?", "");
        rt->getILanguageMgr()->setTagLocale("启动泵？", "en_US", "Switch the pump on?", "");
        for (const char* code : {"zh_CN", "en_US", "es_ES"}) {
            rt->setLanguage(code);
            std::printf("tour: _L(\"关闭\") in %s reads \"%s\"\n", code,
                        rt->getILanguageMgr()->getTag("_L(\"关闭\")").c_str());
        }
        rt->setLanguage("zh_CN");
        auto* fonts = dynamic_cast<zel::FntMgrBase*>(rt->getIFntMgr());
        const std::string file = fonts ? fonts->fileOf(rt->getAppDefaultFnt()) : std::string();
        std::printf("tour: default font from %s\n", file.empty() ? "the built-in fonts" : file.c_str());
    }

    // A button's "add a step up to a limit" and "toggle" operations, as a
    // click would drive them.
    // A number label bound to a variable, and a multi-state label whose
    // condition keys see the value as a bound parameter.
    void showLabels() {
        zel::data::TInt raw("demo_raw");
        raw.set(650);
        zel::ZELLabel temp(getRuntime(), nullptr, "demo_temp");
        temp.setFormatNumerical(1, false, 1, 0.1, -40, 0, false, "", " C");
        temp.bindData(&raw);
        temp.refresh();
        zel::ZELMultiLabel pump(getRuntime(), nullptr, 0, "demo_pump");
        pump.setStateTitle("0", "stopped", "{}");
        pump.setStateTitle("?>10", "fast", "{\"fc\":\"FF0000\"}");
        pump.setStateTitle("?>0", "slow", "{}");
        std::string states;
        for (const char* v : {"0", "5", "15", "15 OR 1"}) {
            zel::data::TVchar value("demo_pump_value", "");
            value.set(std::string(v));
            pump.onDataChanged(nullptr, &value);
            states += std::string(states.empty() ? "" : ", ") + v + " -> " +
                      (pump.hasFlag(LV_OBJ_FLAG_HIDDEN) ? "(hidden)" : pump.getText());
        }
        std::printf("tour: label shows raw 650 as \"%s\"; pump states: %s\n", temp.getText().c_str(),
                    states.c_str());
    }

    void showButtonSteps() {
        zel::data::TInt level("demo_level");
        level.set(10);
        zel::op::VarOpHelper3 stepUp(7, &level);
        stepUp.set(7, &level, 7, "", "", "5", "0", "12");
        std::printf("tour: button step +5 up to 12:");
        for (int click = 0; click < 2; ++click) {
            stepUp.sendEvent(7, nullptr);
            std::printf(" %d", level.get());
        }
        zel::op::VarOpHelper toggle(7, &level, 2);
        toggle.sendEvent(7, nullptr);
        std::printf("; toggled to %d\n", level.get());
    }

    // Receives the view's change signal: a view nobody listens to loads nothing.
    struct PageWatcher : zel::ZelObject {
        void onChange(zel::ZelObject*, zel::IVariable*) { ++changes; }
        int changes = 0;
    };

    // A paged view over DEMO_ITEMS, two rows a page, bound to page variables
    // the way a table widget's pager would be.
    void showPages() {
        auto* view = dynamic_cast<zel::data::TTableView*>(
            mVarMgr->add("demo_view", 6, R"({"tblName":"DEMO_ITEMS","key":"ID","label":"NAME","fields":"ID,NAME"})"));
        auto* index = mVarMgr->add("demo_page_index", 0, "");
        auto* count = mVarMgr->add("demo_page_count", 0, "");
        if (!view || !index || !count) {
            std::printf("tour: paged view missing\n");
            return;
        }
        view->changed.connect(&watcher_, &PageWatcher::onChange);
        view->bindPageIndex(index);
        view->bindPageCnt(count);
        view->setPageSize(2);
        for (view->navFirst();; view->navNext()) {
            std::printf("tour: page %d of %s (page-index variable %s):", view->getPageIndex() + 1,
                        count->toStr(0).c_str(), index->toStr(0).c_str());
            for (int r = 0; r < view->size(); ++r) std::printf(" [%s]", view->getValue(r, 1).c_str());
            std::printf("\n");
            if (view->getPageIndex() + 1 >= view->getPageCnt()) break;
        }
        view->changed.disconnect(&watcher_, &PageWatcher::onChange);
    }

    PageWatcher watcher_;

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
    zel::ZELTimer* timer_ = nullptr;
    TimerRx timerRx_;
    PulseRx pulseRx_;
    zel::ZELAsyncWorker* pulse_ = nullptr;
    bool hookDone_ = false;
    bool stepsDone_ = false;
    zel::IDevice* plc_ = nullptr;
    zel::data::DInt* counter_ = nullptr;
    zel::data::DFloat* temperature_ = nullptr;
    zel::data::DInt* setpoint_ = nullptr;
};

std::string DemoApp::exportText_;
std::atomic<bool> DemoApp::fieldOk_{false};

}  // namespace

int main(int argc, char** argv) {
    if (!demo::parseArgs(argc, argv)) return 2;
    DEBUG::set(3, true, false);
    g_uiThread = std::this_thread::get_id();
    showLogLines();
    showSqliteVersion();
    showPinyin();
    showSocketAndPty();
    showHostileInput();
    showMediaSources();
    const bool waveOk = showWavePlayback();
    const bool playerOk = showMediaPlayer();
    // The controller is up before init(): the driver connects during the
    // device manager's run(), on this thread.
    if (!g_controller.start()) std::printf("tour: the simulated controller did not start\n");

    // As on the device, the host starts the board (graphics layer, display,
    // input) before the application, whose command windows are pages.
    int boardExit = 0;
    if (!demo::startBoard(&boardExit)) return boardExit;
    defineSample();
    demo::defineAlarm();
    demo::startSysService();
    auto* app = new DemoApp();  // deleted by the end of init()
    app->init();
    step("init returned");
    const bool sysOk = demo::endSysService();
    const bool textOk = demo::showTextArea();
    const bool renderOk = demo::showRendering();
    demo::endBoard();
    g_controller.stop();
    showOperationLog();
    const bool sampled = showSampleFile();
    const bool alarmed = demo::showEventLog();

    const std::vector<std::string> expected = {
        "application built@ui", "construct@ui", "onInit@ui", "onReady@ui", "window onInit@ui",
        "window createParts@ui", "window onLoad@ui", "window display@ui", "device enabled@ui", "hook@ui", "onQuit@ui",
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
    // Each check by name, so a failing run says which one failed.
    const std::pair<const char*, bool> checks[] = {
        {"step order", steps == expected}, {"job thread", jobOk},
        {"export", DemoApp::exportText_ == "DEMO_ITEMS exported"}, {"field device", DemoApp::fieldOk_.load()},
        {"wave playback", waveOk}, {"media player", playerOk}, {"sampling", sampled}, {"event log", alarmed},
        {"text area", textOk}, {"rendering", renderOk}, {"system service", sysOk},
        {"problems counted", demo::problems() == 0}};
    std::string failed;
    for (const auto& check : checks)
        if (!check.second) failed += std::string(failed.empty() ? "" : ", ") + check.first;
    if (!failed.empty()) std::printf("tour: failed checks: %s (%d problems counted)\n", failed.c_str(), demo::problems());
    const bool ok = failed.empty();
    std::printf("tour: %s\n", ok ? "all steps in order" : "steps OUT OF ORDER");
    return ok ? 0 : 1;
}
