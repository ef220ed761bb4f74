#!/usr/bin/env bash
# install_test.sh <source folder> <build folder>: installs for a user whose
# home, data and settings are temporary folders, checks what landed and
# that a second install changes nothing, then uninstalls and checks that
# exactly the installed files went: the user's own preset, a factory preset
# the user changed, a factory sample a preset of the user's plays and the
# settings value that was there before stay.
set -euo pipefail
src=$1
build=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
. "$(dirname "$0")/checks.sh"

home="$root/home"
settings="$root/config/settings"
data="$home/.local/share/Quarnel/Velmot3"
bank="$data/Velmot 3 Banks/Ambient Sounds"
made="$build/factory-bank/Velmot 3 Banks/Ambient Sounds"
mkdir -p "$home" "$(dirname "$settings")" "$bank"
printf 'Other=1\nDravoData=/old/place\nLast=2\n' >"$settings"
echo "the user's own" >"$bank/My Pad.fxp"

run() {
  env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u DRAVO_SETTINGS_MACHINE_FILE -u LXVST_PATH HOME="$home" \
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
hint=$(sed -n 's/^  LXVST_PATH=//p' <<<"$out")
check "the host setting puts ~/.lxvst first" test "${hint%%:*}" = "$home/.lxvst"
for folder in /usr/lib/lxvst /usr/local/lib/lxvst /usr/lib/vst; do
  check "the host setting keeps $folder" grep -q ":$folder\(:\|$\)" <<<"$hint"
done
check "no installed preset names the build or source tree" \
  test -z "$(grep -l -a -F -e "$build" -e "$src" -r "$data" --include='*.fxp')"

manifest=$(cat "$data/.installed")
run >/dev/null
check "a second install changes nothing" test "$manifest" = "$(cat "$data/.installed")"

# The peak of the start-up program (the first preset of the bank) playing
# the host's phrase, in dBFS.
start_up_peak() {
  local wav="$root/start-up.wav"
  HOME="$home" DRAVO_SETTINGS_FILE="$root/play-settings" XDG_DATA_HOME="$root/nowhere" \
    "$build/tools/vsthost/vsthost" render "$build/product/Velmot3-Stereo.so" -o "$wav" >/dev/null 2>&1 || return 1
  sox "$wav" -n stat 2>&1 | awk '/^Maximum amplitude/ { m = $3 } /^Minimum amplitude/ { if (-$3 > m) m = -$3 }
    END { print (m > 0) ? int(20 * log(m) / log(10)) : -999 }'
}
# A sound of the user's saved beside the factory presets, first in the bank
# so an instance starts with it: it plays the factory tine sample, whose
# copy is shared (a save keeps the copy already in the folder).
cp "$bank/14 Kalimba Dreams.fxp" "$bank/00 My Kalimba.fxp"
# A sound of the user's in a bank of its own, with its own copy of the choir:
# the factory copy is not the one it plays.
mine="$data/Velmot 3 Banks/My Sounds"
mkdir -p "$mine"
cp "$bank/03 Choir of Ghosts.fxp" "$mine/Mine.fxp"
cp "$bank/Choir Aah.Q9X" "$mine/"
printf 'DravoData=%s\n' "$data" >"$root/play-settings"
before=$(start_up_peak)
check "the user's sound plays before uninstall ($before dBFS)" test "$before" -gt -40

changed="$bank/02 Warm Analog Strings.fxp"
check "the preset to change is installed" test -f "$changed"
echo "edited" >>"$changed"
run --uninstall
check "the libraries are gone" test ! -e "$home/.lxvst"
check "the user's preset stays" grep -qx "the user's own" "$bank/My Pad.fxp"
check "the changed factory preset stays" grep -q "edited" "$changed"
check "the tine sample the user's sound plays stays" test -f "$bank/Metal Tine.Q9X"
printf 'DravoData=%s\n' "$data" >"$root/play-settings"
after=$(start_up_peak)
check "the user's sound still plays after uninstall ($after dBFS)" test "$after" -gt $((before - 3))
check "the choir a sound in another bank has a copy of goes" test ! -e "$bank/Choir Aah.Q9X"
check "only those six files stay" test "$(find "$data" -type f | wc -l)" -eq 6
check "the earlier DravoData is back" test "$(cat "$settings")" = "$(printf 'Other=1\nDravoData=/old/place\nLast=2')"

# Without a settings file to begin with, uninstall leaves none behind.
rm -rf "$home" "$root/config"
mkdir -p "$home"
run >/dev/null
check "the settings file is made" grep -qx "DravoData=$data" "$settings"
run --uninstall >/dev/null
check "nothing of the install is left" test -z "$(find "$home" "$root/config" -mindepth 1 2>/dev/null)"

[ "$failures" -eq 0 ]
