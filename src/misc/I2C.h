#pragma once
// I2C buses, offered to the project application. The device build drives
// them through the board library (i2c-dev, under the device-path root); the
// desktop build opens no device and every call returns 0.
//
// A transfer's bytes start with the device register, high byte first, as
// the board sends it: write() sends `data` as it is (the register, then the
// bytes to write); read() sends the register (data[0], data[1]), then reads
// data.size() - 2 bytes into the rest of `data` with a repeated start.
// `address` is the 7-bit bus address.
#include <cstdint>
#include <vector>

namespace zel {
namespace misc {

class I2C {
public:
    // The descriptor of "/dev/i2c-<bus>"; -1 when it cannot be opened.
    static int open(uint8_t bus);
    // 0 closed, -1 not.
    static int close(int fd);
    // 0 done; -1 no register, an address outside 0..127, a transfer too
    // long for one message or one the bus refused.
    static int write(int fd, std::vector<uint8_t> const& data, int address);
    static int read(int fd, std::vector<uint8_t>& data, int address);
};

}  // namespace misc
}  // namespace zel
