#!/usr/bin/env bash
# Sets up, builds and runs the main job: a whole update of a simulated display from the
# sample firmware folder (firmware, system files and braille table of a Corvelle on a
# pseudo-terminal COM port), through the same search, sequence and protocols a real display
# goes through, in real time with the progress line. The simulated display is chosen by its
# own port, so an attached real display is never sent the sample firmware.
# With arguments, runs the kestrix tool with them instead (scripts/run.sh list, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh normal >/dev/null
if (($#)); then
  exec build/cli/kestrix "$@"
fi
sample=$(scripts/make-sample-firmware.sh build/sample-firmware)
# Protocol version 3: the Corvelle firmware that keeps braille tables in named slots, so the
# sample table is installed into a free slot and activated.
exec build/cli/kestrix update "$sample/corvelle" --simulate 'model=5,port=com,version=3' --yes
