#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Formats the project's own C and C++ sources with the committed .clang-format.
# With --check it changes nothing and fails, naming each place, when a file
# differs from its formatted form (as CI runs it).
set -euo pipefail
cd "$(dirname "$0")/.."

# The version scripts/install-deps.sh installs: another one formats differently.
clang_format=clang-format-16

mapfile -t files < <(git ls-files -- '*.cpp' '*.hpp' '*.c' '*.h')
if [[ "${1:-}" == "--check" ]]; then
  "$clang_format" --dry-run --Werror "${files[@]}"
else
  "$clang_format" -i "${files[@]}"
fi
