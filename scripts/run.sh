#!/usr/bin/env bash
# Sets up, builds and runs the main job: the kestrix tool's device search. Without an
# attached display it searches simulated ones (one Vivanta on USB-HID, one Corvelle on a
# pseudo-terminal COM port), found through the real search path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh normal >/dev/null
if (($#)); then
  exec build/cli/kestrix "$@"
fi
exec build/cli/kestrix list --simulate 84 --simulate 5
