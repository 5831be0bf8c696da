// The player's coin.
#pragma once

#include "game/Object.h"

constexpr int kWalkImageCount = 14;

class Player : public Object {
 public:
  Player();

  // Reads the pad (seven queries) and runs the invincibility countdown.
  void input() override;
  // Plays the jump sound.
  void onJump() override;

  int health = 50;
  int invincibleTimer = 120;
  int fireHeld = 0;
  int yen = 0;
  int jumpSound = -1;
  int walkImages[kWalkImageCount];
  int invincibleLength = 120;
};
