#pragma once
// Test seams of the HTTP client.
#include <string>
#include <vector>

namespace zel {
namespace widgets {
namespace internal {

// The files tried when the client loads its transfer library. Refused
// (false) once the library is loaded.
bool setCurlLibraryFiles(std::vector<std::string> files);

// How many clients' transfer states (handle and the state a background
// transfer shares with its job) are alive: a client's own, and one kept by a
// transfer that outlives its client until the job and its worker are gone.
int liveHttpTransferStates();

// The default time limits of later transfers: connecting, a whole get, post
// or doPerform, and the seconds below one byte a second after which an
// upload or download is given up.
void setHttpTimeouts(long connectMs, long requestMs, long lowSpeedTimeS);

}  // namespace internal
}  // namespace widgets
}  // namespace zel
