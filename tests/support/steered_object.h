// An Object whose input comes from the test instead of the pad or the enemy
// decision, and which counts its take-offs.
#pragma once

#include "game/Object.h"

struct Steered : Object {
  struct Keys {
    int up = 0, down = 0, right = 0, left = 0, jump = 0, dash = 0;
  };

  Steered(int x0, int y0, int w, int h) {
    x = x0;
    y = y0;
    width = w;
    height = h;
  }

  void input() override {
    upHeld = keys.up;
    downHeld = keys.down;
    rightHeld = keys.right;
    leftHeld = keys.left;
    jumpHeld = keys.jump;
    dashHeld = keys.dash;
  }
  void onJump() override { ++takeOffs; }

  Keys keys;
  int takeOffs = 0;
};
