// The library's pad as the game reads it, for scripts that type into a window
// whose keys they cannot read back otherwise (a Wayland client's, under weston
// in a private X server: tests/scripts/e2e_wayland.sh). Opens the library's
// window, prints "focus" once it has the keyboard focus, then a line "pad:"
// with the names of the pad's bits held (up, down, left, right, button1 to
// button5) each time they change, and ends with 0 at Escape or when the window
// is closed.
#include <SDL2/SDL.h>

#include <cstdio>
#include <string>

#include "platform/library.h"

namespace {

std::string names(int pad) {
  static const struct {
    int bit;
    const char* name;
  } kBits[] = {
      {lib::kPadUp, "up"},           {lib::kPadDown, "down"},       {lib::kPadLeft, "left"},
      {lib::kPadRight, "right"},     {lib::kPadButton1, "button1"}, {lib::kPadButton2, "button2"},
      {lib::kPadButton3, "button3"}, {lib::kPadButton4, "button4"}, {lib::kPadButton5, "button5"},
  };
  std::string line = "pad:";
  for (const auto& b : kBits)
    if (pad & b.bit) line += std::string(" ") + b.name;
  return line;
}

}  // namespace

int main() {
  lib::setWindowTitle("BEXO pad echo");
  lib::setScreenMode(640, 480, 32, 60);
  lib::setLogOutput(0);
  if (lib::init() != 0) return 1;
  bool focused = false;
  int shown = -1;
  while (lib::pumpMessages() == 0 && !lib::keyHeld(lib::kKeyEscape)) {
    if (!focused && SDL_GetKeyboardFocus()) {
      focused = true;
      std::printf("focus\n");
    }
    const int pad = lib::padState(lib::kPadFirstWithKeyboard);
    if (pad != shown) {
      shown = pad;
      std::printf("%s\n", names(pad).c_str());
    }
    std::fflush(stdout);
    lib::clearScreen();
    lib::flip();
    lib::sleepMs(10);
  }
  return 0;
}
