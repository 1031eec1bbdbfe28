#pragma once
// A stand-in for the device's system service, for tests and the desktop. It
// listens on a local sequenced-packet socket and speaks the link's
// transport (docs/system-service.md): it records the packets the runtime
// sends, answers requests from a script, pushes packets of its own, and can
// stand in for the host's device-only side effects. It never touches the
// host itself.
//
//     zel::sysfake::FakeService fake(dir + "/sys.sock", dir + "/root");
//     fake.script("4G", "up", {Action::reply("4G", "up", "success"),
//                              Action::state(R"({"$fgip":"10.64.0.2"})")});
//     fake.start();
//     runtime->setParameter(...sysservice...);   // the link connects to it
//     ...
//     fake.waitForRequests(1);
//
// Unscripted requests get no answer and are recorded, but for the default
// answers of the "4G" and "cloud" areas (src/PageAnswers.h). Answers for a whole
// area (the defaults of the setting pages) are handlers, added with
// handle(); a script for the same request replaces them.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zel {
namespace sysfake {

class HostStandIns;
class WifiArea;
class WifiRadio;
class FakeWifiNetworks;

class OtaArea;

// A packet the fake received, with its request members when it is one.
struct Request {
    std::string text;  // the packet as received
    bool isObject = false;
    std::string c, p, t;  // string members "c", "p", "t" ("" when absent)
    std::string m;        // "m" as JSON text ("" when absent)
};

// One step of an answer.
class Action {
public:
    enum class Kind { Send, Silence, Close };

    // Sends `packet` as it is, one packet: any bytes (malformed tests too).
    static Action send(std::string packet);
    // Sends {"c":"call","p":p,"t":t,"result":result} (with "msg" when not
    // empty), built with a JSON library.
    static Action reply(const std::string& p, const std::string& t, const std::string& result,
                        const std::string& msg = std::string());
    // Sends {"c":"state","v":VALUES}; `values` is the object text of "v",
    // e.g. R"({"$otastatus":37})". Text that is no JSON object sends
    // nothing (an ERR line).
    static Action state(const std::string& values);
    // Does nothing: a script of it answers nothing, whatever a handler would.
    static Action silence();
    // Closes the connection.
    static Action close();

    Kind kind() const { return kind_; }
    const std::string& packet() const { return packet_; }

private:
    Action(Kind kind, std::string packet) : kind_(kind), packet_(std::move(packet)) {}
    Kind kind_;
    std::string packet_;
};

class FakeService {
public:
    // Answers to a request computed when it arrives (area defaults).
    using Handler = std::function<std::vector<Action>(const Request&)>;

    // `socketPath`: absolute, shorter than 108 bytes. `root`: the device
    // root of the fake's own files (settings the areas read); not created.
    explicit FakeService(std::string socketPath, std::string root = std::string());
    // stop().
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    // Listens on the socket path (a socket file left there is replaced; any
    // other file is left alone and start fails) and runs the service's
    // thread. A client is served only when it runs as root or as this
    // process's user (SO_PEERCRED), as the contract asks of a service;
    // another is closed at once with a WARN, its packets unread. True when listening; false, with an ERR line, when not. A
    // second start while running is true and changes nothing.
    bool start();
    // Closes the connection and the socket, removes the socket file, joins
    // the thread and undoes the host stand-ins. Scripts and the recording
    // stay; start() listens again on the same path.
    void stop();
    bool running() const;

    const std::string& socketPath() const { return path_; }
    const std::string& root() const { return root_; }

    // ---- answers ---------------------------------------------------------
    // Each request ("p", "t") answered with `actions`, in order, every time
    // it arrives (an empty list: no answer). Replaces an earlier script.
    void script(const std::string& p, const std::string& t, std::vector<Action> actions);
    void unscript(const std::string& p, const std::string& t);
    // A handler for ("p", "t"), or for every request of the area when `t`
    // is empty; used when no script matches. Runs on the service's thread.
    void handle(const std::string& p, const std::string& t, Handler handler);
    // Actions run each time a client connects (a service publishing its
    // state at once).
    void onConnect(std::vector<Action> actions);
    // Adds the lines of a script file: "p t packet-json", blank lines and
    // lines starting with "#" skipped; the packet is one JSON object and is
    // sent as it is; "* connect packet-json" runs on connection. Lines of
    // the same p and t answer in file order. False, adding nothing, at the
    // first bad line, with `error` naming it.
    bool loadScript(const std::string& file, std::string& error);

    // ---- the Wi-Fi area ---------------------------------------------------
    // Default answers (a script for the same request replaces them):
    //   "open"    reply "success", the status report "3", then the scan
    //             report (below); the radio is on;
    //   "close"   reply "success", the status report "2", "$wifissid" "";
    //             the radio is off;
    //   "apopen", "apclose"   "wifi_apswitch" "1" or "0" in this process's
    //             environment store, no reply.
    // A status report is {"c":"call","p":"wifi","t":"status","status":S}.
    struct WifiSettings {
        std::string openFailure;    // not empty: "open" replies "fail" with this "msg"
        bool silent = false;        // Wi-Fi requests get no answer and change nothing
        bool modulePresent = true;  // the host stand-ins' USB module probe
    };
    void setWifi(const WifiSettings& settings);
    WifiSettings wifi() const;

    // ---- the connection --------------------------------------------------
    // Sends `packet` to the connected client; false when none is connected
    // or the send failed. Any thread.
    bool push(const std::string& packet);
    // True once a client is connected (within `bound`).
    bool waitForClient(std::chrono::milliseconds bound = std::chrono::seconds(10)) const;
    // Clients accepted since construction.
    size_t connections() const;

    // ---- the recording ---------------------------------------------------
    // Every packet received since the last clearRequests(), in order; with
    // a limit, the newest `limit` of them.
    std::vector<std::string> requests() const;
    // Packets received since the last clearRequests(), kept or not.
    size_t received() const;
    // True once at least `n` packets were received (within `bound`).
    bool waitForRequests(size_t n, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;
    void clearRequests();
    // Keeps only the newest `limit` packets (0: all, the default). A
    // service that runs for long (the program) keeps a bounded record.
    void limitRecord(size_t limit);

    // ---- host stand-ins --------------------------------------------------
    // Installs, in this process, stand-ins for what only the device does:
    // a recording platform hook (reboot, date and time, time zone,
    // backlight, ...) answering 0, the device information source, the USB
    // Wi-Fi module probe (see WifiSettings), a time
    // source that reports success without touching the network or the
    // clock, and simulated network interfaces ("eth0" 192.168.1.50/255.255.255.0
    // via 192.168.1.1; "eth1" 10.0.0.50/255.0.0.0, no gateway; "wlan0" up
    // with no address) whose setters change only the table.
    // Undone by stop(); installed again only when asked again.
    void installHostStandIns();
    // The requests the stand-ins' platform hook received, each "request
    // argument", in order.
    std::vector<std::string> platformRequests() const;
    // The calls the simulated interfaces received, each "function name" or
    // "function name value", in order.
    std::vector<std::string> ethCalls() const;

    // ---- Wi-Fi networks -------------------------------------------------
    // Default answers to "wifi" "connect" and "forget" (a script for the
    // same request replaces them). Connect to a network of the scan list with a password of 8 to
    // 63 bytes: status "5", "$wifissid" := the name, status "6", "wlan0"
    // leased (with the host stand-ins installed) and a block appended to
    // the saved-networks file; anything else: {"t":"connect",
    // "result":"fail","msg":"authentication failed"}. Forget: the name's
    // blocks leave the file, then {"t":"forget","result":"success"} (when
    // it was connected, status "4" and "$wifissid" "" first); no such
    // block: "fail". The file is root + wifiSavedFile(), written 0600 and
    // replaced atomically; with no root nothing is saved.
    // The networks the scan reports, as bytes (the report writes the bytes
    // outside printable ASCII, and the backslash, as "\xHH"). Three by
    // default, one with a non-ASCII name.
    void setWifiScan(std::vector<std::string> names);
    std::vector<std::string> wifiScan() const;
    // The scan report: {"c":"call","p":"wifi","t":"scan","result":"success","list":[{"ssid":...},...]}.
    std::string wifiScanReport() const;
    // Pushes the scan report; false when no client is connected.
    bool pushWifiScan();
    // The radio: off at the start, on from an "open" the default answer
    // grants to a "close" it grants (a script for either leaves it as it
    // is). While it is on, the fake pushes the scan report every 10 s of its
    // Wi-Fi clock, counted from the "open". That clock stands still unless
    // advanceWifiClock() moves it or paceWifiScans(true) lets the steady
    // clock move it on a thread of the fake (the program does; the thread
    // ends with paceWifiScans(false) or the fake).
    bool wifiRadioOn() const;
    // Moves the Wi-Fi clock on by `elapsed`; the scan reports that fell due
    // while the radio was on are pushed. How many were sent.
    size_t advanceWifiClock(std::chrono::milliseconds elapsed);
    void paceWifiScans(bool paced);
    // The saved-networks file (empty with no root) and the network
    // connected to ("" none).
    std::string wifiSavedFile() const;
    std::string wifiConnected() const;

    // ---- the OTA area --------------------------------------------------------
    // Answers "OTA" requests as docs/system-service.md asks of a service,
    // with the files under root(): the settings in "/customer/ota.conf"
    // (section "ota"), the device key "/customer/ota/ota_pub.key", the
    // installed version "/customer/ota/installed_version" (standing for the
    // running image's), and the folder the "server" setting names, holding
    // what publishOtaPackage writes. "download" reports 0, then 20, 40, 60,
    // 80 and the outcome: 300 when the version the folder offers is not
    // newer than the installed one; 100 once the private copy checks as
    // OtaManifest.h tells; -1 with the refusal's own reason in "$otamag"
    // ("installed version cannot be read", "package missing", "package
    // signature invalid" for an unsigned package, another key or a manifest
    // changed after signing, "package manifest invalid", "package
    // truncated", "package does not match its signed hash", "package
    // version not newer than the installed one"); -2 no usable folder or
    // key. Every other report empties "$otamag". "upgrade" checks the copy
    // again, stores its signed version, records a reboot with the host
    // stand-ins' requests (installed or not; nothing restarts) and reports
    // 0; "cancel" drops a copy not yet installed and reports 0;
    // "config" reports -2 for settings that enable OTA without a usable
    // server folder. `paced`: the reports after the first follow every
    // 200 ms by themselves; otherwise each waits for stepOta(). A second
    // call changes nothing. Never opens a network connection.
    void serveOta(bool paced);
    // Sends the next report of a download; false when none is pending.
    bool stepOta();

private:
    void installWifiNetworks();
    void run();
    void accepted(int fd);
    void closeClient();
    void received(std::string packet);
    void perform(const std::vector<Action>& actions);
    bool sendPacket(const std::string& packet);
    std::vector<Action> answerFor(const Request& request);

    const std::string path_;
    const std::string root_;

    mutable std::mutex ctlMtx_;  // start and stop
    std::thread thread_;
    int listenFd_ = -1;
    int wakeFd_ = -1;  // ends the thread

    mutable std::mutex sendMtx_;  // the client descriptor and sends on it
    int clientFd_ = -1;

    mutable std::mutex mtx_;  // scripts, handlers, recording, counters
    mutable std::condition_variable cv_;
    std::map<std::pair<std::string, std::string>, std::vector<Action>> scripts_;
    std::map<std::pair<std::string, std::string>, Handler> handlers_;
    std::vector<Action> onConnect_;
    std::deque<std::string> requests_;
    size_t received_ = 0;
    size_t recordLimit_ = 0;
    size_t connections_ = 0;
    bool connected_ = false;

    std::unique_ptr<HostStandIns> standIns_;
    std::unique_ptr<WifiArea> wifi_;
    std::unique_ptr<FakeWifiNetworks> wifiNetworks_;
    // After the networks and the connection: its pacing thread pushes
    // their reports on it.
    std::unique_ptr<WifiRadio> wifiRadio_;

    // Last: its pacing thread ends before the rest goes.
    std::unique_ptr<OtaArea> ota_;
};

// Publishes `package` in `folder` as a vendor's signing tool does:
// "package.bin", "manifest" (the lines "version=" `version`, "sha256=" the
// package's SHA-256 in lower-case hexadecimal and "size=" its bytes),
// "manifest.sig" (the manifest's detached Ed25519 signature with
// `secretKey`, 64 bytes, as 128 hexadecimal digits) and "version", the
// version the server offers
// (`served`, or `version` when empty). False when a file was not written.
bool publishOtaPackage(const std::string& folder, const std::string& package, const std::string& version,
                       const unsigned char* secretKey, const std::string& served = std::string());

// Parses one script line; false with `error` for a bad one. Blank and
// comment lines give true with `p` empty.
bool parseScriptLine(const std::string& line, std::string& p, std::string& t, std::string& packet,
                     std::string& error);

}  // namespace sysfake
}  // namespace zel
