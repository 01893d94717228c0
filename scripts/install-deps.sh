#!/usr/bin/env bash
# Installs the Debian 12 packages that building (for Linux and, cross, for
# Windows), testing (the Windows build under wine too), fuzzing and
# benchmarking need. Idempotent; prints nothing when everything is present.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkgconf
  libcli11-dev nlohmann-json3-dev libgcrypt20-dev libasio-dev libstb-dev unicode-data
  libedit-dev libncurses-dev libbsd-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-16 libclang-rt-16-dev clang-format-16 clang-tidy-16
  g++-mingw-w64-x86-64-posix libgcrypt-mingw-w64-dev wine64 wine
  hyperfine jq time
  # release packages: CPack's dependency computation, lintian, and trying them
  dpkg-dev file lintian man-db groff-base bash-completion
)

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
