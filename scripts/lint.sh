#!/usr/bin/env bash
# Checks formatting (clang-format) of every source, the include rules between the layers
# (scripts/check-includes.sh) and static analysis (clang-tidy, in parallel over the library,
# the simulator, the tool and the benchmarks; the tests are formatted and include-checked only).
# clang-tidy remembers the files it passed in build/lint-cache, keyed by everything that can
# change its verdict, so that a second run only looks at what changed.
# Usage: scripts/lint.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."

folders=(devicelib sim cli app bench tests)
list_sources() {  # the project's .cpp/.h files below the given folders
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard -- "${@/%//*.cpp}" "${@/%//*.h}"
  else
    find "$@" \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort
  fi
}

mapfile -t sources < <(list_sources "${folders[@]}")
status=0
if [[ ${1:-} == --fix ]]; then
  clang-format -i "${sources[@]}"
else
  clang-format --dry-run -Werror "${sources[@]}" || status=1
fi

scripts/check-includes.sh || status=1

# The compile commands come from configuring the normal build (no need to build it).
if [[ ! -f build/compile_commands.json ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi

analysed=(devicelib sim cli app bench)
mapfile -t units < <(list_sources "${analysed[@]}" | grep '\.cpp$' | xargs -r ls -S)
cache=build/lint-cache
mkdir -p "$cache"
# What every verdict depends on besides the file itself: the tool, its configurations, the
# compile commands and every header of ours.
common=$(
  {
    clang-tidy --version
    find . -name .clang-tidy -not -path './build*' | sort | xargs cat
    cat build/compile_commands.json
    list_sources "${analysed[@]}" | grep '\.h$' | xargs -r cat
  } | sha256sum | cut -d' ' -f1
)
pending=()
for unit in "${units[@]}"; do
  key=$(printf '%s %s' "$common" "$(sha256sum <"$unit")" | sha256sum | cut -d' ' -f1)
  [[ -f $cache/$key ]] || pending+=("$unit:$key")
done

# One clang-tidy per file, the largest first, as many at once as there are cores; a file that
# passes without a word is remembered.
tidy_one() {
  local unit=${1%%:*} key=${1##*:} output passed=1
  output=$(clang-tidy -p build --quiet "$unit" 2>&1) || passed=0
  output=$(grep -v -E '^[0-9]+ warnings? generated|^Suppressed|^Use -header-filter' \
    <<<"$output" || true)
  if ((passed)) && [[ -z $output ]]; then
    touch "build/lint-cache/$key"
    return 0
  fi
  printf '%s\n' "${output:-clang-tidy failed on $unit}" >&2
  return 1
}
export -f tidy_one
if ((${#pending[@]})); then
  printf '%s\n' "${pending[@]}" | xargs -P "$(nproc)" -n 1 bash -c 'tidy_one "$1"' _ ||
    status=1
fi
exit $status
