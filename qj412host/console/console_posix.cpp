/*
 * A signal handler records the stop request in an atomic flag, which stopRequested() reads.
 */
#include <signal.h>

#include <atomic>
#include <csignal>

#include "qj412host/console/console.h"

namespace Corvalune::Host {

namespace {

std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onStopSignal(int signal) {
  if (requested.exchange(true)) {
    // The second request: the system's default action after all.
    std::signal(signal, SIG_DFL);
    // The signal is blocked while its handler runs, so the raised one takes effect on return.
    std::raise(signal);
  }
}

}  // namespace

void prepareConsole() {}

void catchStopRequests() {
  struct sigaction action = {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls resume where they can instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool stopRequested() { return requested.load(); }

void sessionEnded() {}

}  // namespace Corvalune::Host
