#!/usr/bin/env bash
# The main job: installs what is missing, builds the Windows module and the
# bundled host, and plays the built-in demo on the real DLL under Wine,
# printing the transcript. Arguments go to qj412-host, e.g.
#   scripts/run.sh play --trace
#   scripts/run.sh play scenarios/jog.scn
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

cmake --preset win32 >/dev/null
# qj412-host depends on the module, so this builds the DLL too.
cmake --build --preset win32 --target qj412-host >/dev/null

if [ $# -eq 0 ]; then
  set -- play
fi

# Wine runs in the build folder's own prefix, as for the tests.
prefix="$(pwd)/build/win32/wineprefix"
wine_session() {
  cmake -DACTION="$1" -DWINEPREFIX="$prefix" -DWINEBOOT="$(command -v wineboot)" \
    -DWINESERVER="$(command -v wineserver)" -P cmake/wine_prefix.cmake >/dev/null
}
wine_session start
trap 'wine_session stop' EXIT
status=0
WINEPREFIX="$prefix" WINEDEBUG=-all wine build/win32/qj412-host.exe "$@" || status=$?
exit "$status"
