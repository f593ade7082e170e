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
# Puts a process and everything it started at niceness 0. Processes started
# after it inherit that from their parent, so a build goes on at it. Lowering
# a niceness takes root or CAP_SYS_NICE; without it this fails.
to_normal_priority() {
  local child ok=0
  # A process that has ended meanwhile is no failure.
  renice -n 0 -p "$1" >/dev/null 2>&1 || [ ! -d "/proc/$1" ] || ok=1
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do
    to_normal_priority "$child" || ok=1
  done
  return $ok
}

./tools/install-deps.sh

# No include may point up a floor of the tree (the order is in the script).
python3 tools/check-floors.py

part "configure"
# The three trees are configured at once (each spends most of its time
# waiting on the compiler checks).
# -g1: line tables for the sanitizers' reports, without the rest of the
# debug information, which the build spends a good part of its time on.
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
  >/dev/null &
native_configure=$!
cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null &
windows_configure=$!
# The native Release tree the benchmarks name: it builds with every warning an
# error as the other two do (the optimiser warns of other things).
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKA_SANITIZE=OFF >/dev/null &
release_configure=$!
wait "$native_configure"
wait "$windows_configure"
wait "$release_configure"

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
# What the end-to-end cases run comes first: the README's fake services run
# their ten minutes, the longest case, from then on while the rest builds.
cmake --build build/windows -j "$jobs" --target Velka velka_probe keepalive
wait "$boot_pid" || true

status=0
export VELKA_KEEPALIVE_EXE="$root/build/windows/tools/keepalive/keepalive.exe"
wine_session_start "$root/build/wineprefix"
trap wine_session_stop EXIT
# They run in a prefix and on a screen of their own, in a run of their own
# beside the rest (inside the one run, every case that runs alone would wait
# for them to end). That run reads the end-to-end folder's list alone: the
# test programs' lists are still being built.
alongside='^e2e\.readme_fakes$'
part "the README's fake services start"
ctest --test-dir build/windows/tests/e2e -R "$alongside" --output-on-failure --timeout 1200 \
  --repeat until-pass:2 >build/windows/alongside.log 2>&1 &
alongside_pid=$!

cmake --build build/windows -j "$jobs" --target all velka_benches
# Each ctest reads the test lists the test programs give at their first run
# after a build: listed once here, so that no two runs write them at once.
# A list is read by running its program under Wine, which on a loaded machine
# now and then fails at start-up as a case can: a list that could not be
# read is read again at the next try, as a case is run again.
for try in 1 2 3; do
  listing=$(ctest --test-dir build/windows -N 2>&1) && break
  if [ "$try" = 3 ]; then
    printf '%s\n' "$listing" | tail -40
    echo "== the Windows test programs could not be listed"
    exit 1
  fi
done

# The native half builds and runs beside the Windows tests, whose cases
# under Wine spend much of their time waiting on what they look at: the
# native tree builds at a lower priority, and the Release tree with the
# benchmarks at the lowest, so that they take the cores those leave idle.
# A case that fails is run again, up to three times in all, before it counts:
# under full load a Wine process now and then stalls at start-up, and a timing
# check can miss once. A real fault fails every time. A Windows test program
# that ends but leaves a process holding its output fails at once and names
# it (tools/wine-case.py), instead of waiting out its timeout in each try.
mkdir -p build/native build/release
(
  from=$SECONDS
  nice -n 10 cmake --build build/native -j "$jobs" || { echo "== the native tree did not build"; exit 1; }
  echo "== the native tree built in $((SECONDS - from)) s"
  code=0
  ctest --test-dir build/native -j "$jobs" --output-on-failure --timeout 120 \
    --repeat until-pass:3 || code=1
  echo "== the native tests ran by $((SECONDS - from)) s"
  exit $code
) >build/native/beside.log 2>&1 &
native_pid=$!
(
  from=$SECONDS
  code=0
  nice -n 19 cmake --build build/release -j "$jobs" --target all velka_benches || code=$?
  echo "took $((SECONDS - from)) s"
  exit $code
) >build/release/build.log 2>&1 &
release_pid=$!

part "Windows tests under Wine, the native half beside them"
# The end-to-end cases that look at the screen run half as many at once as
# there are jobs (tests/e2e/CMakeLists.txt).
screens=$((jobs / 2 > 0 ? jobs / 2 : 1))
printf '{"version": {"major": 1, "minor": 0}, "local": [{"screens": [{"id": "0", "slots": %d}]}]}\n' \
  "$screens" >"$root/build/windows/screens.json"
ctest --test-dir build/windows -E "$alongside" -j "$jobs" --resource-spec-file "$root/build/windows/screens.json" \
  --output-on-failure --timeout 120 --repeat until-pass:3 || status=1
part "Windows tests done"
# Nothing left of the run needs the cores the Windows tests used: what still
# builds goes on at the normal priority, where beside other busy programs its
# low one would starve it for hours.
for pid in "$native_pid" "$release_pid"; do
  to_normal_priority "$pid" ||
    echo "== could not raise the builds left to the normal priority (renice needs the right to); they go on as they are"
done
wait "$native_pid" || status=1
part "the native half done"
echo "== the native build and tests, run beside"
cat build/native/beside.log
if wait "$release_pid"; then
  part "the native Release tree and the benchmarks built ($(tail -1 build/release/build.log))"
else
  status=1
  part "the native Release tree did not build ($(tail -1 build/release/build.log))"
  grep -E -A12 '^FAILED' build/release/build.log | head -150
fi
wait "$alongside_pid" || status=1
part "the README's fake services done"
echo "== the README's fake services, run alongside"
cat build/windows/alongside.log
part "all done"
exit $status
