#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Times the README's two commands as a newcomer meets them: a fresh clone, as
# root, on a Debian 12 system without the build's packages. The system is a
# copy of a minimal debootstrap'd Debian 12 kept at the base folder (made on
# the first run, from Debian's archive), so every run starts from the same
# state and the machine's own packages are left alone.
#   scripts/measure-fresh-clone.sh [base folder] [git revision]
# (defaults: /srv/quillmar-fresh, HEAD). Needs root and debootstrap.
# Prints the seconds to the console's first prompt (first command) and to the
# last test line (second command, run next in the same clone).
set -euo pipefail
cd "$(dirname "$0")/.."

base=${1:-/srv/quillmar-fresh}
revision=$(git rev-parse "${2:-HEAD}")
repository=$PWD
[[ $(id -u) -eq 0 ]] || { echo "measure-fresh-clone: run as root" >&2; exit 1; }

if [[ ! -x "$base/bin/bash" ]]; then
  debootstrap --variant=minbase bookworm "$base" http://deb.debian.org/debian >/dev/null
fi

root=$(mktemp -d /var/tmp/quillmar-fresh-run.XXXXXX)
mounted=()
cleanup() {
  # The console left its engine running inside; nothing else runs there.
  [[ -x "$root/root/quillmar/build/default/bin/quillmar" ]] &&
    chroot "$root" /bin/bash -c 'cd /root/quillmar && build/default/bin/quillmar home' >/dev/null 2>&1 || true
  for ((i = ${#mounted[@]} - 1; i >= 0; --i)); do umount -l "${mounted[i]}" || true; done
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

cp -a "$base/." "$root/"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# What an installed system has and debootstrap leaves out: localhost in
# /etc/hosts, and a root that is a mount point (the tests' private process
# namespaces change its propagation; without them they refuse to run beside
# the engine the first command left running).
printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"
mount --bind "$root" "$root"
mounted+=("$root")
for folder in proc sys dev dev/pts; do
  mount --bind "/$folder" "$root/$folder"
  mounted+=("$root/$folder")
done
git clone -q --no-hardlinks "$repository" "$root/root/quillmar"
git -C "$root/root/quillmar" checkout -q --detach "$revision"

# The README's commands, word for word.
first=$(sed -n '/^# install what is missing, build the two programs/{n;p;q}' README.md)
second=$(sed -n '/^# install what is missing, build, run all tests/{n;p;q}' README.md)
[[ -n "$first" && -n "$second" ]] || { echo "measure-fresh-clone: README commands not found" >&2; exit 1; }

# With empty input the console ends right after its first prompt.
run() {
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb \
    /bin/bash -c "cd /root/quillmar && $1" </dev/null
}
# A failed command's whole output is kept outside the system that goes away.
failed() {
  local kept
  kept=$(mktemp /var/tmp/quillmar-fresh-"$1".XXXXXX.out)
  cp "$root/$1.out" "$kept"
  tail -n 30 "$kept" >&2
  echo "measure-fresh-clone: the $1 command failed; its output is in $kept" >&2
  exit 1
}
seconds_since() { awk -v a="$(date +%s.%N)" -v b="$1" 'BEGIN { printf "%.0f", a - b }'; }

start=$(date +%s.%N)
run "$first" >"$root/first.out" 2>&1 || failed first
first_seconds=$(seconds_since "$start")
grep -q 'quillmar> ' "$root/first.out" || { echo "measure-fresh-clone: no prompt" >&2; exit 1; }
echo "first command, to the console's first prompt: $first_seconds s"

start=$(date +%s.%N)
run "$second" >"$root/second.out" 2>&1 || failed second
echo "second command, to the last test line: $(seconds_since "$start") s"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
tail -n 3 "$root/second.out"
