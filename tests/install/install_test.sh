#!/usr/bin/env bash
# install_test.sh <source folder> <build folder>: installs for a user whose
# home, data and settings are temporary folders, checks what landed and
# that a second install changes nothing, then uninstalls and checks that
# exactly the installed files went: the user's own preset, a factory preset
# the user changed and the settings value that was there before stay.
set -euo pipefail
src=$1
build=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

home="$root/home"
settings="$root/config/settings"
data="$home/.local/share/Quarnel/Velmot3"
bank="$data/Velmot 3 Banks/Ambient Sounds"
made="$build/factory-bank/Velmot 3 Banks/Ambient Sounds"
mkdir -p "$home" "$(dirname "$settings")" "$bank"
printf 'Other=1\nDravoData=/old/place\nLast=2\n' >"$settings"
echo "the user's own" >"$bank/My Pad.fxp"

run() {
  env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u DRAVO_SETTINGS_MACHINE_FILE HOME="$home" \
    DRAVO_SETTINGS_FILE="$settings" "$src/scripts/install" --user --from "$build" "$@"
}

out=$(run)
echo "$out"
for lib in Velmot3-Surround.so Velmot3-Stereo.so; do
  check "$lib in ~/.lxvst" cmp -s "$build/product/$lib" "$home/.lxvst/$lib"
done
presets=$(find "$made" -name '*.fxp' | wc -l)
check "32 or more factory presets were made" test "$presets" -ge 32
same=0
while IFS= read -r -d '' f; do
  cmp -s "$f" "$bank/$(basename "$f")" && same=$((same + 1))
done < <(find "$made" -type f -print0)
check "every made file is installed" test "$same" -eq "$(find "$made" -type f | wc -l)"
check "the user's preset is untouched" grep -qx "the user's own" "$bank/My Pad.fxp"
check "DravoData names the data folder" grep -qx "DravoData=$data" "$settings"
check "the other settings stay in place" test "$(sed -n '1p;3p' "$settings" | tr '\n' ' ')" = "Other=1 Last=2 "
check "the host setting is printed" grep -qx "  LXVST_PATH=$home/.lxvst" <<<"$out"

manifest=$(cat "$data/.installed")
run >/dev/null
check "a second install changes nothing" test "$manifest" = "$(cat "$data/.installed")"

changed="$bank/02 Warm Analog Strings.fxp"
check "the preset to change is installed" test -f "$changed"
echo "edited" >>"$changed"
run --uninstall
check "the libraries are gone" test ! -e "$home/.lxvst"
check "the user's preset stays" grep -qx "the user's own" "$bank/My Pad.fxp"
check "the changed factory preset stays" grep -q "edited" "$changed"
check "only those two files stay" test "$(find "$data" -type f | wc -l)" -eq 2
check "the earlier DravoData is back" test "$(cat "$settings")" = "$(printf 'Other=1\nDravoData=/old/place\nLast=2')"

# Without a settings file to begin with, uninstall leaves none behind.
rm -rf "$home" "$root/config"
mkdir -p "$home"
run >/dev/null
check "the settings file is made" grep -qx "DravoData=$data" "$settings"
run --uninstall >/dev/null
check "nothing of the install is left" test -z "$(find "$home" "$root/config" -mindepth 1 2>/dev/null)"

[ "$failures" -eq 0 ]
