// The Stage as built: its grid, its player, its lists and the assets it asks
// the library for.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "game/Stage.h"
#include "platform/library.h"
#include "support/stage_fixture.h"

namespace {

class StageTest : public ::testing::Test {
 protected:
  void SetUp() override { startHeadlessLibrary(); }
};

TEST_F(StageTest, BuildsTheGridOnItsLatticeWithTheListsEmpty) {
  ScratchDir empty;  // no set/ folder at all
  auto stage = makeStage();

  struct Corner {
    int row, column, x, y;
  };
  for (const Corner& c : {Corner{0, 0, 0, 0}, Corner{0, 99, 3960, 0}, Corner{29, 0, 0, 1160},
                          Corner{29, 99, 3960, 1160}}) {
    const Cell& cell = stage->grid[cellIndex(c.row, c.column)];
    EXPECT_EQ(cell.x, c.x) << c.row << "," << c.column;
    EXPECT_EQ(cell.y, c.y) << c.row << "," << c.column;
  }
  for (int i = 0; i < kGridCells; ++i) {
    const Cell& cell = stage->grid[i];
    ASSERT_EQ(cell.x, 40 * (i % 100)) << i;
    ASSERT_EQ(cell.y, 40 * (i / 100)) << i;
    ASSERT_EQ(cell.code, 0) << i;
    ASSERT_EQ(cell.spawnFlag, 0) << i;
  }
  EXPECT_EQ(stage->player.x, 80);
  EXPECT_EQ(stage->player.y, 80);
  EXPECT_EQ(stage->player.health, 50);
  EXPECT_EQ(stage->player.yen, 0);
  EXPECT_TRUE(stage->items.empty());
  EXPECT_TRUE(stage->enemies.empty());
  EXPECT_TRUE(stage->shots.empty());
  EXPECT_EQ(stage->gauge.player, &stage->player);
  EXPECT_EQ(stage->gauge.shownHealth, 0.0f);
  EXPECT_EQ(stage->gauge.laggingHealth, 0.0f);

  // Without assets every handle is -1, and drawing or playing them is harmless.
  for (int handle : {stage->doorImage, stage->hitSound, stage->pickupSound, stage->grasslandMusic,
                     stage->lastStageMusic, stage->player.jumpSound}) {
    EXPECT_EQ(handle, -1);
  }
  for (int image : stage->player.walkImages) EXPECT_EQ(image, -1);
  lib::drawImage(0, 0, stage->doorImage, 1);
  lib::playSound(stage->hitSound, lib::kPlayOnce, 1);
}

// Every walk image and the door are asked for under their exact names: a name
// the library cannot find would come back as -1.
TEST_F(StageTest, LoadsTheDoorAndTheFourteenWalkImagesByName) {
  ScratchDir assets;
  for (int i = 1; i <= 14; ++i) {
    // Each image is a different size, so the handles can be told apart.
    play_fixture::writeSolidPng("set/stageData/qupri_walk@14fps/qupri_walk_" + std::to_string(i) + ".png", i,
                                2, 0x00ff00u);
  }
  play_fixture::writeSolidPng("set/stageData/door.png", 40, 40, 0x808080u);
  auto stage = makeStage();

  int width = 0, height = 0;
  ASSERT_EQ(lib::imageSize(stage->doorImage, &width, &height), 0);
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(40, 40));
  for (int i = 1; i <= 14; ++i) {
    ASSERT_EQ(lib::imageSize(stage->player.walkImages[i - 1], &width, &height), 0) << "walk image " << i;
    EXPECT_EQ(width, i) << "walk image " << i << " is stored out of order";
  }
}

// The lists own their elements: each is freed exactly once, whether it is
// removed, the list is emptied or the stage goes away.
int g_enemiesFreed = 0;
int g_shotsFreed = 0;

struct CountedEnemy : Enemy {
  CountedEnemy(int x, int y) : Enemy(x, y) {}
  ~CountedEnemy() override { ++g_enemiesFreed; }
};

struct CountedShot : Shot {
  explicit CountedShot(int tag) { x = tag; }
  ~CountedShot() override { ++g_shotsFreed; }
};

TEST_F(StageTest, ListsFreeEveryElementExactlyOnce) {
  g_enemiesFreed = 0;
  g_shotsFreed = 0;
  {
    auto stage = makeStage();
    for (int i = 0; i < 5; ++i) stage->enemies.append(std::make_unique<CountedEnemy>(40 * i, 0));
    for (int i = 0; i < 4; ++i) stage->shots.append(std::make_unique<CountedShot>(i));
    stage->items.append(std::make_unique<Item>());

    // Removal frees the one element, keeps the order and gives storage back.
    stage->shots.removeAt(1);
    EXPECT_EQ(g_shotsFreed, 1);
    ASSERT_EQ(stage->shots.size(), 3u);
    EXPECT_EQ(stage->shots.capacity(), 3u);
    EXPECT_EQ(stage->shots[0].x, 0);
    EXPECT_EQ(stage->shots[1].x, 2);
    EXPECT_EQ(stage->shots[2].x, 3);

    stage->enemies.clear();
    EXPECT_EQ(g_enemiesFreed, 5);
    EXPECT_EQ(stage->enemies.capacity(), 0u);
    stage->enemies.clear();
    EXPECT_EQ(g_enemiesFreed, 5);

    stage->enemies.append(std::make_unique<CountedEnemy>(0, 0));
  }
  EXPECT_EQ(g_enemiesFreed, 6);
  EXPECT_EQ(g_shotsFreed, 4);
}

}  // namespace
