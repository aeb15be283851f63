#!/usr/bin/env bash
# Sets up a fresh machine and runs every test: the normal build, then AddressSanitizer +
# UndefinedBehaviorSanitizer, then ThreadSanitizer. Usage: scripts/test.sh [normal|asan|tsan ...]
set -euo pipefail
cd "$(dirname "$0")/.."

configs=("$@")
((${#configs[@]})) || configs=(normal asan tsan)
jobs=$(nproc)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

for config in "${configs[@]}"; do
  case "$config" in
    normal) dir=build ;;
    asan)   dir=build-asan ;;
    tsan)   dir=build-tsan ;;
    *) echo "unknown configuration: $config" >&2; exit 2 ;;
  esac
  echo "== $config build"
  scripts/setup.sh "$config"
  echo "== $config tests"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300
done
