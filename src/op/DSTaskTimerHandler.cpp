#include "op/DSTaskTimerHandler.h"

namespace zel {
namespace op {

DSTaskTimerHandler::DSTaskTimerHandler(IRuntime* runtime) : DSTaskBaseHandler(runtime) {}

DSTaskTimerHandler::~DSTaskTimerHandler() = default;

void DSTaskTimerHandler::start(int delayS) { DSTaskBaseHandler::start(delayS); }

void DSTaskTimerHandler::pause() { DSTaskBaseHandler::pause(); }

void DSTaskTimerHandler::resume() { DSTaskBaseHandler::resume(); }

void DSTaskTimerHandler::sendEvent(uint8_t, void*) {}

void DSTaskTimerHandler::sendTick(uint64_t) {}

int DSTaskTimerHandler::type() { return 100; }

int DSTaskTimerHandler::event() { return 100; }

}  // namespace op
}  // namespace zel
