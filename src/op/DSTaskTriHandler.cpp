#include "op/DSTaskTriHandler.h"

namespace zel {
namespace op {

std::mutex DSTaskTriHandler::mtxTrigger;

DSTaskTriHandler::DSTaskTriHandler(IRuntime* runtime) : DSTaskBaseHandler(runtime) {}

DSTaskTriHandler::~DSTaskTriHandler() = default;

void DSTaskTriHandler::start(int delayS) { DSTaskBaseHandler::start(delayS); }

void DSTaskTriHandler::onDataChanged(ZelObject*, IVariable*) {}

}  // namespace op
}  // namespace zel
