/*
 * Holds the program's one RunState and bounces pulses between 0 and 25.
 */
#include "game/RunState.h"

void Pulse::advance() {
  level += step;
  // An overshoot is clamped, so each end shows twice.
  if (level > 25) {
    level = 25;
    step = -1;
  } else if (level < 0) {
    level = 0;
    step = 1;
  }
}

namespace {
RunState g_runState;
}

RunState& runState() { return g_runState; }

void resetRunState() { g_runState = RunState(); }
