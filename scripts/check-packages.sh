#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks the release build's Debian packages: lintian finds no errors, both
# install with dpkg, and then `quillmar version`, `man quillmar` and bash's
# completion of quillmar (loaded on demand, as for a user) work; removing
# them leaves no file behind.
#   scripts/check-packages.sh [release folder]      (default: build/release)
# The installation goes into throwaway overlays of /usr, /etc and /var in a
# private mount namespace (root needed), so the machine stays as it was.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=$(realpath "${1:-build/release}")/packages

if [[ -z "${QUILLMAR_CHECK_INSIDE:-}" ]]; then
  shopt -s nullglob
  debs=("$packages"/*.deb)
  [[ ${#debs[@]} -eq 2 ]] || { echo "check-packages: expected two packages in $packages (cpack)" >&2; exit 1; }
  # Errors fail the check; the remaining tags are shown.
  lintian --fail-on error --tag-display-limit 0 "${debs[@]}"
  exec unshare --mount env QUILLMAR_CHECK_INSIDE=1 "$0" "$@"
fi

mount --make-rprivate /
scratch=$(mktemp -d)
mount -t tmpfs tmpfs "$scratch"
for folder in usr etc var; do
  mkdir -p "$scratch/$folder/upper" "$scratch/$folder/work"
  mount -t overlay overlay \
    -o "lowerdir=/$folder,upperdir=$scratch/$folder/upper,workdir=$scratch/$folder/work" "/$folder"
done

fail() { echo "check-packages: $*" >&2; exit 1; }

# Images that leave manual pages out would drop ours too.
dpkg --path-include='/usr/share/man/*' -i "$packages"/*.deb >/dev/null
version=$(sed -n 's/^project(quillmar VERSION \([^ ]*\).*/\1/p' CMakeLists.txt)
[[ "$(quillmar version 2>&1)" == "Quillmar $version" ]] || fail "quillmar version: $(quillmar version 2>&1)"
[[ "$(command -v quillmar_bin)" == /usr/bin/quillmar_bin ]] || fail "quillmar_bin is not installed"
MANWIDTH=100 man quillmar 2>/dev/null | grep -q "create-superowner --username username" ||
  fail "man quillmar does not show the subcommands"
man -w quillmar_bin >/dev/null || fail "no manual page for quillmar_bin"

offered=$(bash -c 'source /usr/share/bash-completion/bash_completion
  __load_completion quillmar || exit 1
  COMP_WORDS=(quillmar setup --); COMP_CWORD=2
  $(complete -p quillmar | sed "s/.*-F \([^ ]*\) .*/\1/") quillmar -- setup
  printf "%s" "${COMPREPLY[*]}"') || true
[[ "$offered" == "--host --port --help --version" ]] || fail "bash completed 'quillmar setup --' as '$offered'"

dpkg --purge quillmar quillmar-reference-engine >/dev/null
for file in /usr/bin/quillmar /usr/bin/quillmar_bin /usr/share/man/man1/quillmar.1.gz \
            /usr/share/bash-completion/completions/quillmar /usr/share/doc/quillmar; do
  [[ ! -e "$file" ]] || fail "$file is left after removal"
done
echo "packages: lintian without errors; installed, tried and removed"
