#!/usr/bin/env bash
# Installs what the build needs when it is missing (Debian): CMake, Ninja,
# g++, clang with libFuzzer, clang-tidy, GoogleTest's sources, CLI11,
# mingw-w64 for i686 and 32-bit Wine, the panel's header-only libraries (websocketpp, asio,
# nlohmann-json), Chromium and Node.js for the panel's browser test, and
# RtMidi with a JACK server (jackd2) for the bundled host's MIDI ports and
# their tests.
# Sourced by the build, test and run commands. The Windows tests make their
# own Wine prefix in the build folder (cmake/wine_prefix.cmake).
set -euo pipefail

qj412_missing=()
command -v cmake >/dev/null 2>&1 || qj412_missing+=(cmake)
command -v ninja >/dev/null 2>&1 || qj412_missing+=(ninja-build)
command -v g++ >/dev/null 2>&1 || qj412_missing+=(g++)
command -v clang++ >/dev/null 2>&1 || qj412_missing+=(clang)
command -v clang-tidy >/dev/null 2>&1 || qj412_missing+=(clang-tidy)
compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null || qj412_missing+=(libclang-rt-dev)
[ -f /usr/src/googletest/CMakeLists.txt ] || qj412_missing+=(googletest)
[ -f /usr/include/CLI/CLI.hpp ] || qj412_missing+=(libcli11-dev)
[ -f /usr/include/websocketpp/server.hpp ] || qj412_missing+=(libwebsocketpp-dev)
[ -f /usr/include/asio.hpp ] || qj412_missing+=(libasio-dev)
[ -f /usr/include/nlohmann/json.hpp ] || qj412_missing+=(nlohmann-json3-dev)
command -v chromium >/dev/null 2>&1 || qj412_missing+=(chromium)
command -v node >/dev/null 2>&1 || qj412_missing+=(nodejs)
command -v npm >/dev/null 2>&1 || qj412_missing+=(npm)
command -v pkg-config >/dev/null 2>&1 || qj412_missing+=(pkg-config)
[ -f /usr/include/rtmidi/RtMidi.h ] || qj412_missing+=(librtmidi-dev)
{ command -v jackd && command -v jack_lsp; } >/dev/null 2>&1 || qj412_missing+=(jackd2)
# Both thread models: the posix one for the executables, the win32 one for the DLL.
if ! command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 ||
   ! command -v i686-w64-mingw32-g++-win32 >/dev/null 2>&1; then
  qj412_missing+=(g++-mingw-w64-i686)
fi
if ! command -v wine >/dev/null 2>&1 || ! dpkg -s wine32:i386 >/dev/null 2>&1; then
  qj412_missing+=(wine wine32:i386)
fi

if [ ${#qj412_missing[@]} -gt 0 ]; then
  echo "Installing: ${qj412_missing[*]}"
  qj412_sudo=()
  [ "$(id -u)" -eq 0 ] || qj412_sudo=(sudo)
  if printf '%s\n' "${qj412_missing[@]}" | grep -q ':i386$'; then
    "${qj412_sudo[@]}" dpkg --add-architecture i386
  fi
  "${qj412_sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${qj412_sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${qj412_missing[@]}" >/dev/null
fi
