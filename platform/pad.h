// How keys and a game controller become the bits of the pad state. Pure
// functions, so the mapping can be checked without devices.
#pragma once

#include <cstdint>

namespace lib::detail {

// The left stick counts as a direction once it leans further than this from
// the centre (of 32767), so an idle or slightly worn stick does not drift.
constexpr int kStickDeadZone = 12000;

// Pad bits from the keyboard state (indexed by SDL scancode, `count` entries,
// as SDL_GetKeyboardState gives it): arrows or keypad 8/2/4/6 for the
// directions; Z, X, C, A, S for buttons 1 to 5. Keys are taken by their place
// on the keyboard, so every layout plays the same.
int keyboardPadBits(const std::uint8_t* keys, int count);

// One reading of a game controller. Face buttons are named by position as on
// an Xbox pad: south (A), east (B), west (X), north (Y).
struct ControllerReading {
  bool dpadUp = false, dpadDown = false, dpadLeft = false, dpadRight = false;
  bool south = false, east = false, west = false, north = false;
  bool leftShoulder = false;
  int stickX = 0, stickY = 0;  // -32768..32767, y grows downward
};

// Pad bits from a controller: d-pad or left stick for the directions; south,
// east, west, north as buttons 1 to 4 and the left shoulder as button 5.
int controllerPadBits(const ControllerReading& reading);

}  // namespace lib::detail
