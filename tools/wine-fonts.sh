# Sourced by the run and test scripts: puts the icon font that
# tools/install-deps.sh made (build/fonts/velka-icons.ttf) into the Wine
# prefix $WINEPREFIX and has Wine hand it out for the icon families the
# program asks for. Wine has none of them, and draws every icon as a box
# without it. Cheap when the prefix already has this very font.
#   velka_wine_fonts

_velka_fonts_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

velka_wine_fonts() {
  local font="$_velka_fonts_root/build/fonts/velka-icons.ttf"
  if [ ! -f "$font" ]; then
    echo "wine-fonts: no $font (tools/install-deps.sh makes it): icons draw as boxes" >&2
    return 0
  fi
  local stamp="$WINEPREFIX/.velka-fonts" dest="$WINEPREFIX/drive_c/windows/Fonts/velka-icons.ttf" want
  want=$(sha256sum "$font" | cut -d' ' -f1)
  if [ -f "$dest" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$want" ]; then return 0; fi
  mkdir -p "$(dirname "$dest")"
  cp "$font" "$dest"
  # Wine's DirectWrite lists the fonts of this key; its replacements answer
  # for a family that is not there.
  local reg="$WINEPREFIX/velka-fonts.reg"
  cat > "$reg" <<'EOF'
REGEDIT4

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\Fonts]
"Velka Icons (TrueType)"="velka-icons.ttf"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Segoe Fluent Icons"="Velka Icons"
"Segoe MDL2 Assets"="Velka Icons"
EOF
  if wine regedit /S "Z:${reg//\//\\}" >/dev/null 2>&1; then
    echo "$want" > "$stamp"
  else
    echo "wine-fonts: could not register the icon font in $WINEPREFIX" >&2
  fi
}
