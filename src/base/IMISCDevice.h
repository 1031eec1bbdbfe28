#pragma once
// A byte port: configured from a settings JSON, opened and closed, paused and
// resumed; blocks are queued for sending and received frames are taken one at
// a time. `set`, `open`, `close`, `pause` and `resume` return 1 or 0; `wr`
// and `rd` return -10 while the port is not running.
#include <cstdint>
#include <string>
#include <vector>

namespace zel {

class IMISCDevice {
public:
    virtual ~IMISCDevice() = default;
    virtual int set(const std::string& json) = 0;
    virtual int open() = 0;
    virtual int close() = 0;
    virtual int pause() = 0;
    virtual int resume() = 0;
    virtual int status() = 0;
    virtual int wr(const std::vector<uint8_t>& block) = 0;
    virtual int rd(std::vector<uint8_t>& frame) = 0;
};

}  // namespace zel
