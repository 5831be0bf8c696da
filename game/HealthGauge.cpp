#include "game/HealthGauge.h"

#include "game/Player.h"
#include "platform/library.h"

void HealthGauge::draw() {
  shownHealth = static_cast<float>(player->health);
  // The red part follows a loss slowly and a gain at once.
  if (laggingHealth > shownHealth) {
    laggingHealth = static_cast<float>(static_cast<double>(laggingHealth) - 0.1);
  }
  if (shownHealth > laggingHealth) laggingHealth = shownHealth;

  // Five pixels per point of health, from x 10.
  const int redEnd = static_cast<int>(laggingHealth * 5.0f + 10.0f);
  const int greenEnd = static_cast<int>(shownHealth * 5.0f + 10.0f);

  lib::drawBox(0, 430, 640, 480, lib::colour(255, 100, 255), 1);
  lib::drawBox(5, 435, 265, 465, lib::colour(0, 0, 0), 1);
  lib::drawBox(10, 440, 260, 460, lib::colour(255, 255, 255), 1);
  lib::drawBox(10, 440, redEnd, 460, lib::colour(255, 0, 0), 1);
  lib::drawBox(10, 440, greenEnd, 460, lib::colour(100, 255, 100), 1);
  lib::drawFormattedText(320, 450, lib::colour(0, 0, 0), "%d 円", player->yen);
}
