/*
 * Reads a stage drawn as a fixed grid of characters into numeric tile codes, and writes those
 * codes back out as text. readStageArt maps each character to a code, then checks the layout in
 * order: a closed solid border, no two hidden solids stacked, and headroom above every floor.
 * stageText turns the grid into one line of space-separated numbers per row.
 */
#include "tools/assetgen/stages.h"

#include <fstream>
#include <stdexcept>

namespace assetgen {

StageCodes readStageArt(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  StageCodes codes{};
  std::string line;
  int row = 0;
  // The grid must hold exactly one 'P' start and at least one 'D' door.
  int starts = 0, doors = 0;
  while (std::getline(in, line)) {
    if (row == kStageRows) throw std::runtime_error(path + ": more than 30 rows");
    if (static_cast<int>(line.size()) != kStageColumns)
      throw std::runtime_error(path + ": row " + std::to_string(row) + " is not 100 characters");
    for (int col = 0; col < kStageColumns; ++col) {
      int code;
      switch (line[col]) {
        case '.': code = 0; break;
        case '#': code = 1; break;
        case 'o': code = 2; break;
        case 'e': code = 3; break;
        case 'P': code = 4; ++starts; break;
        case 'D': code = 5; ++doors; break;
        case 'h': code = 9; break;
        default:
          throw std::runtime_error(path + ": unknown tile '" + line[col] + "' in row " + std::to_string(row));
      }
      codes[row][col] = code;
    }
    ++row;
  }
  if (row != kStageRows) throw std::runtime_error(path + ": fewer than 30 rows");
  if (starts != 1) throw std::runtime_error(path + ": needs exactly one start");
  if (doors < 1) throw std::runtime_error(path + ": needs a door");
  // Both '#' (code 1) and 'h' (code 9) count as solid.
  auto solid = [&](int r, int c) { return codes[r][c] == 1 || codes[r][c] == 9; };
  for (int c = 0; c < kStageColumns; ++c)
    if (!solid(0, c) || !solid(kStageRows - 1, c)) throw std::runtime_error(path + ": open top or bottom edge");
  for (int r = 0; r < kStageRows; ++r)
    if (!solid(r, 0) || !solid(r, kStageColumns - 1)) throw std::runtime_error(path + ": open side edge");
  // A hidden solid is a secret step, never part of a wall: a column of them
  // would stop the player against nothing to be seen.
  for (int r = 0; r + 1 < kStageRows; ++r)
    for (int c = 0; c < kStageColumns; ++c)
      if (codes[r][c] == 9 && codes[r + 1][c] == 9)
        throw std::runtime_error(path + ": hidden solids one above the other at rows " + std::to_string(r) + " and " +
                                 std::to_string(r + 1) + ", column " + std::to_string(c));
  // Wherever the player can stand, three free cells above the floor: room for
  // its two cells and a jump.
  for (int c = 1; c < kStageColumns - 1; ++c) {
    // A free cell with a solid cell below is a standing place. The free cells above it, excluding
    // row 0, are counted. A floor at row 10 with rows 9 and 8 free and row 7 solid gives 2 and
    // throws.
    for (int r = 1; r < kStageRows - 1; ++r) {
      if (solid(r, c) || !solid(r + 1, c)) continue;
      int free = 0;
      while (r - free > 0 && !solid(r - free, c)) ++free;
      if (free < 3)
        throw std::runtime_error(path + ": only " + std::to_string(free) + " free cells above the floor at row " +
                                 std::to_string(r + 1) + ", column " + std::to_string(c));
    }
  }
  return codes;
}

// Row 0 1 2 becomes "0 1 2\n": no trailing blank, and one newline per row.
std::string stageText(const StageCodes& codes) {
  std::string out;
  for (const auto& row : codes) {
    for (int col = 0; col < kStageColumns; ++col) {
      if (col) out += ' ';
      out += std::to_string(row[col]);
    }
    out += '\n';
  }
  return out;
}

}  // namespace assetgen
