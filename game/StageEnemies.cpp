// The stage's enemies: one movement step each per frame, and their walk
// animation.
#include "game/RunState.h"
#include "game/Stage.h"
#include "platform/library.h"

namespace {
constexpr int kWalkFrames = 9;       // three images, three counts each
constexpr int kCountsPerImage = 3;
}  // namespace

void Stage::moveEnemies() {
  for (std::size_t i = 0; i < enemies.size(); ++i) enemies[i].move(grid);
}

void Stage::drawEnemies() {
  int& walkFrame = runState().enemyWalkFrame;
  for (std::size_t i = 0; i < enemies.size(); ++i) {
    const Enemy& enemy = enemies[i];
    // The counter follows the held directions: it runs on while exactly one
    // is held and falls back to 0 otherwise.
    if (enemy.rightHeld != enemy.leftHeld) {
      if (++walkFrame >= kWalkFrames) walkFrame = 0;
    } else {
      walkFrame = 0;
    }
    const int image = enemy.images[walkFrame / kCountsPerImage];
    // The images face left as stored.
    if (enemy.facing == -1) {
      lib::drawImage(enemy.x, enemy.y, image, 1);
    } else {
      lib::drawImageMirrored(enemy.x, enemy.y, image, 1);
    }
  }
}
