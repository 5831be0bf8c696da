#!/bin/bash
# The library's pad and key queries on a real X server (Xvfb), drawing in
# software: see tests/x11/pad_queries.cpp.
# Usage (ctest passes both): pad_x11.sh BEXO_BINARY SOURCE_DIR
# BEXO_X11_TOOLS names the folder of pad_queries.
set -u
tools="${BEXO_X11_TOOLS:?set BEXO_X11_TOOLS to the folder of pad_queries}"
command -v Xvfb >/dev/null || { echo "Xvfb is missing: sh scripts/install-deps test"; exit 1; }
work="$(mktemp -d)"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then
  echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1
fi
export DISPLAY=":$(head -n 1 "$work/display")"
export SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy
"$tools/pad_queries"
