/*
 * Answers the "wifi" requests of the fake service according to settings that set() may replace
 * while requests are being handled. install() registers handlers that point to this object, so it
 * must outlive their use. Handlers read the settings through a copy made under mtx_, so the lock
 * is not held while an answer is built or the radio callback runs.
 */
#include "WifiArea.h"

#include <json-c/json.h>

#include "misc/EnvVar.h"
#include "util/Debug.h"

namespace zel {
namespace sysfake {

// One flag serves all areas, so the latest install() or set() decides its value; it is atomic
// because moduleProbe() reads it without mtx_.
std::atomic<bool> WifiArea::modulePresent_{true};

void WifiArea::install(FakeService& fake, RadioFn radio) {
    radio_ = std::move(radio);
    // A new fake starts with a module plugged in, whatever an earlier one
    // was told.
    modulePresent_.store(settings().modulePresent);
    fake.handle("wifi", "open", [this](const Request& r) { return open(r); });
    fake.handle("wifi", "close", [this](const Request& r) { return close(r); });
    fake.handle("wifi", "apopen", [this](const Request& r) { return hotspot(r, "1"); });
    fake.handle("wifi", "apclose", [this](const Request& r) { return hotspot(r, "0"); });
}

void WifiArea::set(const FakeService::WifiSettings& settings) {
    std::lock_guard<std::mutex> lk(mtx_);
    settings_ = settings;
    modulePresent_.store(settings.modulePresent);
}

FakeService::WifiSettings WifiArea::settings() const {
    std::lock_guard<std::mutex> lk(mtx_);
    return settings_;
}

bool WifiArea::moduleProbe() { return modulePresent_.load(); }

Action WifiArea::status(const std::string& status) {
    json_object* root = json_object_new_object();
    json_object_object_add(root, "c", json_object_new_string("call"));
    json_object_object_add(root, "p", json_object_new_string("wifi"));
    json_object_object_add(root, "t", json_object_new_string("status"));
    json_object_object_add(root, "status", json_object_new_string_len(status.data(), static_cast<int>(status.size())));
    // The text is copied before the release of root, which owns json-c's buffer.
    std::string text = json_object_to_json_string_ext(root, JSON_C_TO_STRING_PLAIN);
    json_object_put(root);
    return Action::send(std::move(text));
}

std::vector<Action> WifiArea::open(const Request&) {
    const FakeService::WifiSettings s = settings();
    // Silence is tested before the failure text, so with both set the request gets no answer at
    // all.
    if (s.silent) return {};
    if (!s.openFailure.empty()) return {Action::reply("wifi", "open", "fail", s.openFailure)};
    return switched(true, {Action::reply("wifi", "open", "success"), status("3")});
}

std::vector<Action> WifiArea::close(const Request&) {
    if (settings().silent) return {};
    return switched(false,
                    {Action::reply("wifi", "close", "success"), status("2"), Action::state(R"({"$wifissid":""})")});
}

std::vector<Action> WifiArea::switched(bool on, std::vector<Action> answer) {
    // The callback is optional, and calling an empty std::function would throw. Its actions go
    // after the reply and status already in the answer.
    if (radio_) {
        std::vector<Action> more = radio_(on);
        answer.insert(answer.end(), more.begin(), more.end());
    }
    return answer;
}

// The stored variable is the only effect: a request gets no reply, whether or not the write
// succeeds, and a silent service stores nothing.
std::vector<Action> WifiArea::hotspot(const Request&, const char* value) {
    if (settings().silent) return {};
    // The service keeps the hotspot's state where the pages read it.
    if (!misc::EnvVar::writeVar("wifi_apswitch", value))
        ZLOG(2, "%s", "fake system service: the hotspot state was not stored");
    return {};
}

}  // namespace sysfake
}  // namespace zel
