#include "game/Shot.h"

#include <cstdint>

#include "game/TileContact.h"

void Shot::setSpeed(int a, int b) {
  vx = 2 * a;
  vy = 2 * b;
}

int Shot::hitsSolidTile(const Grid& grid) {
  // All edges in 64-bit integers: the same answers as 32-bit sums wherever
  // those do not overflow, and defined everywhere.
  const std::int64_t left = x;
  const std::int64_t top = y;
  const std::int64_t right = left + width;
  const std::int64_t bottom = top + height;
  const TileBox<std::int64_t> box{left,      top,      right,      bottom,
                                  left + vx, top + vy, right + vx, bottom + vy};
  int hit = 0;
  forEachCellInWindow(grid, x, y, [&](const Cell& cell) {
    if (cell.code != kTileBlock && cell.code != kTileHiddenSolid) return true;
    if (tileContact(box, cellEdges<std::int64_t>(cell)) == TileContact::kNone) return true;
    hit = 1;
    return false;
  });
  if (hit == 1) alive = 0;
  return hit;
}
