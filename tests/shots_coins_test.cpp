// The shot pass against tiles and enemies, and the coin pick-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/Stage.h"
#include "platform/library.h"
#include "platform/testing.h"
#include "support/grid_builder.h"
#include "support/stage_fixture.h"

namespace {

struct ShotSetup {
  int x, y, vx, vy;
};

// The game's own sounds from set/: with the mixer stopped, every buffer that
// a play call starts stays playing, so the playing buffers count the starts
// (up to the sound's three buffers).
int starts(int sound) {
  int playing = 0;
  for (const lib::testing::BufferState& buffer : lib::testing::soundState(sound).buffers) playing += buffer.playing;
  return playing;
}

class ShotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startHeadlessLibrary();
    stage = makeStage();
    lib::testing::mixFrames(0);
    ASSERT_TRUE(lib::testing::soundState(stage->hitSound).valid);
    ASSERT_TRUE(lib::testing::soundState(stage->pickupSound).valid);
  }
  void silence() {
    lib::stopSound(stage->hitSound);
    lib::stopSound(stage->pickupSound);
  }
  void addShot(ShotSetup setup) {
    auto shot = std::make_unique<Shot>();
    shot->x = setup.x;
    shot->y = setup.y;
    shot->vx = setup.vx;
    shot->vy = setup.vy;
    stage->shots.append(std::move(shot));
  }
  void addEnemy(int x, int y) { stage->enemies.append(std::make_unique<Enemy>(x, y)); }
  std::vector<int> shotXs() const {
    std::vector<int> xs;
    for (std::size_t i = 0; i < stage->shots.size(); ++i) xs.push_back(stage->shots[i].x);
    return xs;
  }
  std::vector<int> enemyXs() const {
    std::vector<int> xs;
    for (std::size_t i = 0; i < stage->enemies.size(); ++i) xs.push_back(stage->enemies[i].x);
    return xs;
  }
  std::unique_ptr<Stage> stage;
};

TEST_F(ShotsTest, ATileHitComesBeforeTheEnemyTheShotTouches) {
  stage->grid = buildGrid({"", "", "...#"});  // a block at (120, 80)
  addShot({100, 100, 20, 0});                 // its next right edge lands in the block
  addEnemy(60, 90);                           // touches the shot where it stands
  stage->moveShots();
  EXPECT_TRUE(stage->shots.empty());
  EXPECT_EQ(enemyXs(), (std::vector<int>{60}));
  EXPECT_EQ(starts(stage->hitSound), 1);
}

// The touching enemies are not neighbours in the list: a pass that went on
// after a hit would meet the second one right after the first's removal.
TEST_F(ShotsTest, AShotTakesOnlyTheFirstEnemyItTouches) {
  addShot({300, 300, 0, 0});
  addEnemy(280, 290);
  addEnemy(400, 300);  // out of reach
  addEnemy(290, 300);
  stage->moveShots();
  EXPECT_TRUE(stage->shots.empty());
  EXPECT_EQ(enemyXs(), (std::vector<int>{400, 290})) << "one shot removes one enemy, the first it touches";
  EXPECT_EQ(starts(stage->hitSound), 1);
}

TEST_F(ShotsTest, ASecondShotOnTheSameEnemyStaysLive) {
  addShot({300, 300, 4, 0});
  addShot({302, 302, 0, 4});
  addEnemy(290, 290);
  stage->moveShots();
  EXPECT_TRUE(stage->enemies.empty());
  ASSERT_EQ(shotXs(), (std::vector<int>{302}));
  EXPECT_EQ(stage->shots[0].alive, 1);
  EXPECT_EQ(stage->shots[0].y, 302) << "the pass does not move shots";
}

TEST_F(ShotsTest, NeighbouringHitsAreAllRemovedInOnePass) {
  stage->grid = buildGrid({"", "", "...#"});
  addShot({600, 300, 0, 0});   // hits the first enemy
  addShot({100, 100, 20, 0});  // hits the block
  addShot({800, 300, 0, 0});   // hits the second enemy
  addShot({700, 300, 0, 0});   // meets nothing
  addShot({620, 300, 0, 0});   // its enemy is already gone
  addEnemy(590, 290);
  addEnemy(790, 290);
  stage->moveShots();
  EXPECT_EQ(shotXs(), (std::vector<int>{700, 620}));
  EXPECT_TRUE(stage->enemies.empty());
  EXPECT_EQ(starts(stage->hitSound), 3) << "one hit sound for each of the three hits";
  EXPECT_EQ(stage->shots.capacity(), 2u) << "removal gives storage back";
}

TEST_F(ShotsTest, EdgeContactHits) {
  struct Case {
    const char* name;
    int x, y;  // shot position; the enemy is at (400, 400), 40 x 40
    bool hit;
  };
  const Case cases[] = {
      {"right edge on the enemy's left", 395, 420, true},
      {"left edge on the enemy's right", 440, 400, true},
      {"bottom edge on the enemy's top", 410, 395, true},
      {"top edge on the enemy's bottom", 435, 440, true},
      {"corner on corner", 440, 440, true},
      {"one pixel left", 394, 420, false},
      {"one pixel below", 410, 441, false},
  };
  for (const Case& c : cases) {
    stage->shots.clear();
    stage->enemies.clear();
    silence();
    addShot({c.x, c.y, 0, 0});
    addEnemy(400, 400);
    stage->moveShots();
    EXPECT_EQ(stage->enemies.size(), c.hit ? 0u : 1u) << c.name;
    EXPECT_EQ(stage->shots.size(), c.hit ? 0u : 1u) << c.name;
    EXPECT_EQ(starts(stage->hitSound), c.hit ? 1 : 0) << c.name;
  }
}

TEST_F(ShotsTest, WithNothingToHitThePassChangesNothing) {
  stage->moveShots();
  EXPECT_TRUE(stage->shots.empty());
  addShot({300, 300, 0, 0});
  addShot({50, 60, 18, -4});
  for (int frame = 0; frame < 3; ++frame) stage->moveShots();
  EXPECT_EQ(shotXs(), (std::vector<int>{300, 50}));
  EXPECT_EQ(starts(stage->hitSound), 0);
}

// A moving shot that lies wholly outside both the grid and the picture, and
// will never come back over them, is dropped, without a hit; everything else
// stays. The grid is measured from its first cell, wherever the camera has put
// it; on a stage without a solid border its edge can lie inside the picture.
TEST_F(ShotsTest, AShotGoneFromGridAndPictureForGoodIsDropped) {
  struct Case {
    const char* name;
    int gridX, gridY;  // the grid's top-left corner on the picture
    int x, y;          // the shot's position on the picture
    int vx, vy;
    bool dropped;
  };
  const Case cases[] = {
      // The grid covers the picture: its edges decide.
      {"left, flying left", 0, 0, -6, 500, -20, 0, true},
      {"left, flying back", 0, 0, -6, 500, 20, 0, false},
      {"left, falling straight", 0, 0, -6, 500, 0, 6, true},
      {"left, standing still", 0, 0, -6, 500, 0, 0, false},
      {"left edge touching, flying left", 0, 0, -5, 500, -20, 0, false},
      {"right, flying right", 0, 0, 4001, 500, 2, 0, true},
      {"right edge touching, flying right", 0, 0, 4000, 500, 2, 0, false},
      {"right, flying back", 0, 0, 4001, 500, -2, 0, false},
      {"above, rising", 0, 0, 100, -6, 10, -2, true},
      {"below, falling", 0, 0, 100, 1201, 0, 20, true},
      {"below, rising back", 0, 0, 100, 1201, 4, -20, false},
      {"inside, flying off", 0, 0, 3990, 1190, 20, 20, false},
      {"left of a grid moved far left", -1000, -500, -1006, 0, -20, 0, true},
      {"below a grid moved far up", -1000, -500, 100, 701, 0, 20, true},
      // The grid's edge lies inside the picture: the picture's edges decide.
      {"left of the grid, on the picture", 300, 100, 294, 200, -20, 0, false},
      {"left of the grid, touching the picture's edge", 300, 100, -5, 200, -20, 0, false},
      {"left of grid and picture", 300, 100, -6, 200, -20, 0, true},
      {"above the grid, on the picture", 300, 100, 400, 94, 0, -2, false},
      {"above grid and picture", 300, 100, 400, -6, 0, -2, true},
      {"right of the grid, on the picture", -3500, -100, 501, 200, 2, 0, false},
      {"right of grid and picture", -3500, -100, 641, 200, 2, 0, true},
      {"below the grid, on the picture", -100, -900, 100, 301, 0, 20, false},
      {"below grid and picture", -100, -900, 100, 481, 0, 20, true},
  };
  for (const Case& c : cases) {
    stage->grid = emptyGrid(c.gridX, c.gridY);
    stage->shots.clear();
    addShot({c.x, c.y, c.vx, c.vy});
    stage->moveShots();
    EXPECT_EQ(stage->shots.empty(), c.dropped) << c.name;
    EXPECT_EQ(starts(stage->hitSound), 0) << c.name << ": leaving is no hit";
  }
}

// A shot fired left at the edge of a stage without a solid border flies on
// across the picture until it has left it, as the play frame moves it.
TEST_F(ShotsTest, AShotLeavingTheGridStaysWhileOnThePicture) {
  stage->grid = emptyGrid(300, 100);
  addShot({320, 200, -20, 0});
  std::vector<int> seen;
  for (int frame = 0; frame < 30 && !stage->shots.empty(); ++frame) {
    stage->moveShots();
    if (stage->shots.empty()) break;
    seen.push_back(stage->shots[0].x);
    stage->shots[0].x += stage->shots[0].vx;
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.size(), 17u) << "one frame for each place from 320 to 0";
  EXPECT_EQ(seen.back(), 0);
  EXPECT_TRUE(stage->shots.empty()) << "dropped once past the picture's left edge";
}

class CoinsTest : public ShotsTest {
 protected:
  void addCoin(int x, int y, int value = 5) {
    auto coin = std::make_unique<Item>();
    coin->x = x;
    coin->y = y;
    coin->value = value;
    stage->items.append(std::move(coin));
  }
};

TEST_F(CoinsTest, TouchedCoinsAreCollectedEdgesIncluded) {
  struct Case {
    const char* name;
    int dx, dy;  // coin position relative to the player (40 x 80)
    bool collected;
  };
  const Case cases[] = {
      {"overlapping", 10, 10, true},
      {"on the right", 40, 0, true},
      {"on the left", -40, 20, true},
      {"under the feet", 0, 80, true},
      {"over the head", 0, -40, true},
      {"one pixel off", 41, 0, false},
  };
  for (const Case& c : cases) {
    stage->items.clear();
    silence();
    stage->player.x = 500;
    stage->player.y = 300;
    stage->player.yen = 100;
    addCoin(500 + c.dx, 300 + c.dy);
    stage->collectCoins();
    EXPECT_EQ(stage->player.yen, c.collected ? 105 : 100) << c.name;
    EXPECT_EQ(stage->items[0].value, c.collected ? 0 : 5) << c.name;
    EXPECT_EQ(starts(stage->pickupSound), c.collected ? 1 : 0) << c.name;
  }
}

TEST_F(CoinsTest, SeveralCoinsInOneFrameAndNoneTwice) {
  stage->player.x = 500;
  stage->player.y = 300;
  addCoin(460, 300);
  addCoin(500, 340);
  addCoin(540, 380);
  addCoin(700, 300);
  addCoin(500, 300, 0);  // collected before
  stage->collectCoins();
  EXPECT_EQ(stage->player.yen, 15);
  EXPECT_EQ(starts(stage->pickupSound), 3);
  silence();
  stage->collectCoins();
  EXPECT_EQ(stage->player.yen, 15);
  EXPECT_EQ(starts(stage->pickupSound), 0);
  ASSERT_EQ(stage->items.size(), 5u) << "collected coins stay";
  const int values[] = {0, 0, 0, 5, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(stage->items[i].value, values[i]) << i;
}

}  // namespace
