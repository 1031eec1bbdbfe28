/*
 * Forwards pin, I2C bus and PWM channel calls to the board's C functions while onBoard() holds,
 * and otherwise returns 0 without calling them. The wrappers keep no state, so descriptors and
 * channel numbers come from the caller on each call. Arguments wider than the board's parameter
 * types are range-checked before they are cast. GPIO results and PWM readings pass through
 * unchanged, while PWM setters and I2C transfers are reduced to 0 or -1.
 */
#include <climits>
#include <cstdint>

#include "misc/GPIO.h"
#include "misc/I2C.h"
#include "misc/PWM.h"
#include "misc/internal/HardwareHooks.h"
#include "util/Debug.h"
#include "zel_board_gpio.h"
#include "zel_board_pwm.h"

namespace zel {
namespace misc {

namespace {

using internal::onBoard;

// The board's PWM setters answer 1 when done.
int pwmDone(int boardResult) { return boardResult == 1 ? 0 : -1; }

// Shared by the period and duty setters; `what` serves the log line only. Off the board the answer
// is 0 even for a value that the range check below would refuse.
int pwmSet(int (*set)(uint8_t, int32_t), const char* what, uint8_t ch, unsigned value) {
    if (!onBoard()) return 0;
    // Without this check the cast would turn a large value negative: 3000000000 would reach the
    // board as -1294967296.
    if (value > static_cast<unsigned>(INT32_MAX)) {
        ZLOG(2, "pwm: %s %u of channel %u is more than the channel takes", what, value, ch);
        return -1;
    }
    return pwmDone(set(ch, static_cast<int32_t>(value)));
}

int pwmGet(int (*get)(uint8_t), uint8_t ch) { return onBoard() ? get(ch) : 0; }

// A transfer the board can send: a register, a 7-bit address and at most
// `most` bytes after the register (its message lengths are 16-bit).
bool transferable(const char* what, const std::vector<uint8_t>& data, int address, size_t most) {
    // The size is tested against 2 first because the subtraction is unsigned: 1 - 2 would wrap to
    // a huge count. Exactly two bytes pass, as a transfer with a register and no data.
    if (data.size() < 2 || data.size() - 2 > most || address < 0 || address > 0x7F) {
        ZLOG(2, "i2c: %s of %zu bytes to address %d refused: a register and at most %zu bytes go to 0..127", what,
             data.size(), address, most);
        return false;
    }
    return true;
}

// Joins the bytes high first: 0x12, 0x34 gives 0x1234. Reads two elements unchecked, so call it
// only after transferable() has accepted `data`.
uint16_t registerOf(const std::vector<uint8_t>& data) { return static_cast<uint16_t>(data[0] << 8 | data[1]); }

}  // namespace

int GPIO::setup(uint8_t pin) { return onBoard() ? zel_user_export_gpio(pin) : 0; }
int GPIO::close(uint8_t pin) { return onBoard() ? zel_user_unexport_gpio(pin) : 0; }
int GPIO::setDirection(uint8_t pin, std::string const& direction) {
    return onBoard() ? zel_user_set_gpio_direction(pin, direction.c_str()) : 0;
}
// Any nonzero value drives the pin as 1.
int GPIO::setValue(uint8_t pin, int value) { return onBoard() ? zel_user_set_gpio_value(pin, value != 0) : 0; }
int GPIO::getValue(uint8_t pin) { return onBoard() ? zel_user_get_gpio_value(pin) : 0; }

int I2C::open(uint8_t bus) { return onBoard() ? zel_i2c_open(bus) : 0; }
int I2C::close(int fd) { return onBoard() ? (zel_i2c_close(fd) == 0 ? 0 : -1) : 0; }

int I2C::write(int fd, std::vector<uint8_t> const& data, int address) {
    if (!onBoard()) return 0;
    // The register's two bytes share the message with the data, so 65533 + 2 just reaches the
    // 16-bit limit of 65535.
    if (!transferable("write", data, address, 65533)) return -1;
    const int rc = zel_i2c0_write(fd, static_cast<uint8_t>(address), registerOf(data), data.data() + 2,
                                  static_cast<int>(data.size() - 2));
    return rc == 0 ? 0 : -1;
}

int I2C::read(int fd, std::vector<uint8_t>& data, int address) {
    if (!onBoard()) return 0;
    // Here the register is not part of the message being read, so the data may use all 65535
    // bytes. The limit also keeps the uint16_t cast below lossless.
    if (!transferable("read", data, address, 65535)) return -1;
    // The caller sizes `data` beforehand: its length sets how much is read, and the register stays
    // in the first two bytes.
    const int rc = zel_i2c0_read(fd, static_cast<uint8_t>(address), registerOf(data), data.data() + 2,
                                 static_cast<uint16_t>(data.size() - 2));
    return rc == 0 ? 0 : -1;
}

int PWM::setup(uint8_t ch) { return onBoard() ? pwmDone(zel_pwm_export(ch)) : 0; }
int PWM::close(uint8_t ch) { return onBoard() ? pwmDone(zel_pwm_unexport(ch)) : 0; }
int PWM::setPeriod(uint8_t ch, unsigned period) { return pwmSet(&zel_pwm_period_set, "period", ch, period); }
int PWM::getPeriod(uint8_t ch) { return pwmGet(&zel_pwm_period_get, ch); }
int PWM::setDuty(uint8_t ch, unsigned duty) { return pwmSet(&zel_pwm_duty_set, "duty", ch, duty); }
int PWM::getDuty(uint8_t ch) { return pwmGet(&zel_pwm_duty_get, ch); }
int PWM::setEnable(uint8_t ch, uint8_t on) { return onBoard() ? pwmDone(zel_pwm_enable_set(ch, on)) : 0; }
int PWM::getEnable(uint8_t ch) { return pwmGet(&zel_pwm_enable_get, ch); }
int PWM::setPolarity(uint8_t ch, uint8_t polarity) {
    return onBoard() ? pwmDone(zel_pwm_polarity_set(ch, polarity)) : 0;
}
int PWM::getPolarity(uint8_t ch) { return pwmGet(&zel_pwm_polarity_get, ch); }

}  // namespace misc
}  // namespace zel
