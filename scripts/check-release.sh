#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks the release build's programs as users get them: nothing left to load
# at run time, and the lookups that a static C library makes on its own still
# work: a host name from /etc/hosts, localhost, and the home folder from the
# password database when HOME is unset. The engine (also static) is started,
# asked and stopped through those lookups.
#   scripts/check-release.sh [release folder]      (default: build/release)
# Runs in private mount and process-id namespaces (needs root or unprivileged
# user namespaces), so that the stand-in /etc/hosts and /etc/passwd are seen
# only here and every process started ends with the check.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build/release}")/bin

if [[ -z "${QUILLMAR_CHECK_INSIDE:-}" ]]; then
  namespaces=(--mount --pid --fork --kill-child)
  [[ $(id -u) -eq 0 ]] || namespaces=(--map-root-user "${namespaces[@]}")
  exec unshare "${namespaces[@]}" env QUILLMAR_CHECK_INSIDE=1 "$0" "$@"
fi
mount --make-rprivate /
mount -t proc proc /proc

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-release: $*" >&2; exit 1; }

for program in quillmar quillmar_bin; do
  [[ -x "$bin/$program" ]] || fail "missing $bin/$program: build the release preset first"
  if readelf -d "$bin/$program" | grep -q NEEDED; then
    fail "$program loads shared libraries: $(readelf -d "$bin/$program" | grep NEEDED | tr -s ' ')"
  fi
done

# This user's home folder, as the password database says, is a fresh folder;
# a made-up name stands for this machine.
home=$work/home
mkdir "$home"
awk -F: -v OFS=: -v uid="$(id -u)" -v home="$home" '$3 == uid { $6 = home } { print }' \
  /etc/passwd >"$work/passwd"
cp /etc/hosts "$work/hosts"
echo "127.0.0.1 quillmar-release-check" >>"$work/hosts"
mount --bind "$work/passwd" /etc/passwd
mount --bind "$work/hosts" /etc/hosts

port=$((20000 + RANDOM % 40000))
quillmar() { env -u HOME PATH="$bin:/usr/bin:/bin" "$bin/quillmar" "$@"; }
expect() {  # expect <text> <command...>: the command's standard error holds the text
  local text=$1 err
  shift
  err=$("$@" 2>&1 >/dev/null) || true
  [[ "$err" == *"$text"* ]] || fail "'$*' printed '$err', not '$text'"
}

expect "Status: true" quillmar snapshot-rate 0
[[ -f "$home/.quillmar/settings/config.qlmr" ]] || fail "no configuration file in the home folder"
expect "Status: true" quillmar setup --host quillmar-release-check --port "$port"
[[ "$(quillmar hunt 2>/dev/null)" == "Engine started" ]] || fail "the engine did not start"
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
expect "Status: true" quillmar enable-reports
expect "Status: true" quillmar setup --host localhost --port "$port"
expect "Status: true" quillmar disable-reports
expect "Engine stopped" quillmar home
echo "release programs: static; host names, localhost and the home folder found"
