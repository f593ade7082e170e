#!/usr/bin/env bash
# The run command: installs what is missing, builds Velka.exe and runs it
# under Wine with a profile of its own (a private Wine prefix and home under
# build/run, so it never touches your own files), on a virtual display with a
# compositing manager when there is no display. It stays in the foreground
# until the program ends; Ctrl+C ends it too.
#   tools/run.sh [ARGS...]    arguments go to Velka.exe (e.g. --install)
# VELKA_JOBS sets how many jobs the build runs at once (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

./tools/install-deps.sh
cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build build/windows -j "${VELKA_JOBS:-$(nproc)}" --target Velka
exe="$root/build/windows/src/main/Velka.exe"

run_dir=${VELKA_RUN_DIR:-$root/build/run}
mkdir -p "$run_dir/home"
export WINEPREFIX="$run_dir/wineprefix" WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine links the profile's Documents and Desktop to folders under HOME: a
# home of its own keeps them inside the run folder.
export HOME="$run_dir/home"

source tools/wine-fonts.sh

xvfb_pid="" comp_pid="" tail_pid=""
cleanup() {
  # Only this run's private prefix: nothing of it may stay behind.
  wineserver -k 2>/dev/null || true
  if [ -n "$tail_pid" ]; then
    sleep 0.3  # the last lines written reach the terminal first
    kill "$tail_pid" 2>/dev/null
  fi
  [ -n "$comp_pid" ] && kill "$comp_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  return 0
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then break; fi
  done
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  # Per-pixel transparency of the island needs a compositing manager.
  xcompmgr -n >/dev/null 2>&1 &
  comp_pid=$!
  echo "run: virtual display $DISPLAY (look at it with: DISPLAY=$DISPLAY import -window root shot.png)"
fi

if [ ! -f "$WINEPREFIX/.velka-ready" ]; then
  echo "run: preparing the Wine profile in $WINEPREFIX (once)"
  wineboot -i >/dev/null 2>&1 || true
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win10 /f >/dev/null 2>&1
  touch "$WINEPREFIX/.velka-ready"
fi
velka_wine_fonts
# A display without a window manager (the virtual one, or any other that
# has none): Wine by default hands a window it activates to one, so the
# window is unmapped, mapped again and loses the keyboard, and nothing typed
# reaches the island. There Wine manages no window; on a display with a
# window manager (one that announces itself on the root window) Wine keeps
# its way.
has_window_manager() {
  local wm
  wm=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null) || return 1
  # "window id # 0x…" when one is announced; "not found." or "no such atom" when not.
  [[ "$wm" == *0x* ]]
}
if ! has_window_manager; then
  echo "run: the display has no window manager; Wine manages no window, so typing reaches the island"
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
else
  wine reg delete 'HKCU\Software\Wine\X11 Driver' /v Managed /f >/dev/null 2>&1 || true
fi

user_dir=$(ls -d "$WINEPREFIX/drive_c/users/"* 2>/dev/null | grep -v '/Public$' | head -1)
echo "run: settings in $user_dir/AppData/Roaming/Velka/config.json"
# The log is there from the start, so it can be followed at once.
log="$user_dir/AppData/Local/Velka/velka.log"
mkdir -p "$(dirname "$log")" && touch "$log"
echo "run: log in $log (its lines follow here as the program writes them)"
echo "run: stop it with \"Quit Halvoran\" in its tray menu (the tray is at the top left of the screen), or Ctrl+C here"
# Every line the program logs from now on, as it is written (by name, so a
# log the program starts afresh is followed too).
tail -n 0 -F "$log" 2>/dev/null &
tail_pid=$!
status=0
# Without a sound card the sound library says so in 16 "ALSA lib" lines at
# every start, which would hide the program's own lines; they are left out.
wine "$exe" "$@" 2> >(grep --line-buffered -v '^ALSA lib ' >&2) || status=$?
# A copy that the first one started (--install starts the installed one)
# keeps the run going until it ends too.
wineserver -w 2>/dev/null || true
exit $status
