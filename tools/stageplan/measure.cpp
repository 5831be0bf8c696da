// Measures what a jump can do on the real movement code: its height, and the
// widest gap it clears from a running start, walking and dashing, on blocks
// and on hidden solids.
#include "tools/stageplan/measure.h"

#include <algorithm>
#include <cstdio>

#include "tools/stageplan/sim.h"

namespace stageplan {

namespace {

// A floor at row 20 from column 1 to `ledgeEnd`, then a gap of `gap` columns, then floor again.
std::vector<int> gapStage(int floorCode, int gap, int rise) {
  std::vector<int> codes(kGridCells, 0);
  const int ledgeEnd = 40;
  for (int c = 1; c < kGridColumns - 1; ++c) {
    bool inGap = c > ledgeEnd && c <= ledgeEnd + gap;
    if (!inGap) {
      int row = c > ledgeEnd ? 20 - rise : 20;
      for (int r = row; r < kGridRows; ++r) codes[cellIndex(r, c)] = floorCode;
    }
  }
  codes[cellIndex(18, 3)] = kTilePlayerStart;
  return codes;
}

// Runs right from the start, takes off at the last moment on the ledge and
// holds the jump; true when the player lands beyond the gap.
bool clears(int floorCode, int gap, int rise, bool dash) {
  Sim sim(gapStage(floorCode, gap, rise));
  World world = sim.start();
  const int run = kRight | (dash ? kDash : 0);
  const int edge = 41 * kCellSize;  // the ledge's right edge, world x
  bool airborne = false;
  for (int frame = 0; frame < 600; ++frame) {
    int mask = run;
    // Take off when the next frame would carry the box's left edge past the ledge.
    if (!airborne && world.worldX() + world.player.vx + 1 >= edge) mask |= kJump;
    if (airborne) mask |= kJump;
    sim.step(world, mask);
    if (mask & kJump) airborne = true;
    if (world.worldY() > 22 * kCellSize) return false;  // fell into the gap
    if (airborne && world.player.onGround && world.worldX() > edge) return true;
  }
  return false;
}

}  // namespace

void measureJumps() {
  // Height of a standing jump held to its top.
  Sim sim(gapStage(kTileBlock, 0, 0));
  World world = sim.start();
  for (int i = 0; i < 5; ++i) sim.step(world, 0);
  int ground = world.worldY(), top = ground;
  for (int i = 0; i < 60; ++i) {
    sim.step(world, kJump);
    top = std::min(top, world.worldY());
  }
  std::printf("standing jump rises %d pixels\n", ground - top);
  for (int code : {kTileBlock, kTileHiddenSolid}) {
    for (bool dash : {false, true}) {
      for (int rise : {0, 1, 2, 3, 4, -2}) {
        int widest = -1;
        for (int gap = 1; gap < 12; ++gap)
          if (clears(code, gap, rise, dash)) widest = gap;
        std::printf("%s, %s, landing %+d cells: widest gap cleared %d cells\n",
                    code == kTileBlock ? "blocks" : "hidden solids", dash ? "dash" : "walk", rise, widest);
      }
    }
  }
}

}  // namespace stageplan
