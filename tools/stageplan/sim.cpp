/*
 * Runs the player's own movement on a grid of tile codes. Each frame it puts on screen only the
 * cells the collision reads, then recentres the camera on the player.
 */
#include "tools/stageplan/sim.h"

#include <fstream>

namespace stageplan {

Sim::Sim(const std::vector<int>& codes) {
  // Codes beyond kGridCells are ignored, and a shorter list leaves the remaining cells at 0.
  for (int i = 0; i < kGridCells; ++i) grid_[i].code = i < static_cast<int>(codes.size()) ? codes[i] : 0;
}

World Sim::start() const {
  World world;
  for (int i = 0; i < kGridCells; ++i) {
    // With several start cells, the last one in grid order wins; with none, the player keeps
    // World's default position.
    if (grid_[i].code == kTilePlayerStart) {
      world.player.x = kCellSize * (i % kGridColumns);
      world.player.y = kCellSize * (i / kGridColumns);
    }
  }
  return world;
}

bool Sim::step(World& world, int mask) {
  // The tile collision reads the first cell and the 5 x 5 cells around the
  // player's box; put those where the camera has them.
  auto place = [&](int row, int column) {
    Cell& cell = grid_[cellIndex(row, column)];
    cell.x = world.originX + kCellSize * column;
    cell.y = world.originY + kCellSize * row;
  };
  place(0, 0);
  const int row = (world.player.y - world.originY) / kCellSize;
  const int column = (world.player.x - world.originX) / kCellSize;
  // Covers from one row and column above-left of the player's cell to three beyond it, clipped to
  // the grid: a 5 by 5 block.
  for (int r = row - 1; r <= row + 3; ++r)
    for (int c = column - 1; c <= column + 3; ++c)
      if (r >= 0 && r < kGridRows && c >= 0 && c < kGridColumns) place(r, c);
  world.player.mask = mask;
  const bool door = world.player.move(grid_) == 1;
  // The camera.
  const int dx = world.player.x - 320;
  const int dy = world.player.y - 190;
  world.originX -= dx;
  world.originY -= dy;
  world.player.x -= dx;
  world.player.y -= dy;
  return door;
}

std::vector<int> readStageFile(const std::string& path) {
  std::ifstream in(path);
  std::vector<int> codes;
  int v;
  while (codes.size() < static_cast<size_t>(kGridCells) && in >> v) codes.push_back(v);
  // Fewer than kGridCells integers gives an empty result; any values past that count are never
  // read.
  if (codes.size() != static_cast<size_t>(kGridCells)) codes.clear();
  return codes;
}

}  // namespace stageplan
