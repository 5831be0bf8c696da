#!/bin/bash
# The library's pad and key queries on a real X server (Xvfb), drawing in
# software: see tests/x11/pad_queries.cpp.
# Usage (ctest passes both): pad_x11.sh BEXO_BINARY SOURCE_DIR
# BEXO_X11_TOOLS names the folder of pad_queries.
set -u
tools="${BEXO_X11_TOOLS:?set BEXO_X11_TOOLS to the folder of pad_queries}"
command -v Xvfb >/dev/null || { echo "Xvfb is missing: sh scripts/install-deps test"; exit 1; }
work="$(mktemp -d)"
xvfb_pid=""
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
. "$2/scripts/xvfb-env"
start_xvfb "$work" -screen 0 800x600x24 -noreset || exit 1
export SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy
"$tools/pad_queries"
