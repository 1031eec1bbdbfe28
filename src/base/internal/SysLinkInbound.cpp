/*
 * Turns one received packet into calls on a sink, working from the outside in. The handler first
 * refuses packets by size, then by JSON form, then chooses by the "c" member between handing the
 * reply text on and walking the entries of a state report. Each entry has to pass a name check and
 * a type check before it reaches the sink. No state is kept between packets.
 */
#include "base/internal/SysLinkInbound.h"

#include <json-c/json.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/Constants.h"
#include "util/Debug.h"
#include "util/internal/LogText.h"
#include "util/internal/WholeJson.h"

namespace zel {
namespace base {
namespace internal {

namespace {

// A variable name longer than this is shortened in the log line.
constexpr size_t kInboundNameMax = 64;

// Cuts before escaping, so the limit counts bytes of the name itself and the shown form can be
// longer.
std::string loggedStateName(const std::string& name) {
    std::string shown = name.size() > kInboundNameMax ? name.substr(0, kInboundNameMax) + "..." : name;
    return util::internal::escapeControls(shown);
}

// A 32-bit integer given as a JSON integer or as a string of an optional
// "-" and digits.
bool readStateInt(json_object* v, int& out) {
    long long n = 0;
    if (json_object_is_type(v, json_type_int)) {
        errno = 0;
        n = json_object_get_int64(v);
        if (errno != 0) return false;
    } else if (json_object_is_type(v, json_type_string)) {
        const char* s = json_object_get_string(v);
        const size_t len = static_cast<size_t>(json_object_get_string_len(v));
        // An empty text and a lone "-" both leave no digits and are refused by the next line.
        size_t i = s[0] == '-' ? 1 : 0;
        if (i == len) return false;
        for (size_t k = i; k < len; ++k)
            if (s[k] < '0' || s[k] > '9') return false;
        // Ten digits are enough for 2147483648, and so few cannot overflow strtoll. Leading zeros
        // count, so "00000000001" is refused although its value is 1.
        if (len - i > 10) return false;
        errno = 0;
        n = std::strtoll(s, nullptr, 10);
        if (errno != 0) return false;
    } else {
        return false;
    }
    // The limits themselves are accepted: -2147483648 passes, 2147483648 does not.
    if (n < INT_MIN || n > INT_MAX) return false;
    out = static_cast<int>(n);
    return true;
}

// Entries are applied one by one in the order of the object. A refused entry is skipped, while
// those before and after it still take effect.
void applyStateReport(json_object* values, SysLinkSink& sink) {
    if (!values || !json_object_is_type(values, json_type_object)) {
        ZLOG(2, "%s", "system service: state report without a \"v\" object dropped");
        return;
    }
    json_object_object_foreach(values, key, v) {
        const std::string name(key);
        if (!SysLinkInbound::isStateVariable(name)) {
            ZLOG(2, "system service: state report names \"%s\", which it may not set; ignored",
                 loggedStateName(name).c_str());
            continue;
        }
        const bool isInt = name == constant::SysVar::CLOUDSTATUS || name == constant::SysVar::OTAStatus;
        if (isInt) {
            int n = 0;
            if (!readStateInt(v, n)) {
                ZLOG(2, "system service: state report value of %s is not a 32-bit integer; ignored", name.c_str());
                continue;
            }
            sink.setInt(name, n);
        } else {
            if (!v || !json_object_is_type(v, json_type_string)) {
                ZLOG(2, "system service: state report value of %s is not a text; ignored", name.c_str());
                continue;
            }
            // Built with the length, so a zero byte inside the text does not cut it short.
            sink.setText(name, std::string(json_object_get_string(v),
                                           static_cast<size_t>(json_object_get_string_len(v))));
        }
    }
}

}  // namespace

bool SysLinkInbound::isStateVariable(const std::string& name) {
    using constant::SysVar;
    return name == SysVar::FG_IP || name == SysVar::FGSsid || name == SysVar::WifiSsid ||
           name == SysVar::OTAMsg || name == SysVar::CLOUDSTATUS || name == SysVar::OTAStatus;
}

void SysLinkInbound::handle(std::string_view bytes, bool truncated, SysLinkSink& sink) {
    if (truncated || bytes.size() > kMaxPacket) {
        ZLOG(2, "system service: packet longer than %zu bytes dropped", kMaxPacket);
        return;
    }
    if (bytes.empty()) {
        ZLOG(2, "%s", "system service: empty packet dropped");
        return;
    }
    // This function owns the parsed tree from here on, and each later way out has to release it
    // with json_object_put.
    json_object* root = util::internal::parseWholeJson(bytes);
    if (!root) {
        ZLOG(2, "system service: packet of %zu bytes that is not one JSON value dropped", bytes.size());
        return;
    }
    if (!json_object_is_type(root, json_type_object)) {
        ZLOG(2, "%s", "system service: packet that is not a JSON object dropped");
        json_object_put(root);
        return;
    }
    json_object* c = nullptr;
    // A missing "c", or one that is not a string, gives an empty kind, which ends in the last
    // branch below.
    const std::string kind = json_object_object_get_ex(root, "c", &c) && json_object_is_type(c, json_type_string)
                                 ? std::string(json_object_get_string(c))
                                 : std::string();
    if (kind == "call") {
        sink.reply(std::string(bytes));
    } else if (kind == "state") {
        json_object* values = nullptr;
        // Without a "v" member the pointer stays null, which applyStateReport reports and drops.
        json_object_object_get_ex(root, "v", &values);
        applyStateReport(values, sink);
    } else {
        ZLOG(2, "%s", "system service: packet of an unknown kind (\"c\" neither \"call\" nor \"state\") dropped");
    }
    json_object_put(root);
}

}  // namespace internal
}  // namespace base
}  // namespace zel
