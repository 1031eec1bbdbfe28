/*
 * Runs a complete update against the fake service on the user-interface thread. A freshly signed
 * package is published first, then the page saves its settings and starts the download, and the
 * fake is moved on one step at a time while runUntil waits for the status variable to follow. Once
 * the confirmation is answered, the installed version is read from disk as the final proof. The
 * device root is switched for the duration of the page and put back afterwards.
 */
#include "ota_demo.h"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/ConfirmDialog.h"
#include "base/Constants.h"
#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "keys_demo.h"
#include "misc/EnvVar.h"
#include "pages/PageOTA.h"
#include "sysservice_demo.h"
#include "util/IniFileUtil.h"
#include "util/internal/DevicePath.h"
#include "widgets/InternalUtil.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELSwitch.h"
#include "widgets/ZELTextArea.h"
#include "zel_sysservice_fake.h"

namespace demo {

namespace {

// Set only after the package has been published, so it stays empty when showOtaPage stops before
// that.
std::string g_root;

// sodium_bin2hex also writes a terminating NUL, so the buffer needs 2n + 1 characters and the last
// one is dropped. A 32-byte key takes 65 characters and returns 64 digits.
std::string hex(const unsigned char* bytes, size_t n) {
    std::string out(2 * n + 1, '\0');
    sodium_bin2hex(&out[0], out.size(), bytes, n);
    out.pop_back();
    return out;
}

// The flush pushes buffered data out before the stream state is read, so a failed open or write
// gives false.
bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

// Trailing line ends are cut so that "2.1.0\n" on disk compares equal to "2.1.0". A file that
// cannot be opened gives an empty string.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// A key pair made now; the package and its manifest signed with it and
// published in the fake's server folder, the public key installed as the
// device key.
bool publishSignedPackage(const std::string& root) {
    // sodium_init returns 1 when the library is already initialised, so only a negative value is a
    // failure.
    if (sodium_init() < 0) return false;
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    // Parents come before children, because mkdir makes one level at a time. Folders that already
    // exist make it fail, which is ignored.
    for (const char* d : {"", "/customer", "/customer/ota", "/customer/ota-server"}) ::mkdir((root + d).c_str(), 0755);
    ::unlink((root + "/customer/ota.conf").c_str());  // left by an earlier run
    const bool published =
        zel::sysfake::publishOtaPackage(root + "/customer/ota-server", "zel demo firmware 2.1.0\n", "2.1.0", sk);
    // The secret key is wiped as soon as signing is over, whether or not it worked; that is why
    // the result is kept in a variable first. Version 2.0.0 is then written over anything an
    // earlier run installed, so a later 2.1.0 must come from this update.
    sodium_memzero(sk, sizeof sk);
    return published && writeText(root + "/customer/ota/ota_pub.key", hex(pk, sizeof pk) + "\n") &&
           writeText(root + "/customer/ota/installed_version", "2.0.0\n");
}

int otaStatus(zel::IRuntime* runtime) {
    int v = 0;
    runtime->getIVarMgr()->getInt(zel::constant::SysVar::OTAStatus, v, false);
    return v;
}

// Depth-first search that tests the root itself before its children and stops at the first match;
// null when no button has the code.
zel::ZELButton* buttonWithCode(zel::ZelObject* root, uint8_t code) {
    auto* b = dynamic_cast<zel::ZELButton*>(root);
    if (b && b->getButtonerCode() == code) return b;
    for (zel::ZelObject* child : root->children())
        if (zel::ZELButton* hit = buttonWithCode(child, code)) return hit;
    return nullptr;
}

// Looks only at direct children of the active screen. Each LVGL object is mapped back to its
// widget, and the cast passes over those that are not a ConfirmDialog.
zel::ConfirmDialog* confirmBox() {
    lv_obj_t* screen = lv_scr_act();
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(screen); ++i) {
        void* child = lv_obj_get_child(screen, static_cast<int32_t>(i));
        if (auto* box = dynamic_cast<zel::ConfirmDialog*>(zel::util::InternalUtil::findWidget(child))) return box;
    }
    return nullptr;
}

}  // namespace

const std::string& otaDeviceRoot() { return g_root; }

bool showOtaPage(zel::IRuntime* runtime) {
    zel::sysfake::FakeService* fake = fakeService();
    if (!fake || fake->root().empty()) {
        std::printf("tour: OTA page skipped: no fake system service\n");
        return false;
    }
    const std::string root = fake->root();
    if (!publishSignedPackage(root)) {
        std::printf("tour: OTA package NOT published under %s\n", root.c_str());
        return false;
    }
    g_root = root;
    fake->serveOta(false);
    zel::misc::EnvVar::writeVar("e_uota", "1");
    const std::string oldRoot = zel::util::internal::setDeviceRoot(root);

    zel::IPageManager* pm = runtime->getIPageMgr();
    auto* page = dynamic_cast<PageOTA*>(pm->open("$PageOTA", 0, nullptr));
    bool ok = page != nullptr;
    if (page) {
        // A finger moves a switch, then the change is raised.
        page->wMSwitch1->on();
        send(page->wMSwitch1, LV_EVENT_VALUE_CHANGED);
        page->wMText1->setTextValue("/customer/ota-server");
        page->wMText2->setTextValue("panel");
        lv_textarea_set_text(page->wMText3->getObj(), "demo-password");
        page->wMSwitch3->on();
        send(page->wMSwitch3, LV_EVENT_VALUE_CHANGED);
        send(page->wMButton3, LV_EVENT_CLICKED);
        // Server and schedule are read back from the file to show what was really saved; the
        // on/off state still comes from the widget.
        std::string server, schedule;
        zel::util::iniFileUtil::readIniValue("ota:server", server, PageOTA::kSettingsFile);
        zel::util::iniFileUtil::readIniValue("ota:schedule", schedule, PageOTA::kSettingsFile);
        std::printf("tour: OTA settings saved in %s: OTA %s, server %s, daily at %s\n", PageOTA::kSettingsFile,
                    page->wMSwitch1->isOn() ? "on" : "off", server.c_str(), schedule.c_str());

        const size_t before = fake->requests().size();
        send(page->wMButton2, LV_EVENT_CLICKED);
        // The save's "config" may still be on its way: wait for the download
        // itself, or the first step finds nothing to report.
        ok = runUntil([&] {
                 // Only requests logged after the update button was pressed count, so a download
                 // recorded earlier cannot satisfy the wait.
                 const std::vector<std::string> seen = fake->requests();
                 for (size_t i = before; i < seen.size(); ++i)
                     if (seen[i].find("download") != std::string::npos) return true;
                 return false;
             }) && ok;
        // Each status has to be seen before the next step is taken, so none is skipped. With `&&
        // ok` last, the remaining steps still run after a failure, while the result stays false.
        for (int expected : {20, 40, 60, 80, 100}) {
            ok = fake->stepOta() && runUntil([&] { return otaStatus(runtime) == expected; }) && ok;
            std::printf("tour: OTA status %d\n", otaStatus(runtime));
        }
        zel::ConfirmDialog* box = nullptr;
        ok = runUntil([&] { return (box = confirmBox()) != nullptr; }) && ok;
        zel::ZELButton* yes = box ? buttonWithCode(box, 240) : nullptr;
        if (yes) {
            std::printf("tour: the page asks \"Is installation required?？\": OK\n");
            send(yes, LV_EVENT_CLICKED);
        }
        // The status falling back to 0 is taken as the end of the installation. Without an OK
        // button the wait is skipped and the result is false.
        ok = yes && runUntil([&] { return otaStatus(runtime) == 0; }) && ok;
        pm->close("$PageOTA");
    }
    // Restored only after the page is closed, and also when it never opened. The version file
    // below is found through `root`, so it does not depend on this setting.
    zel::util::internal::setDeviceRoot(oldRoot);
    const std::string installed = readText(root + "/customer/ota/installed_version");
    std::printf("tour: the fake service installed version %s (signature checked twice)\n", installed.c_str());
    ok = ok && installed == "2.1.0";
    std::printf("tour: OTA page %s\n", ok ? "done" : "FAILED");
    return ok;
}

}  // namespace demo
