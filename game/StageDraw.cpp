#include "game/RunState.h"
#include "game/Stage.h"
#include "platform/library.h"

namespace {
// The map is 100 cells of 40 pixels; the background moves one picture width
// (640) while the player crosses it.
constexpr double kMapWidth = 4000.0;
constexpr double kBackgroundTravel = 640.0;
}  // namespace

void Stage::draw() {
  RunState& run = runState();

  const int d = grid[0].x - player.x;
  const int backgroundX = static_cast<int>(static_cast<double>(d) * kBackgroundTravel / kMapWidth);
  lib::drawImage(backgroundX, 0, backgroundImage, 1);

  for (const Cell& cell : grid) {
    if (cell.code == kTileBlock) {
      lib::drawImage(cell.x, cell.y, blockImage, 1);
    } else if (cell.code == kTileDoor) {
      lib::drawImage(cell.x, cell.y, doorImage, 1);
    }
  }

  const int white = lib::colour(255, 255, 255);
  for (std::size_t i = 0; i < shots.size(); ++i) {
    const Shot& shot = shots[i];
    lib::drawBox(shot.x, shot.y, shot.x + shot.width, shot.y + shot.height, white, 1);
  }

  // Walking on the ground in one direction steps through the walk images.
  const bool walking = player.onGround != 0 && ((player.rightHeld != 0) != (player.leftHeld != 0));
  if (walking) {
    ++run.walkFrame;
    if (run.walkFrame == kWalkImageCount) run.walkFrame = 0;
  } else {
    run.walkFrame = 0;
  }

  // A hurt player shows in one frame of six.
  bool visible = true;
  if (player.state != 1) {
    ++run.blinkCounter;
    if (run.blinkCounter == 6) run.blinkCounter = 0;
    visible = run.blinkCounter == 0;
  }
  if (visible) {
    const int image = player.walkImages[run.walkFrame];
    if (player.facing == 1) {
      lib::drawImageMirrored(player.x, player.y, image, 1);
    } else {
      lib::drawImage(player.x, player.y, image, 1);
    }
  }

  drawEnemies();

  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    if (item.value != 0) lib::drawImage(item.x, item.y, item.image, 1);
  }

  gauge.draw();
}
