/*
 * Draws one game-over frame and advances the run-wide game-over pulse once per call.
 */
#include "game/GameOver.h"

#include "game/RunState.h"
#include "platform/library.h"

void drawGameOver() {
  Pulse& pulse = runState().gameOverPulse;
  pulse.advance();
  lib::drawText(270, 230, "Game Over", lib::colour(255, 255, 255), 0);
  // Level 25 gives grey 250.
  const int grey = 10 * pulse.level;
  lib::drawText(340, 250, "push A or Z", lib::colour(grey, grey, grey), 0);
}
