#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/RunState.h"
#include "game/Stage.h"
#include "platform/library.h"
#include "platform/testing.h"
#include "support/play_fixture.h"

namespace {

using play_fixture::rgb;

// Stage 1: the player starts above a column of doors and falls into it; two
// coins and an enemy on a floor to the right.
const std::vector<std::string> kDoorStage = {
    "",
    "",
    "...P",
    "...D",
    "...D",
    "...D",
    "...D",
    "...D.........c.c..e",
    "...D################",
    "...D",
    "...D",
    "...#",
};
// The next stage: a start on a floor, one coin, no door.
const std::vector<std::string> kPlainStage = {
    "",
    "",
    "..P....c",
    "",
    "########",
};
// The next stage with doors around its start.
const std::vector<std::string> kDoorAtStartStage = {
    "",
    "",
    "..PD...c",
    "...D",
    "########",
};

// The transition's draw brightness in its frame t (1 to 255).
int transitionBrightness(int t) {
  if (t <= 127) return 257 - 2 * t;
  if (t == 128) return 0;
  return 2 * (t - 128);
}

class PlayFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    play_fixture::startLibrary();
    resetRunState();
    lib::testing::seedRandom(7);
    lib::setDrawBrightness(255, 255, 255);
    lib::setBlendMode(lib::kBlendNone, 0);
    play_fixture::copyFixture("tone.ogg", "set/soundData/草原bgm.ogg");
    play_fixture::copyFixture("tone2.ogg", "set/soundData/ラストステージbgm.ogg");
    for (int i = 2; i <= 5; ++i) writeStage(i, kPlainStage);
    writeStage(1, kDoorStage);
    stage = std::make_unique<Stage>();
    lib::testing::scriptPad(lib::kPadUp);
    stage->loadStage("stageData", "1");
    ASSERT_TRUE(lib::testing::soundState(stage->grasslandMusic).valid);
    ASSERT_TRUE(lib::testing::soundState(stage->lastStageMusic).valid);
  }
  void TearDown() override { lib::testing::unscriptPad(); }

  static void writeStage(int number, const std::vector<std::string>& picture) {
    play_fixture::writeStage("set/stageData/stage" + std::to_string(number) + ".txt", picture);
  }

  // One play frame on a cleared picture; the brightness it drew with is read
  // from the gauge's band, whose red is full.
  int frame() {
    lib::clearScreen();
    return stage->playFrame();
  }
  int drawnBrightness() { return static_cast<int>(rgb(630, 435) >> 16); }

  // Position relative to the map's corner, which the camera does not change.
  int mapX(int x) { return x - stage->grid[0].x; }

  // Runs frames until the player's door starts a transition; that frame is
  // transition frame 1.
  void enterDoor() {
    for (int i = 0; i < 60; ++i) {
      ASSERT_EQ(frame(), 1);
      if (runState().playRunning == 0) return;
    }
    FAIL() << "the door was never entered";
  }

  bool musicPlaying(int music) {
    for (const lib::testing::BufferState& b : lib::testing::soundState(music).buffers) {
      if (b.playing) return true;
    }
    return false;
  }

  play_fixture::ScratchDir scratch;
  std::unique_ptr<Stage> stage;
};

// A door fades out over 127 frames (255, 253, ..., 3), changes the stage in
// frame 128 and draws it at 0, fades in (2, ..., 254) and resumes play in frame
// 256 at 254. Only the player moves meanwhile; the music is stopped.
TEST_F(PlayFrame, DoorTransitionRunsItsTimeline) {
  ASSERT_EQ(stage->items.size(), 2u);
  ASSERT_EQ(stage->enemies.size(), 1u);
  enterDoor();
  EXPECT_EQ(drawnBrightness(), 255);
  const int enemyX = mapX(stage->enemies[0].x);
  const int enemyY = stage->enemies[0].y - stage->grid[0].y;
  for (int t = 2; t <= 255; ++t) {
    ASSERT_EQ(frame(), 1) << "frame " << t;
    EXPECT_EQ(drawnBrightness(), transitionBrightness(t)) << "frame " << t;
    EXPECT_EQ(stage->player.x, 320);
    EXPECT_EQ(stage->player.y, 190);
    EXPECT_FALSE(musicPlaying(stage->grasslandMusic)) << "frame " << t;
    if (t < 128) {
      EXPECT_EQ(runState().stageNumber, 1);
      ASSERT_EQ(stage->enemies.size(), 1u);
      EXPECT_EQ(mapX(stage->enemies[0].x), enemyX) << "frame " << t;
      EXPECT_EQ(stage->enemies[0].y - stage->grid[0].y, enemyY) << "frame " << t;
    } else {
      EXPECT_EQ(runState().stageNumber, 2);
      EXPECT_EQ(stage->items.size(), 1u);
      EXPECT_EQ(stage->enemies.size(), 0u);
    }
    EXPECT_EQ(runState().playRunning, t == 255 ? 1 : 0);
  }
  // Frame 256 is a normal frame: the music plays, the brightness stays 254.
  ASSERT_EQ(frame(), 1);
  EXPECT_EQ(drawnBrightness(), 254);
  EXPECT_TRUE(musicPlaying(stage->grasslandMusic));
  EXPECT_EQ(runState().playRunning, 1);
}

// Up held in a door throughout changes nothing while a transition runs; still
// standing in a door with up held after the fade-in starts the next one.
TEST_F(PlayFrame, DoorHeldAfterTheFadeInStartsTheNextTransition) {
  writeStage(2, kDoorAtStartStage);
  enterDoor();
  for (int t = 2; t <= 255; ++t) {
    ASSERT_EQ(frame(), 1);
    ASSERT_EQ(drawnBrightness(), transitionBrightness(t)) << "frame " << t;
  }
  ASSERT_EQ(frame(), 1);
  EXPECT_EQ(runState().playRunning, 0);
  EXPECT_EQ(drawnBrightness(), 255);
  EXPECT_EQ(runState().fadeOutLevel, 253);
}

// The fifth stage's door: 127 fade-out frames, then the clear in frame 128
// with the lists emptied and neither camera nor drawing; the fade-in is left
// for the next game, whose first 127 frames finish it.
TEST_F(PlayFrame, FifthDoorReportsTheClearAndLeavesTheFadeIn) {
  runState().stageNumber = 5;
  enterDoor();
  for (int t = 2; t <= 127; ++t) ASSERT_EQ(frame(), 1) << "frame " << t;
  // Changes that a camera or a drawing would show.
  const float shownBefore = stage->gauge.shownHealth;
  stage->player.health = 37;
  stage->player.x = 400;
  lib::clearScreen();
  EXPECT_EQ(stage->playFrame(), 3);
  EXPECT_EQ(stage->gauge.shownHealth, shownBefore);
  EXPECT_EQ(stage->player.x, 400);
  EXPECT_EQ(stage->items.size(), 0u);
  EXPECT_EQ(stage->enemies.size(), 0u);
  EXPECT_EQ(stage->shots.size(), 0u);
  const RunState& run = runState();
  EXPECT_EQ(run.stageNumber, 1);
  EXPECT_EQ(run.playRunning, 0);
  EXPECT_EQ(run.fadingOut, 0);
  EXPECT_EQ(run.fadeOutLevel, 255);
  EXPECT_EQ(run.fadeInLevel, 2);
  EXPECT_EQ(run.stageChangePending, 0);

  // The next game: stage 1 again, opening with the rest of the fade-in.
  lib::testing::scriptPad(0);
  writeStage(1, kPlainStage);
  stage->loadStage("stageData", "1");
  auto shot = std::make_unique<Shot>();
  shot->x = stage->grid[cellIndex(1, 5)].x;
  shot->y = stage->grid[cellIndex(1, 5)].y;
  shot->vx = 1;
  stage->shots.append(std::move(shot));
  const int shotX = mapX(stage->shots[0].x);
  for (int j = 1; j <= 127; ++j) {
    ASSERT_EQ(frame(), 1);
    EXPECT_EQ(drawnBrightness(), 2 * j) << "frame " << j;
    EXPECT_EQ(mapX(stage->shots[0].x), shotX) << "frame " << j;
    EXPECT_FALSE(musicPlaying(stage->grasslandMusic));
  }
  EXPECT_EQ(runState().stageNumber, 1);
  ASSERT_EQ(frame(), 1);
  EXPECT_EQ(mapX(stage->shots[0].x), shotX + 1);
  EXPECT_TRUE(musicPlaying(stage->grasslandMusic));
}

// Health at 0 after a frame: the frame is drawn in full, then the music stops,
// the lists are emptied and the stage number goes back to 1.
TEST_F(PlayFrame, DeathEmptiesTheListsAfterAFullFrame) {
  lib::testing::scriptPad(0);
  runState().stageNumber = 3;
  ASSERT_EQ(frame(), 1);
  EXPECT_TRUE(musicPlaying(stage->grasslandMusic));
  stage->shots.append(std::make_unique<Shot>());
  stage->player.health = 0;
  EXPECT_EQ(frame(), 2);
  EXPECT_EQ(drawnBrightness(), 255);
  EXPECT_EQ(stage->gauge.shownHealth, 0.0f);
  EXPECT_EQ(stage->items.size(), 0u);
  EXPECT_EQ(stage->enemies.size(), 0u);
  EXPECT_EQ(stage->shots.size(), 0u);
  EXPECT_EQ(runState().stageNumber, 1);
  EXPECT_FALSE(musicPlaying(stage->grasslandMusic));
  EXPECT_FALSE(musicPlaying(stage->lastStageMusic));
}

// Stages 1 to 4 play the grassland music, stage 5 the last-stage music, at 150.
TEST_F(PlayFrame, StageFivePlaysTheLastStageMusic) {
  lib::testing::scriptPad(0);
  for (int number : {1, 4, 5}) {
    runState().stageNumber = number;
    lib::stopSound(stage->grasslandMusic);
    lib::stopSound(stage->lastStageMusic);
    ASSERT_EQ(frame(), 1);
    const int playing = number == 5 ? stage->lastStageMusic : stage->grasslandMusic;
    const int silent = number == 5 ? stage->grasslandMusic : stage->lastStageMusic;
    EXPECT_TRUE(musicPlaying(playing)) << "stage " << number;
    EXPECT_FALSE(musicPlaying(silent)) << "stage " << number;
    const lib::testing::SoundState state = lib::testing::soundState(playing);
    ASSERT_FALSE(state.buffers.empty());
    EXPECT_EQ(state.buffers[0].volume, 150) << "stage " << number;
  }
}

// The camera moves everything by the same amount so that (x, y) lands on
// (320, 190).
TEST_F(PlayFrame, CameraPutsThePointAtTheAnchor) {
  stage->shots.append(std::make_unique<Shot>());
  struct Case {
    int x, y;
  };
  const Case cases[] = {{320, 190}, {0, 0}, {1000, -50}, {-77, 333}};
  for (const Case& c : cases) {
    stage->player.x = c.x;
    stage->player.y = c.y;
    const int cellX = stage->grid[2999].x, cellY = stage->grid[2999].y;
    const int itemX = stage->items[1].x, itemY = stage->items[1].y;
    const int enemyX = stage->enemies[0].x, enemyY = stage->enemies[0].y;
    const int shotX = stage->shots[0].x, shotY = stage->shots[0].y;
    stage->scroll(c.x, c.y);
    EXPECT_EQ(stage->player.x, 320);
    EXPECT_EQ(stage->player.y, 190);
    EXPECT_EQ(stage->grid[2999].x, cellX - c.x + 320);
    EXPECT_EQ(stage->grid[2999].y, cellY - c.y + 190);
    EXPECT_EQ(stage->items[1].x, itemX - c.x + 320);
    EXPECT_EQ(stage->items[1].y, itemY - c.y + 190);
    EXPECT_EQ(stage->enemies[0].x, enemyX - c.x + 320);
    EXPECT_EQ(stage->enemies[0].y, enemyY - c.y + 190);
    EXPECT_EQ(stage->shots[0].x, shotX - c.x + 320);
    EXPECT_EQ(stage->shots[0].y, shotY - c.y + 190);
  }
}

}  // namespace
