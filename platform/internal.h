// What the parts of the game library share among themselves; the game never
// includes this.
#pragma once

namespace lib::detail {

// Opens the audio device; lib::init() calls it after SDL_Init. False when no
// device could be opened: the game then runs silent, and every sound operation
// still works on the sounds' state.
bool startAudio();

// Says that a call into SDL may have read from the window system's
// connection (a flip, a resize): the next pad or key query then pumps SDL's
// events whatever the connection looks like.
void windowSystemUsed();

// The number of live sound handles (part of lib::testing::handleCount()).
int soundHandleCount();

// One line of the start-up log (printf-style; the newline is added). Goes to
// standard error while the log is on (see lib::setLogOutput).
void logLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace lib::detail
