// Bringing a stage in: its file of tile codes, its images, and the coins,
// enemies and player start that the codes ask for.
#include <memory>
#include <string>

#include "game/Stage.h"
#include "platform/library.h"

namespace {
constexpr int kHealthAtLoad = 50;
constexpr int kCoinValue = 5;
}  // namespace

void Stage::loadStage(const std::string& folder, const std::string& number) {
  const std::string stagePath = "set/" + folder + "/stage" + number + ".txt";
  const std::string blockPath = "set/" + folder + "/block.png";
  const std::string backgroundPath = "set/" + folder + "/" + number + ".png";

  const int file = lib::openTextFile(stagePath.c_str(), 0);
  blockImage = lib::loadImage(blockPath.c_str(), 0);
  backgroundImage = lib::loadImage(backgroundPath.c_str(), 0);
  player.health = kHealthAtLoad;

  // A missing or short file reads nothing for the rest of the cells: they keep
  // the codes of the stage before and are spawned from them again.
  for (Cell& cell : grid) {
    lib::scanInt(file, &cell.code);
    cell.spawnFlag = cell.code >= kTileCoin ? 0 : -1;
  }
  if (file != 0) lib::closeTextFile(file);

  spawn();
}

void Stage::spawn() {
  for (Cell& cell : grid) {
    if (cell.spawnFlag != 0) continue;
    switch (cell.code) {
      case kTileCoin: {
        auto coin = std::make_unique<Item>();
        coin->x = cell.x;
        coin->y = cell.y;
        coin->width = kCellSize;
        coin->height = kCellSize;
        coin->value = kCoinValue;
        // The library hands back the same handle for a path it has loaded.
        coin->image = lib::loadImage("set/bexo.png", 0);
        items.append(std::move(coin));
        break;
      }
      case kTileEnemy:
        enemies.append(std::make_unique<Enemy>(cell.x, cell.y));
        break;
      case kTilePlayerStart:
        player.x = cell.x;
        player.y = cell.y;
        cell.spawnFlag = 1;
        break;
      default:
        break;
    }
  }
}
