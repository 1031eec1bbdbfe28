#pragma once
// What the receipt and the label printer share: the settings, the byte port
// chosen by "pm", the command queue and its limit, the forwarding of the port
// operations, sendCmd() and the hand-over of a whole job.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "base/IMISCDevice.h"

namespace zel {
namespace misc {
namespace internal {

// Both printers send the bottom row of a raster first. Should a printer show
// the other order, flipping this one value changes both printers.
constexpr bool kRasterBottomRowFirst = true;

class PrinterState {
public:
    static constexpr std::size_t kQueueLimit = 128;
    // The keys of the settings JSON, in the order they are passed on to the
    // byte port.
    static const char* const kSettingsKeys;

    PrinterState() = default;
    // Closes and deletes the byte port.
    ~PrinterState();
    PrinterState(const PrinterState&) = delete;
    PrinterState& operator=(const PrinterState&) = delete;

    // Accepts the settings and creates (and configures, not opens) the byte
    // port; a previous port is closed and deleted. False, with a WARN line,
    // for an empty text, a "pm" other than 0, 1 or 2, or an empty "p".
    bool set(const std::string& settings);

    int open() { return port_ ? port_->open() : 0; }
    int close() { return port_ ? port_->close() : 0; }
    int pause() { return port_ ? port_->pause() : 0; }
    int resume() { return port_ ? port_->resume() : 0; }
    int status() { return port_ ? port_->status() : -1; }
    // The port runs: 1, or 10 (a block was sent) or 11 (frames arrived).
    bool ready();
    // ready(), and the port sends what it is given: a network port without
    // its send flag ("e" not "1") would queue the job and never send it, so
    // that gives false with one WARN line.
    bool canPrint();

    // Queues the command while fewer than 128 wait; the first one dropped
    // logs a WARN line and marks the queue as truncated.
    void addCmd(std::vector<uint8_t> cmd);
    // Writes queued commands one per wr(), oldest first, removing each one
    // written; stops with false at the first failed write, keeping it and
    // the later ones. False when not ready or nothing is queued.
    bool sendCmd();
    // Moves the whole queue out; `truncated` tells whether commands were
    // dropped from it. Clears the truncation mark.
    std::vector<std::vector<uint8_t>> takeQueue(bool& truncated);
    // Writes the job as one block with one wr(), so it stays one spooler job
    // and nothing else is sent in between. False when it is empty or the
    // write fails.
    bool sendJob(const std::vector<uint8_t>& job);

    uint8_t kind() const { return kind_; }
    const std::string& settings() const { return settings_; }
    const std::deque<std::vector<uint8_t>>& queue() const { return queue_; }
    IMISCDevice* transport() const { return port_; }
    // Installs `port` (owned from now on) in place of the current one, which
    // is closed and deleted. Tests use it to inject a port.
    void setTransport(IMISCDevice* port);

private:
    uint8_t kind_ = 0;
    std::deque<std::vector<uint8_t>> queue_;
    std::string settings_;
    IMISCDevice* port_ = nullptr;
    bool truncated_ = false;
};

}  // namespace internal
}  // namespace misc
}  // namespace zel
