/*
 * Builds grids for tests. emptyGrid places every cell on the kCellSize lattice from the given
 * origin. buildGrid starts from that grid and overwrites codes one picture character at a time
 * through codeOf. setCode changes a single cell afterwards. A picture with too many rows or
 * columns, or an unknown character, throws std::invalid_argument instead of being clipped or
 * guessed.
 */
#include "support/grid_builder.h"

#include <stdexcept>

namespace {

// Named symbols are matched first and digits reach the default branch, so '7' gives code 7 while
// an unlisted letter such as 'x' throws.
int codeOf(char symbol) {
  switch (symbol) {
    case '.':
    case ' ':
      return kTileEmpty;
    case '#':
      return kTileBlock;
    case 'c':
      return kTileCoin;
    case 'e':
      return kTileEnemy;
    case 'P':
      return kTilePlayerStart;
    case 'D':
      return kTileDoor;
    case 'h':
      return kTileHiddenSolid;
    default:
      if (symbol >= '0' && symbol <= '9') return symbol - '0';
      throw std::invalid_argument(std::string("unknown grid symbol '") + symbol + "'");
  }
}

}  // namespace

Grid emptyGrid(int originX, int originY) {
  Grid grid{};
  for (int row = 0; row < kGridRows; ++row) {
    for (int column = 0; column < kGridColumns; ++column) {
      Cell& cell = grid[cellIndex(row, column)];
      cell.x = originX + kCellSize * column;
      cell.y = originY + kCellSize * row;
    }
  }
  return grid;
}

Grid buildGrid(const std::vector<std::string>& picture, int originX, int originY) {
  // Checked before any cell is built, so a 31-row picture throws without producing a grid.
  if (picture.size() > static_cast<std::size_t>(kGridRows)) {
    throw std::invalid_argument("grid picture has more than 30 rows");
  }
  Grid grid = emptyGrid(originX, originY);
  for (std::size_t row = 0; row < picture.size(); ++row) {
    const std::string& line = picture[row];
    // Checked per row as it is reached, so a too-long later row still throws after earlier rows
    // were written into the local grid.
    if (line.size() > static_cast<std::size_t>(kGridColumns)) {
      throw std::invalid_argument("grid picture row has more than 100 columns");
    }
    for (std::size_t column = 0; column < line.size(); ++column) {
      grid[cellIndex(static_cast<int>(row), static_cast<int>(column))].code = codeOf(line[column]);
    }
  }
  return grid;
}

void setCode(Grid& grid, int row, int column, int code) {
  grid.at(static_cast<std::size_t>(cellIndex(row, column))).code = code;
}
