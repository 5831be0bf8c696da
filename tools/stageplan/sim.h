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

// Where things stand: the player on screen and the screen position of the
// grid's first cell (the camera).
struct World {
  Body player;
  int originX = 0;
  int originY = 0;
  int worldX() const { return player.x - originX; }
  int worldY() const { return player.y - originY; }
};

// A stage's tile codes, stepped through with any number of Worlds. Only the
// cells that the tile collision reads are put on screen for each step.
class Sim {
 public:
  explicit Sim(const std::vector<int>& codes);
  // The player at the start cell (code 4), laid out as a stage load leaves it.
  World start() const;
  // One play frame of the player with this pad mask; true when it met a door.
  bool step(World& world, int mask);
  int code(int row, int column) const { return grid_[cellIndex(row, column)].code; }

 private:
  Grid grid_{};
};

// Reads a stage file of 3000 integers; empty on failure.
std::vector<int> readStageFile(const std::string& path);

}  // namespace stageplan
