/*
 * Draws one clear-screen frame and advances the run-wide clear pulse once per call.
 */
#include "game/ClearScreen.h"

#include "game/RunState.h"
#include "platform/library.h"

void ClearScreen::draw() {
  Pulse& pulse = runState().clearPulse;
  pulse.advance();
  lib::drawImage(0, 0, clearImage, 1);
  // Pulse levels 0..25 give alpha 0..250.
  lib::setBlendMode(lib::kBlendAlpha, 10 * pulse.level);
  lib::drawText(340, 340, "push A or Z", lib::colour(255, 255, 255), 0);
  lib::setBlendMode(lib::kBlendNone, 0);
}
