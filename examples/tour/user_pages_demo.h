#pragma once
// The demo's user management pages: the user list opened from its tile of
// the settings menu, a user added on the edit page by typing on the
// on-screen keys, that user put into a group on the rights page, and the
// list's rows printed. With --pages, pictures of the edit and the rights
// page (the list itself is pictured with the other pages).

namespace zel {
class IRuntime;
}

namespace demo {

// On the user-interface thread, with the home page open and no settings
// code. False when a page did not open or a step did not do what it should.
bool showUserPages(zel::IRuntime* runtime);

}  // namespace demo
