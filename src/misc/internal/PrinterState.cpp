/*
 * Turns JSON settings into one owned byte port (USB, network or serial) and feeds printer commands
 * to it. A successful set() chooses and installs the port. Commands then gather in a bounded
 * queue, which leaves either one by one through sendCmd() or as a whole through takeQueue(), while
 * sendJob() writes a ready-made block past the queue. Both ways out also reset the flag that
 * records dropped commands.
 */
#include "misc/internal/PrinterState.h"

#include "base/NetComBase.h"
#include "base/UARTBase.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "util/internal/PlainNumber.h"

namespace zel {
namespace misc {
namespace internal {

using util::KVUtil;
using util::StringUtil;
using util::Util;

const char* const PrinterState::kSettingsKeys = "pm,p,b,s,r,o,pw,ph,pg,pl,pf,pe,pd,n1,n2,e";

PrinterState::~PrinterState() { setTransport(nullptr); }

// Takes ownership of `port`: the previous one is closed and deleted here, and null just drops it,
// as the destructor does.
void PrinterState::setTransport(IMISCDevice* port) {
    // Without this, passing the current port again would delete it and then keep the dangling
    // pointer.
    if (port_ == port) return;
    if (port_) {
        port_->close();
        delete port_;
    }
    port_ = port;
}

bool PrinterState::set(const std::string& settings) {
    if (settings.empty()) {
        ZLOG(2, "printer settings are empty");
        return false;
    }
    std::vector<KV_Str_Str> kv;
    KVUtil::build(kv, kSettingsKeys, "");
    Util::getValsFromJsonc(settings, kv);

    const std::string pm = KVUtil::getVal(kv, "pm");
    // The fallback -1 lies outside 0 to 2, so a value that yields it is refused by the same range
    // check.
    const int kind = util::internal::plainNumberOr(pm, -1);
    if (kind < 0 || kind > 2) {
        ZLOG(2, "printer settings: \"pm\" must be 0, 1 or 2, not \"%s\"", pm.c_str());
        return false;
    }
    kind_ = static_cast<uint8_t>(kind);
    if (KVUtil::getVal(kv, "p").empty()) {
        ZLOG(2, "printer settings: \"p\" (the port) is missing");
        return false;
    }
    settings_ = settings;

    IMISCDevice* port = nullptr;
    if (kind_ == 1)
        port = new NetComBase();
    else if (kind_ == 2)
        port = new UARTBase();
    else
        port = new USBPrinterBase();
    setTransport(port);

    // Printers answer with whatever they have, unframed.
    KVUtil::push_back(kv, "m", "0");
    KVUtil::push_back(kv, "d", "100");
    port_->set(StringUtil::vectorToJsonc(kv));
    return true;
}

bool PrinterState::ready() {
    const int s = status();
    return s == 1 || s == 10 || s == 11;
}

bool PrinterState::canPrint() {
    if (!ready()) return false;
    // The cast gives null for a USB or serial port, so the sending switch holds back network
    // printers alone.
    const auto* net = dynamic_cast<const NetComBase*>(port_);
    if (net && !net->settings().sendEnable) {
        ZLOG(2, "network printer %s:%d: sending is off (setting \"e\" is not \"1\"), nothing printed",
             net->settings().path.c_str(), net->settings().baud);
        return false;
    }
    return true;
}

void PrinterState::addCmd(std::vector<uint8_t> cmd) {
    if (queue_.size() >= kQueueLimit) {
        // Logs the first drop only; the flag stays set until the queue is emptied.
        if (!truncated_)
            ZLOG(2, "printer queue full (%zu commands): further commands are dropped", kQueueLimit);
        truncated_ = true;
        return;
    }
    queue_.push_back(std::move(cmd));
}

bool PrinterState::sendCmd() {
    if (!ready() || queue_.empty()) return false;
    const std::size_t n = queue_.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A command is removed only after the port accepts it. If the second of three fails, the
        // first is gone and the next call starts again with the second.
        if (port_->wr(queue_.front()) <= 0) return false;
        queue_.pop_front();
    }
    // The loss was already logged; an emptied queue starts afresh.
    if (queue_.empty()) truncated_ = false;
    return true;
}

std::vector<std::vector<uint8_t>> PrinterState::takeQueue(bool& truncated) {
    std::vector<std::vector<uint8_t>> job(std::make_move_iterator(queue_.begin()),
                                          std::make_move_iterator(queue_.end()));
    queue_.clear();
    // Hands the loss to the caller before clearing it, so the next job starts with a clean flag.
    truncated = truncated_;
    truncated_ = false;
    return job;
}

bool PrinterState::sendJob(const std::vector<uint8_t>& job) {
    if (job.empty() || !port_) return false;
    const int r = port_->wr(job);
    if (r <= 0) {
        ZLOG(2, "printer job of %zu bytes not accepted by the port (%d)", job.size(), r);
        return false;
    }
    return true;
}

}  // namespace internal
}  // namespace misc
}  // namespace zel
