// Enemies: their start, the decision they share, their jumps and their walk
// animation.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "game/Enemy.h"
#include "game/RunState.h"
#include "game/Stage.h"
#include "platform/library.h"
#include "platform/testing.h"
#include "support/grid_builder.h"
#include "support/stage_fixture.h"

namespace {

class EnemyTest : public ::testing::Test {
 protected:
  void SetUp() override { startHeadlessLibrary(); }
};

// Draws (right, left, jump) as a decision makes them.
std::array<int, 3> drawDecision() {
  std::array<int, 3> draws{};
  for (int& d : draws) d = lib::randomInt(1);
  return draws;
}

// Seeds the random source so that the next decision draws `wanted`.
void seedForDecision(std::array<int, 3> wanted) {
  for (std::uint32_t seed = 1; seed < 10000; ++seed) {
    lib::testing::seedRandom(seed);
    if (drawDecision() == wanted) {
      lib::testing::seedRandom(seed);
      return;
    }
  }
  FAIL() << "no seed draws the wanted decision";
}

std::array<int, 3> flags(const Enemy& enemy) { return {enemy.rightHeld, enemy.leftHeld, enemy.jumpHeld}; }

// After an update, (holdingDecision 1, holdCount 0) says that it decided.
bool justDecided() { return runState().holdingDecision == 1 && runState().holdCount == 0; }

TEST_F(EnemyTest, StartsStillWithItsBox) {
  const Enemy enemy(120, -40);
  EXPECT_EQ(enemy.x, 120);
  EXPECT_EQ(enemy.y, -40);
  EXPECT_EQ(enemy.width, 40);
  EXPECT_EQ(enemy.height, 40);
  EXPECT_EQ(enemy.facing, 1);
  EXPECT_EQ(enemy.state, 1);
  EXPECT_EQ(flags(enemy), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(enemy.vx, 0.0f);
  EXPECT_EQ(enemy.topSpeed, 4.0f);
}

TEST_F(EnemyTest, TheFirstUpdateOfTheRunDecidesWithThreeDrawsInOrder) {
  lib::testing::seedRandom(77);
  const std::array<int, 3> expected = drawDecision();
  lib::testing::seedRandom(77);

  Enemy enemy(0, 0);
  enemy.upHeld = enemy.downHeld = enemy.dashHeld = 1;
  enemy.input();
  EXPECT_TRUE(justDecided());
  EXPECT_EQ(flags(enemy), expected);
  EXPECT_EQ(enemy.upHeld, 0);
  EXPECT_EQ(enemy.downHeld, 0);
  EXPECT_EQ(enemy.dashHeld, 0);
}

// Decisions fall 31 updates apart over all enemies together, counted in list
// order: update k of a round goes to list position k modulo the list's size.
TEST_F(EnemyTest, OneDecisionInEveryThirtyOneUpdates) {
  struct Case {
    int enemies;
    std::vector<int> deciders;  // list positions of the first five decisions
  };
  for (const Case& c : {Case{1, {0, 0, 0, 0, 0}}, Case{31, {0, 0, 0, 0, 0}}, Case{10, {0, 1, 2, 3, 4}},
                        Case{32, {0, 31, 30, 29, 28}}}) {
    resetRunState();
    lib::testing::seedRandom(5);
    std::vector<Enemy> enemies;
    for (int i = 0; i < c.enemies; ++i) enemies.emplace_back(40 * i, 0);
    std::vector<int> updates;
    std::vector<int> deciders;
    for (int update = 0; update < 5 * 31; ++update) {
      Enemy& enemy = enemies[update % c.enemies];
      const std::array<int, 3> before = flags(enemy);
      enemy.input();
      if (justDecided()) {
        updates.push_back(update);
        deciders.push_back(update % c.enemies);
      } else {
        ASSERT_EQ(flags(enemy), before) << "flags changed without a decision";
      }
    }
    EXPECT_EQ(updates, (std::vector<int>{0, 31, 62, 93, 124})) << c.enemies << " enemies";
    EXPECT_EQ(deciders, c.deciders) << c.enemies << " enemies";
  }
}

// A floor of blocks in row 5; the enemy stands on it in column 3.
class EnemyOnFloorTest : public EnemyTest {
 protected:
  void SetUp() override {
    EnemyTest::SetUp();
    grid = emptyGrid();
    for (int column = 0; column < 10; ++column) setCode(grid, 5, column, kTileBlock);
  }
  // Runs `count` updates; the decisions among them draw `draws`.
  void run(Enemy& enemy, int count, std::array<int, 3> draws) {
    for (int i = 0; i < count; ++i) {
      if (runState().holdingDecision == 0) seedForDecision(draws);
      enemy.move(grid);
    }
  }
  Grid grid;
};

TEST_F(EnemyOnFloorTest, TakesOffWhenAJumpIsDrawnAfterStanding) {
  Enemy enemy(120, 160);
  run(enemy, 31, {0, 0, 0});  // stands, sees the jump button released
  ASSERT_EQ(enemy.onGround, 1);
  ASSERT_EQ(enemy.jumpArmed, 1);
  ASSERT_EQ(enemy.y, 160);

  run(enemy, 1, {0, 0, 1});  // the next decision draws a jump: off at once
  EXPECT_EQ(enemy.jumping, 1);
  EXPECT_LT(enemy.vy, -14.0f);
  EXPECT_LT(enemy.y, 160);
}

TEST_F(EnemyOnFloorTest, ASecondJumpInARowDoesNotTakeOff) {
  Enemy enemy(120, 160);
  run(enemy, 31, {0, 0, 0});
  run(enemy, 31, {0, 0, 1});  // takes off and is still in the air
  ASSERT_LT(enemy.y, 160);
  int landedAt = -1;
  for (int i = 0; i < 93 && landedAt < 0; ++i) {
    run(enemy, 1, {0, 0, 1});
    if (enemy.onGround == 1) landedAt = i;
  }
  ASSERT_GE(landedAt, 0) << "never landed";
  // Decisions keep drawing a jump, but the button was never seen released.
  for (int i = 0; i < 62; ++i) {
    run(enemy, 1, {0, 0, 1});
    ASSERT_EQ(enemy.y, 160);
    ASSERT_GE(enemy.vy, 0.0f);
  }
}

// Draws lone walkers and reads which image each draw used, through the
// library's pixels: images 0, 1 and 2 are red, green and blue.
class EnemyDrawTest : public EnemyTest {
 protected:
  void SetUp() override {
    EnemyTest::SetUp();
    const std::uint32_t colours[3] = {0xffff0000u, 0xff00ff00u, 0xff0000ffu};
    for (int i = 0; i < 3; ++i) {
      // The left half is the image's own colour, the right half white.
      writePattern("set/stageData/1yen/" + std::to_string(i) + ".png", 40, 40,
                   [&](int x, int) { return x < 20 ? colours[i] : 0xffffffffu; });
    }
  }
  ScratchDir assets;
};

int imageAt(int x, int y) {
  switch (lib::testing::pixel(x, y) & 0xffffffu) {
    case 0xff0000u: return 0;
    case 0x00ff00u: return 1;
    case 0x0000ffu: return 2;
    default: return -1;
  }
}

TEST_F(EnemyDrawTest, ALoneWalkerShowsEachImageForThreeFrames) {
  auto stage = makeStage();
  stage->enemies.append(std::make_unique<Enemy>(100, 100));
  Enemy& enemy = stage->enemies[0];
  enemy.facing = -1;

  std::vector<int> shown;
  enemy.rightHeld = 1;
  for (int frame = 0; frame < 12; ++frame) {
    lib::clearScreen();
    stage->drawEnemies();
    shown.push_back(imageAt(105, 120));
  }
  EXPECT_EQ(shown, (std::vector<int>{0, 0, 1, 1, 1, 2, 2, 2, 0, 0, 0, 1}));

  // Both directions or neither: image 0, and the counter starts over.
  for (std::array<int, 2> held : {std::array<int, 2>{1, 1}, std::array<int, 2>{0, 0}}) {
    enemy.rightHeld = held[0];
    enemy.leftHeld = held[1];
    lib::clearScreen();
    stage->drawEnemies();
    EXPECT_EQ(imageAt(105, 120), 0);
    EXPECT_EQ(runState().enemyWalkFrame, 0);
  }
}

TEST_F(EnemyDrawTest, FacingLeftDrawsAsStoredAndRightMirrored) {
  auto stage = makeStage();
  stage->enemies.append(std::make_unique<Enemy>(200, 100));
  struct Case {
    int facing;
    int leftColumnImage;  // what the enemy's left half shows
    std::uint32_t rightColumn;
  };
  for (const Case& c : {Case{-1, 0, 0xffffffu}, Case{1, -1, 0xff0000u}}) {
    stage->enemies[0].facing = c.facing;
    lib::clearScreen();
    stage->drawEnemies();
    EXPECT_EQ(imageAt(201, 120), c.leftColumnImage) << "facing " << c.facing;
    EXPECT_EQ(lib::testing::pixel(238, 120) & 0xffffffu, c.rightColumn) << "facing " << c.facing;
  }
}

TEST_F(EnemyTest, TheWalkCounterRunsThroughTheListInOrder) {
  auto stage = makeStage();
  for (int i = 0; i < 4; ++i) stage->enemies.append(std::make_unique<Enemy>(40 * i, 0));
  // Walkers, then one standing, then a walker: the stander sets it back to 0.
  stage->enemies[0].rightHeld = 1;
  stage->enemies[1].leftHeld = 1;
  stage->enemies[3].rightHeld = 1;
  stage->drawEnemies();
  EXPECT_EQ(runState().enemyWalkFrame, 1);
  runState().enemyWalkFrame = 7;
  stage->enemies[2].rightHeld = 1;
  stage->drawEnemies();
  EXPECT_EQ(runState().enemyWalkFrame, 2);  // 8, 0, 1, 2
}

TEST_F(EnemyTest, MoveEnemiesStepsEveryEnemyOnce) {
  auto stage = makeStage();
  for (int i = 0; i < 3; ++i) stage->enemies.append(std::make_unique<Enemy>(400 + 80 * i, 200));
  stage->moveEnemies();
  // Nothing below them: each falls by one frame of gravity, and the three
  // updates counted one decision and two holds.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(stage->enemies[i].vy, 0.5f) << i;
  EXPECT_EQ(runState().holdingDecision, 1);
  EXPECT_EQ(runState().holdCount, 2);
}

}  // namespace
