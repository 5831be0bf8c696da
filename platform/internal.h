// What the parts of the game library share among themselves; the game never
// includes this.
#pragma once

#include <string>

namespace lib::detail {

// Opens the audio device; lib::init() calls it after SDL_Init. False when no
// device could be opened: the game then runs silent, and every sound operation
// still works on the sounds' state.
bool startAudio();

// Says that a call into SDL may have read from the window system's
// connection (a flip, a resize): the next pad or key query then pumps SDL's
// events whatever the connection looks like.
void windowSystemUsed();

// True when the D-Bus library that SDL starts could find no session bus and
// would only fork to run a program that is not there (dbus-launch): no bus
// address given (`address`), no bus under the user's runtime folder
// (`runtimeDir`), and no dbus-launch in any folder of `searchPath` (a
// colon-separated list, where an empty entry is the working folder). Null for
// a variable that is not set.
bool busLaunchHopeless(const char* address, const char* runtimeDir, const std::string& searchPath);

// True when SDL_Init is about to open the X11 video driver: `videoDriver`
// (SDL_VIDEODRIVER, null when not set) names it first, or names none while
// `display` (DISPLAY) names an X display, which SDL tries before Wayland.
bool x11Ahead(const char* videoDriver, const char* display);

// The number of live sound handles (part of lib::testing::handleCount()).
int soundHandleCount();

// One line of the start-up log (printf-style; the newline is added). Goes to
// standard error while the log is on (see lib::setLogOutput).
void logLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace lib::detail
