#include "tools/stageplan/sim.h"

#include <fstream>

namespace stageplan {

namespace {
void scroll(World& world) {
  const int dx = world.player.x - 320;
  const int dy = world.player.y - 190;
  for (Cell& cell : world.grid) {
    cell.x -= dx;
    cell.y -= dy;
  }
  world.player.x -= dx;
  world.player.y -= dy;
}
}  // namespace

World makeWorld(const std::vector<int>& codes) {
  World world;
  for (int i = 0; i < kGridCells; ++i) {
    Cell& cell = world.grid[i];
    cell.x = kCellSize * (i % kGridColumns);
    cell.y = kCellSize * (i / kGridColumns);
    cell.code = i < static_cast<int>(codes.size()) ? codes[i] : 0;
    if (cell.code == kTilePlayerStart) {
      world.player.x = cell.x;
      world.player.y = cell.y;
    }
  }
  // As after a stage load: the camera moves only with the first play frame.
  return world;
}

std::vector<int> readStageFile(const std::string& path) {
  std::ifstream in(path);
  std::vector<int> codes;
  int v;
  while (codes.size() < static_cast<size_t>(kGridCells) && in >> v) codes.push_back(v);
  if (codes.size() != static_cast<size_t>(kGridCells)) codes.clear();
  return codes;
}

bool step(World& world, int mask) {
  world.player.mask = mask;
  bool door = world.player.move(world.grid) == 1;
  scroll(world);
  return door;
}

}  // namespace stageplan
