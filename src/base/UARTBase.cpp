#include "base/UARTBase.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/internal/FrameParser.h"
#include "core/RTThreadVarOpHelper.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "util/internal/ByteIo.h"
#include "util/internal/SerialPortName.h"
#include "base/internal/PortSettings.h"
#include "util/internal/PlainNumber.h"

namespace zel {

using util::KVUtil;
using util::StringUtil;
using util::Util;

namespace {

using util::internal::isPlainNumber;

int gapForBaud(int baud) {
    if (baud > 115200) return 50;
    switch (baud) {
        case 115200: return 100;
        case 57600: return 200;
        case 38400: return 400;
        case 19200: return 800;
        default: return 1000;
    }
}

// The bytes of a hexadecimal text when it converts completely.
bool hexBytes(const std::string& text, std::vector<uint8_t>& out) {
    out.clear();
    if (text.empty() || text.size() % 2 != 0) return false;
    std::vector<uint8_t> bytes(text.size() / 2);
    if (StringUtil::StringToChars(text, bytes.data()) != static_cast<int>(bytes.size())) return false;
    out = std::move(bytes);
    return true;
}

bool isRunningStatus(int s) { return s == 1 || s == 10 || s == 11; }

// Whether the line behind a serial handle hung up (its device unplugged, or
// the other side of a pseudo-terminal closed): reads then find nothing, as
// on a quiet line.
bool hungUp(int64_t handle) {
    pollfd p{static_cast<int>(handle), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// A setting read without the number pattern (leading blanks, a sign and
// trailing text pass, as before): its value, 0 for no number, and false when
// the number lies outside [lo, hi], the range of the setting's type.
bool looseNumber(const std::string& text, long long lo, long long hi, int& out) {
    long long v = 0;
    if (!StringUtil::safeStoll(text, v)) v = 0;
    if (v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

// ---- settings ----

namespace base {
namespace internal {

bool readFraming(const std::vector<KV_Str_Str>& kv, bool serial, UARTBase::Settings& c) {
    const std::string m = KVUtil::getVal(kv, "m");
    if (isPlainNumber(m)) {
        const int mode = StringUtil::safeStoi(m);
        if (mode > 3) {
            ZLOG(1, "port settings: frame mode %s is not 0 to 3", m.c_str());
            return false;
        }
        c.format.mode = static_cast<uint8_t>(mode);
    }
    const uint8_t mode = c.format.mode;
    if (mode == 0) {
        const std::string d = KVUtil::getVal(kv, "d");
        if (d.empty()) {
            ZLOG(1, "port settings: frame mode 0 needs the read window \"d\"");
            return false;
        }
        if (!looseNumber(d, -32768, 32767, c.readWindowMs)) {
            ZLOG(1, "port settings: read window \"d\" %s is beyond 16 bits", d.c_str());
            return false;
        }
    }
    if (serial) {
        const std::string g = KVUtil::getVal(kv, "g");
        c.gapMs = isPlainNumber(g) ? StringUtil::safeStoi(g) : gapForBaud(c.baud);
    }

    std::string h = KVUtil::getVal(kv, "h");
    c.format.lengthByte = false;
    if (serial) {
        h = StringUtil::toUpperCase(h);
        const std::size_t at = h.find("{LEN}");
        if (at != std::string::npos) {
            c.format.lengthByte = true;
            h = h.substr(0, at);
        }
    }
    const bool headOk = hexBytes(h, c.format.head);
    if (mode == 1 || mode == 2) {
        if (!headOk) {
            ZLOG(1, "port settings: head \"%s\" is not hexadecimal bytes", h.c_str());
            return false;
        }
    }
    if (c.format.head.size() > 255) {
        ZLOG(1, "port settings: head longer than 255 bytes");
        return false;
    }
    const std::string t = KVUtil::getVal(kv, "t");
    const bool tailOk = hexBytes(t, c.format.tail);
    if (mode == 2 && !tailOk) {
        ZLOG(1, "port settings: tail \"%s\" is not hexadecimal bytes", t.c_str());
        return false;
    }
    if (c.format.tail.size() > 255) {
        ZLOG(1, "port settings: tail longer than 255 bytes");
        return false;
    }
    if (mode == 3) {
        const std::string l = KVUtil::getVal(kv, "l");
        if (l.empty()) {
            ZLOG(1, "port settings: frame mode 3 needs the frame length \"l\"");
            return false;
        }
        if (!looseNumber(l, INT32_MIN, 32767, c.format.fixedLength)) {
            ZLOG(1, "port settings: frame length %s is beyond 16 bits", l.c_str());
            return false;
        }
        if (c.format.fixedLength <= 0) {
            ZLOG(1, "port settings: frame length %s must be above 0", l.c_str());
            return false;
        }
    }
    const std::string f = KVUtil::getVal(kv, "f");
    if (!f.empty()) {
        long long size = 0;
        if (StringUtil::safeStoll(f, size)) {
            // A 256-byte read must fit after three quarters of the buffer,
            // and the size is kept in 16 bits.
            if (size < 1024 || size > 65535) {
                ZLOG(1, "port settings: receive buffer size %s is not 1024 to 65535", f.c_str());
                return false;
            }
            c.bufferSize = static_cast<int>(size);
        } else {
            c.bufferSize = 0;
        }
    }
    if (mode == 3) {
        const int size = c.bufferSize > 0 ? c.bufferSize : UARTBase::kDefaultBufferSize;
        // Longer frames could never be cut: the buffer is discarded first.
        if (c.format.fixedLength > size / 4 * 3) {
            ZLOG(1, "port settings: frame length %d does not fit the receive buffer of %d",
                 c.format.fixedLength, size);
            return false;
        }
    }
    const std::string cf = KVUtil::getVal(kv, "c");
    if (isPlainNumber(cf)) c.flagC = StringUtil::safeStoi(cf) != 0;
    return true;
}

}  // namespace internal
}  // namespace base

UARTBase::UARTBase() {
    // -1 is stored without anyone hearing of it.
    statusVar.setNotifier(false);
    statusVar.set(-1);
    statusVar.setNotifier(true);
}

UARTBase::~UARTBase() { shutDown(); }

void UARTBase::shutDown() {
    // Also when someone stored a status of 0 or less into statusVar while
    // the port was open: it must leave its ticker before it is freed.
    if (status() > 0 || registered_) close();
    // A close() from inside the port's own tick left the ticker at the end
    // of that pass; a remove from here waits for the pass, so nothing of
    // this port runs on the ticker once the port is gone.
    if (tickedBy_) tickedBy_->remove(this);
}

int UARTBase::set(const std::string& json) {
    if (json.empty()) return 0;
    if (status() > 0) {
        // The ticker reads the settings while the port is open.
        ZLOG(1, "serial port settings refused: the port is open, close it first");
        return 0;
    }
    std::vector<KV_Str_Str> kv;
    KVUtil::build(kv, "p,b,s,r,o,m,h,t,d,l,f,c,e,g", "");
    if (!Util::getValsFromJsonc(json, kv)) return 0;

    Settings c = cfg_;
    const std::string p = KVUtil::getVal(kv, "p");
    if (p.empty()) {
        ZLOG(1, "serial port settings: no port name \"p\"");
        return 0;
    }
    c.path = util::internal::serialDevicePath(p);
    if (c.path.empty()) {
        ZLOG(1, "serial port settings: port name \"%s\" is neither COMn nor an absolute path", p.c_str());
        return 0;
    }
    int* const fields[] = {&c.baud, &c.dataBits, &c.parity, &c.stopBits};
    const char* const keys[] = {"b", "s", "r", "o"};
    for (int i = 0; i < 4; ++i) {
        const std::string v = KVUtil::getVal(kv, keys[i]);
        if (!isPlainNumber(v)) {
            ZLOG(1, "serial port settings: \"%s\" is \"%s\", not a number", keys[i], v.c_str());
            return 0;
        }
        *fields[i] = StringUtil::safeStoi(v);
    }
    if (!base::internal::readFraming(kv, true, c)) return 0;
    cfg_ = c;
    statusChange(0);
    return 1;
}

// ---- lifecycle ----

void UARTBase::setTicker(op::_RTThread_VarOpHelper* ticker) {
    if (registered_) {
        ZLOG(2, "setTicker refused: the port is open");
        return;
    }
    ticker_ = ticker;
}

int UARTBase::open() {
    if (status() != 0) return 0;
    const int64_t h = openPort();
    if (h <= 0) return 0;
    handle_.store(h);
    bufSize_ = cfg_.bufferSize > 0 ? cfg_.bufferSize : kDefaultBufferSize;
    {
        std::lock_guard<std::mutex> lk(rxMtx_);
        buf_.assign(static_cast<std::size_t>(bufSize_), 0);
        count_ = 0;
    }
    chunk_.assign(kChunkSize, 0);
    op::_RTThread_VarOpHelper& t = ticker_ ? *ticker_ : op::_RTThread_VarOpHelper::VarOpHelperThreadInstance();
    moveToThread(&t);
    // Running and registered before the first tick, so the tick (and a
    // close() from inside it) finds the port as open() left it.
    statusChange(1);
    registered_ = true;
    tickedBy_ = &t;
    if (t.put(this) != 1) {
        // Opened from a tick of its own ticker: it could never be ticked.
        registered_ = false;
        closePort();
        handle_.store(0);
        statusChange(0);
        return 0;
    }
    return 1;
}

int UARTBase::close() {
    if (status() <= 0 && !registered_) return 0;
    if (registered_) {
        // Once remove() returns no tick of this port runs; from inside its
        // own tick, none runs after that tick.
        tickedBy_->remove(this);
        registered_ = false;
    }
    closePort();
    handle_.store(0);
    {
        std::lock_guard<std::mutex> lk(rxMtx_);
        frames_.clear();
        count_ = 0;
    }
    {
        std::lock_guard<std::mutex> lk(writeMtx_);
        writeQueue_.clear();
    }
    statusChange(0);
    return 1;
}

int UARTBase::pause() {
    std::lock_guard<std::recursive_mutex> lk(statusMtx_);
    // 10 and 11 are the running port right after a transfer.
    if (!isRunningStatus(status())) return 0;
    statusChange(2);
    return 1;
}

int UARTBase::resume() {
    std::lock_guard<std::recursive_mutex> lk(statusMtx_);
    if (status() != 2) return 0;
    statusChange(1);
    return 1;
}

int UARTBase::clean(int which) {
    if (status() == -1) return 0;
    if (which == 0) {
        std::lock_guard<std::mutex> lk(rxMtx_);
        frames_.clear();
        count_ = 0;
    } else {
        std::lock_guard<std::mutex> lk(writeMtx_);
        writeQueue_.clear();
    }
    return 1;
}

int UARTBase::status() { return statusVar.get(); }

bool UARTBase::running() const { return isRunningStatus(statusVar.get()); }

void UARTBase::statusChange(int s) {
    std::lock_guard<std::recursive_mutex> lk(statusMtx_);
    statusVar.set(s);
}

void UARTBase::rearmQuietly() {
    std::lock_guard<std::recursive_mutex> lk(statusMtx_);
    const int s = statusVar.get();
    if (s != 10 && s != 11) return;
    const bool notify = statusVar.getNotifier();
    statusVar.setNotifier(false);
    statusVar.set(1);
    statusVar.setNotifier(notify);
}

void UARTBase::statusAfterSuccess(int s) {
    std::lock_guard<std::recursive_mutex> lk(statusMtx_);
    if (running()) statusChange(s);
}

// ---- queues ----

int UARTBase::wr(const std::vector<uint8_t>& block) {
    if (block.empty()) return 0;
    if (!running()) return -10;
    std::lock_guard<std::mutex> lk(writeMtx_);
    if (static_cast<int>(writeQueue_.size()) >= kQueueLimit) return -1;
    writeQueue_.push_back(block);
    return static_cast<int>(writeQueue_.size());
}

int UARTBase::rd(std::vector<uint8_t>& frame) {
    if (!running()) return -10;
    std::lock_guard<std::mutex> lk(rxMtx_);
    if (frames_.empty()) return 0;
    frame = std::move(frames_.front());
    frames_.pop_front();
    return static_cast<int>(frame.size());
}

bool UARTBase::takeBlock(std::vector<uint8_t>& block) {
    std::lock_guard<std::mutex> lk(writeMtx_);
    if (writeQueue_.empty()) return false;
    block = std::move(writeQueue_.front());
    writeQueue_.pop_front();
    return true;
}

void UARTBase::returnBlock(std::vector<uint8_t>&& block) {
    std::lock_guard<std::mutex> lk(writeMtx_);
    writeQueue_.push_front(std::move(block));
}

int UARTBase::blocksWaiting() {
    std::lock_guard<std::mutex> lk(writeMtx_);
    return static_cast<int>(writeQueue_.size());
}

int UARTBase::framesWaiting() {
    std::lock_guard<std::mutex> lk(rxMtx_);
    return static_cast<int>(frames_.size());
}

UARTBase::Settings UARTBase::settings() const { return cfg_; }

// ---- ticks ----

void UARTBase::sendEvent(uint8_t, void*) {}

void UARTBase::sendTick(uint64_t) {
    // Paused: received bytes wait in the line and queued blocks in the
    // queue until resume().
    if (status() == 2) return;
    if (status() != 3) reconnect();
    writeToDevice();
    readFromDevice();
}

int UARTBase::reconnect() {
    rearmQuietly();
    return 1;
}

int64_t UARTBase::openPort() {
    if (cfg_.path.empty() || cfg_.baud <= 0 || cfg_.dataBits <= 0) return -1;
    return Util::openComPort(cfg_.path.c_str(), cfg_.baud, cfg_.dataBits, cfg_.parity, cfg_.stopBits);
}

void UARTBase::closePort() {
    const int64_t h = handle_.load();
    if (h > 0) Util::uartClose(h);
}

void UARTBase::writeToDevice() {
    const int64_t h = handle_.load();
    if (h <= 0) return;
    {
        std::lock_guard<std::mutex> line(lineWriteMtx_);
        std::vector<uint8_t> block;
        if (!takeBlock(block)) return;
        if (Util::uartWrite(h, block.data(), 0, static_cast<int>(block.size())) < 0) {
            statusChange(3);
            return;
        }
    }
    Util::sleepfor(2);
}

int UARTBase::writeNow(const std::vector<uint8_t>& block) {
    if (block.empty()) return 0;
    if (!running()) return -10;
    // A tick writing a block now, or blocks waiting: this one goes behind.
    std::unique_lock<std::mutex> line(lineWriteMtx_, std::try_to_lock);
    if (!line.owns_lock() || blocksWaiting() > 0) return wr(block);
    const int fd = util::internal::handleToFd(handle_.load());
    if (fd <= 0) return -10;
    ssize_t n;
    do {
        n = ::write(fd, block.data(), block.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        ZLOG(1, "serial port: write failed %s", util::internal::errnoText(errno).c_str());
        statusChange(3);
        return -1;
    }
    const size_t took = n > 0 ? static_cast<size_t>(n) : 0;
    if (took < block.size()) {
        // The line's output queue is full: the rest waits for the ticks.
        std::lock_guard<std::mutex> lk(writeMtx_);
        writeQueue_.emplace_front(block.begin() + static_cast<std::ptrdiff_t>(took), block.end());
    }
    return took > 0 ? static_cast<int>(took) : static_cast<int>(block.size());
}

int UARTBase::readRoom() {
    std::lock_guard<std::mutex> lk(rxMtx_);
    return std::min(kChunkSize, bufSize_ - count_);
}

int UARTBase::receiveCount() {
    std::lock_guard<std::mutex> lk(rxMtx_);
    return count_;
}

int UARTBase::appendReceived(const uint8_t* bytes, int n) {
    std::lock_guard<std::mutex> lk(rxMtx_);
    // clean(0) only ever lowers the count, so the room asked for before the
    // read is still there.
    const int room = bufSize_ - count_;
    if (n > room) n = room;
    std::memcpy(buf_.data() + count_, bytes, static_cast<std::size_t>(n));
    count_ += n;
    return count_;
}

void UARTBase::readFromDevice() {
    const int64_t h = handle_.load();
    if (h <= 0) return;
    // The read window is real waiting on the line: it runs on the steady
    // clock, never on the settable one (a pinned clock would never end it).
    using Steady = std::chrono::steady_clock;
    const Steady::time_point t0 = Steady::now();
    const int threshold = bufSize_ / 4 * 3;
    const bool mode0 = cfg_.format.mode == 0;
    bool got = false;
    for (;;) {
        const int room = readRoom();
        if (room <= 0) break;  // full: parse, or discard what cannot be parsed
        const int n = Util::uartRead(h, chunk_.data(), 0, room);
        // A read error, or a quiet line whose device side hung up: the
        // device is gone. What came before is still delivered; then the port
        // fails as a failed write makes it, and takes no more blocks.
        if (n < 0 || (n == 0 && !got && hungUp(h))) {
            if (got) parseData();
            statusChange(3);
            return;
        }
        const int64_t elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - t0).count();
        if (n > 0) {
            got = true;
            if (appendReceived(chunk_.data(), n) > threshold) break;
            // Bytes keep coming: read on within the tick's 50 ms, also when
            // the first chunk came within its first millisecond, and at once
            // while chunks come full (more is waiting). A line at 921600
            // baud outran one chunk per tick, and one per 2 ms sleep too.
            if (mode0 || elapsed <= 49) {
                if (n < room) Util::sleepfor(2);
                continue;
            }
            break;
        }
        if (mode0) {
            if (elapsed >= 0 && elapsed < cfg_.readWindowMs) {
                Util::sleepfor(2);
                continue;
            }
            if (!got) return;
            break;
        }
        if (!got) return;
        if (elapsed <= 50) {
            Util::sleepfor(2);
            continue;
        }
        break;
    }
    parseData();
}

int UARTBase::parseData() {
    base::internal::ParseResult r;
    {
        std::lock_guard<std::mutex> lk(rxMtx_);
        if (count_ <= 0) return 0;
        r = base::internal::parseFrames(
            cfg_.format, buf_.data(), static_cast<std::size_t>(count_),
            [this](const uint8_t* frame, std::size_t length) {
                procData(frame, static_cast<uint16_t>(length));
            });
        if (r.consumed > 0) {
            const std::size_t rest = static_cast<std::size_t>(count_) - r.consumed;
            std::memmove(buf_.data(), buf_.data() + r.consumed, rest);
            count_ = static_cast<int>(rest);
        } else if (count_ > bufSize_ / 4 * 3) {
            count_ = 0;  // nothing can be cut from it
        }
    }
    // Announced after the frames are queued and outside the receive lock, so
    // a subscriber may call rd() at once.
    if (r.frames > 0) {
        std::lock_guard<std::recursive_mutex> lk(statusMtx_);
        if (running()) statusChange(11);
    }
    return static_cast<int>(r.consumed);
}

void UARTBase::procData(const uint8_t* data, uint16_t length) {
    if (!running() || length == 0) return;
    if (static_cast<int>(frames_.size()) >= kQueueLimit) frames_.pop_front();
    frames_.emplace_back(data, data + length);
}

}  // namespace zel
