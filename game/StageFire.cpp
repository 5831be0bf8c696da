// The player's actions that reach other things: firing shots with the turning
// aim, and the damage taken from touching enemies.
#include <memory>

#include "game/BoxContact.h"
#include "game/RunState.h"
#include "game/Stage.h"

namespace {
constexpr float kAimFull = 10.0f;
constexpr float kAimTurn = 0.5f;
constexpr float kAimReturn = 1.0f;
constexpr int kShotSize = 5;
constexpr int kContactDamage = 10;

// Turns the aim by one frame of held directions. While up or down alone is
// held, the horizontal part shrinks toward 0 and the vertical part grows
// toward -10 (up) or 10 (down); otherwise the horizontal part snaps back to
// full and the vertical part returns to 0 by 1 a frame.
void turnAim(RunState& run, int facing, int up, int down) {
  const bool upOnly = up == 1 && down == 0;
  const bool downOnly = up == 0 && down == 1;
  const bool left = facing == -1;
  if (upOnly || downOnly) {
    if (left) {
      run.aimX += kAimTurn;
      if (run.aimX > 0.0f) run.aimX = 0.0f;
    } else {
      run.aimX -= kAimTurn;
      if (run.aimX < 0.0f) run.aimX = 0.0f;
    }
    if (upOnly) {
      run.aimY -= kAimTurn;
      if (run.aimY < -kAimFull) run.aimY = -kAimFull;
    } else {
      run.aimY += kAimTurn;
      if (run.aimY > kAimFull) run.aimY = kAimFull;
    }
    return;
  }
  run.aimX = left ? -kAimFull : kAimFull;
  if (run.aimY > 0.0f) {
    run.aimY -= kAimReturn;
  } else if (run.aimY < 0.0f) {
    run.aimY += kAimReturn;
  }
}
}  // namespace

void Stage::fire() {
  RunState& run = runState();
  if (!run.aimStarted) {
    run.aimStarted = true;
    run.aimX = kAimFull * static_cast<float>(player.facing);
  }
  turnAim(run, player.facing, player.upHeld, player.downHeld);

  if (player.fireHeld == 0) {
    run.fireLatch = 0;
    return;
  }
  if (run.fireLatch == 1) return;  // one shot per press
  run.fireLatch = 1;

  // The shot's top-left corner starts at the player's centre.
  auto shot = std::make_unique<Shot>();
  shot->x = player.x + player.width / 2;
  shot->y = player.y + player.height / 2;
  shot->width = kShotSize;
  shot->height = kShotSize;
  shot->alive = 1;
  shot->setSpeed(static_cast<int>(run.aimX), static_cast<int>(run.aimY));
  shots.append(std::move(shot));
}

void Stage::touchEnemies() {
  for (std::size_t i = 0; i < enemies.size(); ++i) {
    if (!boxesTouch(player, enemies[i]) || player.state != 1) continue;
    player.health -= kContactDamage;
    if (player.health < 0) player.health = 0;
    player.state = -1;  // hurt: no further hit until input() ends it
  }
}
