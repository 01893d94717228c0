#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs clang-tidy with the checks of .clang-tidy over the project's own
# sources, as the default build compiles them (its compile_commands.json);
# any finding fails the run. CI runs it after the default build.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/default
if [[ ! -f $build/compile_commands.json ]]; then
  echo "tidy.sh: no $build/compile_commands.json; run cmake --preset default first" >&2
  exit 2
fi

# clang 16 names C++23 c++2b, and libstdc++ 12 offers <expected> only when
# __cpp_concepts says 202002L (CMakeLists.txt does the same for clang builds).
# The programs' own files only, not the generated ones in the build folder;
# only the findings are shown, not clang-tidy's counts of the ones it hides.
run-clang-tidy-16 -quiet -p "$build" -j "$(nproc)" \
  -extra-arg=-std=c++2b -extra-arg=-U__cpp_concepts -extra-arg=-D__cpp_concepts=202002L \
  -extra-arg=-Wno-builtin-macro-redefined \
  "^$PWD/(src|quillmar_[a-z_]+|reference_engine|tests|bench|docs|fuzz)/.*\.cpp$" 2>&1 |
  { grep -v -E '^(clang-tidy-16 |[0-9]+ warnings? (and [0-9]+ errors? )?generated|Suppressed [0-9]+ warnings|Use -header-filter|[0-9]+ warnings? treated as errors?)' || true; }
