#pragma once

namespace Corvalune::Host {

// Standard output carries the transcript byte for byte, "\n" line ends on
// every system, so that transcripts compare equal across builds.
void prepareConsole();

// The requests to end a session, caught from now on: Ctrl-C and termination
// (SIGINT and SIGTERM; on Windows the console's Ctrl-C, Ctrl-Break and close
// events, and under Wine on Linux the process's SIGTERM as well, which Wine
// leaves to the system's default action of ending the process at once). The
// session polls stopRequested() and shuts the module down in the host's
// order. A second request while the first is being served ends the process
// as the system would have.
void catchStopRequests();
bool stopRequested();
// The session has shut down: a console close that waits for it (Windows
// ends the process when its handler returns) may let the process go.
void sessionEnded();

}  // namespace Corvalune::Host
