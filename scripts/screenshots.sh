#!/usr/bin/env bash
# Renders the updater's two dialogs in German and English on a virtual X server (Xvfb) and
# keeps the pictures in docs/ for the README.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh normal >/dev/null
mkdir -p docs
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
  build/app/desktop/kestrix-updater-screenshots docs
ls docs/*.png
