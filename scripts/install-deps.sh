#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian 12 packages a task needs. Idempotent; prints nothing
# when everything is present.
#   scripts/install-deps.sh        building both programs and the default tests
#   scripts/install-deps.sh --ci   everything CI does besides: the Windows cross
#                                  build and its tests under wine, fuzzing and the
#                                  sanitizers (clang), format and lint, the
#                                  benchmarks, the release packages and installer
set -euo pipefail

ci=false
case "${1-}" in
  "") ;;
  --ci) ci=true ;;
  *) echo "usage: $0 [--ci]" >&2; exit 2 ;;
esac

packages=(
  g++ cmake ninja-build pkgconf
  libcli11-dev nlohmann-json3-dev libgcrypt20-dev libasio-dev libstb-dev unicode-data
  libedit-dev libncurses-dev libbsd-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # the manual page's tests render it
  man-db groff-base
)
if $ci; then
  packages+=(
    clang-16 libclang-rt-16-dev clang-format-16 clang-tidy-16
    g++-mingw-w64-x86-64-posix libgcrypt-mingw-w64-dev wine64 wine
    hyperfine jq time valgrind
    # release packages: CPack's dependency computation, lintian, trying them,
    # and the Windows installer
    dpkg-dev file lintian bash-completion nsis
  )
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
