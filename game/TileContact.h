// The look-ahead test between a moving box and the cells of the stage grid,
// shared by the objects' collision (in floats) and the shots' (in integers).
#pragma once

#include <algorithm>
#include <cstdint>

#include "game/Cell.h"

// Edges of a box now and after this frame's speed.
template <typename T>
struct TileBox {
  T left, top, right, bottom;
  T nextLeft, nextTop, nextRight, nextBottom;
};

template <typename T>
struct TileEdges {
  T left, top, right, bottom;
};

// Which side of the box a cell meets.
enum class TileContact { kNone, kCeiling, kFloor, kLeft, kRight };

// A cell's edges: x, x + 40, y, y + 40, summed in integers (64-bit, so no
// cell position can overflow) and then converted.
template <typename T>
TileEdges<T> cellEdges(const Cell& cell) {
  const std::int64_t x = cell.x;
  const std::int64_t y = cell.y;
  return {static_cast<T>(x), static_cast<T>(y), static_cast<T>(x + kCellSize),
          static_cast<T>(y + kCellSize)};
}

// Sharing the cell's columns or rows now is strict; the moved box counts when
// its edge lands exactly on the cell's near edge. A box that shares the
// columns is tested only for ceiling and floor, one that shares the rows only
// for the walls, and a purely diagonal approach meets nothing.
template <typename T>
TileContact tileContact(const TileBox<T>& b, const TileEdges<T>& c) {
  if (b.right > c.left && c.right > b.left) {
    if (b.nextRight < c.left || b.nextLeft > c.right) return TileContact::kNone;
    if (c.top < b.nextTop && b.nextTop <= c.bottom) return TileContact::kCeiling;
    if (c.top <= b.nextBottom && b.nextBottom < c.bottom) return TileContact::kFloor;
    return TileContact::kNone;
  }
  if (b.bottom > c.top && c.bottom > b.top && b.nextBottom >= c.top && b.nextTop <= c.bottom) {
    if (c.left < b.nextLeft && b.nextLeft <= c.right) return TileContact::kLeft;
    if (c.left <= b.nextRight && b.nextRight < c.right) return TileContact::kRight;
  }
  return TileContact::kNone;
}

// Visits the cells of the 5 x 5 window around the box whose top-left corner is
// (x, y): rows r - 1 to r + 3 and columns c - 1 to c + 3, where r and c are the
// box's offset from the first cell divided by 40 (truncated toward zero).
// Rows from the top, each from the left; positions off the grid are skipped.
// `visit` returns false to end the walk.
template <typename Visit>
void forEachCellInWindow(const Grid& grid, int x, int y, Visit visit) {
  const std::int64_t row = (static_cast<std::int64_t>(y) - grid[0].y) / kCellSize;
  const std::int64_t column = (static_cast<std::int64_t>(x) - grid[0].x) / kCellSize;
  const std::int64_t firstRow = std::max<std::int64_t>(row - 1, 0);
  const std::int64_t lastRow = std::min<std::int64_t>(row + 3, kGridRows - 1);
  const std::int64_t firstColumn = std::max<std::int64_t>(column - 1, 0);
  const std::int64_t lastColumn = std::min<std::int64_t>(column + 3, kGridColumns - 1);
  for (std::int64_t r = firstRow; r <= lastRow; ++r) {
    for (std::int64_t c = firstColumn; c <= lastColumn; ++c) {
      if (!visit(grid[static_cast<std::size_t>(cellIndex(static_cast<int>(r), static_cast<int>(c)))])) {
        return;
      }
    }
  }
}
