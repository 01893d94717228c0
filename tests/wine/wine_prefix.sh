#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The wine prefix of one run of the wine tests, made once (CTest fixture):
#   wine_prefix.sh create <run folder>   a fresh prefix, its server kept up
#   wine_prefix.sh remove <run folder>   its processes ended, the folder gone
# The run folder holds prefix/, home/ and tmp/ (wine's server leaves its
# sockets under TMPDIR), and original_tools/ with the prefix's own wmic.exe
# and tasklist.exe, which the tests take away or put back.
set -euo pipefail
action=$1
run=$2
export WINEPREFIX=$run/prefix WINEDEBUG=-all TMPDIR=$run/tmp HOME=$run/home
wine=${QUILLMAR_WINE:-/usr/lib/wine/wine64}
wineserver=${QUILLMAR_WINESERVER:-/usr/lib/wine/wineserver}

remove() {
  if [[ -d "$WINEPREFIX" ]]; then "$wineserver" -k 2>/dev/null || true; fi
  rm -rf "$run"
}

case $action in
  create)
    remove
    mkdir -p "$run/tmp" "$run/home" "$run/original_tools"
    # wineboot reports the new configuration folder and a harmless syswow64
    # error on a 64-bit-only wine; only its status matters.
    "$wine" wineboot -i >"$run/wineboot.log" 2>&1 </dev/null ||
      { cat "$run/wineboot.log"; exit 1; }
    "$wineserver" -w
    # Every test starts wine afresh; a persistent server spares each its
    # start. Its streams must not be the caller's: CTest waits for them.
    "$wineserver" -p </dev/null >/dev/null 2>&1
    system32=$WINEPREFIX/drive_c/windows/system32
    cp "$system32/wbem/wmic.exe" "$system32/tasklist.exe" "$run/original_tools/"
    ;;
  remove)
    remove
    ;;
  *)
    echo "usage: $0 create|remove <run folder>" >&2
    exit 2
    ;;
esac
