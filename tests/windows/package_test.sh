#!/usr/bin/env bash
# The Windows packages are made and hold what they should: the installer
# (NSIS) unpacks with 7z and holds brimvale.exe, brimvale-station.exe and its
# uninstaller, and its script makes the Start-menu entry with the icon and
# removes it again; the portable zip holds the same two programs and nothing else.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d /tmp/brimvale-package-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

cd "$build"
cpack -G "NSIS;ZIP" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; exit 1; }
installer=$(ls "$scratch"/out/brimvale-*-windows-x64.exe)
zip=$(ls "$scratch"/out/brimvale-*-windows-x64.zip)
echo "installer $(stat -c %s "$installer") bytes, zip $(stat -c %s "$zip") bytes"

fail() { echo "FAIL: $*"; exit 1; }
7z x -y -o"$scratch/installer" "$installer" >/dev/null
7z x -y -o"$scratch/zip" "$zip" >/dev/null
[[ -f $scratch/installer/brimvale.exe ]] || fail "no brimvale.exe in the installer"
[[ -f $scratch/installer/brimvale-station.exe ]] || fail "no brimvale-station.exe in the installer"
[[ -f $scratch/installer/Uninstall.exe ]] || fail "no uninstaller in the installer"
[[ $(cd "$scratch/zip" && LC_ALL=C ls | tr '\n' ' ') == "brimvale-station.exe brimvale.exe " ]] \
    || fail "the zip holds $(cd "$scratch/zip" && ls | tr '\n' ' ')"
# The same program: byte for byte but for the PE header's time stamp and
# checksum (bytes 137-140, 217-220), which stripping writes anew each time.
differing=$(cmp -l "$scratch/installer/brimvale.exe" "$scratch/zip/brimvale.exe" | awk '($1 < 137 || $1 > 140) && ($1 < 217 || $1 > 220)' | wc -l || true)
[[ $(stat -c %s "$scratch/installer/brimvale.exe") == $(stat -c %s "$scratch/zip/brimvale.exe") && $differing == 0 ]] \
    || fail "installer and zip hold different programs"
echo "brimvale.exe $(stat -c %s "$scratch/zip/brimvale.exe") bytes (stripped)"

# What the installer does is in its script, which CPack leaves in the build folder.
script=$scratch/out/_CPack_Packages/win64/NSIS/project.nsi
grep -q "CreateShortCut '\$SMPROGRAMS\\\\\$STARTMENU_FOLDER\\\\Brimvale.lnk' '\$INSTDIR\\\\brimvale.exe' '' '\$INSTDIR\\\\brimvale.exe' 0" "$script" \
    || fail "no Start-menu entry with the program's icon"
grep -q "Delete '\$SMPROGRAMS\\\\\$MUI_TEMP\\\\Brimvale.lnk'" "$script" || fail "the uninstaller leaves the Start-menu entry"
grep -q 'Delete "\$INSTDIR\\brimvale.exe"' "$script" || fail "the uninstaller leaves brimvale.exe"
grep -q 'Delete "\$INSTDIR\\brimvale-station.exe"' "$script" || fail "the uninstaller leaves brimvale-station.exe"
grep -q 'WriteUninstaller' "$script" || fail "no uninstaller written"
echo "installer and zip hold brimvale.exe and brimvale-station.exe; the installer adds and removes its Start-menu entry"
