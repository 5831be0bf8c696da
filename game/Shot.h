// One of the player's shots.
#pragma once

#include "game/Cell.h"

class Shot {
 public:
  virtual ~Shot() = default;

  // vx := 2a, vy := 2b.
  virtual void setSpeed(int a, int b);

  // Looks ahead by the shot's speed: 1 (and alive := 0) when it is about to
  // strike a block or hidden solid, else 0.
  int hitsSolidTile(const Grid& grid);

  int x = 0;
  int y = 0;
  int width = 5;
  int height = 5;
  int vx = 0;
  int vy = 0;
  int alive = 1;
};
