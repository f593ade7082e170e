#!/usr/bin/env bash
# Renders a painter of the program into a PNG through Direct2D under Wine:
#   tools/snapshot.sh NAME [--size WxH] [--state S] [--scale K] [--time SECONDS] [--out FILE.png]
# (--time: for scenes, the moment of their animations to show)
#   tools/snapshot.sh --list
# Builds the Windows tree first when needed; the PNG goes to
# build/snapshots/NAME.png unless --out says otherwise.
# VELKA_JOBS sets how many jobs the build runs at once (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
[ $# -ge 1 ] || { echo "usage: tools/snapshot.sh NAME [options] | --list" >&2; exit 2; }

if [ ! -f build/windows/build.ninja ]; then
  cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
fi
cmake --build build/windows -j "${VELKA_JOBS:-$(nproc)}" --target snapshot keepalive >/dev/null

args=("$@")
if [ "$1" != "--list" ] && [[ " $* " != *" --out "* ]]; then
  mkdir -p build/snapshots
  args+=(--out "build/snapshots/$1.png")
fi

source tools/wine-session.sh
export VELKA_KEEPALIVE_EXE="$root/build/windows/tools/keepalive/keepalive.exe"
wine_session_start "$root/build/wineprefix"
trap wine_session_stop EXIT
wine build/windows/src/snapshot/snapshot.exe "${args[@]}"
