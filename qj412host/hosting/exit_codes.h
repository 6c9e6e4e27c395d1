#pragma once

// What every command of qj412-host answers to the shell.

namespace Corvalune::Host {

// Everything held.
inline constexpr int kPassed = 0;
// An expectation or a check failed, or the module kept something of the host.
inline constexpr int kFailed = 1;
// Bad input: a module that cannot be loaded, a scenario with a mistake, an
// option out of range; told before anything runs.
inline constexpr int kBadInput = 2;

}  // namespace Corvalune::Host
