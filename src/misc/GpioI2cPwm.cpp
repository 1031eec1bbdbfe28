#include "misc/GPIO.h"
#include "misc/I2C.h"
#include "misc/PWM.h"

namespace zel {
namespace misc {

int GPIO::setup(uint8_t) { return 0; }
int GPIO::close(uint8_t) { return 0; }
int GPIO::setDirection(uint8_t, std::string const&) { return 0; }
int GPIO::setValue(uint8_t, int) { return 0; }
int GPIO::getValue(uint8_t) { return 0; }

int I2C::open(uint8_t) { return 0; }
int I2C::close(int) { return 0; }
int I2C::write(int, std::vector<uint8_t> const&, int) { return 0; }
int I2C::read(int, std::vector<uint8_t>&, int) { return 0; }

int PWM::setup(uint8_t) { return 0; }
int PWM::close(uint8_t) { return 0; }
int PWM::setPeriod(uint8_t, unsigned) { return 0; }
int PWM::getPeriod(uint8_t) { return 0; }
int PWM::setDuty(uint8_t, unsigned) { return 0; }
int PWM::getDuty(uint8_t) { return 0; }
int PWM::setEnable(uint8_t, uint8_t) { return 0; }
int PWM::getEnable(uint8_t) { return 0; }
int PWM::setPolarity(uint8_t, uint8_t) { return 0; }
int PWM::getPolarity(uint8_t) { return 0; }

}  // namespace misc
}  // namespace zel
