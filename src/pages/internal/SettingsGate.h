#pragma once
// The gate in front of the built-in setting pages. These pages delete users,
// reset passwords, delete files, reboot and reconfigure the network, so
// while a settings password is kept, a page opened by name is built only
// once that password has been entered in a prompt. The gate then stays open
// while any page it let through is alive and closes again when the last of
// them goes. Without a kept password every page is built at once.
//
// User-interface thread only.
#include <string>

#include "util/Util.h"

class PageSet;

namespace zel {
class IPage;
class IRuntime;

namespace pages {
namespace internal {

class SettingsGate {
public:
    // Makes the page object of a name (not yet shown).
    using Make = PageSet* (*)(IRuntime* runtime, const std::string& name);

    // The page of `name`, marked as stacked and shown; null while the gate
    // is closed: then the password prompt is shown (once, however often
    // this is asked meanwhile), and the right password opens `name` again
    // through the page manager.
    static IPage* open(IRuntime* runtime, const std::string& name, Make make);

    // Pages let through that are still alive.
    static int livePages();
    // True while a password prompt of the gate is shown or the password
    // typed there is checked (on the hash worker: the user-interface loop
    // keeps running meanwhile).
    static bool prompting();

    // The prompt's title and message of a refused password.
    static const char* const kPromptTitle;
    static const char* const kWrongPassword;
    // The longest password a new one may be; the prompt takes as many
    // characters as the kept one has when that is longer
    // (util/internal/CfgPassword.h).
    static constexpr int kMaxPasswordLength = util::Util::kCfgPasswordMaxChars;
};

}  // namespace internal
}  // namespace pages
}  // namespace zel
