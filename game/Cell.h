// The stage grid: 30 rows of 100 square cells, row after row.
#pragma once

#include <array>

// Tile codes of a stage file.
enum TileCode : int {
  kTileEmpty = 0,
  kTileBlock = 1,
  kTileCoin = 2,
  kTileEnemy = 3,
  kTilePlayerStart = 4,
  kTileDoor = 5,
  kTileHiddenSolid = 9,
};

struct Cell {
  int x = 0;          // screen position of the top-left corner
  int y = 0;
  int code = 0;       // tile code
  int spawnFlag = 0;  // read only by Stage::spawn
};

constexpr int kGridRows = 30;
constexpr int kGridColumns = 100;
constexpr int kGridCells = kGridRows * kGridColumns;
constexpr int kCellSize = 40;

using Grid = std::array<Cell, kGridCells>;

// Index of the cell in row r, column c.
constexpr int cellIndex(int row, int column) { return kGridColumns * row + column; }
