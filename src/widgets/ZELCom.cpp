#include "widgets/ZELCom.h"

#include "base/IVariable.h"
#include "base/UARTBase.h"
#include "core/ZelLooper.h"
#include "core/ZelTask.h"
#include "util/DateUtil.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "widgets/ZELWidgetTypes.h"

namespace zel {

ZELCom::ZELCom(IRuntime* /*runtime*/, ZelObject* parent, const std::string& /*id*/, bool flag)
    : ZelObject(parent), d_(new ZELComPrivate(this)) {
    d_->flag = flag ? 1 : 0;
    d_->port = new UARTBase();
    // Direct: the status of each change is taken when it is announced (the
    // port re-arms it quietly at its next tick), then handed over queued.
    d_->port->statusVar.changed.connect(this, &ZELCom::onStatusAnnounced, CONNECT_DIRECT);
}

ZELCom::~ZELCom() {
    *alive_ = false;
    d_->port->close();
    // Drops the deliveries still queued; no announcement runs after this.
    d_->port->statusVar.changed.disconnect(this, &ZELCom::onStatusAnnounced);
    delete d_->port;
    delete d_;
    d_ = nullptr;
}

int ZELCom::set(const std::string& settings) { return d_->port->set(settings); }
int ZELCom::open() { return d_->port->open(); }
int ZELCom::close() { return d_->port->close(); }
int ZELCom::pause() { return d_->port->pause(); }
int ZELCom::resume() { return d_->port->resume(); }
int ZELCom::clean(int /*unused*/) { return d_->port->clean(0); }

bool ZELCom::writeData(const std::vector<uint8_t>& bytes) { return d_->port->wr(bytes) > 0; }

bool ZELCom::writeNow(const std::vector<uint8_t>& bytes) { return d_->port->writeNow(bytes) > 0; }

bool ZELCom::readData(std::vector<uint8_t>& out, int timeoutMs) {
    // A task run by the looper below may delete this part.
    const std::shared_ptr<bool> alive = alive_;
    UARTBase* port = d_->port;
    const uint64_t t0 = util::DateUtil::getMsTimeStamp();
    int r = port->rd(out);
    if (r > 0) return true;
    if (r < 0 && timeoutMs <= 0) return false;
    while (static_cast<int64_t>(util::DateUtil::getMsTimeStamp() - t0) < timeoutMs) {
        ZelLooper::currentLooper()->exec(5);
        if (!*alive) return false;
        util::Util::sleepfor(5);
        r = port->rd(out);
        if (r > 0) return true;
        if (r < 0 && timeoutMs <= 0) return false;
    }
    return false;
}

void ZELCom::onEventHandler(uint16_t code, ZelObject* receiver, LvEventHandler handler) {
    d_->handler.set(code, receiver, handler);
}

void ZELCom::onDataReceiveHandler(ZelObject* /*sender*/, IVariable* status) {
    if (!status) return;
    deliverStatus(util::StringUtil::safeStoi(status->toStr(0)));
}

void ZELCom::onStatusAnnounced(ZelObject* /*sender*/, IVariable* status) {
    if (!status) return;
    const int s = util::StringUtil::safeStoi(status->toStr(0));
    eventLooper()->enqueue(makeZelTask(zelOwnerOf(this), [this, s] { deliverStatus(s); }));
}

void ZELCom::deliverStatus(int status) {
    LvEvent ev;
    ev.code = static_cast<uint16_t>(status);
    // The handler may delete this part: nothing of it is touched afterwards.
    d_->handler.callAt(0, kSystemEvent, ev);
}

}  // namespace zel
