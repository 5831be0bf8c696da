#include "game/Enemy.h"

#include "game/RunState.h"
#include "platform/library.h"

namespace {
constexpr int kEnemySize = 40;
// Enemy updates that follow a decision before the next one is drawn.
constexpr int kDecisionHold = 30;
}  // namespace

Enemy::Enemy(int x, int y) {
  width = kEnemySize;
  height = kEnemySize;
  this->x = x;
  this->y = y;
  // Every enemy asks for its images; the library shares one handle per file.
  images[0] = lib::loadImage("set/stageData/1yen/0.png", 0);
  images[1] = lib::loadImage("set/stageData/1yen/1.png", 0);
  images[2] = lib::loadImage("set/stageData/1yen/2.png", 0);
}

// One decision is shared by all enemies: after an enemy decides, the next 30
// enemy updates (of any enemy) only count, and the one after them decides.
void Enemy::input() {
  RunState& run = runState();
  if (run.holdingDecision == 1) {
    ++run.holdCount;
    if (run.holdCount == kDecisionHold) {
      run.holdingDecision = 0;
      run.holdCount = 0;
    }
    return;
  }
  upHeld = 0;
  downHeld = 0;
  rightHeld = lib::randomInt(1);
  leftHeld = lib::randomInt(1);
  jumpHeld = lib::randomInt(1);
  dashHeld = 0;
  run.holdingDecision = 1;
  run.holdCount = 0;
}
