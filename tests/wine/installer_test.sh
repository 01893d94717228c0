#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The Windows installer under wine, in a prefix of its own: made by cpack from
# the `windows` build, installed silently, both programs run from the
# installed folder, uninstalled silently, and nothing left behind: no file,
# no PATH entry, no uninstaller registration.
#   installer_test.sh <windows build folder> <run folder> <Linux quillmar>
set -euo pipefail
build=$1
run=$2
linux_quillmar=$3
here=$(cd "$(dirname "$0")" && pwd)
wine=${QUILLMAR_WINE:-/usr/lib/wine/wine64}
cpack=${QUILLMAR_CPACK:-cpack}

fail() {
  echo "installer: $*" >&2
  exit 1
}

"$here/wine_prefix.sh" create "$run"
trap '"$here/wine_prefix.sh" remove "$run"' EXIT
export WINEPREFIX=$run/prefix WINEDEBUG=-all TMPDIR=$run/tmp HOME=$run/home LC_ALL=C.UTF-8
export QUILLMAR_PERMITS=800
# As on a current Windows 11: the engine is found and stopped through a
# process snapshot (wine's own tools answer nothing useful).
rm "$WINEPREFIX/drive_c/windows/system32/wbem/wmic.exe" "$WINEPREFIX/drive_c/windows/system32/tasklist.exe"

"$cpack" -G NSIS --config "$build/CPackConfig.cmake" -B "$run/packages" >"$run/cpack.log" 2>&1 ||
  { cat "$run/cpack.log" >&2; fail "cpack could not make the installer"; }
installers=("$run"/packages/quillmar-*-win64-setup.exe)
[[ ${#installers[@]} -eq 1 && -f "${installers[0]}" ]] || fail "no quillmar-<version>-win64-setup.exe"

# Runs a Windows program; its streams land in $run/out and $run/err (an
# engine started under wine would hold a pipe open).
windows() {
  local status=0
  "$wine" "$@" >"$run/out" 2>"$run/err" </dev/null || status=$?
  return $status
}
expect_streams() {
  local what=$1 out=$2 err=$3
  [[ "$(cat "$run/out")" == "$out" && "$(cat "$run/err")" == "$err" ]] ||
    fail "$what: out '$(cat "$run/out")', err '$(cat "$run/err")'"
}
user_path() { "$wine" reg query 'HKCU\Environment' /v Path 2>/dev/null | tr -d '\r' || true; }
registered() { "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\quillmar' >/dev/null 2>&1; }

folder=$WINEPREFIX/drive_c/Program\ Files/quillmar
windows "${installers[0]}" /S || fail "the silent install failed: $(cat "$run/err")"
for program in quillmar.exe quillmar_bin.exe; do
  [[ -f "$folder/bin/$program" ]] || fail "$program is not in $folder/bin"
done
[[ -f "$folder/LICENSE" && -f "$folder/uninstall.exe" ]] || fail "no LICENSE or uninstall.exe in $folder"
[[ "$(user_path)" == *'C:\Program Files\quillmar\bin'* ]] || fail "PATH: $(user_path)"
registered || fail "no uninstaller registered"

installed=$folder/bin/quillmar.exe
windows "$installed" version || fail "version failed"
[[ "$(cat "$run/out")$(cat "$run/err")" == "$("$linux_quillmar" version 2>&1)" ]] ||
  fail "version: '$(cat "$run/out")$(cat "$run/err")'"

# The engine beside it: on a port nothing else listens on.
while :; do
  port=$((20000 + RANDOM % 40000))
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
done
windows "$installed" expiration-check 1000 || fail "expiration-check: $(cat "$run/err")"
windows "$installed" setup --host 127.0.0.1 --port "$port" || fail "setup: $(cat "$run/err")"
windows "$installed" hunt || fail "hunt: $(cat "$run/err")"
expect_streams hunt "Engine started" ""
for _ in $(seq 300); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
windows "$installed" hunt || fail "second hunt"
expect_streams "second hunt" "" "Engine is running"
windows "$installed" home || fail "home: $(cat "$run/err")"
expect_streams home "" "Engine stopped"

windows "$folder/uninstall.exe" /S || fail "the silent uninstall failed: $(cat "$run/err")"
# The uninstaller runs on from a copy of itself after it returns.
for _ in $(seq 300); do
  [[ -e "$folder" ]] || break
  sleep 0.1
done
[[ ! -e "$folder" ]] || fail "left behind: $(find "$folder")"
[[ "$(user_path)" != *quillmar* ]] || fail "PATH still has the folder: $(user_path)"
! registered || fail "the uninstaller is still registered"
echo "installer: installed, tried and removed"
