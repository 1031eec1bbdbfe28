#pragma once
// The settings code checked and changed as the login checks a password:
// the slow hash work on the hash worker, so that the user-interface loop
// keeps its pace; what is read and written stays on the calling thread,
// where `done` runs later through its looper. Nothing runs once the ticket
// is cancelled. User-interface thread only.
#include <functional>
#include <memory>
#include <string>

#include "op/AuthMgr.h"
#include "util/internal/CfgPassword.h"

namespace zel {
namespace pages {
namespace internal {

using CodeTicket = std::shared_ptr<op::AuthMgr::Ticket>;

// Util::checkPassword.
CodeTicket checkCfgCode(std::string code, std::function<void(bool)> done);
// Util::changeCfgPassword, with the reason of a refusal.
CodeTicket changeCfgCode(std::string oldCode, std::string newCode,
                         std::function<void(util::internal::CfgChange)> done);

}  // namespace internal
}  // namespace pages
}  // namespace zel
