#!/usr/bin/env bash
# Checks formatting (clang-format) and static analysis (clang-tidy) of the project's sources.
# Usage: scripts/lint.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -f build/compile_commands.json ]] || scripts/setup.sh normal >/dev/null

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
status=0
if [[ ${1:-} == --fix ]]; then
  clang-format -i "${sources[@]}"
else
  clang-format --dry-run -Werror "${sources[@]}" || status=1
fi
mapfile -t units < <(git ls-files 'devicelib/*.cpp' 'sim/*.cpp' 'cli/*.cpp' 'app/*.cpp')
if ((${#units[@]})); then
  printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 8 clang-tidy -p build --quiet \
    2> >(grep -v -E '^[0-9]+ warnings? generated|^Suppressed|^Use -header-filter' >&2) || status=1
fi
exit $status
