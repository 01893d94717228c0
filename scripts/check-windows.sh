#!/usr/bin/env bash
# Compiles the Windows-only sources with the MinGW-w64 cross compiler
# (syntax and types only), so the Windows back ends cannot rot unseen.
set -euo pipefail
cd "$(dirname "$0")/.."
compiler=x86_64-w64-mingw32-g++-posix
for file in $(git ls-files '*_windows.cpp'); do
  echo "  $file"
  "$compiler" -std=c++23 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -Isrc -Iquillmar_text/include -Iquillmar_platform/include -Iquillmar_external_utils/include "$file"
done
echo "windows sources: syntax ok"
