#pragma once

namespace Corvalune::Host {

// Standard output carries the transcript byte for byte, "\n" line ends on
// every system, so that transcripts compare equal across builds.
void prepareConsole();

}  // namespace Corvalune::Host
