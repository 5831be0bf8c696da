// A wandering enemy coin, steered by a random decision shared by all enemies.
#pragma once

#include "game/Object.h"

class Enemy : public Object {
 public:
  Enemy(int x, int y);

  // The shared decision: one enemy update in 31 draws new flags.
  void input() override;

  int images[3];
};
