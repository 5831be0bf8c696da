#include "game/Stage.h"

#include <string>

#include "game/GameSound.h"
#include "platform/library.h"

Stage::Stage() {
  // The player has its defaults and the three lists start empty; the grid is
  // laid out on its 40-pixel lattice with the top-left cell at (0, 0).
  for (int row = 0; row < kGridRows; ++row) {
    for (int column = 0; column < kGridColumns; ++column) {
      Cell& cell = grid[cellIndex(row, column)];
      cell.x = kCellSize * column;
      cell.y = kCellSize * row;
      cell.code = kTileEmpty;
      cell.spawnFlag = 0;
    }
  }
  // Until the first stage load: the cell in row 2, column 2.
  player.x = grid[cellIndex(2, 2)].x;
  player.y = grid[cellIndex(2, 2)].y;

  gauge.player = &player;
  gauge.shownHealth = 0.0f;
  gauge.laggingHealth = 0.0f;

  player.jumpSound = loadGameSound("set/soundData/ジャンプ音６.ogg");
  hitSound = loadGameSound("set/soundData/コインが何かに当たったときに出る音.ogg");
  pickupSound = loadGameSound("set/soundData/コインを集めるときの音.ogg");
  doorImage = lib::loadImage("set/stageData/door.png", 0);
  grasslandMusic = loadGameSound("set/soundData/草原bgm.ogg");
  lastStageMusic = loadGameSound("set/soundData/ラストステージbgm.ogg");
  for (int i = 1; i <= kWalkImageCount; ++i) {
    const std::string path =
        "set/stageData/qupri_walk@14fps/qupri_walk_" + std::to_string(i) + ".png";
    player.walkImages[i - 1] = lib::loadImage(path.c_str(), 0);
  }
}
