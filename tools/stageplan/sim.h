// The player's movement on a stage grid, as play runs it: the pad mask read
// into the input flags, the real movement step, then the camera that puts the
// player back at (320, 190). Enemies, shots and coins are left out.
#pragma once

#include <string>
#include <vector>

#include "game/Cell.h"
#include "game/Object.h"

namespace stageplan {

// Pad bits the player reads.
constexpr int kDown = 1 << 0, kLeft = 1 << 1, kRight = 1 << 2, kUp = 1 << 3, kJump = 1 << 4, kFire = 1 << 6,
              kDash = 1 << 8;

class Body : public Object {
 public:
  Body() {
    width = 40;
    height = 80;
  }
  void input() override {
    upHeld = (mask >> 3) & 1;
    downHeld = mask & 1;
    rightHeld = (mask >> 2) & 1;
    leftHeld = (mask >> 1) & 1;
    jumpHeld = (mask >> 4) & 1;
    dashHeld = (mask >> 8) & 1;
  }
  void onJump() override {}
  int mask = 0;
};

struct World {
  Grid grid{};
  Body player;
  // Where the grid's first cell is on screen: world x = screen x - originX.
  int originX() const { return grid[0].x; }
  int originY() const { return grid[0].y; }
  int worldX() const { return player.x - originX(); }
  int worldY() const { return player.y - originY(); }
};

// A grid of the given codes (row-major, 3000) with the player at the start cell
// (code 4), laid out as a stage load leaves it.
World makeWorld(const std::vector<int>& codes);
// Reads a stage file of 3000 integers; empty on failure.
std::vector<int> readStageFile(const std::string& path);

// One play frame of the player with this pad mask; true when it met a door.
bool step(World& world, int mask);

}  // namespace stageplan
