#!/bin/sh
# Regenerates the theme images into a temporary folder and compares them with
# the committed ones in gui/assets (exit status 1 when any differs or is missing).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
exec python3 "$here/make_assets.py" --check "${1:-$repo/gui/assets}"
