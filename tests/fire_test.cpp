// Firing with the turning aim, and the damage the player takes from enemies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/RunState.h"
#include "game/Stage.h"
#include "platform/library.h"
#include "platform/testing.h"
#include "support/stage_fixture.h"

namespace {

// Each test gets a headless library and a fresh stage from makeStage, so aim, shots and contact
// are checked on a stage with no tiles around the player.
class FireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startHeadlessLibrary();
    stage = makeStage();
  }
  // Only ContactHurtsEveryHundredTwentyFrames scripts the pad, but undoing it here keeps a
  // scripted pad from reaching later tests.
  void TearDown() override { lib::testing::unscriptPad(); }

  // One call of fire with the given flags.
  void fireFrame(int up, int down, int fire) {
    stage->player.upHeld = up;
    stage->player.downHeld = down;
    stage->player.fireHeld = fire;
    stage->fire();
  }

  std::unique_ptr<Stage> stage;
};

// One stretch of frames with the same facing and the same up/down flags; a case chains several to
// turn the aim, then let go.
struct AimStep {
  int facing;
  int up;
  int down;
  int frames;
};

// Expected aim after the last frame, and the fired shot's speed, which is twice the truncated aim:
// one frame of up gives aim (9.5, -0.5), so vx = 2 * 9 = 18 and vy = 2 * 0 = 0.
struct AimCase {
  const char* name;
  std::vector<AimStep> steps;  // the last frame of the last step fires
  float aimX;
  float aimY;
  int shotVx;
  int shotVy;
};

// Trace of "letting go": seven frames of up move the aim from (10, 0) to (6.5, -3.5). Two released
// frames snap x back to 10 and bring y to -2.5, then -1.5. That gives a shot of (20, 2 * -1 = -2).
TEST_F(FireTest, TheAimTurnsHalfAUnitAFrameAndShotsTakeTwiceItsTruncation) {
  const AimCase cases[] = {
      {"one frame of up", {{1, 1, 0, 1}}, 9.5f, -0.5f, 18, 0},
      {"twenty frames of up", {{1, 1, 0, 20}}, 0.0f, -10.0f, 0, -20},
      {"twenty frames of down", {{1, 0, 1, 20}}, 0.0f, 10.0f, 0, 20},
      {"ten up then ten down", {{1, 1, 0, 10}, {1, 0, 1, 10}}, 0.0f, 0.0f, 0, 0},
      {"facing left from the first call", {{-1, 1, 0, 1}}, -9.5f, -0.5f, -18, 0},
      {"facing left, nothing held", {{-1, 0, 0, 3}}, -10.0f, 0.0f, -20, 0},
      {"both held act as neither", {{1, 1, 0, 3}, {1, 1, 1, 1}}, 10.0f, -0.5f, 20, 0},
      {"a turn while up is held snaps across", {{1, 1, 0, 1}, {-1, 1, 0, 1}}, 0.0f, -1.0f, 0, -2},
      {"letting go snaps x and returns y by one", {{1, 1, 0, 7}, {1, 0, 0, 2}}, 10.0f, -1.5f, 20, -2},
      {"y returns past zero", {{1, 0, 1, 1}, {1, 0, 0, 2}}, 10.0f, 0.5f, 20, 0},
  };
  for (const AimCase& c : cases) {
    // The aim lives in the run state, so each case resets it to make its first call the start of a
    // run.
    resetRunState();
    stage->shots.clear();
    stage->player.x = 300;
    stage->player.y = 200;
    for (std::size_t s = 0; s < c.steps.size(); ++s) {
      const AimStep& step = c.steps[s];
      stage->player.facing = step.facing;
      for (int frame = 0; frame < step.frames; ++frame) {
        // Fire is held only on the very last frame, so each case fires exactly once and the aim is
        // read at the moment of firing.
        const bool last = s + 1 == c.steps.size() && frame + 1 == step.frames;
        fireFrame(step.up, step.down, last ? 1 : 0);
      }
    }
    EXPECT_EQ(runState().aimX, c.aimX) << c.name;
    EXPECT_EQ(runState().aimY, c.aimY) << c.name;
    ASSERT_EQ(stage->shots.size(), 1u) << c.name;
    const Shot& shot = stage->shots[0];
    EXPECT_EQ(shot.vx, c.shotVx) << c.name;
    EXPECT_EQ(shot.vy, c.shotVy) << c.name;
    // The shot's top-left corner starts at the player's centre.
    EXPECT_EQ(shot.x, 320) << c.name;
    EXPECT_EQ(shot.y, 240) << c.name;
    EXPECT_EQ(shot.width, 5);
    EXPECT_EQ(shot.height, 5);
    EXPECT_EQ(shot.alive, 1);
  }
}

// The aim is set from the facing at the first call of the run only.
TEST_F(FireTest, TheFirstCallAloneTakesTheFacing) {
  stage->player.facing = -1;
  fireFrame(0, 1, 0);
  EXPECT_EQ(runState().aimX, -9.5f);
  stage->player.facing = 1;
  fireFrame(0, 1, 0);
  EXPECT_EQ(runState().aimX, 0.0f);  // 9.5 would show a second start
}

TEST_F(FireTest, OneShotPerPress) {
  // The first frame fires at once, so fire counts as released before the run. A held button adds
  // nothing; a new shot needs a frame with fire up first.
  const int presses[] = {1, 1, 1, 1, 0, 1, 1, 0, 0, 1};
  std::vector<std::size_t> counts;
  for (int fire : presses) {
    fireFrame(0, 0, fire);
    counts.push_back(stage->shots.size());
  }
  EXPECT_EQ(counts, (std::vector<std::size_t>{1, 1, 1, 1, 1, 2, 2, 2, 2, 3}));
}

struct Contact {
  const char* name;
  int dx;  // enemy position relative to the player's top-left corner
  int dy;
  bool hit;
};

// Contact counts touching edges: with the player at (500, 300), an enemy hits for any dx in
// -40..40 and dy in -40..80.
TEST_F(FireTest, EnemiesHurtOnContactEdgesIncluded) {
  // The player is 40 x 80, the enemy 40 x 40.
  const Contact cases[] = {
      {"overlapping", 10, 20, true},
      {"side by side on the right", 40, 0, true},
      {"side by side on the left", -40, 40, true},
      {"just below the feet", 0, 80, true},
      {"just above the head", 0, -40, true},
      {"corner to corner", 40, 80, true},
      {"one pixel to the right", 41, 0, false},
      {"one pixel below", 0, 81, false},
      {"one pixel above", 5, -41, false},
  };
  for (const Contact& c : cases) {
    stage->enemies.clear();
    stage->player.x = 500;
    stage->player.y = 300;
    stage->player.health = 50;
    stage->player.state = 1;
    // The timer is set to 120 beforehand; the checks below show that a hit leaves it as it was and
    // moves no enemy.
    stage->player.invincibleTimer = 120;
    stage->enemies.append(std::make_unique<Enemy>(500 + c.dx, 300 + c.dy));
    stage->touchEnemies();
    EXPECT_EQ(stage->player.health, c.hit ? 40 : 50) << c.name;
    EXPECT_EQ(stage->player.state, c.hit ? -1 : 1) << c.name;
    EXPECT_EQ(stage->player.invincibleTimer, 120) << c.name;
    EXPECT_EQ(stage->enemies.size(), 1u) << c.name;
    EXPECT_EQ(stage->enemies[0].x, 500 + c.dx) << c.name;
  }
}

TEST_F(FireTest, OneHitPerFrameAndHealthStopsAtZero) {
  struct Case {
    int health;
    int state;
    int after;
  };
  // Both enemies overlap, yet 50 drops only to 40. Health 5 or 10 ends at 0, never below. A player
  // already hurt (state -1) takes no damage.
  for (const Case& c : {Case{50, 1, 40}, Case{5, 1, 0}, Case{10, 1, 0}, Case{30, -1, 30}}) {
    stage->enemies.clear();
    stage->player.x = 500;
    stage->player.y = 300;
    stage->player.health = c.health;
    stage->player.state = c.state;
    stage->enemies.append(std::make_unique<Enemy>(510, 300));
    stage->enemies.append(std::make_unique<Enemy>(490, 340));
    stage->touchEnemies();
    EXPECT_EQ(stage->player.health, c.after) << c.health << " " << c.state;
    EXPECT_EQ(stage->player.state, -1);
  }
}

// Continuous contact: a hit in frame N, hurt through N + 119, hit again in
// N + 120, with the pad read by the player's own input.
TEST_F(FireTest, ContactHurtsEveryHundredTwentyFrames) {
  // With the pad scripted to 0, player.input advances only the hurt timer and reads no movement.
  lib::testing::scriptPad(0);
  stage->player.x = 500;
  stage->player.y = 300;
  stage->enemies.append(std::make_unique<Enemy>(500, 320));
  std::vector<int> hitFrames;
  int health = stage->player.health;
  for (int frame = 0; frame < 250; ++frame) {
    stage->player.input();
    // Hittability is read before touchEnemies, because a hit switches the state to -1 in the same
    // frame.
    const bool hittable = stage->player.state == 1;
    stage->touchEnemies();
    if (stage->player.health != health) {
      ASSERT_TRUE(hittable);
      hitFrames.push_back(frame);
      health = stage->player.health;
    } else {
      ASSERT_EQ(stage->player.state, -1) << "frame " << frame;
    }
  }
  // Three hits of 10 at frames 0, 120 and 240 take the default 50 down to 20.
  EXPECT_EQ(hitFrames, (std::vector<int>{0, 120, 240}));
  EXPECT_EQ(stage->player.health, 20);
}

TEST_F(FireTest, AStageLoadLeavesARunningHurtStateRunning) {
  // The scratch folder has no stage file, so only the loader's effect on the player is seen:
  // health refilled, hurt state and timer kept.
  ScratchDir empty;
  stage->player.state = -1;
  stage->player.invincibleTimer = 57;
  stage->player.health = 10;
  stage->loadStage("stageData", "2");
  EXPECT_EQ(stage->player.health, 50);
  EXPECT_EQ(stage->player.state, -1);
  EXPECT_EQ(stage->player.invincibleTimer, 57);
}

}  // namespace
