#!/bin/bash
# The built game as a player runs it: in a real X server (Xvfb), with real key
# events (xdotool), checked by the pixels of its window and its exit status.
# Usage (ctest passes both): e2e_x11.sh BEXO_BINARY SOURCE_DIR
# BEXO_X11_TOOLS names the folder of close_window, window_pixels and
# pad_queries.
# Everything it makes goes into a folder of its own beside the binary
# (build/test/e2e/run.*): removed when every check passes, kept after a failure
# with the game's and the X server's logs and a picture (PPM) of the window at
# each failed check (BEXO_E2E_SHOTS=DIR puts the pictures elsewhere).
set -u
bexo="$(realpath "$1")"
src="$(realpath "$2")"
tools="${BEXO_X11_TOOLS:?set BEXO_X11_TOOLS to the folder of close_window, window_pixels and pad_queries}"
. "$src/tests/scripts/e2e-env"
e2e_start run Xvfb xdotool dbus-daemon ibus-daemon ibus gsettings
# X's autorepeat waits a minute (see the Z held case).
e2e_start_xvfb -screen 0 800x600x24 -noreset -ardelay 60000
# The real window and renderer; no sound card is needed. Naming the X11 driver
# keeps SDL from falling back to a driver without a window, and makes it say
# why when X cannot be reached.
unset SDL_RENDER_DRIVER
export SDL_VIDEODRIVER=x11
export SDL_AUDIODRIVER=dummy

# Starts the game in folder $1 and waits for its window. A game that ends at
# once because it could not reach the X server is started once more, after
# saying why and whether the server answers other clients right then.
start_game() {
  local attempt
  for attempt in 1 2; do
    (cd "$1" && exec "$bexo") >"$work/game.log" 2>&1 &
    game_pid=$!
    window=""
    for _ in $(seq 150); do
      window="$(xdotool search --onlyvisible --name '^BEXO$' 2>/dev/null | head -n 1)"
      [ -n "$window" ] && return 0
      kill -0 "$game_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$game_pid" 2>/dev/null && break
    [ "$attempt" -eq 1 ] && grep -q -E "cannot (open a window|start the video system)" "$work/game.log" || break
    echo "note: the game could not reach the X server on $DISPLAY; its log:"
    cat "$work/game.log"
    if xdotool getdisplaygeometry >/dev/null 2>&1; then
      echo "note: the server answers other clients; the game is started once more"
    else
      echo "note: the server does not answer other clients either; the game is started once more"
    fi
    cat "$work/xvfb.log"
  done
  fail "no BEXO window appeared"
  cat "$work/game.log"
  # Tell a lost X server from a game that does not start.
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "the X server has died:"; cat "$work/xvfb.log"
  elif ! xdotool getdisplaygeometry >/dev/null 2>&1; then
    echo "the X server does not answer on $DISPLAY:"; cat "$work/xvfb.log"
  fi
  return 1
}

# Pixels of the 640 x 480 picture in X1 Y1 X2 Y2 within 40 of R G B.
count() { "$tools/window_pixels" "$window" count "$@" 40 2>/dev/null || echo 0; }

# Waits up to 10 s until the rectangle holds at least MIN pixels of the colour.
# Usage: wait_for WHAT MIN X1 Y1 X2 Y2 R G B
wait_for() {
  local what="$1" min="$2" n=0
  shift 2
  for _ in $(seq 100); do
    n="$(count "$@")"
    [ "$n" -ge "$min" ] && return 0
    sleep 0.1
  done
  fail "$what: $n pixels of ($5, $6, $7) in ($1, $2)-($3, $4), wanted $min or more"
  return 1
}

# Checks that the rectangle holds at most MAX pixels of the colour right now.
expect_at_most() {
  local what="$1" max="$2" n
  shift 2
  n="$(count "$@")"
  [ "$n" -le "$max" ] || fail "$what: $n pixels of ($5, $6, $7) in ($1, $2)-($3, $4), wanted $max or fewer"
}

# Waits up to 10 s for the game to end and checks its exit status.
expect_exit() {
  local what="$1"
  for _ in $(seq 100); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$game_pid" 2>/dev/null; then
    fail "$what: the game is still running"
    kill -9 "$game_pid"
    wait "$game_pid" 2>/dev/null
  else
    wait "$game_pid"
    local status=$?
    [ "$status" -eq 0 ] || { fail "$what: exit status $status"; cat "$work/game.log"; }
  fi
  game_pid=""
  window=""
}

# The title: "start" at (100, 100) and "exit" at (100, 140), the selected one blue.
title_start_selected() {
  wait_for "title: start in blue" 20 100 100 150 120 0 0 255 &&
    wait_for "title: exit in white" 20 100 140 150 160 255 255 255 &&
    expect_at_most "title: exit not blue" 0 100 140 150 160 0 0 255
}
# Play: the gauge's band across the bottom, the green health bar, and the black
# yen counter at (320, 450) on the band.
play_shown() {
  wait_for "play: the gauge band" 1500 270 432 315 478 255 100 255 &&
    wait_for "play: the health bar" 1000 12 442 250 458 100 255 100 &&
    wait_for "play: the yen counter" 10 320 450 420 472 0 0 0
}

game_folder="$work/game"
mkdir -p "$game_folder"
[ -d "$src/set" ] && cp -r "$src/set" "$game_folder/"

echo "== title: down selects exit, Z on exit ends the game with 0"
if start_game "$game_folder" && title_start_selected; then
  hold Down
  wait_for "down: exit in blue" 20 100 140 150 160 0 0 255 &&
    wait_for "down: start in white" 20 100 100 150 120 255 255 255
  expect_at_most "down: start not blue" 0 100 100 150 120 0 0 255
  hold z
fi
expect_exit "exit chosen"

echo "== Z held from start-up does nothing until released; then Z starts play; Escape ends it with 0"
# (SDL under X does not report a key that was already down when its window got
# the focus, so this shows what the player sees; the release gate itself is
# tested frame by frame in the frame-loop tests. X's autorepeat of the held key
# would reach the new window after its delay as a press that SDL cannot tell
# from a new one: the server's delay is longer than this case.)
xdotool keydown z
if start_game "$game_folder" && title_start_selected; then
  sleep 1
  expect_at_most "Z held since start-up: no play" 0 270 432 315 478 255 100 255
  xdotool keyup z
  sleep 0.5
  expect_at_most "Z released: still the title" 0 270 432 315 478 255 100 255
  title_start_selected
  hold z
  play_shown
  hold Escape
else
  xdotool keyup z
fi
expect_exit "Escape in play"

echo "== closing the window ends the game with 0"
if start_game "$game_folder" && title_start_selected; then
  "$tools/close_window" "$window" || fail "close_window did not run"
fi
expect_exit "window closed"

echo "== no set/ folder: one line names where it looked; the title still shows and Escape ends the game with 0"
mkdir -p "$work/empty"
if start_game "$work/empty" && title_start_selected; then
  hold z
  play_shown
  hold Escape
fi
expect_exit "no set/ folder"
looked_in="$(cd "$work/empty" && pwd -P)/set"
grep -q -x -F "bexo: the game's pictures, sounds and stages were not found in $looked_in: no such folder" \
  "$work/game.log" || { fail "no set/ folder: no line naming $looked_in"; cat "$work/game.log"; }

echo "== under an input method that composes with the pad's letters (IBus, Anthy typing hiragana):"
echo "   every pad key reaches the pad; Z starts play; Escape ends the game with 0"
# (Last: the input method's settings go into this run's environment.)
if start_input_method "$work/input-method" && input_method_composes; then
  "$tools/pad_queries" --input-method >"$work/pad_queries.log" 2>&1 ||
    { fail "under the input method, the pad's keys:"; cat "$work/pad_queries.log"; }
  if start_game "$game_folder" && title_start_selected; then
    xdotool windowfocus "$window"  # as a window manager gives a new window the focus
    hold z
    play_shown
    hold Escape
  fi
  expect_exit "under the input method"
else
  fail "the input method did not start, or does not compose"
fi
stop_input_method

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all end-to-end checks passed"
