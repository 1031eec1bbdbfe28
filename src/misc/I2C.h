#pragma once
// I2C buses, offered to the project application. The board library drives
// them on the panel; this build opens no device: every call returns 0.
#include <cstdint>
#include <vector>

namespace zel {
namespace misc {

class I2C {
public:
    // A descriptor of the bus.
    static int open(uint8_t bus);
    static int close(int fd);
    static int write(int fd, std::vector<uint8_t> const& data, int address);
    static int read(int fd, std::vector<uint8_t>& data, int address);
};

}  // namespace misc
}  // namespace zel
