// The health bar and yen counter at the bottom of a play frame.
#pragma once

class Player;

struct HealthGauge {
  // Follows the player's health, then draws the band, the bar and the yen text.
  void draw();

  Player* player = nullptr;   // the stage's own player, never null once built
  float shownHealth = 0.0f;
  float laggingHealth = 0.0f;
};
