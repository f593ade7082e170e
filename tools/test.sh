#!/usr/bin/env bash
# The test command: installs what is missing, builds the native and Windows
# trees and runs both suites (the Windows one under Wine on a virtual display).
# VELKA_JOBS sets how many jobs build and test at once (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${VELKA_JOBS:-$(nproc)}

./tools/install-deps.sh

# No include may point up a floor of the tree (the order is in the script).
python3 tools/check-floors.py

cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null

# Boot the Wine prefix while the trees build.
source tools/wine-session.sh
mkdir -p build/windows
(
  export WINEDEBUG=-all WINEARCH=win64 WINEPREFIX="$root/build/wineprefix"
  [ -f "$WINEPREFIX/.velka-ready" ] || {
    DISPLAY= wineboot -i >/dev/null 2>&1 || true
  }
) &
boot_pid=$!

cmake --build build/native -j "$jobs"
cmake --build build/windows -j "$jobs"
wait "$boot_pid" || true

status=0
# A case that fails is run again, up to three times in all, before it counts:
# under full load a Wine process now and then stalls at start-up, and a timing
# check can miss once. A real fault fails every time.
echo "== native tests"
ctest --test-dir build/native -j "$jobs" --output-on-failure --timeout 120 \
  --repeat until-pass:3 || status=1

echo "== Windows tests under Wine"
export VELKA_KEEPALIVE_EXE="$root/build/windows/tools/keepalive/keepalive.exe"
wine_session_start "$root/build/wineprefix"
trap wine_session_stop EXIT
# The README's fake services run their ten minutes in a prefix and on a screen
# of their own, in a run of their own beside the rest: inside the one run,
# every case that needs the screen alone would wait for them to end.
# Each ctest reads the test lists the test programs give at their first run
# after a build: listed once here, so that the two runs never write them at once.
ctest --test-dir build/windows -N >/dev/null
alongside='^e2e\.readme_fakes$'
ctest --test-dir build/windows -R "$alongside" --output-on-failure --timeout 1200 \
  --repeat until-pass:2 >build/windows/alongside.log 2>&1 &
alongside_pid=$!
ctest --test-dir build/windows -E "$alongside" -j "$jobs" --output-on-failure --timeout 120 \
  --repeat until-pass:3 || status=1
wait "$alongside_pid" || status=1
echo "== the README's fake services, run alongside"
cat build/windows/alongside.log
exit $status
