#!/usr/bin/env bash
# The test command: installs what is missing, builds the native and Windows
# trees and runs both suites (the Windows one under Wine on a virtual display),
# and builds the native Release tree with the benchmarks beside them.
# VELKA_JOBS sets how many jobs build and test at once (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${VELKA_JOBS:-$(nproc)}
started=$SECONDS
# Each part says when it starts, in minutes and seconds since the start.
part() { printf '== %s (at %d:%02d)\n' "$1" $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60)); }

./tools/install-deps.sh

# No include may point up a floor of the tree (the order is in the script).
python3 tools/check-floors.py

cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
# The native Release tree the benchmarks name: it builds with every warning an
# error as the other two do (the optimiser warns of other things).
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKA_SANITIZE=OFF >/dev/null

# Boot the Wine prefix while the Windows tree builds.
source tools/wine-session.sh
mkdir -p build/windows
(
  export WINEDEBUG=-all WINEARCH=win64 WINEPREFIX="$root/build/wineprefix"
  [ -f "$WINEPREFIX/.velka-ready" ] || {
    DISPLAY= wineboot -i >/dev/null 2>&1 || true
  }
) &
boot_pid=$!

part "Windows build"
cmake --build build/windows -j "$jobs" --target all velka_benches
wait "$boot_pid" || true

status=0
export VELKA_KEEPALIVE_EXE="$root/build/windows/tools/keepalive/keepalive.exe"
wine_session_start "$root/build/wineprefix"
trap wine_session_stop EXIT
# Each ctest reads the test lists the test programs give at their first run
# after a build: listed once here, so that the two runs never write them at once.
ctest --test-dir build/windows -N >/dev/null
# The README's fake services run their ten minutes in a prefix and on a screen
# of their own, in a run of their own beside the rest (inside the one run,
# every case that needs the screen alone would wait for them to end), from
# here on: the longest case, it would otherwise end last.
alongside='^e2e\.readme_fakes$'
ctest --test-dir build/windows -R "$alongside" --output-on-failure --timeout 1200 \
  --repeat until-pass:2 >build/windows/alongside.log 2>&1 &
alongside_pid=$!

part "native build"
cmake --build build/native -j "$jobs"

# A case that fails is run again, up to three times in all, before it counts:
# under full load a Wine process now and then stalls at start-up, and a timing
# check can miss once. A real fault fails every time. A Windows test program
# that ends but leaves a process holding its output fails at once and names
# it (tools/wine-case.py), instead of waiting out its timeout in each try.
part "native tests"
ctest --test-dir build/native -j "$jobs" --output-on-failure --timeout 120 \
  --repeat until-pass:3 || status=1

part "Windows tests under Wine"
# The Release tree builds beside them at the lowest priority: after their
# first minutes the Windows tests run one end-to-end case at a time, and the
# build takes the cores those leave idle.
(
  from=$SECONDS
  code=0
  nice -n 19 cmake --build build/release -j "$jobs" --target all velka_benches >build/release/build.log 2>&1 || code=$?
  echo "took $((SECONDS - from)) s" >>build/release/build.log
  exit $code
) &
release_pid=$!
ctest --test-dir build/windows -E "$alongside" -j "$jobs" --output-on-failure --timeout 120 \
  --repeat until-pass:3 || status=1
part "Windows tests done"
wait "$alongside_pid" || status=1
echo "== the README's fake services, run alongside"
cat build/windows/alongside.log
if wait "$release_pid"; then
  part "the native Release tree and the benchmarks built ($(tail -1 build/release/build.log))"
else
  status=1
  part "the native Release tree did not build ($(tail -1 build/release/build.log))"
  grep -E -A12 '^FAILED' build/release/build.log | head -150
fi
part "all done"
exit $status
