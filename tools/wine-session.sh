# Sourced by the test and run scripts: a private Wine prefix on a virtual X
# display, with a keep-alive process so that each Wine start is fast.
#   wine_session_start PREFIX_DIR   starts Xvfb (if needed) and the prefix
#   wine_session_stop               ends what wine_session_start began
# The display and prefix are exported as DISPLAY, WINEPREFIX.

source "$(dirname "${BASH_SOURCE[0]}")/wine-fonts.sh"

_velka_xvfb_pid=""
_velka_keep_pid=""
_velka_xcomp_pid=""

_velka_free_display() {
  local n
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then
      echo "$n"
      return 0
    fi
  done
  return 1
}

wine_session_start() {
  local prefix=$1
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEARCH=win64
  export WINEPREFIX=$prefix
  export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono/Gecko install prompts
  if [ -z "${VELKA_USE_DISPLAY:-}" ]; then
    local n
    n=$(_velka_free_display) || { echo "no free X display" >&2; return 1; }
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    _velka_xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 1 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
    # Layered windows show their transparent pixels as transparent only with
    # a compositing manager (black without one), as on a Windows desktop.
    if command -v xcompmgr >/dev/null; then
      xcompmgr -n >/dev/null 2>&1 &
      _velka_xcomp_pid=$!
    fi
  fi
  mkdir -p "$prefix"
  if [ ! -f "$prefix/.velka-ready" ]; then
    wineboot -i >/dev/null 2>&1 || true
    # A crash must print and exit, not wait on a dialog nobody will close.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win10 /f >/dev/null 2>&1
    touch "$prefix/.velka-ready"
  fi
  velka_wine_fonts
  if [ -n "${VELKA_KEEPALIVE_EXE:-}" ] && [ -f "$VELKA_KEEPALIVE_EXE" ]; then
    wine "$VELKA_KEEPALIVE_EXE" >/dev/null 2>&1 &
    _velka_keep_pid=$!
    # One process started and ended in full, so the prefix's own services
    # are up before tests start many processes at once.
    timeout 120 wine "$VELKA_KEEPALIVE_EXE" --exit >/dev/null 2>&1 || true
  fi
}

wine_session_stop() {
  [ -n "$_velka_keep_pid" ] && kill "$_velka_keep_pid" 2>/dev/null
  wineserver -k 2>/dev/null || true
  [ -n "$_velka_xcomp_pid" ] && kill "$_velka_xcomp_pid" 2>/dev/null
  [ -n "$_velka_xvfb_pid" ] && kill "$_velka_xvfb_pid" 2>/dev/null
  _velka_keep_pid=""
  _velka_xvfb_pid=""
  _velka_xcomp_pid=""
}
