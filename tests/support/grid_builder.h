// Builds a stage grid from an ASCII picture, for tests.
//
// Row i of the picture is grid row i, character j is column j; rows and
// columns the picture leaves out are empty. Characters:
//   '.' or ' '  0 empty        '#'  1 block        'c'  2 coin
//   'e'         3 enemy        'P'  4 player start 'D'  5 door
//   'h'         9 hidden solid '0'..'9' that code
// Anything else is rejected (the test fails loudly rather than guessing).
#pragma once

#include <string>
#include <vector>

#include "game/Cell.h"

// Cell (i, j) lies at (originX + 40 j, originY + 40 i).
Grid buildGrid(const std::vector<std::string>& picture, int originX = 0, int originY = 0);

// An empty grid on the lattice from (originX, originY).
Grid emptyGrid(int originX = 0, int originY = 0);

// Sets the code of one cell.
void setCode(Grid& grid, int row, int column, int code);
