/*
 * Turns a keyboard state array and one controller reading into pad-state bits; the two functions
 * share no state and either can be called alone.
 */
#include "platform/pad.h"

#include <SDL2/SDL_scancode.h>

#include "platform/library.h"

namespace lib::detail {

int keyboardPadBits(const std::uint8_t* keys, int count) {
  if (!keys) return 0;
  // Scancodes at or past `count` count as released, so a shorter array is never read past its end.
  auto held = [&](SDL_Scancode code) { return code < count && keys[code] != 0; };
  struct Binding {
    SDL_Scancode code;
    int bit;
  };
  // Two keys can map to the same bit; OR-ing means holding both gives the same bits as holding
  // one.
  static const Binding kBindings[] = {
      {SDL_SCANCODE_DOWN, kPadDown},   {SDL_SCANCODE_KP_2, kPadDown},
      {SDL_SCANCODE_LEFT, kPadLeft},   {SDL_SCANCODE_KP_4, kPadLeft},
      {SDL_SCANCODE_RIGHT, kPadRight}, {SDL_SCANCODE_KP_6, kPadRight},
      {SDL_SCANCODE_UP, kPadUp},       {SDL_SCANCODE_KP_8, kPadUp},
      {SDL_SCANCODE_Z, kPadButton1},   {SDL_SCANCODE_X, kPadButton2},
      {SDL_SCANCODE_C, kPadButton3},   {SDL_SCANCODE_A, kPadButton4},
      {SDL_SCANCODE_S, kPadButton5},
  };
  int bits = 0;
  for (const Binding& b : kBindings)
    if (held(b.code)) bits |= b.bit;
  return bits;
}

int controllerPadBits(const ControllerReading& r) {
  int bits = 0;
  // The lean must pass the dead zone strictly: stickY 12000 is not down, 12001 is. Positive y is
  // down.
  if (r.dpadDown || r.stickY > kStickDeadZone) bits |= kPadDown;
  if (r.dpadLeft || r.stickX < -kStickDeadZone) bits |= kPadLeft;
  if (r.dpadRight || r.stickX > kStickDeadZone) bits |= kPadRight;
  if (r.dpadUp || r.stickY < -kStickDeadZone) bits |= kPadUp;
  if (r.south) bits |= kPadButton1;
  if (r.east) bits |= kPadButton2;
  if (r.west) bits |= kPadButton3;
  if (r.north) bits |= kPadButton4;
  if (r.leftShoulder) bits |= kPadButton5;
  return bits;
}

}  // namespace lib::detail
