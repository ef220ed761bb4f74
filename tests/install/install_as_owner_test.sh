#!/usr/bin/env bash
# install_as_owner_test.sh <source folder> <build folder>: the newcomer's
# order as a user who owns the source tree: scripts/demo, then the system
# install as root, then scripts/demo again. Root must leave nothing of its
# own in the tree, so the second demo works. The tree is a small one: the
# real install and demo scripts over a CMake project whose targets copy this
# build's libraries, host and factory bank (nothing is compiled), and a
# stand-in for the package step. The system install lands under a temporary
# root. Needs root (it makes a user); skipped otherwise.
set -euo pipefail
src=$1
build=$2
if [ "$(id -u)" -ne 0 ] || ! command -v useradd >/dev/null || ! command -v setpriv >/dev/null; then
  echo "skipped: needs root, useradd and setpriv to act as another user"
  exit 77
fi
root=$(mktemp -d)
chmod 755 "$root"
name="dravo$$"
cleanup() {
  userdel "$name" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
useradd --no-create-home --home-dir "$root/home" --shell /bin/sh "$name"
. "$(dirname "$0")/checks.sh"

tree="$root/tree"
mkdir -p "$root/home" "$tree/scripts" "$tree/prebuilt"
cp "$src/scripts/install" "$src/scripts/demo" "$tree/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/deps"
chmod 755 "$tree/scripts/deps"
cp "$build/product/Velmot3-Surround.so" "$build/product/Velmot3-Stereo.so" "$build/tools/vsthost/vsthost" \
  "$tree/prebuilt/"
cp -r "$build/factory-bank" "$tree/prebuilt/"
cat >"$tree/CMakeLists.txt" <<'END'
cmake_minimum_required(VERSION 3.16)
project(tiny NONE)
set(pre ${CMAKE_SOURCE_DIR}/prebuilt)
set(bin ${CMAKE_BINARY_DIR})
foreach(pair "dravo_surround:product:Velmot3-Surround.so" "dravo_stereo:product:Velmot3-Stereo.so"
             "vsthost:tools/vsthost:vsthost")
  string(REPLACE ":" ";" parts ${pair})
  list(GET parts 0 target)
  list(GET parts 1 folder)
  list(GET parts 2 file)
  add_custom_target(${target}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bin}/${folder}
    COMMAND ${CMAKE_COMMAND} -E copy ${pre}/${file} ${bin}/${folder}/${file})
endforeach()
add_custom_target(factory_bank
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${pre}/factory-bank ${bin}/factory-bank)
END
chown -R "$name:" "$root/home" "$tree"

# Runs a command with its output in a log, shown when something failed.
logged() {
  local log="$root/$1.log"
  shift
  "$@" >"$log" 2>&1
}
system="$root/system"
as_user() {
  setpriv --reuid="$name" --regid="$name" --init-groups \
    env -u CCACHE_DIR HOME="$root/home" DRAVO_SETTINGS_FILE="$root/home/settings" \
    DRAVO_SETTINGS_MACHINE_FILE="$system/etc/xdg/Quarnel/settings" "$@"
}

check "the first demo runs as the user" logged demo1 as_user "$tree/scripts/demo"
check "the system install runs" logged install env -u CCACHE_DIR DRAVO_INSTALL_ROOT="$system" \
  "$tree/scripts/install"
check "the libraries are installed" cmp -s "$build/product/Velmot3-Stereo.so" \
  "$system/usr/local/lib/lxvst/Velmot3-Stereo.so"
check "the bank is installed" test -f "$system/usr/local/share/Quarnel/Velmot3/Velmot 3 Banks/Ambient Sounds/01 Glass Cathedral Pad.fxp"
check "the bank was built in the user's demo build" test -d "$tree/build/demo/factory-bank"
others=$(find "$tree" ! -user "$name" -printf '%u %p\n' | head -5)
check "nothing in the tree belongs to anyone but its owner${others:+: $others}" test -z "$others"
check "the machine's settings folder holds no lock file" test ! -e "$system/etc/xdg/Quarnel/settings.lock"
check "the second demo runs as the user" logged demo2 as_user "$tree/scripts/demo"
check "uninstall runs" logged uninstall env DRAVO_INSTALL_ROOT="$system" "$tree/scripts/install" --uninstall
check "uninstall leaves no file behind" test -z "$(find "$system" -type f 2>/dev/null)"

if [ "$failures" -ne 0 ]; then
  for log in "$root"/*.log; do
    echo "---- $log"
    tail -20 "$log"
  done
  exit 1
fi
