#!/usr/bin/env bash
# Checks the include rules between the project's layers: which project folders the sources of
# each folder may include. Prints one line per broken rule and exits 1 when there is any.
# Usage: scripts/check-includes.sh [root]   (default: the repository; files as git lists them,
# or every .h/.cpp below root when root is not a git checkout)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

# source folder, then the project folders its files may include. The longest matching source
# folder decides; folders not listed (tests/) may include anything.
rules=(
  "devicelib/platform:devicelib/platform"
  "devicelib/core/error:devicelib/core/error devicelib/platform"
  "devicelib/port:devicelib/port devicelib/core/error devicelib/platform"
  "devicelib:devicelib"
  "sim:sim devicelib/platform devicelib/port devicelib/core/error"
  "cli:cli devicelib sim app"
  "app:app devicelib"
  "bench:bench devicelib sim tests/support"
)
# The top folders of the project: an include that starts with one of them is a project include.
project='^(devicelib|sim|cli|app|bench|tests)/'

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.h' '*.cpp')
else
  mapfile -t files < <(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort)
fi

allowed_for() {
  local file=$1 best="" best_len=-1 rule folder
  for rule in "${rules[@]}"; do
    folder=${rule%%:*}
    if [[ $file == "$folder"/* && ${#folder} -gt $best_len ]]; then
      best=${rule#*:}
      best_len=${#folder}
    fi
  done
  [[ $best_len -ge 0 ]] || return 1
  printf '%s' "$best"
}

status=0
for file in "${files[@]}"; do
  [[ -f $file ]] || continue
  allowed=$(allowed_for "$file") || continue
  while IFS=: read -r line quote target; do
    if [[ ! $target =~ $project ]]; then
      # A system header; layered code names each project header by its full path, so that
      # the rules see it.
      if [[ $quote == q ]]; then
        echo "$file:$line: \"$target\" is not a full project path"
        status=1
      fi
      continue
    fi
    ok=0
    for folder in $allowed; do
      if [[ $target == "$folder"/* ]]; then
        ok=1
        break
      fi
    done
    if ((!ok)); then
      echo "$file:$line: may not include \"$target\" (allowed: $allowed)"
      status=1
    fi
  done < <(awk '
    match($0, /^[ \t]*#[ \t]*include[ \t]*[<"][^">]+[">]/) {
      s = substr($0, RSTART, RLENGTH)
      q = index(s, "\"") > 0 ? "q" : "a"
      sub(/^[^<"]*[<"]/, "", s)
      sub(/[">]$/, "", s)
      print FNR ":" q ":" s
    }' "$file")
done
exit $status
