#!/bin/bash
# The built game under a real Wayland compositor: weston with its CPU
# renderer (pixman), showing its output in a window of a private X server
# (Xvfb), kiosk shell (the game's window fills the output), no GPU. The game
# runs on SDL's Wayland driver, in its own choice of renderer and with
# SDL_RENDER_DRIVER=software; each time it must show the title exactly as it
# does on X11 (the same pixels, read through weston's X window), scale it to
# an output of another size with bars around it, start without complaints of
# the keyboard library, and end with exit status 0 when the player chooses
# "exit" (Down, then Z, typed into weston's window). Where SDL may not show
# the picture through a texture, the game starts all the same, drawing
# through a renderer. Under an input method that composes with the pad's
# letters (IBus, then Fcitx, with Anthy typing hiragana), which SDL would
# reach over D-Bus (weston has no text input of its own), Z starts play and
# every pad key reaches the pad (read with pad_echo).
# Usage (ctest passes both): e2e_wayland.sh BEXO_BINARY SOURCE_DIR
# BEXO_X11_TOOLS names the folder of close_window, window_pixels and pad_echo.
# Everything it makes goes into a folder of its own beside the binary
# (build/test/e2e/wayland.*): removed when every check passes, kept after a
# failure with the logs of the game, weston and the X server, and pictures
# (PPM) of the window at each failed check (BEXO_E2E_SHOTS=DIR puts those
# elsewhere).
set -u
bexo="$(realpath "$1")"
src="$(realpath "$2")"
tools="${BEXO_X11_TOOLS:?set BEXO_X11_TOOLS to the folder of close_window, window_pixels and pad_echo}"
. "$src/tests/scripts/e2e-env"
e2e_start wayland Xvfb weston xdotool dbus-daemon ibus-daemon ibus gsettings python3 fcitx5 gdbus
# The compositor's socket lives in its runtime folder, whose path must stay
# short (a socket's path has room for about a hundred bytes); mktemp makes it
# private, as Wayland wants.
runtime="$(mktemp -d /tmp/bexo-wayland.XXXXXX)"
e2e_start_xvfb -screen 0 1280x1024x24 -noreset

export XDG_RUNTIME_DIR="$runtime" SDL_AUDIODRIVER=dummy
unset WAYLAND_DISPLAY SDL_VIDEODRIVER SDL_RENDER_DRIVER SDL_FRAMEBUFFER_ACCELERATION XCOMPOSEFILE

game_folder="$work/game"
mkdir -p "$game_folder"
[ -d "$src/set" ] && cp -r "$src/set" "$game_folder/"

# Pixels of the 640 x 480 picture (found in the window as the game scales it)
# in X1 Y1 X2 Y2 within TOLERANCE of R G B. Usage: count X1 Y1 X2 Y2 R G B TOLERANCE
count() { "$tools/window_pixels" "$window" count "$@" 2>/dev/null || echo 0; }
at_least() {
  local min="$1"
  shift
  [ "$(count "$@")" -ge "$min" ]
}

# The title, "start" at (100, 100) in blue (selected), "exit" at (100, 140)
# in white; with `exit` as $1, the other way round.
title_shown() {
  local start="0 0 255" exit="255 255 255"
  [ "${1:-}" = exit ] && { start="255 255 255"; exit="0 0 255"; }
  at_least 20 100 100 150 120 $start 40 && at_least 20 100 140 150 160 $exit 40 && game_running
}

# Waits up to a minute for the game to end and checks its exit status.
expect_exit() {
  local what="$1" status
  if poll "$what: the game is still running" eval '! game_running'; then
    wait "$game_pid"
    status=$?
    [ "$status" -eq 0 ] || { fail "$what: exit status $status"; cat "$work/$what.log"; }
  else
    kill -9 "$game_pid"
    wait "$game_pid" 2>/dev/null
  fi
  game_pid=""
  window=""
}

echo "== the title on X11 in software, the picture to compare with"
(cd "$game_folder" && SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software exec "$bexo") >"$work/x11.log" 2>&1 &
game_pid=$!
find_game_window() { window="$(xdotool search --onlyvisible --name '^BEXO$' 2>/dev/null | head -n 1)"; [ -n "$window" ]; }
if poll "x11: no BEXO window" find_game_window && poll "x11: no title" title_shown; then
  "$tools/window_pixels" "$window" save "$work/x11.ppm"
  "$tools/close_window" "$window" || fail "close_window did not run"
else
  cat "$work/x11.log"
fi
expect_exit x11
# X11 has a framebuffer of its own: no renderer carries the picture there.
grep -q "^bexo: picture shown through" "$work/x11.log" && fail "x11: the picture went through a renderer"

# Starts weston with an output of WIDTH x HEIGHT on socket NAME and waits for
# its socket and its X window. Usage: start_weston NAME WIDTH HEIGHT
start_weston() {
  weston --backend=x11-backend.so --use-pixman --shell=kiosk-shell.so --no-config --idle-time=0 \
    --socket="$1" --width="$2" --height="$3" >"$work/weston-$1.log" 2>&1 &
  weston_pid=$!
  weston_socket="$1"
  weston_size="$2 $3"
  find_weston_window() {
    [ -S "$runtime/$1" ] && window="$(xdotool search --class '^Weston Compositor$' 2>/dev/null | head -n 1)" &&
      [ -n "$window" ]
  }
  poll "weston ($1) did not start" find_weston_window "$1" || { cat "$work/weston-$1.log"; return 1; }
  weston_window="$window"
}

# Runs PROGRAM on SDL's Wayland driver in the weston started last, from the
# game's folder, with the variables given, its output in $work/NAME.log, and
# the keys typed from here going to it. Usage: run_on_weston NAME PROGRAM
# [VARIABLE=VALUE ...]
run_on_weston() {
  local name="$1" program="$2" width height
  shift 2
  read -r width height <<<"$weston_size"
  window="$weston_window"
  # Weston draws the game's cursor where its pointer is: in the output's
  # bottom right corner, it covers only a few pixels of the frame rate.
  xdotool mousemove --window "$window" $((width - 1)) $((height - 1))
  # The keys go to weston's window (the X11 game before took the focus with it).
  xdotool windowfocus "$window"
  (cd "$game_folder" && WAYLAND_DISPLAY="$weston_socket" SDL_VIDEODRIVER=wayland exec env "$@" "$program") \
    >"$work/$name.log" 2>&1 &
  game_pid=$!
}

stop_weston() {
  kill "$weston_pid" 2>/dev/null
  wait "$weston_pid" 2>/dev/null
  weston_pid=""
}

# One game on Wayland, whose start-up log must have a line that matches
# LINE (grep -E). Drawn in software at the picture's size, it must show X11's
# pixels. Usage: wayland_case NAME WIDTH HEIGHT LINE [VARIABLE=VALUE ...]
wayland_case() {
  local name="$1" width="$2" height="$3" line="$4"
  shift 4
  local setting="the game's own choice of renderer"
  [ $# -gt 0 ] && setting="$*"
  echo "== Wayland, $setting, output of $width x $height"
  start_weston "$name" "$width" "$height" || return
  run_on_weston "$name" "$bexo" "$@"
  if poll "$name: no title in weston's window" title_shown; then
    if [ "$width" -eq 640 ] && [ "$height" -eq 480 ]; then
      grep -q "^bexo: picture shown through a texture" "$work/$name.log" && same_as_x11 "$name"
    else
      # The bars left and right of the picture scaled to the output's height
      # (above the cursor).
      local bar=$(((width * 480 / height - 640) / 2))
      for left in "-$bar" 640; do
        [ "$(count "$left" 0 $((left + bar)) 460 0 0 0 0)" -eq $((bar * 460)) ] ||
          fail "$name: the bar at $left is not all black"
      done
    fi
    hold Down
    poll "$name: Down did not select exit" title_shown exit && hold z
  else
    cat "$work/$name.log"
  fi
  expect_exit "$name"
  grep -q "xkbcommon: ERROR" "$work/$name.log" && fail "$name: the keyboard library complained"
  grep -q -E "$line" "$work/$name.log" || fail "$name: no line of the start-up log says: $line"
  stop_weston
}

# Checks that weston's window shows the picture of the X11 game, pixel for
# pixel. Usage: same_as_x11 NAME
same_as_x11() {
  "$tools/window_pixels" "$window" save "$work/$1.ppm"
  # The pixels that differ (cmp counts bytes from 1, after the 15 of the
  # header), but for the bottom right corner: the frame rate measured there
  # may differ, and weston's cursor is there.
  local differ
  differ="$(cmp -l "$work/x11.ppm" "$work/$1.ppm" |
    awk '{ p = int(($1 - 16) / 3); if (p % 640 < 580 || p < 456 * 640) n++ } END { print n + 0 }')"
  [ "$differ" -eq 0 ] || fail "$1: $differ pixels of the title differ from X11's (pictures $1.ppm and x11.ppm)"
}

texture="^bexo: picture shown through a texture of SDL's .*: the wayland driver has no window framebuffer of its own$"
wayland_case wayland 640 480 "$texture"
wayland_case wayland-software 640 480 "$texture" SDL_RENDER_DRIVER=software
wayland_case wayland-scaled 1024 600 "$texture"
# Where SDL may not show the window's surface through a texture, the game
# draws through a renderer.
wayland_case wayland-no-texture 640 480 "^bexo: software drawing cannot be shown \(the wayland driver has no window \
framebuffer of its own, and SDL_FRAMEBUFFER_ACCELERATION=0\): drawing through a renderer instead$" SDL_FRAMEBUFFER_ACCELERATION=0

# Play: the gauge's band across the bottom, the green health bar, and the
# black yen counter at (320, 450) on the band.
play_shown() {
  at_least 1500 270 432 315 478 255 100 255 40 && at_least 1000 12 442 250 458 100 255 100 40 &&
    at_least 10 320 450 420 472 0 0 0 40
}

# Ends the program started, which is not expected to end by itself any more.
end_game() {
  kill -9 "$game_pid" 2>/dev/null
  wait "$game_pid" 2>/dev/null
  game_pid=""
  window=""
}

# The last state of the pad that pad_echo printed (into $echo_log) is "pad:"
# and NAMES. Usage: pad_echoes [NAMES]
pad_echoes() { [ "$(grep '^pad:' "$echo_log" | tail -n 1)" = "pad:${1:+ $1}" ]; }

# The game, then pad_echo, on Wayland under an input method that composes
# with the pad's letters, typing hiragana. Weston has no text input of its
# own: SDL would reach the input method over D-Bus itself. Usage:
# under_input_method ibus|fcitx
under_input_method() {
  local name="wayland-$1" key played=no pad_ok=no
  echo "== Wayland under $1 (Anthy typing hiragana): the input method composes; Z starts play, Escape"
  echo "   ends the game with 0; every pad key reaches the pad"
  if ! start_input_method "$work/$1" "$1" || ! input_method_composes; then
    fail "$1 did not start, or does not compose"
    stop_input_method
    return
  fi
  start_weston "$name" 640 480 || { stop_input_method; return; }
  run_on_weston "$name" "$bexo"
  if poll "$name: no title in weston's window" title_shown; then
    hold z
    if poll "$name: Z did not start play" play_shown; then
      played=yes
      hold Escape
      expect_exit "$name"
    fi
  fi
  if [ -n "$game_pid" ]; then
    cat "$work/$name.log"
    end_game
  fi

  # (Where Z did not reach the game, the other keys are not tried: each would
  # wait its minute.)
  echo_log="$work/$1-pad-echo.log"
  [ "$played" = yes ] && run_on_weston "$1-pad-echo" "$tools/pad_echo"
  if [ "$played" = yes ] && poll "$1, pad_echo: no keyboard focus" grep -q -x focus "$echo_log"; then
    pad_ok=yes
    for key in z:button1 x:button2 c:button3 a:button4 s:button5 Left:left Up:up; do
      xdotool keydown "${key%:*}"
      poll "$1, ${key%:*} pressed: the pad does not have it" pad_echoes "${key#*:}" || pad_ok=no
      xdotool keyup "${key%:*}"
      [ "$pad_ok" = yes ] && poll "$1, ${key%:*} released: the pad still has it" pad_echoes "" ||
        { pad_ok=no; break; }
    done
  fi
  if [ "$pad_ok" = yes ]; then
    hold Escape
    expect_exit "$1-pad-echo"
  elif [ -n "$game_pid" ]; then
    cat "$echo_log"
    end_game
  fi
  stop_weston
  stop_input_method
}

# (Last: the input methods' settings go into this run's environment.)
under_input_method ibus
under_input_method fcitx

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all Wayland checks passed"
