#!/usr/bin/env bash
# Installs every Debian package the project needs to build and test both
# targets. Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # native build and tests
  g++ cmake ninja-build pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcmark-dev clang-format
  # Windows build
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  # the 32-bit qqcmd helper and its test library
  gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  # running and testing the Windows build
  wine wine64 xvfb xauth xcompmgr imagemagick x11-utils xdotool
  # fonts Wine finds for what Windows' own fonts draw: the math font and
  # script digits, Chinese, Japanese and Korean, emoji (in outline: Wine
  # draws no colour bitmap glyphs)
  fonts-dejavu-core fonts-dejavu-extra fonts-noto-cjk fonts-symbola
  # faces with Windows' widths: Arial's (Liberation Sans), a narrow one for
  # the condensed family, and a handwriting face
  fonts-liberation fonts-comic-neue
  # makes the icon font that Wine lacks (tools/icon-font)
  python3-fontforge
  # test tools
  python3 curl nodejs tzdata openssh-client openssh-server
  # the dumps a debugging proxy prints (hexdump, xxd), which the fake
  # services answer with
  bsdextrautils xxd
  # the sound and spectrum references, and a sound server whose null sink
  # records what the program plays under Wine
  python3-numpy python3-scipy sox pulseaudio pulseaudio-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every Debian package is installed"
else
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Tools from the npm registry (references some tests compare against, the
# icon set of the icon font for Wine),
# pinned in tools/npm-packages.txt (one name@version a line) and installed
# into build/npm, never into the tree.
root=$(cd "$(dirname "$0")/.." && pwd)
list="$root/tools/npm-packages.txt"
if [ -s "$list" ] && command -v npm >/dev/null; then
  mapfile -t wanted < <(grep -v '^[[:space:]]*\(#\|$\)' "$list")
  stamp="$root/build/npm/.installed"
  if [ ${#wanted[@]} -gt 0 ] && [ "$(cat "$stamp" 2>/dev/null)" != "${wanted[*]}" ]; then
    mkdir -p "$root/build/npm"
    echo "install-deps: npm ${wanted[*]}"
    (cd "$root/build/npm" && [ -f package.json ] || echo '{"private":true}' > package.json)
    npm install --prefix "$root/build/npm" --no-audit --no-fund --silent "${wanted[@]}"
    echo "${wanted[*]}" > "$stamp"
  fi
fi

# The icon font for Wine, from the icon set installed above; made again only
# when its table, its script or a drawing changes.
icons="$root/build/npm/node_modules/@fluentui/svg-icons/icons"
if [ -d "$icons" ]; then
  /usr/bin/python3 "$root/tools/icon-font/make_font.py" "$icons" "$root/build/fonts/velka-icons.ttf" 2>&1 \
    | grep -v '^Program root: ' || true
else
  echo "install-deps: no icon set in $icons: the icon font is not made" >&2
fi
